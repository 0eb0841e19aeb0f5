#pragma once
// TQuorinGrid: the pivot-table control. It owns a TGridSettings (and through it the TQuorinView it shows), lays its
// client area out in twelve frames (title, header, footer, outside bar, the row and column heading blocks and
// their cells, the fact title row, the data area), paints the backgrounds, the title, the fact title row and the
// headings of both axes itself, and leaves the data cells to an inner TOLAPDataGrid that calls back DrawDataCell.
// Element colours and fonts (0..13) colour every area; the frames are cached until the next layout change.
#include <cstdint>
#include <string>
#include <vector>

#include "components/quorin_view.h"
#include "vcl/controls/grids.h"
// frame: header and footer settings, the grid's own chain
#include "components/grid_header.h"
#include "components/notify.h"

namespace VXOLAP {
class ViewAxis;
}

namespace Quorincube {

class TQuorinGrid;

// The grid's view settings: the view it creates is owned by the grid and tagged as a grid's.
class TGridSettings : public TQuorinViewSettings {
  VCL_CLASS(TGridSettings, TQuorinViewSettings)
  explicit TGridSettings(TQuorinGrid* grid);
  static void Published(vcl::TPropList& p);  // frame: the view settings a grid publishes (grid_frame.cpp)
};

// Sizes of one axis as the layout and the painters need them.
struct AxisDrawInfo {
  TDimAxis axis = da_horizontal;
  int32_t width = 0;   // dimension levels on the axis
  int32_t count = 0;   // visible positions (0 without an engine view)
  int32_t level = 0;   // levels shown
  int32_t span = 1;    // data columns per position
  int32_t start = 0;   // first visible position
  int32_t bar = 0;     // room kept for a scroll bar at the far side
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

// The twelve frames and their validity bits; an empty frame is (-1, -1, -1, -1).
struct FramesRect {
  vcl::TRect r[12];
  uint8_t valid[2] = {0, 0};
  void reset();
};

enum : uint8_t { cf_None = 255 };

// The inner grid of data cells: every cell is painted by the pivot grid.
class TOLAPDataGrid : public vcl::TCustomGrid {
  VCL_CLASS(TOLAPDataGrid, vcl::TCustomGrid)
  explicit TOLAPDataGrid(TQuorinGrid* grid);

 protected:
  void DrawCell(int col, int row, vcl::TRect rect, vcl::TGridDrawState state) override;
  void TopLeftChanged() override;
  // frame: clicks on data cells become the grid's fact value events (grid_frame.cpp)
  void Click() override;
  void DblClick() override;

 private:
  TQuorinGrid* grid_;
};

class TQuorinGrid : public vcl::TCustomControl {
  VCL_CLASS(TQuorinGrid, vcl::TCustomControl)
  explicit TQuorinGrid(vcl::TComponent* owner);
  ~TQuorinGrid() override;

  // ---- settings and appearance ----
  TGridSettings* ViewSettings() const { return settings_; }
  TQuorinView* view() const { return settings_->view(); }
  bool Active() const { return view()->get_active(); }
  void SetActive(bool on);

  bool AllowDimOutside() const { return allow_[0]; }
  bool AllowFilter() const { return allow_[1]; }
  bool AllowExpand() const { return allow_[2]; }
  bool AllowPivot() const { return allow_[3]; }
  bool AllowTitle() const { return allow_[4]; }
  bool AllowFactFilter() const { return allow_[5]; }
  void SetAllow(int index, bool value);
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title);
  vcl::TAlignment TitleAlign() const { return title_align_; }
  void SetTitleAlign(vcl::TAlignment align);
  const std::string& TotalsString() const { return totals_string_; }
  void SetTotalsString(const std::string& text);
  const std::string& get_total_string();
  TPercentState PercentState() const { return percent_; }
  void SetPercentState(TPercentState p);

  vcl::TColor GetElementColor(int index) const;
  void SetElementColor(int index, vcl::TColor value);
  bool StoreElementColor(int index) const;
  vcl::TFont* GetElementFont(int index);
  void SetElementFont(int index, vcl::TFont* value);
  bool StoreElementFont(int index);
  void DefaultElementFont(int index, vcl::TFont* font) const;
  void reset_visual_elements();

  // ---- sizes and layout ----
  int GetTitleHeight() { return text_height(11); }
  int GetDimTitleHeight() { return text_height(1); }
  int GetHeadingHeight() { return text_height(6); }
  int GetDataRowHeight(int = 0);
  int GetDimWidth(int index, TDimAxis axis) const;
  int GetDataCellWidth(int index) const { return GetDimWidth(index, da_horizontal); }
  int GetDimCellWidth(int index) const { return GetDimWidth(index, da_vertical); }
  int DataColumnWidth() const { return user_width_; }
  void SetDataColumnWidth(int w);
  void SetRowHeadingWidth(int level, int w);  // a user's width for a row level (< 1 = automatic)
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
  // 0 nothing, 1 a column edge, 2 an expand/collapse button; the frame and cell under the point.
  int CalcCubeState(vcl::TPoint pt, const CubeDrawInfo& info, const FramesRect& fr, vcl::TRect& cell_rect,
                    vcl::TPoint& cell, TDimAxis& axis, uint8_t& frame);
  int CalcCubeState(vcl::TPoint pt);
  bool AxisSectionStart(TDimAxis axis, vcl::TPoint cell);

  void UpdateAppearance();
  void update_dim_width_list();
  void LayoutChanged();
  int max_text_width(vcl::TFont* font, const std::vector<std::string>& texts);
  int CalcDataWidth(TViewDim* dim, vcl::TFont* font);

  // ---- painting ----
  bool GetCellData(int col, int row, std::string& text, TCellType& type);
  void DrawDataCell(vcl::TCanvas* canvas, int col, int row, const vcl::TRect& rect);
  TOLAPDataGrid* data_grid() const { return data_grid_; }

  void Dispatch(void* message) override;

  // ---- frame: published properties, events, notifications, clicks, header/footer, layout block
  //      (grid_frame.cpp, grid_header.cpp) ----
  using TDimTitleClickEvent = vcl::TClosure<void(vcl::TObject* Sender, TSliceDim* Dim)>;
  using TDimValueClickEvent = vcl::TClosure<void(vcl::TObject* Sender, TSliceDim* Dim, TDimAxis Axis, int ValNo,
                                                 int Level, const std::string& Value, bool Totals)>;
  using TFactHeadingClickEvent = vcl::TClosure<void(vcl::TObject* Sender, TViewFact* Fact, int Col)>;
  using TFactValueClickEvent =
      vcl::TClosure<void(vcl::TObject* Sender, TViewFact* Fact, int Col, int Row, const std::string& Value)>;
  using TMoveDimensionEvent =
      vcl::TClosure<void(vcl::TObject* Sender, TSliceDim* Dim, TDimAxis NewAxis, int NewPos, bool& Allow)>;
  TMoveDimensionEvent OnMoveDimension;
  vcl::TNotifyEvent OnLayoutChanged, OnTitleClick, OnTitleDblClick, OnFactFiltered;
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
  void visual_settings_changed();
  bool is_ready() const;
  void do_on_loaded();
  void UpdateDimProp();
  void update_field_appearance();
  virtual void do_dim_click(TSliceDim* dim, bool dbl);
  virtual bool do_cell_click(const vcl::TPoint& pt, bool dbl);
  virtual bool do_datacell_click(const vcl::TPoint& cell, bool dbl);
  virtual void do_fact_fltered(vcl::TObject* sender);
  VXOLAP::View* active_view(bool raise) const;
  // Layout changes with their bits: collected while an update is open, then run once.
  void LayoutChanged(uint32_t bits, bool force);
  void begin_update() { ++update_count_; }
  void end_update();
  int update_count() const { return update_count_; }
  uint32_t pending_layout_bits() const { return pending_bits_; }
  void write_layout(vcl::TWriter* writer);
  void read_layout(vcl::TReader* reader);
  void Loaded() override;
  // The statistics window of this grid (the hidden key Alt + left Windows key + F12 opens it).
  void ShowStatistic();
  static void Published(vcl::TPropList& p);

 protected:
  void Click() override;
  void DblClick() override;
  void CreateParams(vcl::TCreateParams& params) override;
  void paint_header(const FramesRect& fr, const vcl::TRect& clip);
  void paint_footer(const FramesRect& fr, const vcl::TRect& clip);
  // Title and header frames (0, 10) and the footer frame (11); the latter answers the bottom left above it.
  void calc_title_header(FramesRect& c, const vcl::TRect& client);
  int calc_footer(FramesRect& c, const vcl::TRect& client);

 private:
  THeaderSettings* header_ = nullptr;
  TFooterSettings* footer_ = nullptr;
  richedit_t* richedit_ = nullptr;
  notify_chain_t chain_{this};
  TQBorderStyle border_style_ = cbsSingle;
  std::string facts_caption_;
  bool show_facts_bitmap_ = true;
  int32_t update_count_ = 0;
  uint32_t pending_bits_ = 0;
  // ---- end frame ----

 protected:
  void Paint() override;
  void CreateWnd() override;
  void Resize() override;

 private:
  friend class TOLAPDataGrid;
  int text_height(int element);
  VXOLAP::ViewAxis* engine_axis(TDimAxis axis) const;
  void erase_background(HDC dc);
  bool DrawFactTitle(const CubeDrawInfo& info, vcl::TRect& rect, bool force);
  void DrawAxis(const AxisDrawInfo& info, vcl::TRect& rect);
  void DrawDimCell(vcl::TCanvas* c, vcl::TRect r, const std::string& text, int btn, uint16_t flags);
  bool DrawSymbol(vcl::TCanvas* c, vcl::TRect r, int btn, vcl::TColor color);
  void draw_separator(vcl::TCanvas* c, int x1, int y1, bool horizontal, int y2, int x2);
  void draw_cell_frame(vcl::TCanvas* c, const vcl::TRect& r, vcl::TColor light, uint16_t flags, vcl::TColor dark);
  void text_in(vcl::TCanvas* c, const vcl::TRect& r, const std::string& text, unsigned format);
  void notify(uint32_t bits);

  class grid_item_t;
  TGridSettings* settings_;
  grid_item_t* item_;
  TOLAPDataGrid* data_grid_;
  bool allow_[6] = {true, true, true, true, true, true};
  std::string title_;
  vcl::TAlignment title_align_ = vcl::taLeftJustify;
  std::string totals_string_, totals_cache_;
  TPercentState percent_ = psNone;
  vcl::TColor colors_[13];
  vcl::TFont* fonts_[14] = {};
  std::vector<int> width_list_;
  std::vector<int> user_row_widths_;
  int def_width_ = 64;
  int user_width_ = -1;
  int right_reserve_ = 0, bottom_reserve_ = 0;
  vcl::TPoint top_left_{0, 0};
  std::vector<TViewFact*> fact_list_;
  FramesRect cache_;
};

}  // namespace Quorincube
