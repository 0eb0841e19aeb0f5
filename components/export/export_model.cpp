/*
 * Flattens a pivot grid's view into rows of cells with spans and style numbers, then passes them
 * with ten styles to an exporter. The run method fills the styles, reads both axes into flat
 * arrays, and lets the builder append title, headings, data rows and bands. The builder's methods
 * share a row cursor, so their order of calls decides where cells land. The exporter then reads
 * the finished table through one reusable row reader and one reusable cell.
 */
#include "components/export/export_model.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "components/base/exceptions.h"
#include "components/export/export_grid.h"
#include "components/export/html_export.h"
#include "components/view/quorin_view.h"
#include "olap/query/view.h"
#include "olap/query/view_axis.h"

namespace Quorincube {

// ---- reading ----

const cell_desc_t& exp_row_t::item(int) {
  static const cell_desc_t empty;
  return empty;
}

// Resetting current_ matters because the cached cell belongs to the previous row: without it,
// item(0) after item(0) of another row would answer the old text. The reader points into the
// table's rows, so the table must not grow while it is read.
void data_row_t::point_at(const table_store_t* table, int row) {
  table_ = table;
  cells_ = &table->rows[size_t(row)];
  count_ = static_cast<int32_t>(cells_->size());
  current_ = -1;
}

// Copies the record into the single cell_ unless that index is already loaded, so a cell obtained
// earlier changes when another index is asked for. An index past the end throws from at().
const cell_desc_t& data_row_t::item(int index) {
  if (index == current_) return cell_;
  const cell_rec_t& rec = cells_->at(size_t(index));
  cell_.text.assign(table_->arena, rec.text_off, rec.text_len);
  cell_.colspan = rec.colspan;
  cell_.rowspan = rec.rowspan;
  cell_.style = rec.style;
  cell_.nesting = rec.nesting;
  cell_.opens_nested = rec.opens_nested;
  current_ = index;
  return cell_;
}

// The row count is taken once here, so the table has to be complete before this object is built.
data_table_t::data_table_t(const table_store_t* table) : table_(table) {
  count_ = static_cast<int32_t>(table->rows.size());
}

// Every call redirects the same embedded reader, so a row reference obtained earlier now shows the
// new row.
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

  // Appends level + 1 members per position and records where they start. Positions of levels 1, -1
  // and 0 get the offsets 0, 2 and 2, and leave three members in all.
  void read(VXOLAP::ViewAxis& a) {
    const int positions = a.position_count();
    pos.reserve(size_t(positions));
    VXOLAP::AxisSection section;
    section.permutation = a.permutation();
    for (int i = 0; i < positions; ++i) {
      const VXOLAP::AxisPosition position = a.position(i);
      pos.push_back({position.level, position.level >= 0 && a.is_collapsed(position.level, position.group),
                     static_cast<uint32_t>(members.size())});
      if (position.level < 0) continue;
      section.level = position.level;
      section.group = position.group;
      section.values.clear();
      if (position.group >= 0) section.fetch_values();
      // Forces exactly level + 1 values, zeros when no group was fetched, because same_prefix
      // indexes off + k for every k up to the level.
      section.values.resize(size_t(position.level) + 1);
      members.insert(members.end(), section.values.begin(), section.values.end());
    }
  }
  int count() const { return static_cast<int>(pos.size()); }
  // Whether positions i and j both reach `level` and hold the same members on levels 0..level (always for -1).
  bool same_prefix(int i, int j, int level) const {
    const pos_t &first = pos[size_t(i)], &second = pos[size_t(j)];
    // This check also guards the array: a position of level 0 owns one member, and comparing it on
    // level 1 would read its neighbour's.
    if (first.level < level || second.level < level) return false;
    for (int k = 0; k <= level; ++k)
      if (members[first.off + size_t(k)] != members[second.off + size_t(k)]) return false;
    return true;
  }
};

}  // namespace

struct export_cube_t::builder_t {
  export_grid_t* grid;
  TQuorinView* view;
  table_store_t& t;
  axis_positions_t cols, rows;
  // Set by run before any put_ method: F fact entries, R and CL the shown row and column levels
  // (negative ones count as 0), CW the view's horizontal width, C the column positions, D the
  // column axis's deepest level.
  int F = 0, R = 0, CL = 0, CW = 0, C = 0, D = -1;
  bool facts_row = false;
  std::string totals;
  int cur = 0;  // the current row
  int rp = 0;   // the current row position
  std::string text_;
  TCellType type_ = ct_Value;

  builder_t(export_grid_t* g, table_store_t& table) : grid(g), view(g->export_view()), t(table) {}

  // With 4 column positions, 2 facts and 2 row levels the table is 4 * 2 + 2 = 10 columns wide.
  int width() const { return C * F + R; }

  // Creates missing rows up to r. Growing the table can move the rows, so the reference must not
  // be kept across another call.
  std::vector<cell_rec_t>& row(int r) {
    if (t.rows.size() <= size_t(r)) t.rows.resize(size_t(r) + 1);
    return t.rows[size_t(r)];
  }
  void add(int r, std::string_view text, int colspan, int rowspan, int style, int nesting = 0, bool opens = false,
           bool prepend = false) {
    // Offsets are stored in 32 bits, so the total is checked before the casts below can cut it.
    if (t.arena.size() + text.size() > std::numeric_limits<uint32_t>::max())
      throw vcl::Exception("The export is too large.");
    cell_rec_t cell;
    cell.text_off = static_cast<uint32_t>(t.arena.size());
    cell.text_len = static_cast<uint32_t>(text.size());
    cell.colspan = colspan;
    cell.rowspan = rowspan;
    cell.style = static_cast<int8_t>(style);
    cell.nesting = static_cast<uint8_t>(nesting);
    cell.opens_nested = opens;
    t.arena.append(text);
    auto& cells = row(r);
    if (prepend)
      cells.insert(cells.begin(), cell);
    else
      cells.push_back(cell);
  }

  std::string member(TDimAxis axis, int level, int pos) {
    TViewDim* dim = view->Dims()->Find(axis, level, false);
    return dim ? dim->GetStrValue(pos) : std::string();
  }

  // One title per shown level of the axis: a blank, the caption of the level's dimension (the text of its
  // button), a blank.
  void put_dim_titles(int r, TDimAxis axis, int nesting, bool prepend = false) {
    const int levels = axis == da_vertical ? R : CL;
    VXOLAP::View* engine_view = view->view(true);
    const std::vector<int32_t>& dims = (axis == da_vertical ? engine_view->rows() : engine_view->columns()).dims();
    std::vector<std::string> titles;
    titles.reserve(size_t(std::max(levels, 0)));
    for (int k = 0; k < levels; ++k)
      titles.push_back(" " + (size_t(k) < dims.size() ? grid->export_dim_title(dims[size_t(k)]) : std::string()) + " ");
    // Each prepend lands in front of the one before, so the titles go in backwards: for A, B the
    // insertions are B, then A, and the row reads A, B.
    if (prepend) std::reverse(titles.begin(), titles.end());
    for (const auto& title : titles) add(r, title, 1, 1, 1, nesting, false, prepend);
  }

  // Merges neighbouring positions with equal members up to this level into one cell. With F = 2, D
  // = 1 and the positions (A,x), (A,y), A's total, level 0 writes A with colspan 6; level 1 writes
  // x and y with colspan 2 each, then the totals cell.
  void put_column_level(int r, int level) {
    int first = -1, last = -1;
    auto write_run = [&] {
      if (first < 0) return;
      const auto& last_pos = cols.pos[size_t(last)];
      // A collapsed group has no cells on deeper levels, so its heading reaches down to the last
      // level: at level 0 with D = 1 the rowspan is 1 - 0 + 1 = 2.
      const bool collapsed = last_pos.level == level && last_pos.collapsed;
      add(r, member(da_horizontal, level, last), (last - first + 1) * F, collapsed ? D - level + 1 : 1, 2);
      first = last = -1;
    };
    for (int c = 0; c < cols.count(); ++c) {
      const auto& position = cols.pos[size_t(c)];
      if (position.level >= level) {
        if (first >= 0 && !cols.same_prefix(last, c, level)) write_run();
        if (first < 0) first = c;
        last = c;
        continue;
      }
      // The open run is closed first to keep the cells in column order. A position ending further
      // up, or collapsed one level up, writes nothing, since a cell from an earlier heading row
      // already covers it.
      write_run();
      if (position.level == level - 1 && !position.collapsed) add(r, totals, F, D - level + 1, 2);
    }
    write_run();
  }

  void put_data_cells(int r, int pos) {
    const int cell_count = F * C;
    for (int i = 0; i < cell_count; ++i) {
      // A missing cell is still written, as empty text, so that later cells keep their columns.
      if (!grid->export_cell(i, pos, text_, type_)) text_.clear(), type_ = ct_Value;
      // Style 5 goes only to a total in the row's last cell, index 5 for F = 2 and C = 3; totals
      // elsewhere get style 4.
      const bool total = type_ == ct_Total || type_ == ct_GrandTotal;
      add(r, text_, 1, 1, total ? (i == cell_count - 1 ? 5 : 4) : 3);
    }
  }

  // The rows of group level `level` while the positions stay in the caller's group; answers the positions consumed.
  int put_row_level(int level) {
    int consumed = 0;
    while (rp < rows.count()) {
      // The first position is always taken, so each recursive call advances. Later ones must share
      // the members of all outer levels with their predecessor.
      if (consumed > 0 && !rows.same_prefix(rp - 1, rp, level - 1)) break;
      const auto& position = rows.pos[size_t(rp)];
      const bool total = position.level == level - 1;
      const bool collapsed = position.level == level && position.collapsed;
      const std::string text = total ? totals : member(da_vertical, level, rp);
      int colspan = 1, deeper = 0;
      // The recursion moves cur and rp, so the group's first row and its text are taken
      // beforehand.
      const int first_row = cur;
      // A total or collapsed group fills the remaining heading columns: at level 1 of R = 3 it
      // spans 2. A colspan above 1 also marks it below as a row to write at once.
      if (total || collapsed)
        colspan = R - level;
      else if (level < R - 1)
        deeper = put_row_level(level + 1);
      if (level == R - 1 || colspan > 1) {
        add(cur, text, colspan, 1, 2);
        put_data_cells(cur, rp);
        ++cur;
        ++rp;
        ++consumed;
      } else {
        // The rowspan is known only after the inner rows exist, so the heading is put in front of
        // the first one afterwards. For (A,x), (A,y) and A's total with R = 2, the inner call
        // answers 3 and A gets rowspan 3.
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
  // Without a font, as for the header and footer, the style keeps its default font values.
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

bool export_cube_t::run(export_grid_t* grid) {
  // Checked before any style or cell is read, so an inactive grid never reaches the exporter.
  if (!grid->export_active()) throw EOLAPResError(msg_view_dump_inactive);
  TQuorinView* view = grid->export_view();
  // Styles.
  style_from(styles_.at(0), grid->export_color(), grid->export_font(), 0, "body");
  style_from(styles_.at(1), grid->export_element_color(ge_DimTitle), grid->export_element_font(ge_DimTitle), 0,
             "dimension title");
  style_from(styles_.at(2), grid->export_element_color(ge_Dim), grid->export_element_font(ge_Dim), 0,
             "dimention axis values");
  style_from(styles_.at(3), grid->export_element_color(ge_Data), grid->export_element_font(ge_Data), 1, "data");
  style_from(styles_.at(4), grid->export_element_color(ge_Total), grid->export_element_font(ge_Total), 1, "totals");
  style_from(styles_.at(5), grid->export_element_color(ge_GrandTotal), grid->export_element_font(ge_GrandTotal), 1,
             "grand totals");
  style_from(styles_.at(6), grid->export_element_color(ge_Heading), grid->export_element_font(ge_Dim), 0,
             "fact heading");
  std::string title_text;
  uint8_t title_align = 0;
  const bool title = grid->export_title(title_text, title_align);
  if (title)
    style_from(styles_.at(7), grid->export_element_color(ge_Title), grid->export_element_font(ge_Title), title_align,
               "title");
  export_band_t header, footer;
  grid->export_band(false, header);
  grid->export_band(true, footer);
  if (header.exported) style_from(styles_.at(8), header.color, nullptr, 0, "header");
  if (footer.exported) style_from(styles_.at(9), footer.color, nullptr, 0, "footer");

  table_store_t table;
  builder_t builder(grid, table);
  call_engine([&] {
    int32_t fact_entries = 0;
    bool fact_title = false;
    grid->export_fact_layout(fact_entries, fact_title);
    VXOLAP::View* engine_view = view->view(true);
    builder.cols.read(engine_view->columns());
    builder.rows.read(engine_view->rows());
    builder.D = engine_view->columns().max_level();
    builder.F = fact_entries;
    builder.R = std::max(view->DrillDownLevel(da_vertical), 0);
    builder.CL = std::max(view->DrillDownLevel(da_horizontal), 0);
    builder.CW = view->get_width(da_horizontal);
    builder.C = builder.cols.count();
    builder.facts_row = fact_title;
    builder.totals = grid->export_totals();
    const int table_width = builder.width();

    // Title and header, in the order the grid paints them.
    auto put_title = [&] { builder.add(builder.cur++, title_text, table_width, 1, 7); };
    auto put_header = [&] { builder.add(builder.cur++, header.text, table_width, 1, 8); };
    if (header.exported && !(title && header.above_title)) put_header();
    if (title) put_title();
    if (header.exported && title && header.above_title) put_header();

    // Headings.
    const int heading_rows = (builder.CL > 0 || builder.CW > 0 ? builder.CL + 1 : 0) + (builder.facts_row ? 1 : 0);
    if (builder.CL == 0 && builder.CW == 0) {
      if (builder.R > 0) builder.put_dim_titles(builder.cur, da_vertical, 0);
    } else {
      // The corner stops one row short of the headings, leaving the last heading row free for the
      // row dimension titles.
      if (builder.R > 0 && heading_rows > 1) builder.add(builder.cur, "", builder.R, heading_rows - 1, -1);
      builder.add(builder.cur, "", builder.C * builder.F, 1, 1, 0, true);
      builder.put_dim_titles(builder.cur, da_horizontal, 1);
      // The increment comes before each level, so cur ends on the last heading row, which the
      // branches below rely on.
      for (int i = 0; i < builder.CL; ++i) builder.put_column_level(++builder.cur, i);
      if (!builder.facts_row) {
        // Below the corner: the row titles open the last heading row.
        builder.put_dim_titles(builder.cur, da_vertical, 0, true);
        ++builder.cur;
      } else {
        builder.put_dim_titles(++builder.cur, da_vertical, 0);
      }
    }
    if (builder.facts_row) {
      // The fact captions repeat under every column position, following any row titles already in
      // this row: C = 3 and F = 2 add 6 cells.
      for (int c = 0; c < builder.C; ++c)
        for (int i = 0; i < builder.F; ++i) builder.add(builder.cur, view->caption(grid->export_fact(i)), 1, 1, 6);
      ++builder.cur;
    }
    builder.put_data_rows();
    if (footer.exported) builder.add(builder.cur++, footer.text, table_width, 1, 9);
    return 0;
  });
  // The reader and the exporter's data only refer to the local table and to styles_, so an
  // exporter must not keep them after export_data returns.
  data_table_t rows(&table);
  exp_data_t data{rows, styles_};
  return exporter_->export_data(data);
}

}  // namespace Quorincube
