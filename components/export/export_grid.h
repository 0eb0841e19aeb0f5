#pragma once
// What the export model reads of a pivot grid. The grid implements it, so the export never includes the grid.
#include <cstdint>
#include <string>

#include "vcl/graphics/graphics.h"

namespace Quorincube {

class TQuorinView;
class TViewFact;
struct export_band_t;
enum TCellType : uint8_t;

// The grid's elements: each has a colour (GetElementColor), and eight have a font (GetElementFont). The names are
// those of the colour properties (DimBkColor is ge_Dim's, TotalBkColor ge_Total's).
enum grid_element_t : uint8_t {
  ge_Dim = 0,               // dimension headings: the member cells of both axes
  ge_DimTitle = 1,          // a dimension's button
  ge_DimTitleInactive = 2,  // an inactive dimension button (its font slot is a scratch font)
  ge_DimTitleDrag = 3,      // a dimension button being dragged
  ge_DimFilter = 4,         // the filter button of a dimension button
  ge_DimOutside = 5,        // the outside bar
  ge_Heading = 6,           // the fact title row
  ge_DataGrid = 7,          // kept, streamed and reset like the others; nothing paints with it
  ge_Data = 8,              // a data cell
  ge_Total = 9,             // a total cell
  ge_GrandTotal = 10,       // a grand total cell
  ge_Title = 11,
  ge_UnusedDataArea = 12,  // the data area that no cell fills, and the data grid's Color
  ge_Control = 13,         // the control's own Color
  ge_Count = 14,
};

class export_grid_t {
 public:
  virtual ~export_grid_t() = default;
  // The view the grid shows (never nil) and whether it is active.
  virtual TQuorinView* export_view() const = 0;
  virtual bool export_active() const = 0;
  // The grid's own colour and font (the body of the page), and those of one of its elements (grid_element_t).
  virtual vcl::TColor export_color() const = 0;
  virtual vcl::TFont* export_font() const = 0;
  virtual vcl::TColor export_element_color(grid_element_t element) const = 0;
  virtual vcl::TFont* export_element_font(grid_element_t element) = 0;
  // Whether the grid shows its title; its text and alignment when it does (0 left, 1 right, 2 centre, as a
  // style_item_t's).
  virtual bool export_title(std::string& text, uint8_t& alignment) const = 0;
  // The header (false) or footer (true) as the export writes it.
  virtual void export_band(bool footer, export_band_t& band) = 0;
  // The data columns of a column group (the fact entries) and whether a row of fact titles heads them.
  virtual void export_fact_layout(int32_t& entries, bool& title_row) = 0;
  // The view fact of a fact entry, 0 <= entry < the entries above.
  virtual TViewFact* export_fact(int entry) const = 0;
  // The text of the totals' positions.
  virtual const std::string& export_totals() = 0;
  // The title of engine dimension `dim_no` as its button shows it; empty when no button stands for it.
  virtual std::string export_dim_title(int32_t dim_no) const = 0;
  // A data cell's text and kind, column and row in view coordinates; false when it has none.
  virtual bool export_cell(int col, int row, std::string& text, TCellType& type) = 0;
};

}  // namespace Quorincube
