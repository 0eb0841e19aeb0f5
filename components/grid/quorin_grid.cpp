#include "components/grid/quorin_grid.h"

#include <algorithm>
#include <cstdlib>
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

constexpr TColor kElementDefaults[12] = {vcl::clBtnFace, vcl::clActiveCaption, vcl::clBtnShadow, vcl::clGreen,
                                         vcl::clBtnFace, vcl::clBtnFace,       vcl::clBtnFace,   vcl::clBtnFace,
                                         vcl::clWindow,  0x00DFFEFF,           0x00DFFEFF,       vcl::clBtnFace};

TRect empty_rect() {
  return TRect(-1, -1, -1, -1);
}
bool meets(const TRect& a, const TRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
TRect swap_xy(const TRect& r) {
  return TRect(r.top, r.left, r.bottom, r.right);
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
  // frame: notices go through comp_changed; the item's data block is the grid's layout
  void changed(vcl::TComponent* provider, uint32_t bits) override { grid_->comp_changed(provider, bits); }
  void _read_component(vcl::TReader* reader) override { grid_->read_layout(reader); }
  void _write_component(vcl::TWriter* writer) override { grid_->write_layout(writer); }
  std::string _get_tag() override { return "TQuorinGrid"; }
  void component_destroying(vcl::TComponent*) override {}

 private:
  TQuorinGrid* grid_;
};

int AxisDrawInfo::breadth(int lvl) const {
  return axis == da_horizontal ? grid->GetDataRowHeight() : grid->GetDimCellWidth(lvl);
}
int AxisDrawInfo::length(int index) const {
  return axis == da_horizontal ? grid->GetDataCellWidth(index) : grid->GetDataRowHeight();
}

void FramesRect::reset() {
  for (auto& f : r) f = empty_rect();
  valid[0] = valid[1] = 0;
}

// ---- the data grid ----

TOLAPDataGrid::TOLAPDataGrid(TQuorinGrid* grid) : vcl::TCustomGrid(grid), grid_(grid) {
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
  follow_top_left();  // input and scrolling: the scroll bars follow
  grid_->TopLeftModified(vcl::TPoint{LeftCol(), TopRow()});
}

// ---- construction ----

TQuorinGrid::TQuorinGrid(vcl::TComponent* owner) : vcl::TCustomControl(owner) {
  settings_ = new TGridSettings(this);
  item_ = new grid_item_t(this);
  view()->chain().add(item_);
  SetColor(vcl::clWindow);
  for (int i = 0; i < 12; ++i) colors_[i] = kElementDefaults[i];
  colors_[12] = Color();
  data_grid_ = new TOLAPDataGrid(this);
  data_grid_->SetColor(colors_[12]);
  data_grid_->SetVisible(false);
  data_grid_->SetParent(this);
  init_scrolling();  // input and scrolling: the scroll bars
  SetBounds(Left(), Top(), 450, 250);
  cache_.reset();
  // frame: header, footer, facts caption, the view's fact notice
  footer_ = new TFooterSettings(this);
  header_ = new THeaderSettings(this);
  facts_caption_ = get_resource_text(372);
  view()->fact_filtered_handler = [this](vcl::TObject* sender) { do_fact_fltered(sender); };
  init_pivot();  // pivoting: buttons, dimension menu
}

TQuorinGrid::~TQuorinGrid() {
  view()->fact_filtered_handler = nullptr;  // frame
  done_scrolling();                         // input and scrolling: the sizing brush
  done_pivot();                             // pivoting: buttons, dimension menu
  view()->chain().remove_item(item_);
  delete item_;
  delete settings_;
  for (auto*& f : fonts_) {
    delete f;
    f = nullptr;
  }
  delete header_;  // frame
  delete footer_;
}

void TQuorinGrid::SetActive(bool on) {
  view()->set_active(on);
  UpdateAppearance();
}

void TQuorinGrid::SetAllow(int index, bool value) {
  if (index < 0 || index > 5 || allow_[index] == value) return;
  allow_[index] = value;
  if (index != 1) {
    visual_settings_changed();
    return;
  }
  // The filter arrows come and go, and with them the buttons' default widths, which the row-heading columns
  // never go below.
  UpdateDimProp();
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
const std::string& TQuorinGrid::get_total_string() {
  if (totals_cache_.empty()) totals_cache_ = totals_string_.empty() ? get_resource_text(371) : totals_string_;
  return totals_cache_;
}
void TQuorinGrid::SetPercentState(TPercentState p) {
  percent_ = p;
  UpdateAppearance();
}

// ---- element colours and fonts ----

TColor TQuorinGrid::GetElementColor(int index) const {
  if (index == 13) return Color();
  if (index < 0 || index > 12) throw EOLAPParamOutOfRange("Index", "GetElementColor", index);
  return colors_[index];
}

void TQuorinGrid::SetElementColor(int index, TColor value) {
  if (index == 13) {
    SetColor(value);
    return;
  }
  if (index < 0 || index > 12) throw EOLAPParamOutOfRange("Index", "SetElementColor", index);
  const bool changed = colors_[index] != value;
  colors_[index] = value;
  if (index == 12) data_grid_->SetColor(value);
  if (changed && HandleAllocated()) Invalidate();
  if (index != 0 && index != 8) UpdateDimProp();  // pivoting: the buttons take their colours
}

bool TQuorinGrid::StoreElementColor(int index) const {
  if (index == 12) return colors_[12] != Color();
  return index >= 0 && index < 12 && colors_[index] != kElementDefaults[index];
}

void TQuorinGrid::DefaultElementFont(int index, vcl::TFont* font) const {
  vcl::TFontStyles style;
  switch (index) {
    case 0:
    case 4:
    case 6:
    case 8:
    case 9:
    case 10: break;
    case 1:
    case 11: style << vcl::fsBold; break;
    default: throw vcl::Exception(vcl::Format("unknown font element %d", {index}));
  }
  font->SetName("MS Sans Serif");
  font->SetCharset(vcl::DEFAULT_CHARSET);
  font->SetColor(vcl::clWindowText);
  font->SetPitch(vcl::fpDefault);
  font->SetSize(8);
  font->SetColor(index == 1 ? vcl::clWindow : vcl::clWindowText);
  font->SetStyle(style);
}

vcl::TFont* TQuorinGrid::GetElementFont(int index) {
  if (index < 0 || index > 13) throw EOLAPParamOutOfRange("Index", "GetElementFont", index);
  if (!fonts_[index]) {
    auto* f = new vcl::TFont();
    if (index != 2) {
      DefaultElementFont(index, f);
      f->OnChange = index == 1 || index == 4 ? vcl::TNotifyEvent(this, &TQuorinGrid::DimTitleFontChanged)
                                             : vcl::TNotifyEvent(this, &TQuorinGrid::FontChanged);
    }
    fonts_[index] = f;
  }
  return fonts_[index];
}

void TQuorinGrid::SetElementFont(int index, vcl::TFont* value) {
  GetElementFont(index)->Assign(value);
}

void TQuorinGrid::FontChanged(vcl::TObject*) {
  Perform(CM_FONTCHANGED, 0, 0);
}

void TQuorinGrid::DimTitleFontChanged(vcl::TObject*) {
  UpdateDimProp();
  Perform(CM_FONTCHANGED, 0, 0);
}

bool TQuorinGrid::StoreElementFont(int index) {
  if (index < 0 || index > 13 || !fonts_[index]) return false;
  vcl::TFont* scratch = GetElementFont(2);
  scratch->OnChange = nullptr;
  DefaultElementFont(index, scratch);
  const vcl::TFont* f = fonts_[index];
  return f->Name() != scratch->Name() || f->Charset() != scratch->Charset() || f->Color() != scratch->Color() ||
         f->Pitch() != scratch->Pitch() || f->Size() != scratch->Size() || !(f->Style() == scratch->Style());
}

void TQuorinGrid::reset_visual_elements() {
  for (int i = 0; i < 12; ++i) colors_[i] = kElementDefaults[i];
  colors_[12] = Color();
  data_grid_->SetColor(colors_[12]);
  for (auto*& f : fonts_) {
    delete f;
    f = nullptr;
  }
  LayoutChanged();
}

// ---- sizes ----

int TQuorinGrid::text_height(int element) {
  return std::abs(GetElementFont(element)->Height()) + 8;
}

int TQuorinGrid::GetDataRowHeight(int) {
  int h = 0;
  for (int e : {10, 9, 8, 0}) h = std::max(h, std::abs(GetElementFont(e)->Height()));
  return h + 8;
}

int TQuorinGrid::GetDimWidth(int index, TDimAxis axis) const {
  if (axis == da_horizontal) return user_width_ >= 0 ? user_width_ : def_width_;
  if (index >= 0 && index < static_cast<int>(width_list_.size())) return width_list_[size_t(index)];
  return 100;
}

void TQuorinGrid::SetDataColumnWidth(int w) {
  user_width_ = w < 1 ? -1 : std::max(w, 10);
  LayoutChanged();
}

void TQuorinGrid::SetRowHeadingWidth(int level, int w) {
  sort_dim_items();
  TDimFilterItem* b = GetDimByPos(da_vertical, level);
  if (level < 0 || !b) return;
  b->sized_width = std::max(w, 0);
  update_dim_width_list();
  LayoutChanged();
}

VXOLAP::ViewAxis* TQuorinGrid::engine_axis(TDimAxis axis) const {
  VXOLAP::View* v = view()->view(false);
  if (!v) return nullptr;
  return axis == da_vertical ? &v->rows() : &v->columns();
}

int TQuorinGrid::max_text_width(vcl::TFont* font, const std::vector<std::string>& texts) {
  if (texts.empty()) return 0;
  vcl::TFont saved;
  saved.Assign(Canvas()->Font());
  Canvas()->SetFont(font);
  int w = 0;
  // frame: widths are cached per font and text (a relayout measures every member of a dimension)
  text_widths_t& known = cached_widths(font);
  for (const auto& t : texts) w = std::max(w, cached_text_width(known, t, [&] { return Canvas()->TextWidth(t); }));
  Canvas()->SetFont(&saved);
  return w;
}

int TQuorinGrid::CalcDataWidth(TDimFilterItem* button, vcl::TFont* font) {
  if (!Active() || !button || !button->has_view_dim()) return 0;
  TViewDim* dim = button->view_dim();
  std::vector<std::string> texts;
  TSliceDim* sd = dim->slice_dim();
  sd->FetchValues(
      [&](TCubeDim*, const vcl::Variant& value, TFilterState, bool&) { texts.push_back(dim->GetDisplayString(value)); },
      TFilterStates{fs_Visible});
  return max_text_width(font, texts);
}

// The row-heading widths follow the dimension buttons: a width the user sized is kept on the button, so it goes
// wherever its dimension is pivoted.
void TQuorinGrid::update_dim_width_list() {
  if (update_count_ > 0 || !HandleAllocated()) return;
  sort_dim_items();
  width_list_.clear();
  def_width_ = 64;
  std::vector<std::string> captions;
  for (TViewFact* f : fact_list_) captions.push_back(view()->caption(f));
  if (!Active()) {
    for (TDimFilterItem* b : dim_fltrs_)
      if (b && b->axis() == da_vertical)
        width_list_.push_back(b->sized_width >= 1 ? b->sized_width : b->get_def_width(true));
    def_width_ = std::max(64, max_text_width(GetElementFont(6), captions) + 8);
    return;
  }
  call_engine([&] {
    const int t = max_text_width(Font(), {get_total_string()}) + 8;
    const int g = (squeeze_ && !squeeze_->empty() ? squeeze_->glyph_width() : 0) + 5;
    const std::vector<int32_t> rows = engine_axis(da_vertical)->dims();
    for (size_t level = 0; level < rows.size(); ++level) {
      TDimFilterItem* b = GetDimByNo(rows[level]);
      int w = b ? b->sized_width : 0;
      if (w < 1) {
        w = CalcDataWidth(b, GetElementFont(0)) + 8;
        if (level + 1 < rows.size()) w += g;
        w = std::max(w, t);
        if (b) w = std::max(w, b->get_def_width(true));
      }
      width_list_.push_back(w);
    }
    int d = 0;
    const int cols = view()->get_width(da_horizontal);
    if (cols > 0 && fact_entries() <= 1) {
      VXOLAP::ViewAxis* a = engine_axis(da_horizontal);
      a->position_count();
      const int ml = a->max_level();
      if (ml >= 0 && ml < a->depth()) {
        d = CalcDataWidth(GetDimByNo(a->dims()[size_t(ml)]), GetElementFont(0)) + 8;
        if (ml < cols) d += g;
      }
      d = std::max(d, t);
    }
    if (fact_entries() > 1 || cols == 0) d = std::max(d, max_text_width(GetElementFont(8), captions) + 8);
    if (fact_entries() >= 1) {
      vcl::TFont* font = GetElementFont(8);
      for (int e : {9, 10})
        if (max_text_width(GetElementFont(e), {"Wg"}) > max_text_width(font, {"Wg"})) font = GetElementFont(e);
      std::vector<std::string> widest;
      for (TViewFact* f : fact_list_) widest.push_back(view()->WidestFactValue(f));
      d = std::max(d, max_text_width(font, widest) + 8);
    }
    def_width_ = d;
  });
}

// ---- layout ----

void TQuorinGrid::UpdateAppearance() {
  fact_list_.clear();
  TViewFacts* facts = view()->Facts();
  // One entry per name: a later fact of a name already listed takes its entry; nameless facts get none.
  for (int i = 0; i < facts->Count(); ++i) {
    TViewFact* f = facts->Items(i);
    if (!f->Visible() || f->FieldName().empty()) continue;
    auto same = std::find_if(fact_list_.begin(), fact_list_.end(),
                             [&](TViewFact* e) { return e->FieldName() == f->FieldName(); });
    if (same != fact_list_.end())
      *same = f;
    else
      fact_list_.push_back(f);
  }
  totals_cache_.clear();
  // A rebuild starts the data columns at their computed width again.
  if (view()->get_slice(false) && view()->get_cube(false)) user_width_ = -1;
  update_dim_buttons();  // pivoting: buttons follow the view's dimensions
  update_dim_width_list();
  LayoutChanged();
}

// A change of a setting: everything is laid out and repainted (grid_scroll.cpp).
void TQuorinGrid::LayoutChanged() {
  LayoutChanged(0, true);
}

void TQuorinGrid::CreateWnd() {
  vcl::TCustomControl::CreateWnd();
  UpdateAppearance();  // frame: notices before the window were ignored
}

void TQuorinGrid::Resize() {
  vcl::TCustomControl::Resize();
  LayoutChanged();
}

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
    for (AxisDrawInfo* a : {&info.cols, &info.rows}) {
      a->axis = a == &info.cols ? da_horizontal : da_vertical;
      a->width = view()->get_width(a->axis);
      if (VXOLAP::ViewAxis* ea = engine_axis(a->axis)) {
        a->count = ea->position_count();
        a->level = view()->DrillDownLevel(a->axis);
      } else {
        a->level = std::max(a->width, 0);
      }
    }
    return 0;
  });
  info.cols.bar = right_reserve_;
  info.rows.bar = bottom_reserve_;
  info.rows.start = top_left_.y;
  if (info.cols.count == 0 || info.rows.count == 0) {
    info.cols.count = info.rows.count = 0;
    info.cols.level = 0;
  }
  info.def_width = def_width_;
  info.user_width = user_width_;
  info.fact_count = std::max(view()->Facts()->Count(), 1);
  info.fact_entries = fact_entries();
  info.cols.span = std::max(fact_entries(), 1);
  info.cols.start = top_left_.x / info.cols.span;
  info.fact_title = fact_entries() > 1 || info.cols.width == 0;
  info.client = ClientRect();
}

void TQuorinGrid::CalcDrawInfo(const CubeDrawInfo& info, FramesRect& out) {
  FramesRect& c = cache_;
  const int L = info.client.left, T = info.client.top, R = info.client.right, Bt = info.client.bottom;
  const int DH = GetDimTitleHeight(), RH = GetDataRowHeight(), TH = GetTitleHeight(), HH = GetHeadingHeight();
  auto bit = [&](int byte, uint8_t mask) { return (c.valid[byte] & mask) != 0; };
  // frame: the title, header and footer frames come from calc_title_header and calc_footer
  (void)T;
  (void)TH;
  (void)Bt;
  if (!bit(0, fv_title) || !bit(1, fv_header)) {
    calc_title_header(c, info.client);  // frame
    c.valid[0] |= fv_title;
    c.valid[1] |= fv_header;
  }
  const int B = calc_footer(c, info.client);  // frame
  c.valid[1] |= fv_footer;
  if (!bit(0, fv_outside_bar)) {
    const int y0 = std::max(c.r[0].bottom, c.r[10].bottom);
    const bool bar = AllowDimOutside() || (AllowFactFilter() && view()->Facts()->Count() > 1);
    c.r[1] = bar ? TRect(L, y0 + 1, R, y0 + DH + 2) : TRect(L, y0, R, y0);
    c.valid[0] |= fv_outside_bar;
  }
  if (!bit(0, fv_row_headings)) {
    if (info.rows.level != 0) {
      int w = 0;
      for (int i = 0; i < info.rows.level; ++i) w += GetDimCellWidth(i);
      c.r[2] = TRect(L, c.r[1].bottom + 1, L + w + 1, B);
      const int h =
          info.rows.count == 0 ? -1 : std::min<int>(c.r[2].Height(), RH * (info.rows.count - info.rows.start));
      c.r[6] = TRect(c.r[2].left, c.r[2].top, c.r[2].right, c.r[2].top + h);
    } else {
      c.r[2] = c.r[6] = empty_rect();
    }
    c.valid[0] |= fv_row_headings;
  }
  if (!bit(0, fv_column_headings)) {
    int H = info.cols.level * RH;
    if (info.cols.width != 0) H += DH;
    if (info.fact_title) H += HH;
    c.r[3] = TRect(c.r[2].right + 1, c.r[1].bottom + 1, R, c.r[1].bottom + 1 + H + 1);
    c.valid[0] |= fv_column_headings;
  }
  if (!bit(0, fv_row_cells)) {
    if (info.rows.level != 0) {
      const int h = c.r[6].Height();
      c.r[6].top = c.r[3].bottom + 2;
      c.r[6].bottom = c.r[6].top + h;
    }
    c.valid[0] |= fv_row_cells;
  }
  const int entries = std::max(info.fact_entries, 1);
  if (!bit(1, fv_column_cells)) {
    TRect f = c.r[3];
    f.top += DH;
    if (info.fact_title) f.bottom -= HH;
    int right = f.left;
    const int last = info.cols.count * info.cols.span - 1;
    for (int col = top_left_.x; col <= last && right < c.r[3].right; ++col) right += GetDataCellWidth(col);
    f.right = std::min<int>(right, c.r[3].right);
    c.r[8] = f;
    c.valid[1] |= fv_column_cells;
  }
  if (!bit(1, fv_fact_titles)) {
    if (info.fact_title) {
      int left = c.r[8].left, right = c.r[8].right;
      if (info.cols.count == 0) {
        left = c.r[3].left;
        right = left;
        for (int i = 0; i < entries && info.fact_entries > 0; ++i) right += GetDataCellWidth(i);
      }
      c.r[9] = TRect(left, c.r[3].bottom - HH + 1, right, c.r[3].bottom);
    } else {
      c.r[9] = empty_rect();
    }
    c.valid[1] |= fv_fact_titles;
  }
  if (!bit(0, fv_data_area)) {
    c.r[5] = TRect(c.r[2].right + 1, c.r[3].bottom + 1, R - right_reserve_, B - bottom_reserve_);
    c.valid[0] |= fv_data_area;
  }
  if (!bit(0, fv_data_used)) {
    c.r[4] = TRect(c.r[5].left, c.r[5].top, c.r[8].right, c.r[6].bottom);
    c.valid[0] |= fv_data_used;
  }
  out = c;
}

FramesRect TQuorinGrid::frames() {
  CubeDrawInfo info;
  GetDrawInfo(info);
  FramesRect f;
  CalcDrawInfo(info, f);
  return f;
}

bool TQuorinGrid::AxisSectionStart(TDimAxis axis, vcl::TPoint cell) {
  VXOLAP::ViewAxis* a = engine_axis(axis);
  if (!a) return false;
  return call_engine([&] {
    auto values = [&](int pos) {
      const VXOLAP::AxisPosition p = a->position(pos);
      VXOLAP::AxisSection s;
      s.permutation = a->permutation();
      s.level = p.level;
      s.group = p.group;
      if (p.level >= 0 && p.group >= 0) s.fetch_values();
      s.values.resize(size_t(std::max(p.level + 1, 0)));
      return std::make_pair(p.level, s.values);
    };
    const auto cur = values(cell.x);
    std::vector<int32_t> prev;
    if (cell.x > 0) prev = values(cell.x - 1).second;
    size_t k = 0;
    while (k < cur.second.size() && k < prev.size() && cur.second[k] == prev[k]) ++k;
    return static_cast<int>(k) <= cell.y && cell.y <= cur.first;
  });
}

int TQuorinGrid::CalcCubeState(vcl::TPoint pt, const CubeDrawInfo& info, const FramesRect& fr, TRect& cell_rect,
                               vcl::TPoint& cell, TDimAxis& axis, uint8_t& frame) {
  frame = cf_None;
  for (int i = 11; i >= 1; --i)
    if (PtInRect(&fr.r[i], pt)) {
      frame = uint8_t(i);
      break;
    }
  if (frame == 2 || frame == 3 || frame == 6 || frame == 8 || frame == 9) {  // a column edge (grid_input.cpp)
    sizing_desc_t scratch;
    if (can_start_sizing(pt, info, fr, scratch)) return 1;
  }
  if (frame != 6 && frame != 8 && frame != 9) return 0;
  if (frame == 9) {
    const int last = std::max(info.cols.count, 1) * std::max(info.fact_entries, 1) - 1;
    int x = fr.r[9].left, c = top_left_.x, w = GetDataCellWidth(c);
    while (x + w <= pt.x && c < last) {
      x += w;
      ++c;
      w = GetDataCellWidth(c);
    }
    cell = vcl::TPoint{c, 0};
    cell_rect = TRect(x, fr.r[9].top, x + w - 1, fr.r[9].bottom - 1);
    return 0;
  }
  const bool rows = frame == 6;
  const AxisDrawInfo& a = rows ? info.rows : info.cols;
  axis = a.axis;
  if (a.level == 0) return 0;
  const TRect f = rows ? swap_xy(fr.r[6]) : fr.r[8];
  const vcl::TPoint p = rows ? vcl::TPoint{pt.y, pt.x} : pt;
  // Across: the level under the point.
  int y = f.top, lvl = 0;
  while (y <= p.y && lvl <= a.level) y += a.breadth(lvl++);
  --lvl;
  if (lvl < 0 || lvl >= a.level || lvl > a.width - 1) return 0;
  // Along: the position under the point; a partly scrolled first position starts left of the frame.
  const int first = rows ? top_left_.y : top_left_.x;
  int x = f.left - a.length(first) * (first % a.span);
  int index = first - first % a.span;
  while (x <= p.x && index < a.count * a.span) {
    x += a.length(index) * a.span;
    index += a.span;
  }
  index -= a.span;
  if (index < 0 || index >= a.count * a.span) return 0;
  cell = vcl::TPoint{index / a.span, lvl};
  TRect r(x - 1 - a.length(index) * a.span, y - 1 - a.breadth(lvl), x - 1, y - 1);
  cell_rect = rows ? swap_xy(r) : r;
  const TRect button(cell_rect.left + 3, cell_rect.top + 3, cell_rect.left + 13, cell_rect.top + 13);
  if (PtInRect(&button, pt) && cell.y < a.width - 1 && AxisSectionStart(axis, cell) && AllowExpand()) return 2;
  return 0;
}

int TQuorinGrid::CalcCubeState(vcl::TPoint pt) {
  CubeDrawInfo info;
  GetDrawInfo(info);
  FramesRect f;
  CalcDrawInfo(info, f);
  TRect r;
  vcl::TPoint cell;
  TDimAxis axis = da_horizontal;
  uint8_t frame = cf_None;
  return CalcCubeState(pt, info, f, r, cell, axis, frame);
}

// ---- painting ----

void TQuorinGrid::Dispatch(void* message) {
  auto& m = *static_cast<vcl::TMessage*>(message);
  if (dispatch_input(m)) return;  // messages of input, sizing and scrolling (grid_input.cpp)
  if (m.Msg == WM_ERASEBKGND) {
    if (HDC dc = reinterpret_cast<HDC>(m.WParam)) erase_background(dc);
    m.Result = 1;
    return;
  }
  vcl::TCustomControl::Dispatch(message);
}

void TQuorinGrid::erase_background(HDC dc) {
  CubeDrawInfo info;
  GetDrawInfo(info);
  FramesRect fr;
  CalcDrawInfo(info, fr);
  const auto& f = fr.r;
  TRect clip;
  if (GetClipBox(dc, &clip) != SIMPLEREGION) clip = info.client;
  const int vb = right_reserve_, hb = bottom_reserve_;
  const int DH = GetDimTitleHeight();
  auto fill = [&](TRect r, TColor color) {
    if (r.IsEmpty() || !meets(r, clip)) return;
    HBRUSH b = CreateSolidBrush(vcl::ColorToRGB(color));
    FillRect(dc, &r, b);
    DeleteObject(b);
  };
  if (info.rows.count > 0) fill(TRect(f[2].left, f[5].top, f[2].right, f[2].bottom - hb), colors_[0]);
  if (info.cols.count > 0 && info.cols.level > 0)
    fill(TRect(f[5].left, f[3].top + DH, f[5].right, f[3].bottom), colors_[0]);
  fill(f[10], header_->BkColor());  // frame
  fill(f[0], colors_[11]);
  fill(f[1], colors_[5]);
  const TColor own = Color();
  fill(TRect(info.client.left, f[1].bottom, f[5].left, f[5].top), own);
  fill(info.cols.level == 0 ? f[3] : TRect(f[3].left, f[3].top, f[3].right, f[3].top + DH), own);
  fill(TRect(f[2].left, f[5].bottom, f[5].left, f[2].bottom), own);
  fill(TRect(f[5].right, f[3].top, info.client.right, f[5].top), own);
  fill(TRect(f[5].right, f[5].bottom, f[5].right + vb, f[5].bottom + hb), own);
  fill(f[11], footer_->BkColor());  // frame
  if (!data_grid_->Visible()) fill(TRect(f[5].left - 1, f[5].top - 1, f[5].right + 1, f[5].bottom + 1), colors_[12]);
}

void TQuorinGrid::text_in(vcl::TCanvas* c, const TRect& r, const std::string& text, unsigned format) {
  if (text.empty()) return;
  RECT rr = r;
  DrawText(c->Handle(), text.c_str(), -1, &rr, format);
}

void TQuorinGrid::draw_separator(vcl::TCanvas* c, int x1, int y1, bool horizontal, int y2, int x2) {
  c->Pen()->SetStyle(vcl::psSolid);
  c->Pen()->SetColor(vcl::clBtnHighlight);
  c->MoveTo(x1, y1);
  c->LineTo(x2, y2);
  c->Pen()->SetColor(vcl::clBtnShadow);
  const int dx = horizontal ? 0 : 1, dy = horizontal ? 1 : 0;
  c->MoveTo(x1 + dx, y1 + dy);
  c->LineTo(x2 + dx, y2 + dy);
}

void TQuorinGrid::draw_cell_frame(vcl::TCanvas* c, const TRect& r, TColor light, uint16_t flags, TColor dark) {
  c->Pen()->SetStyle(vcl::psSolid);
  c->Pen()->SetColor(light);
  if (!(flags & 0x01)) {
    c->MoveTo(r.left, r.bottom);
    c->LineTo(r.left, r.top);
  }
  if (!(flags & 0x02)) {
    c->MoveTo(r.left, r.top);
    c->LineTo(r.right, r.top);
  }
  c->Pen()->SetColor(dark);
  if (!(flags & 0x08)) {
    c->MoveTo(r.left, r.bottom);
    c->LineTo(r.right, r.bottom);
  }
  if (!(flags & 0x04)) {
    c->MoveTo(r.right, r.bottom);
    c->LineTo(r.right, r.top - 1);
  }
}

bool TQuorinGrid::DrawSymbol(vcl::TCanvas* c, TRect r, int btn, TColor color) {
  if (btn == 0) return false;
  c->Pen()->SetStyle(vcl::psSolid);
  c->Pen()->SetColor(color);
  if (btn == 1 || btn == 2) {
    draw_squeeze(c, r.left, r.top, btn == 1 ? 0 : 1);  // pivoting: the squeeze glyph strip
  } else {
    HDC dc = c->Handle();
    const int saved = SaveDC(dc);
    vcl::TCanvas sym;
    sym.Lock();
    sym.Font()->SetName("Marlett");
    sym.Font()->SetSize(std::min(c->Font()->Size() * 4 / 5, 8));
    sym.Font()->SetColor(color);
    sym.Brush()->SetColor(c->Brush()->Color());
    sym.SetHandle(dc);
    RECT rr = r;
    DrawText(sym.Handle(), btn == 3 ? "5" : "3", 1, &rr, DT_SINGLELINE | DT_NOPREFIX);
    sym.SetHandle(nullptr);
    sym.Unlock();
    RestoreDC(dc, saved);
  }
  c->Pen()->SetWidth(1);
  return true;
}

void TQuorinGrid::DrawDimCell(vcl::TCanvas* c, TRect r, const std::string& text, int btn, uint16_t flags) {
  draw_cell_frame(c, r, vcl::clWhite, flags, vcl::clBlack);
  r = TRect(r.left + 2, r.top + 2, r.right - 2, r.bottom - 2);
  if (btn == 1 || btn == 2) {
    const TRect s(r.left, r.top, std::min<int>(r.left + 9, r.right), std::min<int>(r.top + 9, r.bottom));
    if (DrawSymbol(c, s, btn, c->Font()->Color())) r.left = s.right + 3;
  } else if (btn != 0) {
    const TRect s(r.left, r.top, std::min<int>(r.left + 9, r.right), r.bottom);
    if (DrawSymbol(c, s, btn, c->Font()->Color())) r.left = s.right + 2;
  }
  r.left += 1;
  r.right -= 1;
  unsigned fmt = DT_SINGLELINE | DT_NOPREFIX;
  if (!(flags & 0x10)) fmt |= DT_VCENTER;
  text_in(c, r, text, fmt);
}

bool TQuorinGrid::DrawFactTitle(const CubeDrawInfo& info, TRect& rect, bool force) {
  if (info.fact_entries == 1 && !force) return false;
  vcl::TCanvas* c = Canvas();
  c->Brush()->SetColor(colors_[6]);
  c->SetFont(GetElementFont(6));
  const int top = rect.bottom - GetHeadingHeight() + 1;
  const int entries = std::max(info.fact_entries, 1);
  const int end = std::max(info.cols.count, 1) * entries;
  int x = rect.left;
  for (int col = top_left_.x; x < rect.right && col < end; ++col) {
    const int w = GetDataCellWidth(col);
    const TRect cell(x, top, x + w - 1, rect.bottom);
    c->FillRect(cell);
    const std::string text = info.fact_entries > 0 ? view()->caption(fact_entry(col % entries)) : std::string();
    DrawDimCell(c, cell, text, 0, 0);
    x += w;
  }
  return true;
}

namespace {
struct PosInfo {
  int index = 0;       // position number
  int32_t level = -1;  // its level (-1: the grand total)
  int32_t group = 0;
  bool collapsed = false;
  std::vector<int32_t> values;  // member numbers from level 0 to its level
  int a0 = 0, a1 = 0;           // along the axis: first pixel and far edge
};
bool same_prefix(const PosInfo& a, const PosInfo& b, int level) {
  if (a.level < level || b.level < level) return false;
  for (int i = 0; i <= level; ++i)
    if (a.values[size_t(i)] != b.values[size_t(i)]) return false;
  return true;
}
}  // namespace

void TQuorinGrid::DrawAxis(const AxisDrawInfo& info, TRect& rect) {
  VXOLAP::ViewAxis* a = engine_axis(info.axis);
  if (info.level == 0 || info.count == 0 || !a || dim_fltrs_.empty()) return;
  // The buttons of this axis in layout order name the dimension of each level.
  sort_dim_items();
  std::vector<TViewDim*> level_dims;
  for (TDimFilterItem* b : dim_fltrs_)
    if (b && b->axis() == info.axis) level_dims.push_back(b->view_dim());
  const bool rows = info.axis == da_vertical;
  int sum = 0;
  for (int l = 0; l < info.level; ++l) sum += info.breadth(l);
  const int across0 = rect.bottom + 1 - sum;
  vcl::TCanvas* c = Canvas();
  c->Brush()->SetColor(colors_[0]);
  c->SetFont(GetElementFont(0));
  call_engine([&] {
    auto pos_info = [&](int index) {
      PosInfo p;
      const VXOLAP::AxisPosition ap = a->position(index);
      p.index = index;
      p.level = ap.level;
      p.group = ap.group;
      p.collapsed = ap.level >= 0 && a->is_collapsed(ap.level, ap.group);
      VXOLAP::AxisSection s;
      s.permutation = a->permutation();
      s.level = ap.level;
      s.group = ap.group;
      if (ap.level >= 0 && ap.group >= 0) s.fetch_values();
      s.values.resize(size_t(std::max(ap.level + 1, 0)));
      p.values = s.values;
      return p;
    };
    const int first = rows ? top_left_.y : top_left_.x;
    const int p0 = first / info.span, part = first % info.span;
    std::vector<PosInfo> ps;
    int along = rect.left;
    for (int p = p0; p < info.count && along < rect.right; ++p) {
      PosInfo pi = pos_info(p);
      const int n = p == p0 ? info.span - part : info.span;
      pi.a0 = along;
      pi.a1 = along + info.length(p * info.span) * n - 1;
      along = pi.a1 + 1;
      ps.push_back(std::move(pi));
    }
    PosInfo prev;
    const bool has_prev = p0 > 0;
    if (has_prev) prev = pos_info(p0 - 1);
    int top = across0;
    for (int l = 0; l < info.level; ++l) {
      const int far = top + info.breadth(l) - 1;
      TViewDim* dim = l < static_cast<int>(level_dims.size()) ? level_dims[size_t(l)] : nullptr;
      for (size_t i = 0; i < ps.size();) {
        const PosInfo& p = ps[i];
        if (p.level < l - 1 || (p.level == l - 1 && p.collapsed)) {
          ++i;
          continue;
        }
        TRect cell;
        std::string text;
        int btn = 0;
        uint16_t flags = 0;
        const bool scrolled = i == 0 && part > 0;
        if (p.level == l - 1) {
          text = get_total_string();
          cell = TRect(p.a0, top, p.a1, rect.bottom);
          if (scrolled) btn = rows ? 3 : 4;
          ++i;
        } else {
          size_t j = i;
          while (j + 1 < ps.size() && same_prefix(ps[j + 1], p, l)) ++j;
          const bool before = i == 0 && has_prev && same_prefix(prev, p, l);
          TCellType type;
          text = dim ? view()->DimStrValue(dim, p.index, type) : std::string();
          const bool collapsed = i == j && p.level == l && p.collapsed && l < info.width - 1;
          cell = TRect(p.a0, top, ps[j].a1, collapsed ? rect.bottom : far);
          if (before || scrolled) {
            btn = rows ? 3 : 4;
          } else if (l < info.width - 1 && AllowExpand()) {
            btn = collapsed ? 1 : 2;
          }
          if (rows && l < info.width - 1) flags |= 0x10;
          i = j + 1;
        }
        if (btn == 3 || btn == 4) flags |= rows ? 0x02 : 0x01;
        DrawDimCell(c, rows ? swap_xy(cell) : cell, text, btn, flags);
      }
      top = far + 1;
    }
    rect.left = ps.empty() ? rect.left : ps.back().a1;
    rect.top = across0;
    return 0;
  });
}

void TQuorinGrid::Paint() {
  CubeDrawInfo info;
  GetDrawInfo(info);
  FramesRect fr;
  CalcDrawInfo(info, fr);
  const auto& f = fr.r;
  vcl::TCanvas* c = Canvas();
  c->SetFont(Font());
  TRect clip = c->ClipRect();
  if (clip.IsEmpty()) return;
  clip = TRect(clip.left - 1, clip.top - 1, clip.right + 1, clip.bottom + 1);
  const int vb = right_reserve_, hb = bottom_reserve_;
  const TRect client = info.client;
  paint_header(fr, clip);  // frame
  if (AllowTitle() && meets(f[0], clip)) {
    c->Brush()->SetColor(colors_[11]);
    c->SetFont(GetElementFont(11));
    draw_separator(c, f[0].left, f[0].bottom - 1, true, f[0].bottom - 1, f[0].right);
    unsigned fmt = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    if (title_align_ == vcl::taCenter) fmt |= DT_CENTER;
    if (title_align_ == vcl::taRightJustify) fmt |= DT_RIGHT;
    text_in(c, TRect(f[0].left + 4, f[0].top, f[0].right - 4, f[0].bottom - 2), title_, fmt);
  }
  if (!f[1].IsEmpty() && meets(f[1], clip))
    draw_separator(c, f[1].left, f[1].bottom - 1, true, f[1].bottom - 1, f[1].right);
  c->Brush()->SetColor(colors_[0]);
  c->SetFont(GetElementFont(0));
  if (meets(f[3], clip)) {
    if (f[3].Width() > vb) draw_separator(c, f[3].right - vb, f[3].top, false, f[3].bottom, f[3].right - vb);
    draw_separator(c, f[3].left, f[3].bottom - 1, true, f[3].bottom - 1, f[3].right);
    ExcludeClipRect(c->Handle(), client.right - vb, f[3].top, client.right, f[5].bottom);
    TRect work(f[3].left, f[3].top, f[3].right - vb, f[3].bottom - 2);
    if (DrawFactTitle(info, work, info.cols.width == 0)) work.bottom -= GetHeadingHeight();
    TRect r = work;
    DrawAxis(info.cols, r);
    if (info.cols.level != 0) {
      c->Brush()->SetColor(Color());
      c->FillRect(TRect(r.left + 1, f[3].top, work.right, f[3].bottom - 1));
      c->Brush()->SetColor(colors_[0]);
    }
  }
  if (info.rows.width != 0 && meets(f[2], clip)) {
    if (f[2].bottom - hb > f[3].top) draw_separator(c, f[2].left, f[2].bottom - hb, true, f[2].bottom - hb, f[2].right);
    draw_separator(c, f[2].right - 1, f[2].top, false, f[2].bottom, f[2].right - 1);
    ExcludeClipRect(c->Handle(), f[2].left, f[5].bottom, client.right, f[5].bottom + hb);
    const TRect work(f[2].left, f[5].top, f[2].right - 2, f[2].bottom - hb);
    TRect r = swap_xy(work);
    DrawAxis(info.rows, r);
    // Below the last heading, or the whole column without headings (a view that is loading): nothing else paints
    // there, and the headings of a view shown before would stay.
    if (info.rows.level != 0) {
      c->Brush()->SetColor(Color());
      c->FillRect(TRect(f[2].left, r.left + (info.rows.count > 0 ? 1 : 0), work.right + 1, work.bottom));
    }
  }
  paint_footer(fr, clip);  // frame
}

bool TQuorinGrid::GetCellData(int col, int row, std::string& text, TCellType& type) {
  text.clear();
  type = ct_Value;
  if (!Active() || fact_entries() == 0) return false;
  return call_engine([&] {
    if (view()->length(da_vertical) == 0 || view()->length(da_horizontal) == 0) return false;
    const int n = fact_entries();
    text = view()->FactStrValue(fact_entry(col % n), col / n, row, type, percent_);
    return true;
  });
}

void TQuorinGrid::DrawDataCell(vcl::TCanvas* c, int col, int row, const TRect& rect) {
  std::string text;
  TCellType type;
  if (!GetCellData(col, row, text, type)) return;
  const int e = type == ct_Total ? 9 : type == ct_GrandTotal ? 10 : 8;
  c->Font()->SetColor(Font()->Color());
  c->SetFont(GetElementFont(e));
  c->Brush()->SetColor(colors_[e]);
  c->FillRect(rect);
  text_in(c, TRect(rect.left + 3, rect.top + 2, rect.right - 3, rect.bottom - 2), text, DT_RIGHT | DT_NOPREFIX);
}

}  // namespace Quorincube
