/*
 * Prints a cube view as a plain text table: column headings, then for each row its heading and its
 * cells. Alignment rests on two shared widths, 14 characters per row dimension and 16 per fact,
 * which headings and cells must use alike. The printer holds the list of facts to show, and
 * print_view walks the axes and drives it. print_view_data sends the same dump to a temporary file
 * and commits it only after a successful flush.
 */
#include "components/export/view_dump.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "components/base/exceptions.h"
#include "components/view/quorin_view.h"
#include "olap/facts/fact_set.h"
#include "olap/facts/facts_registry.h"
#include "olap/store/hypercube.h"
#include "vcl/classes/file_replace.h"
#include "vcl/rtl/exceptions.h"
#include "vcl/rtl/format.h"

namespace Quorincube {
namespace {

constexpr int kHeadingWidth = 14;
constexpr int kFactWidth = 16;

// The member's value as the cube's record type prints it.
std::string member_text(VXOLAP::HyperCube* cube, int32_t dim, int32_t member) {
  VXOLAP::DimensionValues values(VXOLAP::HyperCube::DimDataP(&cube->dim_data(uint32_t(dim))));
  // A member number outside the value table, negative ones included, prints as "<NULL>", just like
  // a null value pointer.
  const void* raw = member >= 0 && member < values.count() ? values.value(member) : nullptr;
  if (!raw) return "<NULL>";
  const tekvar::SFieldRep& field = cube->record_type()->field(dim);
  std::ostringstream out;
  // A character array prints as one text in a single call. Other arrays are printed element by
  // element, stepping by the element size, so three integers give "{1 2 3}".
  if (field.length == 0 || field.desc->scalar_id() == tekvar::kScalarChar) {
    field.desc->print(out, raw, field.count());
  } else {
    out << '{';
    for (int i = 0; i < field.length; ++i) {
      if (i > 0) out << ' ';
      field.desc->print(out, static_cast<const std::byte*>(raw) + static_cast<size_t>(i) * field.desc->size(), 1);
    }
    out << '}';
  }
  return out.str();
}

std::string value_text(double v) {
  // The bits are compared because a NaN is unequal to every value, itself included. Only this
  // exact pattern takes the branch; other NaNs are left to snprintf.
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  if (bits == 0x7FF8F00000000000ull) return "NaN";
  if (std::isinf(v)) return "INF";
  // The largest double needs 309 digits before the point with %f; sign, point and six decimals
  // bring it to 317 characters, so the buffer holds any value.
  char buf[512];
  std::snprintf(buf, sizeof buf, "%f", v);
  return buf;
}

}  // namespace

void ViewPrinter::print_column_headings(std::ostream& os, VXOLAP::View& view) const {
  VXOLAP::ViewAxis& columns = view.columns();
  const int row_dims = static_cast<int>(view.rows().dims().size());
  const int fact_count = static_cast<int>(facts_.size());
  const int count = columns.position_count();
  for (int i = 0; i < static_cast<int>(columns.dims().size()); ++i) {
    // Indents by the width of the row headings, 28 for two row dimensions. The lower limit of 1
    // covers a view without row dimensions.
    os << '\n' << std::setw(std::max(kHeadingWidth * row_dims, 1)) << " ";
    for (int c = 0; c < count; ++c) {
      VXOLAP::AxisSection section = columns.section(c);
      // The width applies to the next output only, which is either the asterisks or the member
      // text. With three facts each heading spans 48 characters, as wide as the cell below it.
      os << std::setw(kFactWidth * fact_count);
      // A section reaches down to its level; deeper dimensions are summed up in it and have no
      // member to show.
      if (section.level < i) {
        os << "********";
        continue;
      }
      if (section.values.empty()) section.fetch_values();
      os << member_text(section.permutation->cube(), section.permutation->order()[size_t(i)],
                        section.values[size_t(i)]);
    }
  }
}

void ViewPrinter::print_row_heading(std::ostream& os, VXOLAP::AxisSection& section, int dims) const {
  if (section.values.empty()) section.fetch_values();
  for (int i = 0; i < dims; ++i) {
    if (i > section.level) {
      os << std::setw(kHeadingWidth) << "****";
    } else {
      // One character less than the full width leaves room for the '#', so this branch and the
      // "****" one both take 14.
      os << std::setw(kHeadingWidth - 1)
         << member_text(section.permutation->cube(), section.permutation->order()[size_t(i)], section.values[size_t(i)])
         << '#';
    }
  }
}

void ViewPrinter::print_cell(std::ostream& os, const VXOLAP::View::Cell& cell) const {
  // A negative group means there is no point to read values from, so the dots fill the width of
  // all facts and the next column stays aligned.
  if (cell.point.group < 0) {
    os << std::setw(kFactWidth * static_cast<int>(facts_.size())) << "...";
    return;
  }
  VXOLAP::Slice* slice = cell.view->slice();
  VXOLAP::FactSet* fact_set = slice->fact_set();
  // One asterisk for each dimension of the slice below the level of the point: with three
  // dimensions and level 1 that is 3 - 2 = 1, and a value of 5 prints as "*5.000000".
  const int stars = static_cast<int>(slice->order().size()) - (cell.point.level + 1);
  for (int fact : facts_) {
    // A fact in use only because a shown fact reads it is as good as a shown one.
    if (!fact_set->in_use(fact)) VXOLAP::raise_fact_not_in_factset(fact);
    const double value = fact_set->registry()->fact(fact)->value_at(cell.point);
    // Asterisks and number are joined before output so that the width pads them as one; a longer
    // text is not cut and shifts the rest of the line.
    os << std::setw(kFactWidth) << std::string(static_cast<size_t>(std::max(stars, 0)), '*') + value_text(value);
  }
}

void print_view(const ViewPrinter& printer, std::ostream& os, VXOLAP::View& view) {
  printer.print_column_headings(os, view);
  // Each heading line starts with its own line break and none ends with one, so the last is ended
  // here.
  os << '\n';
  VXOLAP::ViewAxis& rows = view.rows();
  const int row_dims = static_cast<int>(rows.dims().size());
  const int row_count = rows.position_count();
  const int column_count = view.columns().position_count();
  for (int r = 0; r < row_count; ++r) {
    VXOLAP::AxisSection section = rows.section(r);
    printer.print_row_heading(os, section, row_dims);
    for (int c = 0; c < column_count; ++c) printer.print_cell(os, view.cell(c, r));
    os << '\n';
  }
}

void dump_view_text(std::ostream& os, VXOLAP::View& view) {
  os << view;
  os << " Cardinality: " << view.slice()->order().size() << '\n';
  std::vector<int> facts;
  VXOLAP::FactSet* fact_set = view.slice()->fact_set();
  for (int f = 0; f < VXOLAP::kMaxFacts; ++f) {
    if (fact_set->in_use(f)) facts.push_back(f);
  }
  print_view(ViewPrinter(std::move(facts)), os, view);
}

void print_view_data(TQuorinView* view, const std::string& file_name) {
  if (!view || !view->get_active()) throw EOLAPResError(msg_view_dump_inactive);
  vcl::TFileReplacement file(file_name);
  file.OpenOrRaise();
  {
    std::ofstream out(file.TempPath(), std::ios::out | std::ios::trunc);
    if (!out) throw vcl::EFCreateError(vcl::Format("Cannot create file %s. %s", {file_name, std::strerror(errno)}));
    dump_view_text(out, *view->view(true));
    // The stream buffers its output, so a failed write may not show before the flush; testing
    // afterwards raises the error before the commit.
    out.flush();
    if (!out) throw vcl::EWriteError(vcl::Format("Cannot write file %s", {file_name}));
  }
  file.CommitOrRaise();
}

}  // namespace Quorincube
