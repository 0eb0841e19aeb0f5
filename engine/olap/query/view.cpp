// Invariants:
// - `axes_[0]` shows the rows and `axes_[1]` the columns; transposing swaps the axes and their depths, so the
//   rows may show the horizontal dimensions. Each axis reads the slice permutation serving its side (main for
//   the vertical dimensions, secondary for the horizontal ones) as of the last slice notice.
// - After every slice notice both axes are laid out again over the new permutations (the rows first), with the
//   view's and the dimensions' flags applied again. Collapsed groups survive unless records moved (a filter
//   change renumbers the groups).
// - An axis ordered by a fact keeps its ordering across a notice only while it still means the same: the
//   point's dimensions still lead the other side, the point still names a group, the fact is still in use and
//   a rank fact still orders the main axis. Otherwise the ordering is dropped.
// - A Cell holds its own permutation, so a cell read before a slice change stays readable after it.
// - `dim_flag_table_` covers the grouping dimensions the slice had when the view was made; flags of other
//   dimensions read as 0. `column_coords_` and `row_coords_` are scratch space of cell().
#include "olap/query/view.h"

#include <algorithm>
#include <ostream>

#include "nucla/format.h"
#include "olap/facts/fact_descriptor.h"
#include "olap/facts/facts_registry.h"
#include "olap/store/errors.h"
#include "olap/store/limits.h"

namespace VXOLAP {

namespace {

bool is_rank_fact(Slice* slice, int fact) {
  return slice->fact_set()->registry()->fact(fact)->kind == fam_rank;
}

}  // namespace

View::View(Slice* slice, uint32_t row_depth, uint32_t column_depth) : slice_(slice), depths_{row_depth, column_depth} {
  int32_t largest = -1;
  for (int32_t d : slice->grouping_dims()) largest = std::max(largest, d);
  dim_flag_table_.assign(largest + 1, 0);
  axes_[0] = std::make_unique<ViewAxis>(slice->main_permutation(),
                                        static_cast<int>(std::min<uint32_t>(row_depth, slice->vertical_count())));
  axes_[1] = std::make_unique<ViewAxis>(slice->secondary_permutation(),
                                        static_cast<int>(std::min<uint32_t>(column_depth, slice->horizontal_count())));
  slice->add_client(this);
}

View::~View() {
  node.unlink();
}

Permutation* View::serving(int a) const {
  return shows_vertical(a) ? slice_->main_permutation() : slice_->secondary_permutation();
}

int View::side_count(int a) const {
  return shows_vertical(a) ? slice_->vertical_count() : slice_->horizontal_count();
}

// A rank ordering is kept only on the axis that shows the requested main axis' dimensions.
bool View::rank_allowed(int a) const {
  return shows_vertical(a) == (slice_->main_axis() == Slice::kVertical);
}

// ---- slice changes -----------------------------------------------------------------------------------------------

void View::slice_changed(Slice*, SliceNotification code) {
  const std::vector<int32_t> old_rows = axes_[0]->dims();
  const std::vector<int32_t> old_columns = axes_[1]->dims();
  rebuild_axis(1, old_columns, code);
  rebuild_axis(0, old_rows, code);
}

// Lays out axis 1 - a again; `a` is the axis holding its ordering point, whose dimensions were `old_dims`.
void View::rebuild_axis(int a, const std::vector<int32_t>& old_dims, SliceNotification code) {
  const int rebuilt = 1 - a;
  ViewAxis& axis = *axes_[rebuilt];
  Permutation* point_permutation = serving(a);
  const int fact = axis.sort_fact();
  const std::vector<int32_t> point = axis.sort_point();
  bool reapply = fact >= 0;
  if (reapply) {
    const size_t point_length = point.size();
    // The point's dimensions must still lie on the holding axis' side: after a pivot that empties it, the
    // permutation's leading dimensions belong to the ordered axis.
    reapply = old_dims.size() >= point_length && static_cast<size_t>(side_count(a)) >= point_length &&
              std::equal(old_dims.begin(), old_dims.begin() + point_length, point_permutation->order().begin()) &&
              point_permutation->point(point, false).group >= 0 && slice_->fact_set()->in_use(fact) &&
              (!is_rank_fact(slice_.get(), fact) || rank_allowed(rebuilt));
  }
  const int depth = static_cast<int>(std::min<uint32_t>(depths_[rebuilt], static_cast<uint32_t>(side_count(rebuilt))));
  axis.rebuild(serving(rebuilt), depth, code == sn_filter_changed ? 1 : 0);
  for (int level = 0; level < axis.depth(); ++level) axis.set_level_flags(level, dim_flags(axis.dims()[level]), true);
  if (reapply) apply_sorting(a, point, fact);
}

// ---- flags and transposition ---------------------------------------------------------------------------------------

uint32_t View::set_flags(uint32_t bits, bool set) {
  flags_ = set ? (flags_ | bits) : (flags_ & ~bits);
  axes_[0]->set_flags(bits, set);
  axes_[1]->set_flags(bits, set);
  return flags_;
}

uint32_t View::dim_flags(int32_t dim) const {
  return dim >= 0 && static_cast<size_t>(dim) < dim_flag_table_.size() ? dim_flag_table_[dim] : 0;
}

uint32_t View::set_dim_flags(int32_t dim, uint32_t bits, bool set) {
  if (dim < 0 || static_cast<size_t>(dim) >= dim_flag_table_.size()) return 0;
  uint32_t& flags = dim_flag_table_[dim];
  flags = set ? (flags | bits) : (flags & ~bits);
  if (!axes_[0]->set_dim_flags(dim, bits, set)) axes_[1]->set_dim_flags(dim, bits, set);
  return flags;
}

bool View::transpose() {
  const bool old = transposed_;
  std::swap(axes_[0], axes_[1]);
  std::swap(depths_[0], depths_[1]);
  transposed_ = !transposed_;
  ++counter_;
  return old;
}

// ---- ordering by a fact ------------------------------------------------------------------------------------------

void View::sort_by_fact(int a, int fact, const std::vector<int32_t>& point) {
  if (a != 0 && a != 1) throw internal_error("An axis is 0 (rows) or 1 (columns)");
  ViewAxis& ordered = *axes_[1 - a];
  if (fact == -1) {
    if (ordered.sort_fact() >= 0) {
      ordered.reset_sorting();
      ordered.invalidate();
    }
    return;
  }
  slice_->fact_set()->registry()->validate(fact);
  if (point.size() > axes_[a]->dims().size() || axes_[a]->permutation()->point(point, false).group < 0)
    raise_olap_error(olap_code::invalid_sort_point);
  if (is_rank_fact(slice_.get(), fact) && !rank_allowed(1 - a)) raise_olap_error(olap_code::rank_sort_across_main_axis);
  if (fact == ordered.sort_fact() && point == ordered.sort_point()) return;
  apply_sorting(a, point, fact);
}

// Orders axis 1 - a by `fact` at `point`, read from a permutation whose order is the point's dimensions followed
// by the ordered axis' dimensions, so that the values to compare are the children of the point's group.
void View::apply_sorting(int a, const std::vector<int32_t>& point, int fact) {
  ViewAxis& ordered = *axes_[1 - a];
  if (ordered.dims().empty()) return;
  // The slice's current permutation for axis a: during a slice change that axis may not be rebuilt yet.
  const std::vector<int32_t>& point_order = serving(a)->order();
  std::vector<int32_t> order(point_order.begin(), point_order.begin() + point.size());
  order.insert(order.end(), ordered.dims().begin(), ordered.dims().end());
  PermutationPtr source = slice_->best_permutation(order);
  size_t shared = 0;
  while (shared < order.size() && shared < source->order().size() && source->order()[shared] == order[shared]) ++shared;
  if (shared < order.size()) {
    // No cached permutation serves the order: sort the one group the point lies in afresh.
    const size_t cut_depth = std::min(shared, point.size());
    const std::vector<int32_t> prefix(point.begin(), point.begin() + cut_depth);
    const int32_t group = source->find_group(prefix);
    const int32_t level = static_cast<int32_t>(cut_depth) - 1;
    if (group < 0 || level >= source->cell_level()) raise_olap_error(olap_code::invalid_sort_point);
    source = new Permutation(Group{source.get(), level, group}, order, kAllLevels);
  }
  ordered.sort_by_fact(source->point(point, false), fact);
}

// ---- cells -------------------------------------------------------------------------------------------------------

View::Cell View::cell(int column, int row) {
  ViewAxis& cols = *axes_[1];
  ViewAxis& rows = *axes_[0];
  if (static_cast<unsigned>(column) >= static_cast<unsigned>(cols.position_count()) ||
      static_cast<unsigned>(row) >= static_cast<unsigned>(rows.position_count())) {
    // The first letter is the Cyrillic capital Es (U+0421), not a Latin C: required verbatim.
    raise_olap_error(olap_code::cell_out_of_range, nucla::string_printf("\xD0\xA1"
                                                                        "ell coordinates (%d, %d) is out of range",
                                                                        column, row));
  }
  const AxisPosition pc = cols.position(column);
  const AxisPosition pr = rows.position(row);
  const size_t dims = slice_->cube()->dim_count();
  column_coords_.assign(dims, -1);
  row_coords_.assign(dims, -1);
  DPoint(cols.permutation(), pc.level, pc.group).get_coordinates(column_coords_, true);
  DPoint(rows.permutation(), pr.level, pr.group).get_coordinates(row_coords_, true);
  // The union of both positions' coordinates: each dimension lies on one axis only.
  for (size_t d = 0; d < dims; ++d) column_coords_[d] = std::max(column_coords_[d], row_coords_[d]);
  int horizontal_depth = pc.level + 1, vertical_depth = pr.level + 1;
  if (transposed_) std::swap(horizontal_depth, vertical_depth);
  Cell result;
  result.view = this;
  result.permutation = slice_->subtotal_permutation(horizontal_depth, vertical_depth);
  result.point = result.permutation->point(column_coords_, true);
  result.column = column;
  result.row = row;
  return result;
}

std::ostream& operator<<(std::ostream& os, View& v) {
  os << "<View: " << v.rows().position_count() << "x" << v.columns().position_count()
     << " VDims=" << v.rows().dims().size() << " HDims=" << v.columns().dims().size() << ">" << std::endl;
  return os;
}

}  // namespace VXOLAP
