#pragma once
// TQuorinGrid: the pivot-table control. It owns a TGridSettings (and through it the TQuorinView it shows), lays its
// client area out in twelve frames (title, header, footer, outside bar, the row and column heading blocks and
// their cells, the fact title row, the data area), paints the backgrounds, the title, the fact title row and the
// headings of both axes itself, and leaves the data cells to an inner TOLAPDataGrid that calls back DrawDataCell.
// Element colours and fonts (grid_element_t) colour every area; the frames are cached until the next layout change.
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <string>
#include <vector>

#include "components/export/export_grid.h"
#include "components/grid/grid_scroll.h"
#include "components/view/quorin_view.h"
#include "vcl/controls/grids.h"
#include "components/grid/grid_header.h"
#include "components/base/notify.h"

namespace VXOLAP {
class ViewAxis;
}

namespace vcl {
class TPopupMenu;
class TDragObject;
}  // namespace vcl
namespace Quorinutils {
class bitmap_t;
}

namespace Quorincube {

class TQuorinGrid;
class TFilterControl;
class TDimFilterItem;
class TFactFilter;
class TQuorinDragObject;
class bitarray_t;
struct move_pos_t;
// export (grid_export.cpp)
class export_base_t;
struct export_band_t;
enum TOlapExportType : uint8_t;

// The grid's view settings: the view it creates is owned by the grid and tagged as a grid's.
class TGridSettings : public TQuorinViewSettings {
  VCL_CLASS(TGridSettings, TQuorinViewSettings)
  explicit TGridSettings(TQuorinGrid* grid);
  static void Published(vcl::TPropList& p);  // the view settings a grid publishes (grid_frame.cpp)
};

// Sizes of one axis as the layout and the painters need them.
struct AxisDrawInfo {
  TDimAxis axis = da_horizontal;
  int32_t width = 0;  // dimension levels on the axis
  int32_t count = 0;  // visible positions (0 without an engine view)
  int32_t level = 0;  // levels shown
  int32_t span = 1;   // data columns per position
  int32_t start = 0;  // first visible position
  int32_t bar = 0;    // room kept for a scroll bar at the far side
  TQuorinGrid* grid = nullptr;
  int breadth(int level) const;  // across the axis, one level
  int length(int index) const;   // along the axis, one index
};

struct CubeDrawInfo {
  AxisDrawInfo cols, rows;
  int32_t def_width = 64;
  int32_t user_width = -1;
  int32_t fact_count = 1;
  int32_t fact_entries = 0;
  bool fact_title = false;
  vcl::TRect client;
};

// What a heading cell shows before its text: nothing, the squeeze glyph (a collapsed member's plus, an expanded
// one's minus), or an arrow saying the cell goes on from a position scrolled out of sight: up for a row heading,
// left for a column heading.
enum heading_button_t : uint8_t {
  hb_none = 0,
  hb_collapsed = 1,
  hb_expanded = 2,
  hb_continued_up = 3,
  hb_continued_left = 4,
};

// The edges of a heading cell's frame that draw_cell_frame leaves out (a cell going on from a scrolled position has
// no edge on that side), and ce_text_top: the text keeps to the cell's top instead of its middle.
enum cell_edge_t : uint16_t {
  ce_no_left = 0x01,
  ce_no_top = 0x02,
  ce_no_right = 0x04,
  ce_no_bottom = 0x08,
  ce_text_top = 0x10,
};

// What lies under a point of the grid (CalcCubeState); a column sizing in progress keeps cs_column_edge.
enum cube_state_t : uint8_t {
  cs_none = 0,
  cs_column_edge = 1,    // an edge a press would size
  cs_expand_button = 2,  // a heading's expand/collapse button
};

// The grid's switches, in the order of their published properties (AllowDimOutside ... AllowFactFilter).
enum grid_allow_t : uint8_t {
  ga_dim_outside = 0,
  ga_filter = 1,
  ga_expand = 2,
  ga_pivot = 3,
  ga_title = 4,
  ga_fact_filter = 5,
  ga_count = 6,
};

// Layout bits: what a change of the grid's layout repaints. The dimension buttons move with their headings.
enum : uint32_t {
  lb_outside_bar = 0x01,
  lb_row_buttons = 0x02,     // with lb_row_headings
  lb_column_buttons = 0x04,  // with lb_column_headings
  lb_row_headings = 0x08,
  lb_column_headings = 0x10,
  lb_data_cells = 0x20,
  lb_rebuild = 0x40,
  lb_axes = lb_row_buttons | lb_column_buttons | lb_row_headings | lb_column_headings | lb_data_cells,
};

// The twelve frames of the grid's client area, the indexes of FramesRect::r; a hit test that finds none answers
// cf_None.
enum TCubeFrame : uint8_t {
  cf_Title = 0,
  cf_OutsideBar = 1,      // the bar of outside dimensions and the facts button
  cf_RowHeadings = 2,     // row-dimension titles and row headings, down to the footer
  cf_ColumnHeadings = 3,  // column-dimension titles, column headings and fact titles
  cf_DataUsed = 4,        // the part of the data area that cells fill
  cf_DataArea = 5,        // what the data grid may occupy
  cf_RowCells = 6,        // the row heading cells
  cf_Unused = 7,          // never computed: stays empty
  cf_ColumnCells = 8,     // the column heading cells
  cf_FactTitles = 9,      // the fact title row
  cf_Header = 10,
  cf_Footer = 11,
  cf_Count = 12,
  cf_None = 255,
};

// Validity bits of the cached frames: valid[0] ...
enum : uint8_t {
  fv_title = 0x01,            // cf_Title, with fv_header
  fv_outside_bar = 0x02,      // cf_OutsideBar
  fv_row_headings = 0x04,     // cf_RowHeadings and the size of cf_RowCells
  fv_column_headings = 0x08,  // cf_ColumnHeadings
  fv_data_used = 0x10,        // cf_DataUsed
  fv_data_area = 0x20,        // cf_DataArea
  fv_row_cells = 0x40,        // cf_RowCells placed under the column headings
};
// ... and valid[1].
enum : uint8_t {
  fv_column_cells = 0x01,  // cf_ColumnCells
  fv_fact_titles = 0x02,   // cf_FactTitles
  fv_header = 0x04,        // cf_Header
  fv_footer = 0x08,        // cf_Footer
};

// The twelve frames and their validity bits; an empty frame is (-1, -1, -1, -1).
struct FramesRect {
  vcl::TRect r[cf_Count];
  uint8_t valid[2] = {0, 0};
  void reset();
};

// The inner grid of data cells: every cell is painted by the pivot grid.
class TOLAPDataGrid : public vcl::TCustomGrid {
  VCL_CLASS(TOLAPDataGrid, vcl::TCustomGrid)
  explicit TOLAPDataGrid(TQuorinGrid* grid);

 protected:
  void DrawCell(int col, int row, vcl::TRect rect, vcl::TGridDrawState state) override;
  void TopLeftChanged() override;
  // -- input and scrolling: keys and the mouse go to the pivot grid first (grid_input.cpp) --
 public:
  void Dispatch(void* message) override;
  void SetFocus() override;

 protected:
  void SizeChanged(int old_col_count, int old_row_count) override;
  vcl::TPopupMenu* GetPopupMenu() override;
  // The grid's OnContextPopup hears the context menus of its data area, in the grid's client coordinates.
  void DoContextPopup(vcl::TPoint mouse_pos, bool& handled) override;
  void KeyDown(uint16_t& key, vcl::TShiftState shift) override;
  void KeyUp(uint16_t& key, vcl::TShiftState shift) override;
  void KeyPress(char& key) override;
  void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
  void MouseMove(vcl::TShiftState shift, int x, int y) override;
  void MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
  void follow_top_left();
  // -- end of input and scrolling --
  // Clicks on data cells become the grid's fact value events (grid_frame.cpp).
  void Click() override;
  void DblClick() override;

 private:
  TQuorinGrid* grid_;
};

class TQuorinGrid : public vcl::TCustomControl, public export_grid_t {
  VCL_CLASS(TQuorinGrid, vcl::TCustomControl)
  explicit TQuorinGrid(vcl::TComponent* owner);
  ~TQuorinGrid() override;

  // ---- settings and appearance ----
  TGridSettings* ViewSettings() const { return settings_; }
  TQuorinView* view() const { return settings_->view(); }
  bool Active() const { return view()->get_active(); }
  void SetActive(bool on);

  bool AllowDimOutside() const { return allow_[ga_dim_outside]; }
  bool AllowFilter() const { return allow_[ga_filter]; }
  bool AllowExpand() const { return allow_[ga_expand]; }
  bool AllowPivot() const { return allow_[ga_pivot]; }
  bool AllowTitle() const { return allow_[ga_title]; }
  bool AllowFactFilter() const { return allow_[ga_fact_filter]; }
  void SetAllow(grid_allow_t index, bool value);
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title);
  vcl::TAlignment TitleAlign() const { return title_align_; }
  void SetTitleAlign(vcl::TAlignment align);
  const std::string& TotalsString() const { return totals_string_; }
  void SetTotalsString(const std::string& text);
  const std::string& get_total_string();
  TPercentState PercentState() const { return percent_; }
  void SetPercentState(TPercentState p);

  vcl::TColor GetElementColor(grid_element_t index) const;
  void SetElementColor(grid_element_t index, vcl::TColor value);
  bool StoreElementColor(grid_element_t index) const;
  vcl::TFont* GetElementFont(grid_element_t index);
  void SetElementFont(grid_element_t index, vcl::TFont* value);
  bool StoreElementFont(grid_element_t index);
  void DefaultElementFont(grid_element_t index, vcl::TFont* font) const;
  void reset_visual_elements();

  // ---- sizes and layout ----
  int GetTitleHeight() { return text_height(ge_Title); }
  int GetDimTitleHeight() { return text_height(ge_DimTitle); }
  int GetHeadingHeight() { return text_height(ge_Heading); }
  int GetDataRowHeight(int = 0);
  int GetDimWidth(int index, TDimAxis axis) const;
  int GetDataCellWidth(int index) const { return GetDimWidth(index, da_horizontal); }
  int GetDimCellWidth(int index) const { return GetDimWidth(index, da_vertical); }
  int DataColumnWidth() const { return user_width_; }
  void SetDataColumnWidth(int w);
  // A user's width for the row level's column (< 1 = automatic); it is kept on the level's dimension button and
  // follows the dimension when it is pivoted.
  void SetRowHeadingWidth(int level, int w);
  const std::vector<int>& width_list() const { return width_list_; }
  int default_data_width() const { return def_width_; }
  int right_reserve() const { return right_reserve_; }
  int bottom_reserve() const { return bottom_reserve_; }
  vcl::TPoint top_left() const { return top_left_; }
  void TopLeft(vcl::TPoint p);
  void TopLeftModified(vcl::TPoint p);

  // The fact list: the visible view facts in order, one entry per data column of a column group.
  int fact_entries() const { return static_cast<int>(fact_list_.size()); }
  TViewFact* fact_entry(int i) const { return fact_list_[size_t(i)]; }

  void GetDrawInfo(CubeDrawInfo& info);
  void CalcDrawInfo(const CubeDrawInfo& info, FramesRect& out);
  // The frames for the current state (draw information computed).
  FramesRect frames();
  // What lies under the point; the frame and cell under it.
  cube_state_t CalcCubeState(vcl::TPoint pt, const CubeDrawInfo& info, const FramesRect& fr, vcl::TRect& cell_rect,
                             vcl::TPoint& cell, TDimAxis& axis, uint8_t& frame);
  cube_state_t CalcCubeState(vcl::TPoint pt);
  bool AxisSectionStart(TDimAxis axis, vcl::TPoint cell);

  void UpdateAppearance();
  void update_dim_width_list();
  void LayoutChanged();
  int max_text_width(vcl::TFont* font, const std::vector<std::string>& texts);
  // The widest text of the button's visible members in `font`; 0 without an active view or button.
  int CalcDataWidth(TDimFilterItem* button, vcl::TFont* font);

  // ---- painting ----
  bool GetCellData(int col, int row, std::string& text, TCellType& type);
  void DrawDataCell(vcl::TCanvas* canvas, int col, int row, const vcl::TRect& rect);
  TOLAPDataGrid* data_grid() const { return data_grid_; }

  void Dispatch(void* message) override;

  // ---- input, column sizing and scrolling (grid_input.cpp, grid_scroll.cpp) ----
  // Keys of the grid and of its data grid (Sender says which): Esc cancels a column sizing; keys typed in the
  // data cells reach OnKeyDown with the grid as Sender.
  void KeyDownHandler(vcl::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  // The mouse of the grid and of its children, in the Sender's client coordinates; true when the press started a
  // column sizing, or the move/release belonged to one.
  bool mouse_down(vcl::TControl* sender, vcl::TMouseButton button, vcl::TShiftState shift, int x, int y);
  bool mouse_move(vcl::TControl* sender, vcl::TShiftState shift, int x, int y);
  bool mouse_up(vcl::TControl* sender, vcl::TMouseButton button, vcl::TShiftState shift, int x, int y);
  bool can_start_sizing(vcl::TPoint pt, const CubeDrawInfo& info, const FramesRect& fr, sizing_desc_t& desc);
  void sizing(int x, bool start);
  void update_sizing(sizing_desc_t& desc);
  const sizing_desc_t& sizing_descriptor() const { return sizing_; }
  bool sizing_active() const { return sizing_state_ == cs_column_edge; }
  // The smallest width of a row-heading column: its dimension button without its caption.
  int row_heading_min_width();

  TVXScrollBar* HorzScrollBar() const { return hbar_; }
  TVXScrollBar* VertScrollBar() const { return vbar_; }
  void ScrollScroll(vcl::TObject* sender, int code, int& pos);
  void sync_scroll_bars();
  void set_scroll_range(vcl::TScrollBar* bar, int max, int page);
  void scroll_data_grid(bool horizontal, int code, int pos);
  void UpdateScrollRange();
  void UpdateScrollPos();
  // `bits` are layout bits (lb_...); 0 means everything.
  void LayoutChanged(uint32_t bits, bool force);
  int update_count() const { return update_count_; }
  void begin_update() { ++update_count_; }
  void end_update();
  uint32_t pending_layout_bits() const { return pending_bits_; }
  int64_t layout_signature() const { return signature_; }
  void ScrollAxis(TDimAxis axis, vcl::TPoint cell);
  // The button list sorted by axis (rows, columns, outside, invisible), then by position on the axis; nil entries
  // go last.
  void sort_dim_items();
  // The button at a position of an axis in the sorted list (see sort_dim_items); nil beyond the list.
  TDimFilterItem* GetDimByPos(TDimAxis axis, int pos) const;
  // The first button whose view dimension stands for engine dimension `no`; nil when none.
  TDimFilterItem* GetDimByNo(int no) const;
  // With AutoSize, the grid takes the width its contents need (CanAutoSize).
  void UpdateSize();
  bool CanAutoSize(int& new_width, int& new_height) override;
  // A data-grid cell in the view: the fact list entry of its column (-1 when the list is empty: no fact), the view
  // column and the view row.
  struct FactInfo {
    int32_t entry = -1;
    int32_t col = 0;
    int32_t row = 0;
  };
  FactInfo GetGridCellToView(int col, int row) const;

  dim_scroller_t* dim_scroller(TDimAxis axis, bool create);
  void update_dim_scroller(TDimAxis axis, int position, int visible, int right, int top);
  int dim_offset(TDimAxis axis) const;
  // The scrollers' click handler (it places the buttons again).
  void OnScrollerDim(vcl::TObject* sender, vcl::TUDBtnType button);
  // The point of the last hit test or cursor query, client coordinates.
  vcl::TPoint last_mouse_point() const { return last_mouse_; }

  vcl::TNotifyEvent OnLayoutChanged;
  // ---- end of input, column sizing and scrolling ----
  // ---- pivoting, dimension menu and buttons (grid_pivot.cpp) ----
  using TMoveDimensionEvent =
      vcl::TClosure<void(vcl::TObject* Sender, TSliceDim* Dim, TDimAxis Axis, int Pos, bool& Allow)>;
  VCL_EVENT(TMoveDimensionEvent)
  TMoveDimensionEvent OnMoveDimension;
  const std::vector<TDimFilterItem*>& dim_headers() const { return dim_fltrs_; }
  TFactFilter* facts_button() const { return fact_btn_; }
  vcl::TPopupMenu* dim_popup() const { return dim_menu_; }
  TDimFilterItem* CreateDimItem();
  void remove_filter(TFilterControl* button);
  void InitDimPopup(vcl::TPopupMenu* menu);
  void DimMenuPopup(vcl::TObject* sender);
  void DimMenuClick(vcl::TObject* sender);
  void DimTitleMouseDown(vcl::TObject* sender, vcl::TMouseButton button, vcl::TShiftState shift, int x, int y);
  void StartPermutate(vcl::TObject* sender, vcl::TDragObject*& drag_object);
  void EndPermutate(vcl::TObject* sender, vcl::TObject* target, int x, int y);
  void CanPermutate(vcl::TObject* sender, vcl::TObject* source, int x, int y, vcl::TDragState state, bool& accept);
  void MakePermutate(vcl::TObject* sender, vcl::TObject* source, int x, int y);
  bool get_move_position(vcl::TObject* target, vcl::TObject* source, int x, int y, move_pos_t& pos);
  void update_draging(const move_pos_t& pos);
  TDimFilterItem* get_drag_dim() const;
  bool Permutate(TDimFilterItem* button, TDimAxis axis, uint16_t position, bool after);
  // The same move for a slice dimension of the grid's view with or without a button (a hidden one, or one beyond
  // the size limit): a program that pivots the grid takes the path of a drop, drill-down levels included.
  bool Permutate(TSliceDim* dim, TDimAxis axis, uint16_t position, bool after);
  void DragOver(vcl::TObject* source, int x, int y, vcl::TDragState state, bool& accept) override;
  void DragDrop(vcl::TObject* source, int x, int y) override;
  void SqueezeAxis(TDimAxis axis, int position, int level, TSqueezeMode mode);
  void set_dim_filter(TDimFilterItem* button, const bitarray_t& bits);
  // Rebuilds the buttons from the view's dimensions and pushes the appearance to them; places them on the bars.
  void update_dim_buttons();
  void place_dim_buttons();
  // ---- published properties, events, notifications, clicks, header/footer, layout block
  //      (grid_frame.cpp, grid_header.cpp) ----
  using TDimTitleClickEvent = vcl::TClosure<void(vcl::TObject* Sender, TSliceDim* Dim)>;
  VCL_EVENT(TDimTitleClickEvent)
  using TDimValueClickEvent = vcl::TClosure<void(vcl::TObject* Sender, TSliceDim* Dim, TDimAxis Axis, int ValNo,
                                                 int Level, const std::string& Value, bool Totals)>;
  VCL_EVENT(TDimValueClickEvent)
  using TFactHeadingClickEvent = vcl::TClosure<void(vcl::TObject* Sender, TViewFact* Fact, int Col)>;
  VCL_EVENT(TFactHeadingClickEvent)
  using TFactValueClickEvent =
      vcl::TClosure<void(vcl::TObject* Sender, TViewFact* Fact, int Col, int Row, const std::string& Value)>;
  VCL_EVENT(TFactValueClickEvent)
  vcl::TNotifyEvent OnTitleClick, OnTitleDblClick, OnFactFiltered;
  TDimTitleClickEvent OnDimTitleClick, OnDimTitleDblClick;
  TDimValueClickEvent OnDimValueClick, OnDimValueDblClick;
  TFactHeadingClickEvent OnFactHeadingClick, OnFactHeadingDblClick;
  TFactValueClickEvent OnFactValueClick, OnFactValueDblClick;

  TQBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TQBorderStyle value);
  const std::string& FactsCaption() const { return facts_caption_; }
  void SetFactsCaption(const std::string& text);
  bool ShowFactsBitmap() const { return show_facts_bitmap_; }
  void SetShowFactsBitmap(bool value);
  THeaderSettings* Header() const { return header_; }
  void set_Header(THeaderSettings* value) { header_->Assign(value); }
  TFooterSettings* Footer() const { return footer_; }
  void set_Footer(TFooterSettings* value) { footer_->Assign(value); }
  // The hidden rich edit of header and footer, created on first use; nil while the grid has no window.
  HWND richedit();
  notify_chain_t& chain() { return chain_; }

  virtual void comp_changed(vcl::TComponent* sender, uint32_t bits);
  // Change handlers of the element fonts: every font but ge_DimTitle and ge_DimFilter (FontChanged), and those two
  // (DimTitleFontChanged, which pushes them to the buttons first). Both end in CM_FONTCHANGED.
  virtual void FontChanged(vcl::TObject* sender);
  virtual void DimTitleFontChanged(vcl::TObject* sender);
  void visual_settings_changed();
  bool is_ready() const;
  void do_on_loaded();
  void UpdateDimProp();
  void update_field_appearance();
  // Every dimension button shows its caption and is at least as wide as its default width.
  void update_dim_caption();
  virtual void do_dim_click(TSliceDim* dim, bool dbl);
  virtual bool do_cell_click(const vcl::TPoint& pt, bool dbl);
  virtual bool do_datacell_click(const vcl::TPoint& cell, bool dbl);
  virtual void do_fact_fltered(vcl::TObject* sender);
  VXOLAP::View* active_view(bool raise) const;
  // The data grid's current cell (column, row), in view coordinates, and the fact of a data column (< 0: the
  // current one); (-1, -1) and nil when there is none.
  vcl::TPoint GridCurrentCell() const;
  vcl::TPoint CubeCurrentCell() const;
  TViewFact* Fact(int col) const;
  // The layout block; an inactive grid writes none unless `inactive_too` (to keep its state, not for a file).
  void write_layout(vcl::TWriter* writer, bool inactive_too = false);
  void read_layout(vcl::TReader* reader);
  void Loaded() override;
  // The width of a text in a font, measured once per process and text backend.
  using text_widths_t = std::unordered_map<std::string, int>;
  static std::string font_key(const vcl::TFont* font);
  static text_widths_t& cached_widths(const vcl::TFont* font);
  static int cached_text_width(text_widths_t& widths, const std::string& text, const std::function<int()>& measure);
  // The statistics window of this grid (the hidden key Alt + left Windows key + F12 opens it).
  void ShowStatistic();
  // Writes the whole pivot table of the active view as text to "_view_out.lst" in the current directory (the
  // statistics window's "Out view"); an inactive view raises message 112 and leaves no file behind.
  void PrintViewData(vcl::TObject* sender);
  static void Published(vcl::TPropList& p);

 protected:
  void Click() override;
  void DblClick() override;
  void CreateParams(vcl::TCreateParams& params) override;
  void paint_header(const FramesRect& fr, const vcl::TRect& clip);
  void paint_footer(const FramesRect& fr, const vcl::TRect& clip);
  // The title and header frames and the footer frame; the latter answers the bottom left above it.
  void calc_title_header(FramesRect& c, const vcl::TRect& client);
  // The footer frame at the client's foot, but never above `content_bottom`; returns its top.
  int calc_footer(FramesRect& c, const vcl::TRect& client, int content_bottom);

 private:
  // The frames CalcDrawInfo lays out below the title and the header (quorin_grid.cpp), written into `cache`;
  // `bottom` is the top of the footer.
  void calc_outside_bar(FramesRect& cache, const vcl::TRect& client);
  void calc_row_headings(FramesRect& cache, const CubeDrawInfo& info, int bottom);
  void calc_column_headings(FramesRect& cache, const CubeDrawInfo& info);
  int column_headings_height(const CubeDrawInfo& info);
  void place_row_cells(FramesRect& cache, const CubeDrawInfo& info);
  void calc_column_cells(FramesRect& cache, const CubeDrawInfo& info);
  void calc_fact_titles(FramesRect& cache, const CubeDrawInfo& info);

  THeaderSettings* header_ = nullptr;
  TFooterSettings* footer_ = nullptr;
  richedit_t* richedit_ = nullptr;
  notify_chain_t chain_{this};
  TQBorderStyle border_style_ = cbsSingle;
  std::string facts_caption_;
  bool show_facts_bitmap_ = true;
  // ---- end of published properties, events, header/footer and layout block ----

 public:
  // ---- export (grid_export.cpp) ----
  // oet_HTML writes the grid as an HTML file (and an <img> of ImageFileName when given); any other type writes
  // nothing and answers false.
  bool ExportToFile(const std::string& FileName, const std::string& ImageFileName, TOlapExportType Type);
  // False for nil; otherwise builds the export model of the grid and answers the exporter's result.
  bool ExportCube(export_base_t* Exporter);
  // export_grid_t: what the export model reads of the grid.
  TQuorinView* export_view() const override { return view(); }
  bool export_active() const override { return Active(); }
  vcl::TColor export_color() const override { return Color(); }
  vcl::TFont* export_font() const override { return Font(); }
  vcl::TColor export_element_color(grid_element_t element) const override { return GetElementColor(element); }
  vcl::TFont* export_element_font(grid_element_t element) override { return GetElementFont(element); }
  bool export_title(std::string& text, uint8_t& alignment) const override;
  void export_band(bool footer, export_band_t& band) override;
  void export_fact_layout(int32_t& entries, bool& title_row) override;
  TViewFact* export_fact(int entry) const override { return fact_entry(entry); }
  const std::string& export_totals() override { return get_total_string(); }
  std::string export_dim_title(int32_t dim_no) const override;
  bool export_cell(int col, int row, std::string& text, TCellType& type) override;

 protected:
  void Paint() override;
  void CreateWnd() override;
  void Resize() override;

 private:
  friend class TOLAPDataGrid;
  int text_height(grid_element_t element);
  VXOLAP::ViewAxis* engine_axis(TDimAxis axis) const;
  void erase_background(HDC dc);
  bool DrawFactTitle(const CubeDrawInfo& info, vcl::TRect& rect, bool force);
  void DrawAxis(const AxisDrawInfo& info, vcl::TRect& rect);
  // `edges` are cell_edge_t bits.
  void DrawDimCell(vcl::TCanvas* c, vcl::TRect r, const std::string& text, heading_button_t btn, uint16_t edges);
  bool DrawSymbol(vcl::TCanvas* c, vcl::TRect r, heading_button_t btn, vcl::TColor color);
  void draw_separator(vcl::TCanvas* c, int x1, int y1, bool horizontal, int y2, int x2);
  void draw_cell_frame(vcl::TCanvas* c, const vcl::TRect& r, vcl::TColor light, uint16_t edges, vcl::TColor dark);
  void text_in(vcl::TCanvas* c, const vcl::TRect& r, const std::string& text, unsigned format);
  void notify(uint32_t bits);
  // -- input, column sizing and scrolling (grid_input.cpp, grid_scroll.cpp) --
 protected:
  void WndProc(vcl::TMessage& message) override;
  void KeyDown(uint16_t& key, vcl::TShiftState shift) override;
  void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
  void MouseMove(vcl::TShiftState shift, int x, int y) override;
  void MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
  void DoEnter() override;

 private:
  bool dispatch_input(vcl::TMessage& m);
  void init_scrolling();
  void done_scrolling();
  void set_cursor(vcl::TMessage& m);
  void window_pos_changed(const WINDOWPOS& wp);
  void exclude_scroll_bars(HDC dc, vcl::TControl* control);
  void draw_sizing_line();
  void top_left_modified(vcl::TPoint p);
  void invalidate(const vcl::TRect& r);
  vcl::TPoint to_grid(vcl::TControl* sender, int x, int y) const;
  int64_t current_signature() const;
  sizing_desc_t sizing_;
  cube_state_t sizing_state_ = cs_none;  // cs_column_edge while a column is being sized
  HBRUSH sizing_brush_ = nullptr;
  TVXScrollBar* hbar_ = nullptr;
  TVXScrollBar* vbar_ = nullptr;
  int scroll_guard_ = 0;
  dim_scroller_t* scrollers_[2] = {nullptr, nullptr};
  int scroller_guard_ = 0;
  int32_t update_count_ = 0;
  uint32_t pending_bits_ = 0;
  bool pending_force_ = false;  // a forced change (a setting) was collected: the batch's end repaints
  int64_t signature_ = -1;
  int edge_ = 0;
  vcl::TPoint last_mouse_{0, 0};
  vcl::TPoint last_size_{-1, -1};
  // -- end of input, column sizing and scrolling --

  class grid_item_t;
  TGridSettings* settings_;
  grid_item_t* item_;
  TOLAPDataGrid* data_grid_;
  bool allow_[ga_count] = {true, true, true, true, true, true};
  std::string title_;
  vcl::TAlignment title_align_ = vcl::taLeftJustify;
  std::string totals_string_, totals_cache_;
  TPercentState percent_ = psNone;
  vcl::TColor colors_[ge_Control];
  vcl::TFont* fonts_[ge_Count] = {};
  std::vector<int> width_list_;
  int def_width_ = 64;
  int user_width_ = -1;
  int right_reserve_ = 0, bottom_reserve_ = 0;
  vcl::TPoint top_left_{0, 0};
  std::vector<TViewFact*> fact_list_;
  FramesRect cache_;
  // ---- pivoting (grid_pivot.cpp) ----
  void init_pivot();
  void done_pivot();
  void free_dim_button(size_t index);
  // The squeeze glyph strip "QSQUEEZ_BMP": glyph 0 collapsed (plus), glyph 1 expanded (minus).
  void draw_squeeze(vcl::TCanvas* c, int x, int y, int index);
  Quorinutils::bitmap_t* squeeze_ = nullptr;
  std::vector<TDimFilterItem*> dim_fltrs_;
  TFactFilter* fact_btn_ = nullptr;
  vcl::TPopupMenu* dim_menu_ = nullptr;
  TQuorinDragObject* drag_object_ = nullptr;
};

}  // namespace Quorincube
