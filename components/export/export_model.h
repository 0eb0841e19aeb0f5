#pragma once
// The export model: what a pivot grid shows (read through export_grid_t), as a format-neutral table. Rows of cells carry a text, column and
// row spans, a style index and a nesting (the column-dimension titles sit in a one-row table nested in the
// first heading row); ten styles come from the grid's element colours and fonts. An exporter (export_base_t,
// html_export.h) reads the table only through the read-only lists below, one row at a time.
//
// Cells are stored compactly: the texts of a table live in one arena, a cell is a small record, and reading a
// row hands out one reusable cell_desc_t, so building and reading a large view allocates nothing per cell.
#include <cstdint>
#include <string>
#include <vector>

#include "vcl/graphics/graphics.h"

namespace Quorincube {

class export_grid_t;
class export_base_t;

enum TOlapExportType : uint8_t { oet_HTML = 0 };

// Read-only indexed list: the only way an exporter reads the model (T is const for the cells and styles; a row
// is handed out as the list's one reusable row reader).
template <class T>
class c_list_t {
 public:
  virtual ~c_list_t() = default;
  int32_t count() const { return count_; }
  // REQUIRES: 0 <= index < count(). The reference stays valid until the next call on the list.
  virtual T& item(int index) = 0;

 protected:
  int32_t count_ = 0;
};

struct style_item_t {
  vcl::TColor color = vcl::clWindow;
  std::string font_name = "Arial";
  int32_t font_size = 10;  // points
  vcl::TFontStyles font_style;
  vcl::TColor font_color = vcl::clWindowText;
  uint8_t alignment = 0;  // 0 left, 1 right, 2 centre
  std::string name;
};

class style_list_t : public c_list_t<const style_item_t> {
 public:
  style_list_t() : items_(10) { count_ = 10; }
  const style_item_t& item(int index) override { return items_.at(size_t(index)); }
  style_item_t& at(int index) { return items_.at(size_t(index)); }

 private:
  std::vector<style_item_t> items_;
};

struct cell_desc_t {
  std::string text;  // for the header and footer, their raw text (rich text or plain)
  int32_t colspan = 0;
  int32_t rowspan = 0;
  int8_t style = -1;    // 0..9, -1 none
  uint8_t nesting = 0;  // 0 main table, 1 the nested title table
  bool opens_nested = false;
};

// One row as an exporter reads it. The base row is empty.
class exp_row_t : public c_list_t<const cell_desc_t> {
 public:
  const cell_desc_t& item(int) override;
};

// A cell as the table stores it: its text is a slice of the table's arena.
struct cell_rec_t {
  uint32_t text_off = 0;
  uint32_t text_len = 0;
  int32_t colspan = 1;
  int32_t rowspan = 1;
  int8_t style = -1;
  uint8_t nesting = 0;
  bool opens_nested = false;
};

// The rows of a table and the arena of their texts.
struct table_store_t {
  std::string arena;
  std::vector<std::vector<cell_rec_t>> rows;
};

// Reads one row of a table_store_t.
class data_row_t : public exp_row_t {
 public:
  void point_at(const table_store_t* table, int row);
  const cell_desc_t& item(int index) override;

 private:
  const table_store_t* table_ = nullptr;
  const std::vector<cell_rec_t>* cells_ = nullptr;
  int current_ = -1;
  cell_desc_t cell_;
};

// The table: item(i) points the one embedded row reader at row i, so one row can be read at a time.
class data_table_t : public c_list_t<exp_row_t> {
 public:
  explicit data_table_t(const table_store_t* table);
  exp_row_t& item(int index) override;

 private:
  const table_store_t* table_;
  data_row_t row_;
};

// What an exporter receives.
struct exp_data_t {
  c_list_t<exp_row_t>& rows;
  c_list_t<const style_item_t>& styles;
};

// The header or footer as the export sees it.
struct export_band_t {
  bool exported = false;  // UseOnExport, and a text or a height of at least 1
  std::string text;       // the lines joined with CR LF; rich text or plain
  vcl::TColor color = vcl::clWindow;
  bool above_title = false;  // header only
};

// Builds the model of one grid and hands it to an exporter. Lives for one export.
class export_cube_t {
 public:
  explicit export_cube_t(export_base_t* exporter);
  // Raises message 112 for an inactive grid view; exceptions of the view, the engine and the exporter pass.
  bool run(export_grid_t* grid);
  const style_list_t& styles() const { return styles_; }

 private:
  struct builder_t;
  export_base_t* exporter_;
  style_list_t styles_;
};

}  // namespace Quorincube
