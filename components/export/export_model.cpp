#include "components/export/export_model.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "components/base/exceptions.h"
#include "components/grid/grid_pivot.h"
#include "components/export/html_export.h"
#include "components/grid/quorin_grid.h"
#include "olap/query/view.h"
#include "olap/query/view_axis.h"

namespace Quorincube {

// ---- reading ----

const cell_desc_t& exp_row_t::item(int) {
  static const cell_desc_t empty;
  return empty;
}

void data_row_t::point_at(const table_store_t* table, int row) {
  table_ = table;
  cells_ = &table->rows[size_t(row)];
  count_ = static_cast<int32_t>(cells_->size());
  current_ = -1;
}

const cell_desc_t& data_row_t::item(int index) {
  if (index == current_) return cell_;
  const cell_rec_t& r = cells_->at(size_t(index));
  cell_.text.assign(table_->arena, r.text_off, r.text_len);
  cell_.colspan = r.colspan;
  cell_.rowspan = r.rowspan;
  cell_.style = r.style;
  cell_.nesting = r.nesting;
  cell_.opens_nested = r.opens_nested;
  current_ = index;
  return cell_;
}

data_table_t::data_table_t(const table_store_t* table) : table_(table) {
  count_ = static_cast<int32_t>(table->rows.size());
}

exp_row_t& data_table_t::item(int index) {
  if (index < 0 || index >= count_) throw EOLAPParamOutOfRange("index", "data_table_t::item", index);
  row_.point_at(table_, index);
  return row_;
}

// ---- building ----

namespace {

// The positions of one engine axis with the member numbers of each, in one flat array.
struct axis_positions_t {
  struct pos_t {
    int32_t level;
    bool collapsed;  // a group collapsed at its own level
    uint32_t off;    // its members (levels 0..level) start here in `members`
  };
  std::vector<pos_t> pos;
  std::vector<int32_t> members;

  void read(VXOLAP::ViewAxis& a) {
    const int n = a.position_count();
    pos.reserve(size_t(n));
    VXOLAP::AxisSection s;
    s.permutation = a.permutation();
    for (int i = 0; i < n; ++i) {
      const VXOLAP::AxisPosition ap = a.position(i);
      pos.push_back(
          {ap.level, ap.level >= 0 && a.is_collapsed(ap.level, ap.group), static_cast<uint32_t>(members.size())});
      if (ap.level < 0) continue;
      s.level = ap.level;
      s.group = ap.group;
      s.values.clear();
      if (ap.group >= 0) s.fetch_values();
      s.values.resize(size_t(ap.level) + 1);
      members.insert(members.end(), s.values.begin(), s.values.end());
    }
  }
  int count() const { return static_cast<int>(pos.size()); }
  // Whether positions i and j both reach `level` and hold the same members on levels 0..level (always for -1).
  bool same_prefix(int i, int j, int level) const {
    const pos_t &a = pos[size_t(i)], &b = pos[size_t(j)];
    if (a.level < level || b.level < level) return false;
    for (int k = 0; k <= level; ++k)
      if (members[a.off + size_t(k)] != members[b.off + size_t(k)]) return false;
    return true;
  }
};

}  // namespace

struct export_cube_t::builder_t {
  TQuorinGrid* grid;
  TQuorinView* view;
  table_store_t& t;
  axis_positions_t cols, rows;
  int F = 0, R = 0, CL = 0, CW = 0, C = 0, D = -1;
  bool facts_row = false;
  std::string totals;
  int cur = 0;  // the current row
  int rp = 0;   // the current row position
  std::string text_;
  TCellType type_ = ct_Value;

  builder_t(TQuorinGrid* g, table_store_t& table) : grid(g), view(g->view()), t(table) {}

  int width() const { return C * F + R; }

  std::vector<cell_rec_t>& row(int r) {
    if (t.rows.size() <= size_t(r)) t.rows.resize(size_t(r) + 1);
    return t.rows[size_t(r)];
  }
  void add(int r, std::string_view text, int colspan, int rowspan, int style, int nesting = 0, bool opens = false,
           bool prepend = false) {
    if (t.arena.size() + text.size() > std::numeric_limits<uint32_t>::max())
      throw vcl::Exception("The export is too large.");
    cell_rec_t c;
    c.text_off = static_cast<uint32_t>(t.arena.size());
    c.text_len = static_cast<uint32_t>(text.size());
    c.colspan = colspan;
    c.rowspan = rowspan;
    c.style = static_cast<int8_t>(style);
    c.nesting = static_cast<uint8_t>(nesting);
    c.opens_nested = opens;
    t.arena.append(text);
    auto& cells = row(r);
    if (prepend)
      cells.insert(cells.begin(), c);
    else
      cells.push_back(c);
  }

  std::string member(TDimAxis axis, int level, int pos) {
    TViewDim* d = view->Dims()->Find(axis, level, false);
    return d ? d->GetStrValue(pos) : std::string();
  }

  // One title per shown level of the axis: a blank, the caption of the level's dimension (the text of its
  // button), a blank.
  void put_dim_titles(int r, TDimAxis axis, int nesting, bool prepend = false) {
    const int levels = axis == da_vertical ? R : CL;
    VXOLAP::View* v = view->view(true);
    const std::vector<int32_t>& dims = (axis == da_vertical ? v->rows() : v->columns()).dims();
    std::vector<std::string> titles;
    for (int k = 0; k < levels; ++k) {
      TDimFilterItem* b = size_t(k) < dims.size() ? grid->GetDimByNo(dims[size_t(k)]) : nullptr;
      titles.push_back(" " + (b ? b->GetText() : std::string()) + " ");
    }
    if (prepend) std::reverse(titles.begin(), titles.end());
    for (const auto& s : titles) add(r, s, 1, 1, 1, nesting, false, prepend);
  }

  void put_column_level(int r, int L) {
    int first = -1, last = -1;
    auto write_run = [&] {
      if (first < 0) return;
      const auto& p = cols.pos[size_t(last)];
      const bool collapsed = p.level == L && p.collapsed;
      add(r, member(da_horizontal, L, last), (last - first + 1) * F, collapsed ? D - L + 1 : 1, 2);
      first = last = -1;
    };
    for (int c = 0; c < cols.count(); ++c) {
      const auto& p = cols.pos[size_t(c)];
      if (p.level >= L) {
        if (first >= 0 && !cols.same_prefix(last, c, L)) write_run();
        if (first < 0) first = c;
        last = c;
        continue;
      }
      write_run();
      if (p.level == L - 1 && !p.collapsed) add(r, totals, F, D - L + 1, 2);
    }
    write_run();
  }

  void put_data_cells(int r, int pos) {
    const int n = F * C;
    for (int i = 0; i < n; ++i) {
      if (!grid->GetCellData(i, pos, text_, type_)) text_.clear(), type_ = ct_Value;
      const bool total = type_ == ct_Total || type_ == ct_GrandTotal;
      add(r, text_, 1, 1, total ? (i == n - 1 ? 5 : 4) : 3);
    }
  }

  // The rows of group level L while the positions stay in the caller's group; answers the positions consumed.
  int put_row_level(int L) {
    int consumed = 0;
    while (rp < rows.count()) {
      if (consumed > 0 && !rows.same_prefix(rp - 1, rp, L - 1)) break;
      const auto& p = rows.pos[size_t(rp)];
      const bool total = p.level == L - 1;
      const bool collapsed = p.level == L && p.collapsed;
      const std::string text = total ? totals : member(da_vertical, L, rp);
      int colspan = 1, deeper = 0;
      const int first_row = cur;
      if (total || collapsed)
        colspan = R - L;
      else if (L < R - 1)
        deeper = put_row_level(L + 1);
      if (L == R - 1 || colspan > 1) {
        add(cur, text, colspan, 1, 2);
        put_data_cells(cur, rp);
        ++cur;
        ++rp;
        ++consumed;
      } else {
        add(first_row, text, 1, deeper, 2, 0, false, true);
        consumed += deeper;
      }
    }
    return consumed;
  }

  void put_data_rows() {
    if (R <= 0) {
      // No row heading: one data row per position (a single one without row dimensions).
      for (rp = 0; rp < rows.count(); ++rp) put_data_cells(cur++, rp);
      return;
    }
    rp = 0;
    put_row_level(0);
  }
};

export_cube_t::export_cube_t(export_base_t* exporter) : exporter_(exporter) {}

namespace {

void style_from(style_item_t& s, vcl::TColor color, vcl::TFont* font, uint8_t alignment, const char* name) {
  s.color = color;
  if (font) {
    s.font_name = font->Name();
    s.font_size = font->Size();
    s.font_style = font->Style();
    s.font_color = font->Color();
  }
  s.alignment = alignment;
  s.name = name;
}

}  // namespace

bool export_cube_t::run(TQuorinGrid* grid) {
  if (!grid->Active()) throw EOLAPResError(msg_view_dump_inactive);
  TQuorinView* view = grid->view();
  // Styles.
  style_from(styles_.at(0), grid->Color(), grid->Font(), 0, "body");
  style_from(styles_.at(1), grid->GetElementColor(1), grid->GetElementFont(1), 0, "dimension title");
  style_from(styles_.at(2), grid->GetElementColor(0), grid->GetElementFont(0), 0, "dimention axis values");
  style_from(styles_.at(3), grid->GetElementColor(8), grid->GetElementFont(8), 1, "data");
  style_from(styles_.at(4), grid->GetElementColor(9), grid->GetElementFont(9), 1, "totals");
  style_from(styles_.at(5), grid->GetElementColor(10), grid->GetElementFont(10), 1, "grand totals");
  style_from(styles_.at(6), grid->GetElementColor(6), grid->GetElementFont(0), 0, "fact heading");
  const bool title = grid->AllowTitle();
  if (title) {
    const uint8_t align = grid->TitleAlign() == vcl::taLeftJustify    ? 0
                          : grid->TitleAlign() == vcl::taRightJustify ? 1
                                                                      : 2;
    style_from(styles_.at(7), grid->GetElementColor(11), grid->GetElementFont(11), align, "title");
  }
  export_band_t header, footer;
  grid->export_band(false, header);
  grid->export_band(true, footer);
  if (header.exported) style_from(styles_.at(8), header.color, nullptr, 0, "header");
  if (footer.exported) style_from(styles_.at(9), footer.color, nullptr, 0, "footer");

  table_store_t table;
  builder_t b(grid, table);
  call_engine([&] {
    CubeDrawInfo info;
    grid->GetDrawInfo(info);
    VXOLAP::View* ev = view->view(true);
    b.cols.read(ev->columns());
    b.rows.read(ev->rows());
    b.D = ev->columns().max_level();
    b.F = info.fact_entries;
    b.R = std::max(view->DrillDownLevel(da_vertical), 0);
    b.CL = std::max(view->DrillDownLevel(da_horizontal), 0);
    b.CW = view->get_width(da_horizontal);
    b.C = b.cols.count();
    b.facts_row = info.fact_title;
    b.totals = grid->get_total_string();
    const int W = b.width();

    // Title and header, in the order the grid paints them.
    auto put_title = [&] { b.add(b.cur++, grid->Title(), W, 1, 7); };
    auto put_header = [&] { b.add(b.cur++, header.text, W, 1, 8); };
    if (header.exported && !(title && header.above_title)) put_header();
    if (title) put_title();
    if (header.exported && title && header.above_title) put_header();

    // Headings.
    const int H = (b.CL > 0 || b.CW > 0 ? b.CL + 1 : 0) + (b.facts_row ? 1 : 0);
    if (b.CL == 0 && b.CW == 0) {
      if (b.R > 0) b.put_dim_titles(b.cur, da_vertical, 0);
    } else {
      if (b.R > 0 && H > 1) b.add(b.cur, "", b.R, H - 1, -1);
      b.add(b.cur, "", b.C * b.F, 1, 1, 0, true);
      b.put_dim_titles(b.cur, da_horizontal, 1);
      for (int i = 0; i < b.CL; ++i) b.put_column_level(++b.cur, i);
      if (!b.facts_row) {
        // Below the corner: the row titles open the last heading row.
        b.put_dim_titles(b.cur, da_vertical, 0, true);
        ++b.cur;
      } else {
        b.put_dim_titles(++b.cur, da_vertical, 0);
      }
    }
    if (b.facts_row) {
      for (int c = 0; c < b.C; ++c)
        for (int i = 0; i < b.F; ++i) b.add(b.cur, view->caption(grid->fact_entry(i)), 1, 1, 6);
      ++b.cur;
    }
    b.put_data_rows();
    if (footer.exported) b.add(b.cur++, footer.text, W, 1, 9);
    return 0;
  });
  data_table_t rows(&table);
  exp_data_t data{rows, styles_};
  return exporter_->export_data(data);
}

}  // namespace Quorincube
