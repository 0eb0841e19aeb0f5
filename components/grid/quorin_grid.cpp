/*
 * Lays out, paints and hit-tests the pivot grid around an inner data grid that draws the fact
 * cells. GetDrawInfo gathers the sizes of both axes, CalcDrawInfo turns them into frames kept in a
 * cache, and erasing, painting and CalcCubeState read those same frames, so the mouse finds what
 * was drawn. UpdateAppearance rebuilds the fact list, the dimension buttons and the column widths
 * in that order before LayoutChanged places and repaints everything. Scrolling comes back through
 * the inner grid: its TopLeftChanged moves the bars and then hands the new first cell to the
 * headings. Row headings run through the column code with x and y swapped.
 */
#include "components/grid/quorin_grid.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "components/base/exceptions.h"
#include "components/base/glyphs.h"
#include "components/grid/grid_pivot.h"
#include "components/base/messages.h"
#include "components/slice/slice_dims.h"
#include "olap/query/view.h"
#include "olap/query/view_axis.h"
#include "vcl/controls/messages.h"
#include "vcl/controls/window.h"
#include "vcl/graphics/gdi.h"

namespace Quorincube {

using vcl::TColor;
using vcl::TRect;

namespace {

// One colour for each element below ge_UnusedDataArea, in enum order. The unused data area has no
// entry because its default is the control's own Color(), so code that uses this table has to
// treat that index separately.
constexpr TColor kElementDefaults[ge_UnusedDataArea] = {
    vcl::clBtnFace, vcl::clActiveCaption, vcl::clBtnShadow, vcl::clGreen, vcl::clBtnFace, vcl::clBtnFace,
    vcl::clBtnFace, vcl::clBtnFace,       vcl::clWindow,    0x00DFFEFF,   0x00DFFEFF,     vcl::clBtnFace};

// Stands for a frame that is not shown. Code that places something right of it still works: a
// neighbour starting at right + 1 begins at pixel 0, as the data area does when there are no row
// headings.
TRect empty_rect() {
  return TRect(-1, -1, -1, -1);
}
// Its own inverse: the row headings are swapped into column terms, worked on, and swapped back
// with the same function.
TRect swap_xy(const TRect& r) {
  return TRect(r.top, r.left, r.bottom, r.right);
}

// The member numbers of the heading at position `index` of an axis, one for each level down to its own.
std::vector<int32_t> heading_members(VXOLAP::ViewAxis* axis, int index) {
  // The result has exactly level + 1 entries: a position at level 1 gives two members, the grand
  // total at level -1 gives an empty list. The resize holds that length even when no values were
  // fetched, and same_prefix indexes by level without any further check.
  VXOLAP::AxisSection section = axis->section(index);
  if (section.level >= 0 && section.group >= 0) section.fetch_values();
  section.values.resize(size_t(std::max(section.level + 1, 0)));
  return section.values;
}

}  // namespace

// ---- settings ----

TGridSettings::TGridSettings(TQuorinGrid* grid) : TQuorinViewSettings(grid) {
  view()->set_comp_tag("TQuorinGrid");
}

// The grid's item in its view's chain: every change of the view lays the grid out again.
class TQuorinGrid::grid_item_t : public notify_item_t {
 public:
  explicit grid_item_t(TQuorinGrid* grid) : notify_item_t(grid, true), grid_(grid) {}
  // Notices go through comp_changed; the item's data block is the grid's layout.
  void changed(vcl::TComponent* provider, uint32_t bits) override { grid_->comp_changed(provider, bits); }
  void _read_component(vcl::TReader* reader) override { grid_->read_layout(reader); }
  void _write_component(vcl::TWriter* writer) override { grid_->write_layout(writer); }
  // A saved state has the same layout block as the component's data, written by the same method
  // with its second argument set.
  void _save_state(vcl::TWriter* writer) override { grid_->write_layout(writer, true); }
  std::string _get_tag() override { return "TQuorinGrid"; }
  void component_destroying(vcl::TComponent*) override {}

 private:
  TQuorinGrid* grid_;
};

// The size of a level across its axis: a column level is one data row high, a row level is as wide
// as its own heading column. Together with length() it lets DrawAxis and CalcCubeState treat both
// axes alike.
int AxisDrawInfo::breadth(int lvl) const {
  return axis == da_horizontal ? grid->GetDataRowHeight() : grid->GetDimCellWidth(lvl);
}
// The size along the axis. For the columns the index is a data column, not an axis position, so
// callers multiply a position by the span first.
int AxisDrawInfo::length(int index) const {
  return axis == da_horizontal ? grid->GetDataCellWidth(index) : grid->GetDataRowHeight();
}

// Clearing the bits is what makes CalcDrawInfo compute the frames again; the empty rectangles just
// keep old coordinates from being used in the meantime.
void FramesRect::reset() {
  for (auto& rect : r) rect = empty_rect();
  valid[0] = valid[1] = 0;
}

// ---- the data grid ----

TOLAPDataGrid::TOLAPDataGrid(TQuorinGrid* grid) : vcl::TCustomGrid(grid), grid_(grid) {
  // The surrounding grid paints the headings and owns the scroll bars, so the inner grid gets no
  // border, bars or fixed cells. Its column and row numbers are therefore plain data columns and
  // rows starting at 0.
  SetBorderStyle(vcl::bsNone);
  SetScrollBars(vcl::ssNone);
  SetFixedCols(0);
  SetFixedRows(0);
  SetColCount(1);
  SetRowCount(1);
  SetTabStop(false);
}

void TOLAPDataGrid::DrawCell(int col, int row, TRect rect, vcl::TGridDrawState) {
  grid_->DrawDataCell(Canvas(), col, row, rect);
}

void TOLAPDataGrid::TopLeftChanged() {
  vcl::TCustomGrid::TopLeftChanged();
  follow_top_left();  // the scroll bars follow
  // Reached for every move of the first cell that the inner grid reports, whether a bar, a key or
  // TopLeft caused it; top_left_ is updated from here and the headings that moved are repainted.
  grid_->TopLeftModified(vcl::TPoint{LeftCol(), TopRow()});
}

// ---- construction ----

TQuorinGrid::TQuorinGrid(vcl::TComponent* owner) : vcl::TCustomControl(owner) {
  settings_ = new TGridSettings(this);
  item_ = new grid_item_t(this);
  view()->chain().add(item_);
  SetColor(vcl::clWindow);
  for (int i = 0; i < ge_UnusedDataArea; ++i) colors_[i] = kElementDefaults[i];
  colors_[ge_UnusedDataArea] = Color();
  data_grid_ = new TOLAPDataGrid(this);
  data_grid_->SetColor(colors_[ge_UnusedDataArea]);
  data_grid_->SetVisible(false);
  data_grid_->SetParent(this);
  init_scrolling();
  SetBounds(Left(), Top(), 450, 250);
  cache_.reset();
  footer_ = new TFooterSettings(this);
  header_ = new THeaderSettings(this);
  facts_caption_ = get_resource_text(msg_facts);
  // The handler captures this grid, so it must not outlive it: the destructor clears it before
  // anything else is taken down.
  view()->fact_filtered_handler = [this](vcl::TObject* sender) { do_fact_fltered(sender); };
  init_pivot();  // the facts button, the dimension menu
}

TQuorinGrid::~TQuorinGrid() {
  view()->fact_filtered_handler = nullptr;
  done_scrolling();
  done_pivot();
  // The chain holds a bare pointer to the item, so it has to be unlinked before the delete that
  // follows. The settings go after the last use of the view here.
  view()->chain().remove_item(item_);
  delete item_;
  delete settings_;
  for (auto*& font : fonts_) {
    delete font;
    font = nullptr;
  }
  delete header_;
  delete footer_;
}

void TQuorinGrid::SetActive(bool on) {
  view()->set_active(on);
  UpdateAppearance();
}

// An index out of range or an unchanged value does nothing, which spares a relayout. The filter
// permission is the one that also changes widths and so takes the longer way below; the others go
// to visual_settings_changed.
void TQuorinGrid::SetAllow(grid_allow_t index, bool value) {
  if (index >= ga_count || allow_[index] == value) return;
  allow_[index] = value;
  if (index != ga_filter) {
    visual_settings_changed();
    return;
  }
  // The filter arrows come and go, and with them the buttons' default widths, which the row-heading columns
  // never go below.
  UpdateDimProp();
  // Has to follow UpdateDimProp: the list reads the buttons' default widths through get_def_width,
  // and LayoutChanged then places the headings by the finished list.
  update_dim_width_list();
  LayoutChanged(0, true);
}
void TQuorinGrid::SetTitle(const std::string& title) {
  title_ = title;
  LayoutChanged();
}
void TQuorinGrid::SetTitleAlign(vcl::TAlignment align) {
  title_align_ = align;
  LayoutChanged();
}
void TQuorinGrid::SetTotalsString(const std::string& text) {
  totals_string_ = text;
  totals_cache_.clear();
  Invalidate();
}
// Empty means not looked up yet. A text set by the user wins over the resource text, and both
// SetTotalsString and UpdateAppearance clear the cache so that the next call chooses again.
const std::string& TQuorinGrid::get_total_string() {
  if (totals_cache_.empty()) totals_cache_ = totals_string_.empty() ? get_resource_text(msg_totals) : totals_string_;
  return totals_cache_;
}
void TQuorinGrid::SetPercentState(TPercentState p) {
  percent_ = p;
  UpdateAppearance();
}

// ---- element colours and fonts ----

TColor TQuorinGrid::GetElementColor(grid_element_t index) const {
  // The control's colour lives in the VCL property and not in colors_, so it is answered before
  // the range check; the last valid index of the array is ge_UnusedDataArea.
  if (index == ge_Control) return Color();
  if (index > ge_UnusedDataArea) throw EOLAPParamOutOfRange("Index", "GetElementColor", index);
  return colors_[index];
}

void TQuorinGrid::SetElementColor(grid_element_t index, TColor value) {
  if (index == ge_Control) {
    SetColor(value);
    return;
  }
  if (index > ge_UnusedDataArea) throw EOLAPParamOutOfRange("Index", "SetElementColor", index);
  const bool changed = colors_[index] != value;
  colors_[index] = value;
  // The inner grid has a colour property of its own, which must be kept equal to this element, as
  // the constructor and reset_visual_elements also do.
  if (index == ge_UnusedDataArea) data_grid_->SetColor(value);
  if (changed && HandleAllocated()) Invalidate();
  if (index != ge_Dim && index != ge_Data) UpdateDimProp();  // the buttons take their colours
}

// Tells whether a colour differs from its default and needs storing. The unused data area is
// compared with the current control colour, so it counts as default for as long as it matches that
// colour.
bool TQuorinGrid::StoreElementColor(grid_element_t index) const {
  if (index == ge_UnusedDataArea) return colors_[ge_UnusedDataArea] != Color();
  return index < ge_UnusedDataArea && colors_[index] != kElementDefaults[index];
}

void TQuorinGrid::DefaultElementFont(grid_element_t index, vcl::TFont* font) const {
  vcl::TFontStyles style;
  switch (index) {
    case ge_Dim:
    case ge_DimFilter:
    case ge_Heading:
    case ge_Data:
    case ge_Total:
    case ge_GrandTotal: break;
    case ge_DimTitle:
    case ge_Title: style << vcl::fsBold; break;
    // Elements without a font of their own end here, before anything has been set on the font that
    // was passed in.
    default: throw vcl::Exception(vcl::Format("unknown font element %d", {int(index)}));
  }
  font->SetName("MS Sans Serif");
  font->SetCharset(vcl::DEFAULT_CHARSET);
  font->SetColor(vcl::clWindowText);
  font->SetPitch(vcl::fpDefault);
  font->SetSize(8);
  font->SetColor(index == ge_DimTitle ? vcl::clWindow : vcl::clWindowText);
  font->SetStyle(style);
}

// Fonts are made on first use and owned by the grid until the destructor or reset_visual_elements
// deletes them. The slot of ge_DimTitleInactive is special: it gets neither defaults nor a change
// handler, because StoreElementFont uses it as a scratch font.
vcl::TFont* TQuorinGrid::GetElementFont(grid_element_t index) {
  if (index > ge_Control) throw EOLAPParamOutOfRange("Index", "GetElementFont", index);
  if (!fonts_[index]) {
    // Held until it is kept: an element without a font raises from DefaultElementFont.
    auto font = std::make_unique<vcl::TFont>();
    if (index != ge_DimTitleInactive) {
      DefaultElementFont(index, font.get());
      // Hooked up after the defaults are set, so that creating a font does not announce a change.
      // The two fonts used on the dimension buttons get the handler that also refreshes the
      // buttons.
      font->OnChange = index == ge_DimTitle || index == ge_DimFilter
                           ? vcl::TNotifyEvent(this, &TQuorinGrid::DimTitleFontChanged)
                           : vcl::TNotifyEvent(this, &TQuorinGrid::FontChanged);
    }
    fonts_[index] = font.release();
  }
  return fonts_[index];
}

void TQuorinGrid::SetElementFont(grid_element_t index, vcl::TFont* value) {
  // The value is copied into the grid's own font, so the caller keeps its object; the change
  // handler of the grid's font then does the updating.
  GetElementFont(index)->Assign(value);
}

void TQuorinGrid::FontChanged(vcl::TObject*) {
  Perform(CM_FONTCHANGED, 0, 0);
}

void TQuorinGrid::DimTitleFontChanged(vcl::TObject*) {
  // The buttons take the font over first; the CM_FONTCHANGED message that follows is the same one
  // FontChanged sends.
  UpdateDimProp();
  Perform(CM_FONTCHANGED, 0, 0);
}

bool TQuorinGrid::StoreElementFont(grid_element_t index) {
  // A font that was never asked for still has its defaults, so it needs no storing and is not
  // created just to be compared.
  if (index > ge_Control || !fonts_[index]) return false;
  vcl::TFont* scratch = GetElementFont(ge_DimTitleInactive);
  scratch->OnChange = nullptr;
  DefaultElementFont(index, scratch);
  const vcl::TFont* font = fonts_[index];
  return font->Name() != scratch->Name() || font->Charset() != scratch->Charset() ||
         font->Color() != scratch->Color() || font->Pitch() != scratch->Pitch() || font->Size() != scratch->Size() ||
         !(font->Style() == scratch->Style());
}

void TQuorinGrid::reset_visual_elements() {
  for (int i = 0; i < ge_UnusedDataArea; ++i) colors_[i] = kElementDefaults[i];
  colors_[ge_UnusedDataArea] = Color();
  data_grid_->SetColor(colors_[ge_UnusedDataArea]);
  // Setting each pointer to null matters as much as the delete: GetElementFont tests it and builds
  // a default font again, at the latest when the layout below measures text.
  for (auto*& font : fonts_) {
    delete font;
    font = nullptr;
  }
  LayoutChanged();
}

// ---- sizes ----

int TQuorinGrid::text_height(grid_element_t element) {
  // A font's Height is negative when it gives the character height without internal leading, hence
  // the absolute value. An 8-point font at 96 dpi has Height -11, which makes a row of 11 + 8 = 19
  // pixels.
  return std::abs(GetElementFont(element)->Height()) + 8;
}

// Takes the tallest of the four fonts that can appear in a row, so a total or a heading fits as
// well as a value. The argument is ignored: all rows have the same height, which lets callers
// multiply by a row count.
int TQuorinGrid::GetDataRowHeight(int) {
  int tallest = 0;
  for (grid_element_t element : {ge_GrandTotal, ge_Total, ge_Data, ge_Dim})
    tallest = std::max(tallest, std::abs(GetElementFont(element)->Height()));
  return tallest + 8;
}

// The data columns share one width, so the index counts for the row axis alone. A user width of 0
// or more wins over the computed one; -1 stands for automatic. A row level that is not in the list
// yet gets 100.
int TQuorinGrid::GetDimWidth(int index, TDimAxis axis) const {
  if (axis == da_horizontal) return user_width_ >= 0 ? user_width_ : def_width_;
  if (index >= 0 && index < static_cast<int>(width_list_.size())) return width_list_[size_t(index)];
  return 100;
}

void TQuorinGrid::SetDataColumnWidth(int w) {
  // Anything below 1 returns to the automatic width, and small widths are raised to 10: 0 gives
  // -1, 5 gives 10, 80 stays 80.
  user_width_ = w < 1 ? -1 : std::max(w, 10);
  LayoutChanged();
}

void TQuorinGrid::SetRowHeadingWidth(int level, int w) {
  // GetDimByPos counts positions in the sorted button list, so the sort has to come first. The
  // width is kept on the button and not in width_list_, which is rebuilt from the buttons just
  // below; 0 makes the level automatic again.
  sort_dim_items();
  TDimFilterItem* button = GetDimByPos(da_vertical, level);
  if (level < 0 || !button) return;
  button->sized_width = std::max(w, 0);
  update_dim_width_list();
  LayoutChanged();
}

// Null while the view has no engine view, which callers have to test for. Any axis other than
// da_vertical yields the columns.
VXOLAP::ViewAxis* TQuorinGrid::engine_axis(TDimAxis axis) const {
  VXOLAP::View* engine_view = view()->view(false);
  if (!engine_view) return nullptr;
  return axis == da_vertical ? &engine_view->rows() : &engine_view->columns();
}

int TQuorinGrid::max_text_width(vcl::TFont* font, const std::vector<std::string>& texts) {
  if (texts.empty()) return 0;
  vcl::TFont saved;
  // The canvas is the one the grid paints on, so its font is copied here and put back before
  // returning; a caller can go on drawing with the font it had chosen.
  saved.Assign(Canvas()->Font());
  Canvas()->SetFont(font);
  int widest = 0;
  // Widths are cached per font and text: a relayout measures every member of a dimension.
  text_widths_t& known = cached_widths(font);
  for (const auto& text : texts)
    widest = std::max(widest, cached_text_width(known, text, [&] { return Canvas()->TextWidth(text); }));
  Canvas()->SetFont(&saved);
  return widest;
}

// The width of the widest visible member as it is displayed, without any margin. It is 0 when the
// grid is inactive or the button or its dimension is gone, and the callers' margins and lower
// limits then decide the width.
int TQuorinGrid::CalcDataWidth(TDimFilterItem* button, vcl::TFont* font) {
  if (!Active() || !button || !button->has_view_dim()) return 0;
  TViewDim* dim = button->view_dim();
  std::vector<std::string> texts;
  TSliceDim* slice_dim = dim->slice_dim();
  slice_dim->FetchValues(
      [&](TCubeDim*, const vcl::Variant& value, TFilterState, bool&) { texts.push_back(dim->GetDisplayString(value)); },
      TFilterStates{fs_Visible});
  return max_text_width(font, texts);
}

// The row-heading widths follow the dimension buttons: a width the user sized is kept on the button, so it goes
// wherever its dimension is pivoted.
void TQuorinGrid::update_dim_width_list() {
  // Measuring needs the window's canvas, so nothing is done before the handle exists; CreateWnd
  // catches up through UpdateAppearance.
  if (update_count_ > 0 || !HandleAllocated()) return;
  sort_dim_items();
  width_list_.clear();
  def_width_ = 64;
  std::vector<std::string> captions;
  for (TViewFact* fact : fact_list_) captions.push_back(view()->caption(fact));
  // Without data there are no members to measure: a row level takes its sized width or the
  // button's default, and a data column fits the longest fact caption but is at least 64. A
  // caption of 90 pixels gives 98, one of 40 gives 64.
  if (!Active()) {
    for (TDimFilterItem* button : dim_fltrs_)
      if (button && button->axis() == da_vertical)
        width_list_.push_back(button->sized_width >= 1 ? button->sized_width : button->get_def_width(true));
    def_width_ = std::max(64, max_text_width(GetElementFont(ge_Heading), captions) + 8);
    return;
  }
  call_engine([&] {
    const int total_width = max_text_width(Font(), {get_total_string()}) + 8;
    const int glyph_room = (squeeze_ && !squeeze_->empty() ? squeeze_->glyph_width() : 0) + 5;
    const std::vector<int32_t> rows = engine_axis(da_vertical)->dims();
    for (size_t level = 0; level < rows.size(); ++level) {
      // Levels are walked in the engine's order and matched to buttons by dimension number, so
      // width_list_ ends up indexed by level.
      TDimFilterItem* button = GetDimByNo(rows[level]);
      int width = button ? button->sized_width : 0;
      // A width the user set is taken as it is. An automatic one needs the widest member, plus
      // room for the glyph on every level but the last, and is never below the totals text or the
      // button: members of 60 with a glyph 9 wide need 60 + 8 + 14 = 82, but a totals width of 90
      // makes it 90.
      if (width < 1) {
        width = CalcDataWidth(button, GetElementFont(ge_Dim)) + 8;
        if (level + 1 < rows.size()) width += glyph_room;
        width = std::max(width, total_width);
        if (button) width = std::max(width, button->get_def_width(true));
      }
      width_list_.push_back(width);
    }
    int data_width = 0;
    const int cols = view()->get_width(da_horizontal);
    // With one fact at most, a column heading has a single data column to itself, so the members
    // of the deepest level reached must fit into it. With several facts a heading spans several
    // columns and the captions and values decide instead.
    if (cols > 0 && fact_entries() <= 1) {
      VXOLAP::ViewAxis* col_axis = engine_axis(da_horizontal);
      col_axis->position_count();
      const int max_level = col_axis->max_level();
      if (max_level >= 0 && max_level < col_axis->depth()) {
        data_width = CalcDataWidth(GetDimByNo(col_axis->dims()[size_t(max_level)]), GetElementFont(ge_Dim)) + 8;
        if (max_level < cols) data_width += glyph_room;
      }
      data_width = std::max(data_width, total_width);
    }
    // The same condition under which GetDrawInfo turns on the fact title row: captions take part
    // in the width just when they are drawn.
    if (fact_entries() > 1 || cols == 0)
      data_width = std::max(data_width, max_text_width(GetElementFont(ge_Data), captions) + 8);
    if (fact_entries() >= 1) {
      // A data column also shows totals, which may use a larger font. The sample text picks the
      // widest of the three fonts, and the widest value of each fact is then measured in that one.
      vcl::TFont* font = GetElementFont(ge_Data);
      for (grid_element_t element : {ge_Total, ge_GrandTotal})
        if (max_text_width(GetElementFont(element), {"Wg"}) > max_text_width(font, {"Wg"}))
          font = GetElementFont(element);
      std::vector<std::string> widest;
      for (TViewFact* fact : fact_list_) widest.push_back(view()->WidestFactValue(fact));
      data_width = std::max(data_width, max_text_width(font, widest) + 8);
    }
    def_width_ = data_width;
  });
}

// ---- layout ----

void TQuorinGrid::UpdateAppearance() {
  // The list decides how many data columns belong to one position, so it must be complete before
  // the widths are computed and before the layout multiplies positions by fact_entries().
  fact_list_.clear();
  TViewFacts* facts = view()->Facts();
  // One entry per name: a later fact of a name already listed takes its entry; nameless facts get none.
  for (int i = 0; i < facts->Count(); ++i) {
    TViewFact* fact = facts->Items(i);
    if (!fact->Visible() || fact->FieldName().empty()) continue;
    auto same = std::find_if(fact_list_.begin(), fact_list_.end(),
                             [&](TViewFact* e) { return e->FieldName() == fact->FieldName(); });
    if (same != fact_list_.end())
      *same = fact;
    else
      fact_list_.push_back(fact);
  }
  totals_cache_.clear();
  // A rebuild starts the data columns at their computed width again.
  if (view()->get_slice(false) && view()->get_cube(false)) user_width_ = -1;
  update_dim_buttons();  // the buttons follow the view's dimensions
  update_dim_width_list();
  LayoutChanged();
}

// A change of a setting: everything is laid out and repainted (grid_scroll.cpp).
void TQuorinGrid::LayoutChanged() {
  LayoutChanged(0, true);
}

void TQuorinGrid::CreateWnd() {
  vcl::TCustomControl::CreateWnd();
  // The first point at which text can be measured: update_dim_width_list and most of LayoutChanged
  // return early without a window handle.
  UpdateAppearance();  // notices before the window were ignored
}

void TQuorinGrid::Resize() {
  vcl::TCustomControl::Resize();
  LayoutChanged();
}

// Takes a data column and a row, not axis positions. top_left_ is not touched here; it follows
// when the inner grid reports the move through TopLeftChanged.
void TQuorinGrid::TopLeft(vcl::TPoint p) {
  data_grid_->SetTopRow(p.y);
  data_grid_->SetLeftCol(p.x);
}

void TQuorinGrid::TopLeftModified(vcl::TPoint p) {
  top_left_modified(p);
}  // grid_scroll.cpp

void TQuorinGrid::GetDrawInfo(CubeDrawInfo& info) {
  info = CubeDrawInfo();
  info.cols.grid = info.rows.grid = this;
  call_engine([&] {
    for (AxisDrawInfo* side : {&info.cols, &info.rows}) {
      side->axis = side == &info.cols ? da_horizontal : da_vertical;
      side->width = view()->get_width(side->axis);
      if (VXOLAP::ViewAxis* view_axis = engine_axis(side->axis)) {
        side->count = view_axis->position_count();
        side->level = view()->DrillDownLevel(side->axis);
      } else {
        // Without an engine view each dimension of the axis counts as a shown level, so the
        // headings still get their room while there are no positions.
        side->level = std::max(side->width, 0);
      }
    }
    return 0;
  });
  info.cols.bar = right_reserve_;
  info.rows.bar = bottom_reserve_;
  info.rows.start = top_left_.y;
  // An axis without positions leaves no cells at all, so both counts become 0 and the column
  // headings lose their levels. The row levels stay, which keeps the row heading block and the
  // buttons over it in place.
  if (info.cols.count == 0 || info.rows.count == 0) {
    info.cols.count = info.rows.count = 0;
    info.cols.level = 0;
  }
  info.def_width = def_width_;
  info.user_width = user_width_;
  info.fact_count = std::max(view()->Facts()->Count(), 1);
  info.fact_entries = fact_entries();
  // The number of data columns under one column position, at least 1 so that the divisions stay
  // valid. With 3 facts and first data column 7 the first shown position is 7 / 3 = 2, scrolled by
  // 7 % 3 = 1 column.
  info.cols.span = std::max(fact_entries(), 1);
  info.cols.start = top_left_.x / info.cols.span;
  // One fact needs no title under column headings, but without column dimensions its title is all
  // that stands over the data.
  info.fact_title = fact_entries() > 1 || info.cols.width == 0;
  info.client = ClientRect();
}

// The frames are laid out from the top: title and header, then the footer, whose top ends the heading blocks and
// the data area, so it is placed on every call; below the title the outside bar, the heading blocks, their cells,
// the fact titles and the data area. A cached frame is computed again only while its validity bit is clear.
void TQuorinGrid::CalcDrawInfo(const CubeDrawInfo& info, FramesRect& out) {
  FramesRect& cache = cache_;
  // Title and header are computed by one call, so if either bit is missing both are done and both
  // bits are set.
  if (!(cache.valid[0] & fv_title) || !(cache.valid[1] & fv_header)) {
    calc_title_header(cache, info.client);
    cache.valid[0] |= fv_title;
    cache.valid[1] |= fv_header;
  }
  // The frames are computed in a fixed order because later ones read earlier ones: column headings
  // need the right edge of the row headings, the data area needs both. Clearing a single bit does
  // not refresh the frames derived from that one; reset() clears them all.
  auto refresh = [&cache](int byte, uint8_t bit, const auto& compute) {
    if (cache.valid[byte] & bit) return;
    compute();
    cache.valid[byte] |= bit;
  };
  refresh(0, fv_outside_bar, [&] { calc_outside_bar(cache, info.client); });
  // The footer keeps below the headings and one data row with its scroll bar: frames never overlap, and what does
  // not fit the client area is cut at its bottom.
  const int content_bottom =
      cache.r[cf_OutsideBar].bottom + column_headings_height(info) + 3 + GetDataRowHeight() + bottom_reserve_;
  const int bottom = calc_footer(cache, info.client, content_bottom);
  cache.valid[1] |= fv_footer;
  refresh(0, fv_row_headings, [&] { calc_row_headings(cache, info, bottom); });
  refresh(0, fv_column_headings, [&] { calc_column_headings(cache, info); });
  refresh(0, fv_row_cells, [&] { place_row_cells(cache, info); });
  refresh(1, fv_column_cells, [&] { calc_column_cells(cache, info); });
  refresh(1, fv_fact_titles, [&] { calc_fact_titles(cache, info); });
  refresh(0, fv_data_area, [&] {
    cache.r[cf_DataArea] = TRect(cache.r[cf_RowHeadings].right + 1, cache.r[cf_ColumnHeadings].bottom + 1,
                                 info.client.right - right_reserve_, bottom - bottom_reserve_);
  });
  refresh(0, fv_data_used, [&] {
    // The part of the data area that holds cells: it ends with the last shown column and the last
    // row heading, so it can be smaller than the area itself.
    cache.r[cf_DataUsed] = TRect(cache.r[cf_DataArea].left, cache.r[cf_DataArea].top, cache.r[cf_ColumnCells].right,
                                 cache.r[cf_RowCells].bottom);
  });
  out = cache;
}

// Under the title and the header: a bar for the outside dimensions and the facts button when either is shown,
// else an empty line.
void TQuorinGrid::calc_outside_bar(FramesRect& cache, const TRect& client) {
  const int top = std::max(cache.r[cf_Title].bottom, cache.r[cf_Header].bottom);
  const bool shown = AllowDimOutside() || (AllowFactFilter() && view()->Facts()->Count() > 1);
  if (!shown) {
    // The empty line still has a proper bottom, so the frames placed under the bar start right
    // below the title or header.
    cache.r[cf_OutsideBar] = TRect(client.left, top, client.right, top);
    return;
  }
  cache.r[cf_OutsideBar] = TRect(client.left, top + 1, client.right, top + GetDimTitleHeight() + 2);
}

// The row heading block from under the outside bar down to the footer, as wide as the shown levels' columns, and
// its cells (cf_RowCells) as high as the rows left from the first one shown (-1 without rows); both empty without
// levels.
void TQuorinGrid::calc_row_headings(FramesRect& cache, const CubeDrawInfo& info, int bottom) {
  TRect& headings = cache.r[cf_RowHeadings];
  TRect& cells = cache.r[cf_RowCells];
  if (info.rows.level == 0) {
    headings = cells = empty_rect();
    return;
  }
  int width = 0;
  for (int i = 0; i < info.rows.level; ++i) width += GetDimCellWidth(i);
  headings = TRect(info.client.left, cache.r[cf_OutsideBar].bottom + 1, info.client.left + width + 1, bottom);
  // Limited by what is left to show and by the block itself: with rows of 19 pixels and 100
  // positions scrolled to 95, the cells are 5 * 19 = 95 high. Only the height is final here;
  // place_row_cells sets the top later.
  const int height = info.rows.count == 0
                         ? -1
                         : std::min<int>(headings.Height(), GetDataRowHeight() * (info.rows.count - info.rows.start));
  cells = TRect(headings.left, headings.top, headings.right, headings.top + height);
}

// Right of the row headings to the client's right edge: the column buttons' row when the axis has dimensions,
// a row per shown level and the fact title row when it is shown.
int TQuorinGrid::column_headings_height(const CubeDrawInfo& info) {
  // Separate from calc_column_headings because CalcDrawInfo needs the height earlier, to keep the
  // footer clear of the headings. Two levels of 19, a button row of 22 and a title row of 20 make
  // 80.
  int height = info.cols.level * GetDataRowHeight();
  if (info.cols.width != 0) height += GetDimTitleHeight();
  if (info.fact_title) height += GetHeadingHeight();
  return height;
}

void TQuorinGrid::calc_column_headings(FramesRect& cache, const CubeDrawInfo& info) {
  const int top = cache.r[cf_OutsideBar].bottom + 1;
  cache.r[cf_ColumnHeadings] =
      TRect(cache.r[cf_RowHeadings].right + 1, top, info.client.right, top + column_headings_height(info) + 1);
}

// The row heading cells keep their height and move under the column headings.
void TQuorinGrid::place_row_cells(FramesRect& cache, const CubeDrawInfo& info) {
  // A second step is needed because the blocks depend on each other: the column headings start
  // right of the row headings, and the row cells start below the column headings.
  if (info.rows.level == 0) return;
  TRect& cells = cache.r[cf_RowCells];
  const int height = cells.Height();
  cells.top = cache.r[cf_ColumnHeadings].bottom + 2;
  cells.bottom = cells.top + height;
}

// The column heading cells: the heading block less the buttons' row and the fact title row, ending at the last
// data column that shows.
void TQuorinGrid::calc_column_cells(FramesRect& cache, const CubeDrawInfo& info) {
  const TRect& headings = cache.r[cf_ColumnHeadings];
  TRect cells = headings;
  cells.top += GetDimTitleHeight();
  if (info.fact_title) cells.bottom -= GetHeadingHeight();
  int right = cells.left;
  // The last data column over all positions. The walk stops at the right edge of the block, so its
  // cost follows the columns that show and not the size of the view: from 150 with columns of 100
  // and an edge at 500 it takes four steps, and the result is cut to 500.
  const int last = info.cols.count * info.cols.span - 1;
  for (int col = top_left_.x; col <= last && right < headings.right; ++col) right += GetDataCellWidth(col);
  cells.right = std::min<int>(right, headings.right);
  cache.r[cf_ColumnCells] = cells;
}

// The fact title row at the foot of the column headings, over the column cells; without column positions as wide
// as one group of fact columns. Empty when the titles are not shown.
void TQuorinGrid::calc_fact_titles(FramesRect& cache, const CubeDrawInfo& info) {
  if (!info.fact_title) {
    cache.r[cf_FactTitles] = empty_rect();
    return;
  }
  const TRect& headings = cache.r[cf_ColumnHeadings];
  int left = cache.r[cf_ColumnCells].left, right = cache.r[cf_ColumnCells].right;
  if (info.cols.count == 0) {
    left = headings.left;
    right = left;
    for (int i = 0; i < info.fact_entries; ++i) right += GetDataCellWidth(i);
  }
  cache.r[cf_FactTitles] = TRect(left, headings.bottom - GetHeadingHeight() + 1, right, headings.bottom);
}

// Convenient for callers that need the frames once. The draw info is gathered anew on every call,
// while the frames come from the cache except for those that are no longer valid.
FramesRect TQuorinGrid::frames() {
  CubeDrawInfo info;
  GetDrawInfo(info);
  FramesRect layout;
  CalcDrawInfo(info, layout);
  return layout;
}

// True when the heading at level cell.y begins at position cell.x instead of continuing from the
// one before. With members {1,4} before and {1,7} here one member is shared, so a section starts
// at level 1 but not at level 0. Position 0 starts one at each of its levels; levels below the
// position's own never count.
bool TQuorinGrid::AxisSectionStart(TDimAxis axis, vcl::TPoint cell) {
  VXOLAP::ViewAxis* view_axis = engine_axis(axis);
  if (!view_axis) return false;
  return call_engine([&] {
    auto values = [&](int pos) {
      return std::make_pair(view_axis->position(pos).level, heading_members(view_axis, pos));
    };
    const auto cur = values(cell.x);
    std::vector<int32_t> prev;
    if (cell.x > 0) prev = values(cell.x - 1).second;
    size_t common = 0;
    while (common < cur.second.size() && common < prev.size() && cur.second[common] == prev[common]) ++common;
    return static_cast<int>(common) <= cell.y && cell.y <= cur.first;
  });
}

cube_state_t TQuorinGrid::CalcCubeState(vcl::TPoint pt, const CubeDrawInfo& info, const FramesRect& fr,
                                        TRect& cell_rect, vcl::TPoint& cell, TDimAxis& axis, uint8_t& frame) {
  // The frame is set on every path, but cell, cell_rect and axis are written just as far as the
  // search gets, and cs_none is also the answer for an ordinary heading cell. Callers should
  // preset these outputs and judge by the frame.
  frame = cf_None;
  // Frames overlap, since the cells lie inside their heading blocks. The search goes down from the
  // highest number and keeps the first hit, so the order of the frame constants decides which one
  // wins.
  for (int i = cf_Footer; i >= cf_OutsideBar; --i)
    if (PtInRect(&fr.r[i], pt)) {
      frame = uint8_t(i);
      break;
    }
  if (frame == cf_RowHeadings || frame == cf_ColumnHeadings || frame == cf_RowCells || frame == cf_ColumnCells ||
      frame == cf_FactTitles) {  // a column edge (grid_input.cpp)
    sizing_desc_t scratch;
    if (can_start_sizing(pt, info, fr, scratch)) return cs_column_edge;
  }
  if (frame != cf_RowCells && frame != cf_ColumnCells && frame != cf_FactTitles) return cs_none;
  if (frame == cf_FactTitles) {
    const int last = std::max(info.cols.count, 1) * std::max(info.fact_entries, 1) - 1;
    // Walks from the first shown column to the one under the point. The resulting cell.x is a data
    // column, unlike the axis position returned for heading cells: with 3 facts, 7 means the
    // second fact at position 2. The last column takes whatever lies beyond it.
    int left = fr.r[cf_FactTitles].left, col = top_left_.x, width = GetDataCellWidth(col);
    while (left + width <= pt.x && col < last) {
      left += width;
      ++col;
      width = GetDataCellWidth(col);
    }
    cell = vcl::TPoint{col, 0};
    cell_rect = TRect(left, fr.r[cf_FactTitles].top, left + width - 1, fr.r[cf_FactTitles].bottom - 1);
    return cs_none;
  }
  const bool rows = frame == cf_RowCells;
  const AxisDrawInfo& side = rows ? info.rows : info.cols;
  axis = side.axis;
  if (side.level == 0) return cs_none;
  const TRect area = rows ? swap_xy(fr.r[cf_RowCells]) : fr.r[cf_ColumnCells];
  const vcl::TPoint point = rows ? vcl::TPoint{pt.y, pt.x} : pt;
  // Across: the level under the point.
  int across = area.top, lvl = 0;
  while (across <= point.y && lvl <= side.level) across += side.breadth(lvl++);
  // The loop counts one past the level it hit. With levels 20 high and the point at 25 it stops at
  // 40 with lvl 2, so the hit is level 1. It may take one step beyond the last level, and the
  // check below then rejects that result.
  --lvl;
  if (lvl < 0 || lvl >= side.level || lvl > side.width - 1) return cs_none;
  // Along: the position under the point; a partly scrolled first position starts left of the frame.
  const int first = rows ? top_left_.y : top_left_.x;
  // Starts at the true beginning of the first shown position, which may lie outside the frame:
  // with a span of 3 and first column 7 that is one column left of the area, at index 6. Stepping
  // by whole positions stays aligned that way.
  int along = area.left - side.length(first) * (first % side.span);
  int index = first - first % side.span;
  while (along <= point.x && index < side.count * side.span) {
    along += side.length(index) * side.span;
    index += side.span;
  }
  index -= side.span;
  if (index < 0 || index >= side.count * side.span) return cs_none;
  cell = vcl::TPoint{index / side.span, lvl};
  // Both walks ended at the far edges of the hit, so the rectangle is measured back from them. It
  // covers one position on one level, even where DrawAxis drew a heading across several positions.
  TRect rect(along - 1 - side.length(index) * side.span, across - 1 - side.breadth(lvl), along - 1, across - 1);
  cell_rect = rows ? swap_xy(rect) : rect;
  // A square of 10 pixels set 3 in from the corner, matching where DrawDimCell puts the glyph. It
  // counts only where a section starts and a deeper level exists, as a continued heading shows an
  // arrow instead.
  const TRect button(cell_rect.left + 3, cell_rect.top + 3, cell_rect.left + 13, cell_rect.top + 13);
  if (PtInRect(&button, pt) && cell.y < side.width - 1 && AxisSectionStart(axis, cell) && AllowExpand())
    return cs_expand_button;
  return cs_none;
}

cube_state_t TQuorinGrid::CalcCubeState(vcl::TPoint pt) {
  CubeDrawInfo info;
  GetDrawInfo(info);
  FramesRect layout;
  CalcDrawInfo(info, layout);
  TRect cell_rect;
  vcl::TPoint cell;
  TDimAxis axis = da_horizontal;
  uint8_t frame = cf_None;
  return CalcCubeState(pt, info, layout, cell_rect, cell, axis, frame);
}

// ---- painting ----

void TQuorinGrid::Dispatch(void* message) {
  auto& msg = *static_cast<vcl::TMessage*>(message);
  // Input goes first: a message handled there never reaches the base class.
  if (dispatch_input(msg)) return;  // messages of input, sizing and scrolling (grid_input.cpp)
  if (msg.Msg == WM_ERASEBKGND) {
    if (HDC device = reinterpret_cast<HDC>(msg.WParam)) erase_background(device);
    // A result other than 0 tells Windows that the background is done. The base class is skipped,
    // so its one-colour erase cannot wipe out the colours of the separate frames.
    msg.Result = 1;
    return;
  }
  vcl::TCustomControl::Dispatch(message);
}

void TQuorinGrid::erase_background(HDC dc) {
  CubeDrawInfo info;
  GetDrawInfo(info);
  FramesRect layout;
  CalcDrawInfo(info, layout);
  const auto& rects = layout.r;
  TRect clip;
  // For anything but a single rectangle the whole client area is taken, so no fill is left out by
  // mistake; it just costs more painting.
  if (GetClipBox(dc, &clip) != SIMPLEREGION) clip = info.client;
  const int bar_width = right_reserve_, bar_height = bottom_reserve_;
  const int dim_title_height = GetDimTitleHeight();
  auto fill = [&](TRect r, TColor color) {
    // Frames that are not shown arrive as empty rectangles, so the calls below need no checks of
    // their own. Each brush is deleted right after use because nothing else owns it.
    if (r.IsEmpty() || !r.IntersectsWith(clip)) return;
    HBRUSH brush = CreateSolidBrush(vcl::ColorToRGB(color));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
  };
  if (info.rows.count > 0)
    fill(TRect(rects[cf_RowHeadings].left, rects[cf_DataArea].top, rects[cf_RowHeadings].right,
               rects[cf_RowHeadings].bottom - bar_height),
         colors_[ge_Dim]);
  if (info.cols.count > 0 && info.cols.level > 0)
    fill(TRect(rects[cf_DataArea].left, rects[cf_ColumnHeadings].top + dim_title_height, rects[cf_DataArea].right,
               rects[cf_ColumnHeadings].bottom),
         colors_[ge_Dim]);
  fill(rects[cf_Header], header_->BkColor());
  fill(rects[cf_Title], colors_[ge_Title]);
  fill(rects[cf_OutsideBar], colors_[ge_DimOutside]);
  const TColor own = Color();
  fill(TRect(info.client.left, rects[cf_OutsideBar].bottom, rects[cf_DataArea].left, rects[cf_DataArea].top), own);
  // Without levels the whole heading block takes the control's colour; with levels only the row of
  // buttons does, as the cells below it were filled above.
  fill(info.cols.level == 0 ? rects[cf_ColumnHeadings]
                            : TRect(rects[cf_ColumnHeadings].left, rects[cf_ColumnHeadings].top,
                                    rects[cf_ColumnHeadings].right, rects[cf_ColumnHeadings].top + dim_title_height),
       own);
  fill(TRect(rects[cf_RowHeadings].left, rects[cf_DataArea].bottom, rects[cf_DataArea].left,
             rects[cf_RowHeadings].bottom),
       own);
  fill(TRect(rects[cf_DataArea].right, rects[cf_ColumnHeadings].top, info.client.right, rects[cf_DataArea].top), own);
  fill(TRect(rects[cf_DataArea].right, rects[cf_DataArea].bottom, rects[cf_DataArea].right + bar_width,
             rects[cf_DataArea].bottom + bar_height),
       own);
  fill(rects[cf_Footer], footer_->BkColor());
  // A visible inner grid paints this area itself. While it is hidden the fill goes one pixel
  // further on each side to cover the gap between the headings and the area.
  if (!data_grid_->Visible())
    fill(TRect(rects[cf_DataArea].left - 1, rects[cf_DataArea].top - 1, rects[cf_DataArea].right + 1,
               rects[cf_DataArea].bottom + 1),
         colors_[ge_UnusedDataArea]);
}

void TQuorinGrid::text_in(vcl::TCanvas* c, const TRect& r, const std::string& text, unsigned format) {
  if (text.empty()) return;
  RECT text_rect = r;
  DrawText(c->Handle(), text.c_str(), -1, &text_rect, format);
}

// A light line with a dark one beside it, so the separator takes two pixels; callers pass bottom -
// 1 to keep both inside the frame. Mind the order at the end: y2 comes before x2.
void TQuorinGrid::draw_separator(vcl::TCanvas* c, int x1, int y1, bool horizontal, int y2, int x2) {
  c->Pen()->SetStyle(vcl::psSolid);
  c->Pen()->SetColor(vcl::clBtnHighlight);
  c->MoveTo(x1, y1);
  c->LineTo(x2, y2);
  c->Pen()->SetColor(vcl::clBtnShadow);
  const int shift_x = horizontal ? 0 : 1, shift_y = horizontal ? 1 : 0;
  c->MoveTo(x1 + shift_x, y1 + shift_y);
  c->LineTo(x2 + shift_x, y2 + shift_y);
}

// The right and bottom coordinates are drawn on, so neighbouring cells must be laid out one pixel
// apart. Edges named in the flags are left open, which is how a heading that continues beyond the
// visible part is shown.
void TQuorinGrid::draw_cell_frame(vcl::TCanvas* c, const TRect& r, TColor light, uint16_t edges, TColor dark) {
  c->Pen()->SetStyle(vcl::psSolid);
  c->Pen()->SetColor(light);
  if (!(edges & ce_no_left)) {
    c->MoveTo(r.left, r.bottom);
    c->LineTo(r.left, r.top);
  }
  if (!(edges & ce_no_top)) {
    c->MoveTo(r.left, r.top);
    c->LineTo(r.right, r.top);
  }
  c->Pen()->SetColor(dark);
  if (!(edges & ce_no_bottom)) {
    c->MoveTo(r.left, r.bottom);
    c->LineTo(r.right, r.bottom);
  }
  if (!(edges & ce_no_right)) {
    c->MoveTo(r.right, r.bottom);
    // LineTo leaves out its end point, so the line aims one pixel above the top to colour the
    // corner as well.
    c->LineTo(r.right, r.top - 1);
  }
}

// Returns whether a symbol was drawn, which DrawDimCell uses to move the text aside. The expand
// states use the grid's own glyphs, the continuation arrows a symbol font.
bool TQuorinGrid::DrawSymbol(vcl::TCanvas* c, TRect r, heading_button_t btn, TColor color) {
  if (btn == hb_none) return false;
  c->Pen()->SetStyle(vcl::psSolid);
  c->Pen()->SetColor(color);
  if (btn == hb_collapsed || btn == hb_expanded) {
    draw_squeeze(c, r.left, r.top, btn == hb_collapsed ? 0 : 1);
  } else {
    HDC device = c->Handle();
    // The second canvas selects its own font and brush into the same device. Saving and restoring
    // the device keeps the selections that the first canvas believes are still in place.
    const int saved = SaveDC(device);
    vcl::TCanvas sym;
    sym.Lock();
    sym.Font()->SetName("Marlett");
    // Four fifths of the text size in whole numbers, 8 at most: 8 gives 6, and 12 gives 9, which
    // is cut to 8.
    sym.Font()->SetSize(std::min(c->Font()->Size() * 4 / 5, 8));
    sym.Font()->SetColor(color);
    sym.Brush()->SetColor(c->Brush()->Color());
    sym.SetHandle(device);
    RECT text_rect = r;
    // The symbol font's arrows: "5" points up, "3" left.
    DrawText(sym.Handle(), btn == hb_continued_up ? "5" : "3", 1, &text_rect, DT_SINGLELINE | DT_NOPREFIX);
    // Detached before the temporary canvas is destroyed, so it no longer refers to a device that
    // belongs to the other canvas.
    sym.SetHandle(nullptr);
    sym.Unlock();
    RestoreDC(device, saved);
  }
  c->Pen()->SetWidth(1);
  return true;
}

void TQuorinGrid::DrawDimCell(vcl::TCanvas* c, TRect r, const std::string& text, heading_button_t btn, uint16_t edges) {
  draw_cell_frame(c, r, vcl::clWhite, edges, vcl::clBlack);
  // The text moves right only when a symbol was drawn: in a cell starting at 100 an expand glyph
  // takes 102 to 111 and the text starts at 115, while without a symbol it starts at 103.
  r = TRect(r.left + 2, r.top + 2, r.right - 2, r.bottom - 2);
  if (btn == hb_collapsed || btn == hb_expanded) {
    const TRect glyph_rect(r.left, r.top, std::min<int>(r.left + 9, r.right), std::min<int>(r.top + 9, r.bottom));
    if (DrawSymbol(c, glyph_rect, btn, c->Font()->Color())) r.left = glyph_rect.right + 3;
  } else if (btn != hb_none) {
    const TRect glyph_rect(r.left, r.top, std::min<int>(r.left + 9, r.right), r.bottom);
    if (DrawSymbol(c, glyph_rect, btn, c->Font()->Color())) r.left = glyph_rect.right + 2;
  }
  r.left += 1;
  r.right -= 1;
  unsigned fmt = DT_SINGLELINE | DT_NOPREFIX;
  if (!(edges & ce_text_top)) fmt |= DT_VCENTER;
  text_in(c, r, text, fmt);
}

// Draws the titles along the foot of the rectangle and returns true if it did; Paint then takes
// that row off the space for the axis levels. A single fact is titled only when forced, which
// Paint does when there are no column dimensions.
bool TQuorinGrid::DrawFactTitle(const CubeDrawInfo& info, TRect& rect, bool force) {
  if (info.fact_entries == 1 && !force) return false;
  vcl::TCanvas* canvas = Canvas();
  canvas->Brush()->SetColor(colors_[ge_Heading]);
  canvas->SetFont(GetElementFont(ge_Heading));
  const int top = rect.bottom - GetHeadingHeight() + 1;
  const int entries = std::max(info.fact_entries, 1);
  const int end = std::max(info.cols.count, 1) * entries;
  int left = rect.left;
  for (int col = top_left_.x; left < rect.right && col < end; ++col) {
    const int width = GetDataCellWidth(col);
    const TRect cell(left, top, left + width - 1, rect.bottom);
    canvas->FillRect(cell);
    // The remainder names the fact of a data column, so a scroll position in the middle of a group
    // still starts with the right title. Without facts the cells are drawn blank, because there is
    // no entry to ask for.
    const std::string text = info.fact_entries > 0 ? view()->caption(fact_entry(col % entries)) : std::string();
    DrawDimCell(canvas, cell, text, hb_none, 0);
    left += width;
  }
  return true;
}

namespace {
// One visible position of the axis, collected before drawing so that neighbours can be compared
// and merged into one heading.
struct PosInfo {
  int index = 0;       // position number
  int32_t level = -1;  // its level (-1: the grand total)
  int32_t group = 0;
  bool collapsed = false;
  std::vector<int32_t> values;  // member numbers from level 0 to its level
  int a0 = 0, a1 = 0;           // along the axis: first pixel and far edge
};
bool same_prefix(const PosInfo& a, const PosInfo& b, int level) {
  // A position has level + 1 values, so both must reach this level before they are indexed. {1,4}
  // and {1,7} agree at level 0 and differ at level 1.
  if (a.level < level || b.level < level) return false;
  for (int i = 0; i <= level; ++i)
    if (a.values[size_t(i)] != b.values[size_t(i)]) return false;
  return true;
}
}  // namespace

// Works in axis terms: left to right runs along the axis, top to bottom across its levels, and
// Paint passes the row headings swapped. On return rect.left is the last pixel drawn, from which
// Paint clears the rest; an early return leaves the rectangle as it was.
void TQuorinGrid::DrawAxis(const AxisDrawInfo& info, TRect& rect) {
  VXOLAP::ViewAxis* view_axis = engine_axis(info.axis);
  if (info.level == 0 || info.count == 0 || !view_axis || dim_fltrs_.empty()) return;
  // The buttons of this axis in layout order name the dimension of each level.
  sort_dim_items();
  std::vector<TViewDim*> level_dims;
  for (TDimFilterItem* button : dim_fltrs_)
    if (button && button->axis() == info.axis) level_dims.push_back(button->view_dim());
  const bool rows = info.axis == da_vertical;
  int sum = 0;
  for (int l = 0; l < info.level; ++l) sum += info.breadth(l);
  // The levels are set against the far edge of the rectangle, next to the data, so any space left
  // over stays on the side of the dimension buttons.
  const int across0 = rect.bottom + 1 - sum;
  vcl::TCanvas* canvas = Canvas();
  canvas->Brush()->SetColor(colors_[ge_Dim]);
  canvas->SetFont(GetElementFont(ge_Dim));
  call_engine([&] {
    auto pos_info = [&](int index) {
      PosInfo pos;
      const VXOLAP::AxisPosition position = view_axis->position(index);
      pos.index = index;
      pos.level = position.level;
      pos.group = position.group;
      pos.collapsed = position.level >= 0 && view_axis->is_collapsed(position.level, position.group);
      pos.values = heading_members(view_axis, index);
      return pos;
    };
    const int first = rows ? top_left_.y : top_left_.x;
    const int first_pos = first / info.span, part = first % info.span;
    std::vector<PosInfo> shown;
    int along = rect.left;
    for (int p = first_pos; p < info.count && along < rect.right; ++p) {
      PosInfo entry = pos_info(p);
      // The first position may be partly scrolled off: with a span of 3 and first column 7,
      // position 2 shows two of its columns, 128 pixels at a width of 64. Later positions show in
      // full, though the last one may run past the edge.
      const int shown_columns = p == first_pos ? info.span - part : info.span;
      entry.a0 = along;
      entry.a1 = along + info.length(p * info.span) * shown_columns - 1;
      along = entry.a1 + 1;
      shown.push_back(std::move(entry));
    }
    PosInfo prev;
    const bool has_prev = first_pos > 0;
    // The position just before the visible ones is never drawn. It is read to tell whether the
    // first heading began further back and needs a continuation arrow.
    if (has_prev) prev = pos_info(first_pos - 1);
    int top = across0;
    for (int l = 0; l < info.level; ++l) {
      const int far = top + info.breadth(l) - 1;
      TViewDim* dim = l < static_cast<int>(level_dims.size()) ? level_dims[size_t(l)] : nullptr;
      for (size_t i = 0; i < shown.size();) {
        const PosInfo& entry = shown[i];
        // These positions are already covered at this level: a total or a collapsed heading drawn
        // further up was stretched down to the bottom edge, and drawing again would paint over it.
        if (entry.level < l - 1 || (entry.level == l - 1 && entry.collapsed)) {
          ++i;
          continue;
        }
        TRect cell;
        std::string text;
        heading_button_t btn = hb_none;
        uint16_t edges = 0;
        const bool scrolled = i == 0 && part > 0;
        // A position that ends one level above is a total. With two levels, a position at level 0
        // joins its member's heading in the first pass and gets the totals text in the second; the
        // grand total, at level -1, gets its cell in the first pass over the full height.
        if (entry.level == l - 1) {
          text = get_total_string();
          cell = TRect(entry.a0, top, entry.a1, rect.bottom);
          if (scrolled) btn = rows ? hb_continued_up : hb_continued_left;
          ++i;
        } else {
          // Neighbours with the same members down to this level share one heading. The run is
          // limited to visible positions, so its text stays in view however far the section
          // extends.
          size_t last = i;
          while (last + 1 < shown.size() && same_prefix(shown[last + 1], entry, l)) ++last;
          const bool before = i == 0 && has_prev && same_prefix(prev, entry, l);
          TCellType type;
          text = dim ? view()->DimStrValue(dim, entry.index, type) : std::string();
          // A collapsed heading has nothing below it, so it is stretched over the remaining
          // levels. On the deepest dimension there is nothing to open, hence neither the
          // stretching nor a glyph.
          const bool collapsed = i == last && entry.level == l && entry.collapsed && l < info.width - 1;
          cell = TRect(entry.a0, top, shown[last].a1, collapsed ? rect.bottom : far);
          if (before || scrolled) {
            btn = rows ? hb_continued_up : hb_continued_left;
          } else if (l < info.width - 1 && AllowExpand()) {
            btn = collapsed ? hb_collapsed : hb_expanded;
          }
          // A row heading with deeper levels can span many rows; its text stays at the top beside
          // the glyph instead of being centred.
          if (rows && l < info.width - 1) edges |= ce_text_top;
          i = last + 1;
        }
        if (btn == hb_continued_up || btn == hb_continued_left) edges |= rows ? ce_no_top : ce_no_left;
        DrawDimCell(canvas, rows ? swap_xy(cell) : cell, text, btn, edges);
      }
      top = far + 1;
    }
    rect.left = shown.empty() ? rect.left : shown.back().a1;
    rect.top = across0;
    return 0;
  });
}

void TQuorinGrid::Paint() {
  CubeDrawInfo info;
  GetDrawInfo(info);
  FramesRect layout;
  CalcDrawInfo(info, layout);
  const auto& rects = layout.r;
  vcl::TCanvas* canvas = Canvas();
  canvas->SetFont(Font());
  TRect clip = canvas->ClipRect();
  if (clip.IsEmpty()) return;
  // One pixel wider on each side, so that a frame merely touching the clip still has its border
  // lines drawn.
  clip = TRect(clip.left - 1, clip.top - 1, clip.right + 1, clip.bottom + 1);
  const int bar_width = right_reserve_, bar_height = bottom_reserve_;
  const TRect client = info.client;
  paint_header(layout, clip);
  if (AllowTitle() && rects[cf_Title].IntersectsWith(clip)) {
    canvas->Brush()->SetColor(colors_[ge_Title]);
    canvas->SetFont(GetElementFont(ge_Title));
    draw_separator(canvas, rects[cf_Title].left, rects[cf_Title].bottom - 1, true, rects[cf_Title].bottom - 1,
                   rects[cf_Title].right);
    unsigned fmt = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    if (title_align_ == vcl::taCenter) fmt |= DT_CENTER;
    if (title_align_ == vcl::taRightJustify) fmt |= DT_RIGHT;
    // In a scroll box narrower than the grid the title keeps to the part that shows.
    const TRect shown = vcl::VisibleClientRect(this);
    const TRect& title = rects[cf_Title];
    const int left = std::max<int>(title.left, shown.IsEmpty() ? title.left : shown.left);
    const int right = std::min<int>(title.right, shown.IsEmpty() ? title.right : shown.right);
    text_in(canvas, TRect(left + 4, title.top, std::max(right, left) - 4, title.bottom - 2), title_, fmt);
  }
  if (!rects[cf_OutsideBar].IsEmpty() && rects[cf_OutsideBar].IntersectsWith(clip))
    draw_separator(canvas, rects[cf_OutsideBar].left, rects[cf_OutsideBar].bottom - 1, true,
                   rects[cf_OutsideBar].bottom - 1, rects[cf_OutsideBar].right);
  canvas->Brush()->SetColor(colors_[ge_Dim]);
  canvas->SetFont(GetElementFont(ge_Dim));
  if (rects[cf_ColumnHeadings].IntersectsWith(clip)) {
    if (rects[cf_ColumnHeadings].Width() > bar_width)
      draw_separator(canvas, rects[cf_ColumnHeadings].right - bar_width, rects[cf_ColumnHeadings].top, false,
                     rects[cf_ColumnHeadings].bottom, rects[cf_ColumnHeadings].right - bar_width);
    draw_separator(canvas, rects[cf_ColumnHeadings].left, rects[cf_ColumnHeadings].bottom - 1, true,
                   rects[cf_ColumnHeadings].bottom - 1, rects[cf_ColumnHeadings].right);
    // Keeps headings that run past the edge out of the strip above and behind the vertical bar.
    // The separator in that strip is drawn before this, and the exclusion stays in force for the
    // rest of the painting.
    ExcludeClipRect(canvas->Handle(), client.right - bar_width, rects[cf_ColumnHeadings].top, client.right,
                    rects[cf_DataArea].bottom);
    TRect work(rects[cf_ColumnHeadings].left, rects[cf_ColumnHeadings].top, rects[cf_ColumnHeadings].right - bar_width,
               rects[cf_ColumnHeadings].bottom - 2);
    // The fact titles take the lowest row of the block, and the axis levels are then drawn against
    // the reduced bottom, so the order of the two calls matters.
    if (DrawFactTitle(info, work, info.cols.width == 0)) work.bottom -= GetHeadingHeight();
    TRect drawn = work;
    DrawAxis(info.cols, drawn);
    // Clears what lies right of the last heading, where headings of a wider view could remain. The
    // brush then goes back to the heading colour.
    if (info.cols.level != 0) {
      canvas->Brush()->SetColor(Color());
      canvas->FillRect(
          TRect(drawn.left + 1, rects[cf_ColumnHeadings].top, work.right, rects[cf_ColumnHeadings].bottom - 1));
      canvas->Brush()->SetColor(colors_[ge_Dim]);
    }
  }
  if (info.rows.width != 0 && rects[cf_RowHeadings].IntersectsWith(clip)) {
    if (rects[cf_RowHeadings].bottom - bar_height > rects[cf_ColumnHeadings].top)
      draw_separator(canvas, rects[cf_RowHeadings].left, rects[cf_RowHeadings].bottom - bar_height, true,
                     rects[cf_RowHeadings].bottom - bar_height, rects[cf_RowHeadings].right);
    draw_separator(canvas, rects[cf_RowHeadings].right - 1, rects[cf_RowHeadings].top, false,
                   rects[cf_RowHeadings].bottom, rects[cf_RowHeadings].right - 1);
    ExcludeClipRect(canvas->Handle(), rects[cf_RowHeadings].left, rects[cf_DataArea].bottom, client.right,
                    rects[cf_DataArea].bottom + bar_height);
    const TRect work(rects[cf_RowHeadings].left, rects[cf_DataArea].top, rects[cf_RowHeadings].right - 2,
                     rects[cf_RowHeadings].bottom - bar_height);
    // Swapped so that DrawAxis can treat rows as columns; afterwards drawn.left is a vertical
    // position, the last pixel line of the last row heading.
    TRect drawn = swap_xy(work);
    DrawAxis(info.rows, drawn);
    // Below the last heading, or the whole column without headings (a view that is loading): nothing else paints
    // there, and the headings of a view shown before would stay.
    if (info.rows.level != 0) {
      canvas->Brush()->SetColor(Color());
      canvas->FillRect(
          TRect(rects[cf_RowHeadings].left, drawn.left + (info.rows.count > 0 ? 1 : 0), work.right + 1, work.bottom));
    }
  }
  paint_footer(layout, clip);
}

// Takes a data column: with 3 facts, column 7 is the second fact at column position 2. Returns
// false when there is nothing to show, with an empty text and the type set to a plain value.
bool TQuorinGrid::GetCellData(int col, int row, std::string& text, TCellType& type) {
  text.clear();
  type = ct_Value;
  if (!Active() || fact_entries() == 0) return false;
  return call_engine([&] {
    // The inner grid keeps at least one row and one column even for an empty view, so a cell can
    // be asked for that has no position behind it.
    if (view()->length(da_vertical) == 0 || view()->length(da_horizontal) == 0) return false;
    const int entries = fact_entries();
    text = view()->FactStrValue(fact_entry(col % entries), col / entries, row, type, percent_);
    return true;
  });
}

void TQuorinGrid::DrawDataCell(vcl::TCanvas* c, int col, int row, const TRect& rect) {
  std::string text;
  TCellType type;
  if (!GetCellData(col, row, text, type)) return;
  // The type reported with the value picks both font and colour, so totals stand out without the
  // inner grid knowing about them. A cell without data returned above and is not painted here.
  const grid_element_t element = type == ct_Total ? ge_Total : type == ct_GrandTotal ? ge_GrandTotal : ge_Data;
  c->Font()->SetColor(Font()->Color());
  c->SetFont(GetElementFont(element));
  c->Brush()->SetColor(colors_[element]);
  c->FillRect(rect);
  text_in(c, TRect(rect.left + 3, rect.top + 2, rect.right - 3, rect.bottom - 2), text, DT_RIGHT | DT_NOPREFIX);
}

}  // namespace Quorincube
