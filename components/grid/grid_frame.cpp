// The pivot grid as a component: its published properties and events, its reaction to the view's notices, the
// click events, the header and footer frames and painting, the layout block it keeps in a cube file's metadata,
// the update guard and the scroll box of the package.
#include <algorithm>
#include <string>
#include <unordered_map>

#include "components/base/exceptions.h"
#include "components/grid/grid_frame.h"
#include "components/grid/grid_pivot.h"
#include "components/base/messages.h"
#include "components/base/prop_stream.h"
#include "components/cube/quorin_cube.h"
#include "components/grid/quorin_grid.h"
#include "components/slice/quorin_slice.h"
#include "components/grid/statistic_form.h"
#include "vcl/controls/menus.h"
#include "components/export/view_dump.h"
#include "olap/query/view.h"
#include "vcl/controls/messages.h"
#include "vcl/controls/window.h"
#include "vcl/graphics/gdi.h"
#include "vcl/graphics/text_backend.h"
#include "components/base/notify.h"

namespace Quorincube {

using vcl::TRect;

namespace {

// Leading integer of every layout block. write_layout puts it ahead of the properties and
// read_layout takes it off before it builds its property reader, so it must stay one integer at
// the head of the block.
constexpr int32_t kLayoutVersion = 2000;

// What a grid's layout block holds: its own properties, then those of its view settings.
const Quorinutils::names_t kGridLayoutProps = {"BorderStyle",
                                               "AllowDimOutside",
                                               "AllowFilter",
                                               "AllowExpand",
                                               "AllowPivot",
                                               "AllowTitle",
                                               "AllowFactFilter",
                                               "PercentState",
                                               "TotalsString",
                                               "Title",
                                               "TitleAlign",
                                               "TitleBkColor",
                                               "DimBkColor",
                                               "DimTitleBkColor",
                                               "DimTitleInactiveBkColor",
                                               "DimFilterBkColor",
                                               "DimOutsideBkColor",
                                               "HeadingBkColor",
                                               "DataGridColor",
                                               "DataBkColor",
                                               "UnusedDataAreaColor",
                                               "TotalBkColor",
                                               "GrandTotalBkColor",
                                               "TitleFont",
                                               "DimFont",
                                               "DimTitleFont",
                                               "DimFilterFont",
                                               "HeadingFont",
                                               "DataFont",
                                               "TotalFont",
                                               "GrandTotalFont",
                                               "Color",
                                               "Header",
                                               "Footer"};
// The same list drives writing, resetting and reading in the layout block, so a name added here is
// also reset before a block is read. Slice is not listed: loading a layout changes how the view is
// set up but leaves it on the slice it already has.
const Quorinutils::names_t kSettingsLayoutProps = {"Dims",
                                                   "Facts",
                                                   "HSize",
                                                   "VSize",
                                                   "HDrillDownLevel",
                                                   "VDrillDownLevel",
                                                   "ActivateOnStart",
                                                   "Transposed",
                                                   "SuppressRows",
                                                   "SuppressCols",
                                                   "DefaultFactFormat",
                                                   "PercentFormat",
                                                   "Descending",
                                                   "NoTotals",
                                                   "NoGrandTotals",
                                                   "FPErrString",
                                                   "NULLValueString",
                                                   "NonExistingValueString"};

}  // namespace

// Hands out a reference to one of the two constant lists, true for the view settings and false for
// the grid itself. The lists live as long as the program, so callers may keep the reference.
const Quorinutils::names_t& grid_layout_names(bool settings) {
  return settings ? kSettingsLayoutProps : kGridLayoutProps;
}

// ---- published properties ----

void TGridSettings::Published(vcl::TPropList& p) {
  using S = TGridSettings;
  p.Add<S>(
      "Slice", [](S* s) { return s->view()->Slice(); }, [](S* s, TQuorinSlice* v) { s->view()->set_slice(v); });
  // The setters of Dims and Facts copy into the view's existing collections with Assign and do not
  // replace the objects, so pointers others hold to those collections stay valid.
  p.Add<S>(
      "Dims", [](S* s) { return s->view()->Dims(); }, [](S* s, TViewDims* d) { s->view()->Dims()->Assign(d); });
  p.Add<S>(
      "Facts", [](S* s) { return s->view()->Facts(); }, [](S* s, TViewFacts* f) { s->view()->Facts()->Assign(f); });
  p.Add<S>(
       "HSize", [](S* s) { return s->view()->HSize(); }, [](S* s, int32_t v) { s->view()->set_hsize(v); })
      .Default(-1);
  p.Add<S>(
       "VSize", [](S* s) { return s->view()->VSize(); }, [](S* s, int32_t v) { s->view()->set_vsize(v); })
      .Default(-1);
  // Drill-down levels are addressed by axis number: 1 is horizontal, 0 is vertical. The defaults
  // differ too, -1 (all levels) across and 1 down, so swapping the numbers would also change which
  // values are left out of a stream.
  p.Add<S>(
       "HDrillDownLevel", [](S* s) { return s->view()->get_drilldown_level(1); },
       [](S* s, int32_t v) { s->view()->set_drilldown_level(1, v); })
      .Default(-1);
  p.Add<S>(
       "VDrillDownLevel", [](S* s) { return s->view()->get_drilldown_level(0); },
       [](S* s, int32_t v) { s->view()->set_drilldown_level(0, v); })
      .Default(1);
  p.Add<S>(
       "ActivateOnStart", [](S* s) { return s->view()->ActivateOnStart; },
       [](S* s, bool v) { s->view()->ActivateOnStart = v; })
      .Default(1);
  // A name's position in this array is the flag number passed to get_design_flag and
  // set_design_flag. Moving a name would bind it to another flag without any compile error.
  const char* flags[6] = {"SuppressRows", "SuppressCols", "Transposed", "Descending", "NoTotals", "NoGrandTotals"};
  // This list sets only the publishing order: flag 2 (Transposed) comes first, then 0
  // (SuppressRows), 1, 3, 4 and 5. The lambdas capture the number by value because they are called
  // long after the loop has ended.
  for (int flag : {2, 0, 1, 3, 4, 5})
    p.Add<S>(
         flags[flag], [flag](S* s) { return s->view()->get_design_flag(flag); },
         [flag](S* s, bool v) { s->view()->set_design_flag(flag, v); })
        .Default(0);
  // Whether a format is written is decided by the view at the moment of writing and not by
  // comparison with a fixed default. PercentFormat below works the same way.
  p.Add<S>(
       "DefaultFactFormat", [](S* s) { return s->view()->DefaultFactFormat(); },
       [](S* s, const std::string& v) { s->view()->set_fact_fmt(v); })
      .Stored([](S* s) { return s->view()->store_fact_fmt(); });
  p.Add<S>(
       "PercentFormat", [](S* s) { return s->view()->PercentFormat(); },
       [](S* s, const std::string& v) { s->view()->set_percent_fmt(v); })
      .Stored([](S* s) { return s->view()->store_percent_fmt(); });
  // The position is again the key: text i is the view's output string i, so the three names must
  // keep this order.
  const char* texts[3] = {"FPErrString", "NULLValueString", "NonExistingValueString"};
  for (int i = 0; i < 3; ++i)
    p.Add<S>(
        texts[i], [i](S* s) { return s->view()->get_out_string(i); },
        [i](S* s, const std::string& v) { s->view()->set_out_string(i, v); });
}

// The strings given here are also the keys of kGridLayoutProps and kSettingsLayoutProps. A
// property renamed here must be renamed in those lists as well, or the layout block no longer
// finds it.
void TQuorinGrid::Published(vcl::TPropList& p) {
  using G = TQuorinGrid;
  // Stored(false) keeps the active state out of streams altogether, whatever its value. Opening on
  // start is governed by ActivateOnStart in the view settings instead.
  p.Add<G>("Active", &G::Active, &G::SetActive).Default(0).Stored(false);
  p.Add<G>(
      "ViewSettings", [](G* g) { return static_cast<TQuorinViewSettings*>(g->settings_); },
      [](G* g, TQuorinViewSettings* v) { g->settings_->Assign(v); });
  p.Add<G>("BorderStyle", &G::BorderStyle, &G::SetBorderStyle).Default(cbsSingle);
  // Indexed by the grid_allow_t value, so the names must follow the order of the enumeration. The
  // loop below lists the values once more to fix the publishing order, and each flag defaults to
  // true.
  const char* allow[ga_count] = {"AllowDimOutside", "AllowFilter", "AllowExpand",
                                 "AllowPivot",      "AllowTitle",  "AllowFactFilter"};
  for (grid_allow_t index : {ga_dim_outside, ga_filter, ga_expand, ga_pivot, ga_title, ga_fact_filter})
    p.Add<G>(
         allow[index], [index](G* g) { return g->allow_[index]; }, [index](G* g, bool v) { g->SetAllow(index, v); })
        .Default(1);
  p.Add<G>("PercentState", &G::PercentState, &G::SetPercentState).Default(psNone);
  p.Add<G>("TotalsString", &G::TotalsString, &G::SetTotalsString);
  p.Add<G>("Title", &G::Title, &G::SetTitle);
  // The class library's alignment names; the enumeration has no type information of its own here.
  static const vcl::TTypeInfo align_type =
      vcl::TTypeInfo::Enumeration("TAlignment", {"taLeftJustify", "taRightJustify", "taCenter"});
  // The alignment travels as a plain integer described by align_type. The setter clamps it to the
  // three known values before the cast, so a stored 7 becomes 2 (centred) and -1 becomes 0 (left).
  p.Add<G>(
       "TitleAlign", [](G* g) { return static_cast<int32_t>(g->TitleAlign()); },
       [](G* g, int32_t v) { g->SetTitleAlign(static_cast<vcl::TAlignment>(std::clamp(v, 0, 2))); })
      .Type(&align_type)
      .Default(vcl::taLeftJustify);
  // The caption is written only when it differs from the resource text. A caption nobody changed
  // is therefore not fixed in the stream in the language that was in use when it was saved.
  p.Add<G>("FactsCaption", &G::FactsCaption, &G::SetFactsCaption).Stored([](G* g) {
    return g->facts_caption_ != get_resource_text(msg_facts);
  });
  p.Add<G>("ShowFactsBitmap", &G::ShowFactsBitmap, &G::SetShowFactsBitmap).Default(1);
  p.Add<G>("Footer", &G::Footer, &G::set_Footer);
  p.Add<G>("Header", &G::Header, &G::set_Header);
  const struct {
    const char* name;
    grid_element_t element;
  } colors[] = {{"TitleBkColor", ge_Title},
                {"DimBkColor", ge_Dim},
                {"DimTitleBkColor", ge_DimTitle},
                {"DimTitleInactiveBkColor", ge_DimTitleInactive},
                {"DimTitleDragBkColor", ge_DimTitleDrag},
                {"DimFilterBkColor", ge_DimFilter},
                {"DimOutsideBkColor", ge_DimOutside},
                {"HeadingBkColor", ge_Heading},
                {"DataGridColor", ge_DataGrid},
                {"DataBkColor", ge_Data},
                {"UnusedDataAreaColor", ge_UnusedDataArea},
                {"TotalBkColor", ge_Total},
                {"GrandTotalBkColor", ge_GrandTotal}};
  for (const auto& color : colors) {
    // The accessors outlive this function while the table is a local, so they capture their own
    // copy of the element. Capturing color by reference would leave them reading freed stack
    // memory. The font loop below does the same.
    const grid_element_t element = color.element;
    p.Add<G>(
         color.name, [element](G* g) { return g->GetElementColor(element); },
         [element](G* g, vcl::TColor v) { g->SetElementColor(element, v); })
        .Stored([element](G* g) { return g->StoreElementColor(element); });
  }
  const struct {
    const char* name;
    grid_element_t element;
  } fonts[] = {{"TitleFont", ge_Title},       {"DimFont", ge_Dim},
               {"DimTitleFont", ge_DimTitle}, {"DimFilterFont", ge_DimFilter},
               {"HeadingFont", ge_Heading},   {"DataFont", ge_Data},
               {"TotalFont", ge_Total},       {"GrandTotalFont", ge_GrandTotal}};
  for (const auto& font : fonts) {
    const grid_element_t element = font.element;
    p.Add<G>(
         font.name, [element](G* g) { return g->GetElementFont(element); },
         [element](G* g, vcl::TFont* v) { g->SetElementFont(element, v); })
        .Stored([element](G* g) { return g->StoreElementFont(element); });
  }
  p.Add<G>("OnMoveDimension", &G::OnMoveDimension, &G::OnMoveDimension);
  p.Add<G>("OnLayoutChanged", &G::OnLayoutChanged, &G::OnLayoutChanged);
  p.Add<G>("OnTitleClick", &G::OnTitleClick, &G::OnTitleClick);
  p.Add<G>("OnTitleDblClick", &G::OnTitleDblClick, &G::OnTitleDblClick);
  p.Add<G>("OnDimTitleClick", &G::OnDimTitleClick, &G::OnDimTitleClick);
  p.Add<G>("OnDimTitleDblClick", &G::OnDimTitleDblClick, &G::OnDimTitleDblClick);
  p.Add<G>("OnDimValueClick", &G::OnDimValueClick, &G::OnDimValueClick);
  p.Add<G>("OnDimValueDblClick", &G::OnDimValueDblClick, &G::OnDimValueDblClick);
  p.Add<G>("OnFactHeadingClick", &G::OnFactHeadingClick, &G::OnFactHeadingClick);
  p.Add<G>("OnFactHeadingDblClick", &G::OnFactHeadingDblClick, &G::OnFactHeadingDblClick);
  p.Add<G>("OnFactValueClick", &G::OnFactValueClick, &G::OnFactValueClick);
  p.Add<G>("OnFactValueDblClick", &G::OnFactValueDblClick, &G::OnFactValueDblClick);
  p.Add<G>("OnFactFiltered", &G::OnFactFiltered, &G::OnFactFiltered);
  // The inherited members the grid publishes, after its own and in this order. The controls layer publishes some
  // of them for every control; redeclared here they take this place, with the base's access.
  p.Redeclare("Align");
  static const vcl::TTypeInfo anchors_type = vcl::TTypeInfo::Set("TAnchors", vcl::TypeInfo<vcl::TAnchorKind>());
  // Anchors are published as the integer form of the set. The mask keeps the four bits for the
  // four sides, so 0x13 read from a stream becomes 0x03 and cannot set members that do not exist.
  p.Add<G>(
       "Anchors", [](G* g) { return static_cast<int32_t>(g->Anchors().ToInt()); },
       [](G* g, int32_t v) { g->SetAnchors(vcl::TAnchors::FromInt(static_cast<uint32_t>(v) & 0x0F)); })
      .Type(&anchors_type)
      .Default(static_cast<int32_t>(vcl::AnchorAlign(vcl::alNone).ToInt()))
      .Stored([](G* g) { return g->IsAnchorsStored(); });
  p.Add<G>(
       "AutoSize", [](G* g) { return g->AutoSize(); }, [](G* g, bool v) { g->SetAutoSize(v); })
      .Default(0);
  // The control's own colour: written only when it is not the window colour.
  p.Add<G>(
       "Color", [](G* g) { return g->Color(); }, [](G* g, vcl::TColor v) { g->SetColor(v); })
      .Default(static_cast<int32_t>(vcl::clWindow))
      .MovesHere();
  p.Add<G>(
      "Constraints", [](G* g) { return g->Constraints(); },
      [](G* g, vcl::TSizeConstraints* v) { g->SetConstraints(v); });
  for (const char* name : {"Enabled", "ParentColor", "ParentFont"}) p.Redeclare(name);
  p.Add<G>(
      "PopupMenu", [](G* g) { return g->PopupMenu(); }, [](G* g, vcl::TPopupMenu* v) { g->SetPopupMenu(v); });
  for (const char* name : {"ShowHint", "TabOrder", "TabStop", "Visible"}) p.Redeclare(name);
  p.Add<G>("OnCanResize", &G::OnCanResize, &G::OnCanResize);
  p.Add<G>("OnClick", &G::OnClick, &G::OnClick);
  p.Add<G>("OnConstrainedResize", &G::OnConstrainedResize, &G::OnConstrainedResize);
  p.Add<G>("OnContextPopup", &G::OnContextPopup, &G::OnContextPopup);
  p.Add<G>("OnDockDrop", &G::OnDockDrop, &G::OnDockDrop);
  p.Add<G>("OnDockOver", &G::OnDockOver, &G::OnDockOver);
  p.Add<G>("OnDblClick", &G::OnDblClick, &G::OnDblClick);
  p.Add<G>("OnDragDrop", &G::OnDragDrop, &G::OnDragDrop);
  p.Add<G>("OnDragOver", &G::OnDragOver, &G::OnDragOver);
  p.Add<G>("OnEndDock", &G::OnEndDock, &G::OnEndDock);
  p.Add<G>("OnEndDrag", &G::OnEndDrag, &G::OnEndDrag);
  p.Add<G>("OnEnter", &G::OnEnter, &G::OnEnter);
  p.Add<G>("OnExit", &G::OnExit, &G::OnExit);
  p.Add<G>("OnMouseDown", &G::OnMouseDown, &G::OnMouseDown);
  p.Add<G>("OnMouseMove", &G::OnMouseMove, &G::OnMouseMove);
  p.Add<G>("OnMouseUp", &G::OnMouseUp, &G::OnMouseUp);
  p.Add<G>("OnKeyDown", &G::OnKeyDown, &G::OnKeyDown);
  p.Add<G>("OnKeyPress", &G::OnKeyPress, &G::OnKeyPress);
  p.Add<G>("OnKeyUp", &G::OnKeyUp, &G::OnKeyUp);
  p.Add<G>("OnResize", &G::OnResize, &G::OnResize);
  p.Add<G>("OnStartDock", &G::OnStartDock, &G::OnStartDock);
  p.Add<G>("OnStartDrag", &G::OnStartDrag, &G::OnStartDrag);
  p.Add<G>("OnUnDock", &G::OnUnDock, &G::OnUnDock);
}

// The border is part of the window's creation styles, set in CreateParams, so a new value takes
// effect only when the window is created again. The early return spares that work when nothing
// changes.
void TQuorinGrid::SetBorderStyle(TQBorderStyle value) {
  if (value == border_style_) return;
  border_style_ = value;
  RecreateWnd();
}

// The button may not exist at this point, in which case only the field changes. The layout pass is
// needed because a longer or shorter caption alters the bar in which the button stands.
void TQuorinGrid::SetFactsCaption(const std::string& text) {
  if (text == facts_caption_) return;
  facts_caption_ = text;
  if (TFactFilter* button = facts_button()) button->SetText(text);
  LayoutChanged(lb_outside_bar, true);
}

void TQuorinGrid::SetShowFactsBitmap(bool value) {
  if (value == show_facts_bitmap_) return;
  show_facts_bitmap_ = value;
  if (TFactFilter* button = facts_button()) button->SetShowGlyph(value);
  LayoutChanged(lb_outside_bar, true);
}

// Windows sends double-click messages only to classes with CS_DBLCLKS, which DblClick depends on.
// WS_EX_CONTROLPARENT lets Tab reach the child windows inside the grid. For a single border the
// sunken client edge takes the place of the thin WS_BORDER, so the two are never drawn together.
void TQuorinGrid::CreateParams(vcl::TCreateParams& params) {
  vcl::TCustomControl::CreateParams(params);
  params.WindowClassStyle |= CS_DBLCLKS;
  params.Style |= WS_TABSTOP;
  params.ExStyle |= WS_EX_CONTROLPARENT;
  if (border_style_ == cbsSingle) {
    params.Style &= ~WS_BORDER;
    params.ExStyle |= WS_EX_CLIENTEDGE;
  }
}

// ---- notices ----

bool TQuorinGrid::is_ready() const {
  // Readiness is checked down the chain of grid, view, slice and cube, because any of them may
  // still be reading its properties. A missing view means not ready, but a missing slice or cube
  // counts as ready: there is nothing left to wait for.
  if (is_loading(this)) return false;
  TQuorinView* grid_view = view();
  if (!grid_view || is_loading(grid_view)) return false;
  TQuorinSlice* slice = grid_view->Slice();
  if (!slice) return true;
  if (is_loading(slice)) return false;
  vcl::TComponent* cube = slice->Cube();
  return !cube || !is_loading(cube);
}

// At design time the notice is nb_all, at run time only nb_headings. The narrower notice takes the
// last branch of comp_changed, which relays out the headings without calling UpdateAppearance, so
// the buttons are not rebuilt.
void TQuorinGrid::visual_settings_changed() {
  if (!is_ready()) return;
  comp_changed(this, ComponentState().Contains(vcl::csDesigning) ? nb_all : nb_headings);
  if (HandleAllocated()) Invalidate();
}

// Entry point for notices from the view and from the grid itself; other senders are ignored, as is
// everything before the window exists or while a component is loading. The bits then select the
// work: a first build after loading, a full rebuild, a refresh of the fields' appearance, or a
// relayout of the touched axes.
void TQuorinGrid::comp_changed(vcl::TComponent* sender, uint32_t bits) {
  if (!HandleAllocated() || (sender != view() && sender != this) || !is_ready()) return;
  if (bits == nb_loaded) {
    do_on_loaded();
    return;
  }
  notify_upd batch(chain_);
  // The notice is passed on before the update count is tested, so listeners on the chain get it
  // even while the grid holds back its own layout work.
  chain_.send(bits);
  if (update_count_ > 0) {
    // Inside an update the particular bits are not kept: whatever arrived, a full rebuild is
    // noted. pending_bits_ holds layout bits (lb_), not the notice bits (nb_) passed in.
    pending_bits_ |= lb_rebuild;
    return;
  }
  if (bits & ~uint32_t{nb_headings}) {
    // A change of the fields' appearance alone (a dimension's order or totals, a format: nb_display, with the display
    // bits of the axes it touches) keeps the buttons, the fact columns and the width the user gave them; any other
    // change rebuilds them.
    if ((bits & ~uint32_t{nb_headings}) == nb_display) {
      update_field_appearance();
      LayoutChanged(0, true);
    } else {
      UpdateAppearance();
    }
    return;
  }
  // Only heading bits can reach this point. A change of the row axis, for example, asks for row
  // buttons, row headings and data cells and so also refreshes the dimension widths, while
  // nb_view_captions by itself asks for the outside bar alone and leaves the width list as it is.
  uint32_t layout = 0;
  if (bits & nb_view_captions) update_dim_caption();
  if (bits & nb_column_axis) layout |= lb_column_buttons | lb_column_headings | lb_data_cells;
  if (bits & nb_row_axis) layout |= lb_row_buttons | lb_row_headings | lb_data_cells;
  // Header, footer and title changes arrive as nb_headings: the frames above and below the headings move.
  if (bits & nb_view_captions) layout |= lb_outside_bar;
  if (layout & (lb_row_buttons | lb_column_buttons)) update_dim_width_list();
  LayoutChanged(layout, false);
}

// Both Loaded and the nb_loaded notice lead here. As long as any part of the chain is loading the
// call does nothing, so the component that finishes last triggers the build. The grid brings
// itself up to date before it tells its own listeners.
void TQuorinGrid::do_on_loaded() {
  if (!is_ready()) return;
  UpdateAppearance();
  chain_.send(nb_loaded);
}

void TQuorinGrid::Loaded() {
  // The inherited Loaded comes first because it clears the loading state; until then is_ready
  // would refuse the build at the end of this method.
  vcl::TCustomControl::Loaded();
  if (ComponentState().Contains(vcl::csDestroying)) return;
  TQuorinView* grid_view = view();
  // The view's dimensions are tied to those of the slice, or to none without a slice, before the
  // build, since do_on_loaded already works with them.
  grid_view->Dims()->assign_parent(grid_view->Slice() ? grid_view->Slice()->Dims() : nullptr);
  do_on_loaded();
}

// This path keeps the existing fact columns, so it is valid only while each listed fact still
// belongs to the view. That is checked first, and a fact no longer there raises an error before
// any caption or width has changed.
void TQuorinGrid::update_field_appearance() {
  TViewFacts* facts = view()->Facts();
  for (TViewFact* fact : fact_list_)
    if (facts->IndexOf(fact) < 0) throw EOLAPResError(msg_field_not_found, {std::string()});
  update_dim_caption();
  update_dim_width_list();
}

void TQuorinGrid::update_dim_caption() {
  for (TDimFilterItem* button : dim_fltrs_) {
    if (!button) continue;
    button->update_caption();
    // Widths only grow here. A button 80 wide whose new caption needs 95 becomes 95, while one the
    // user has dragged to 120 keeps its 120.
    button->SetWidth(std::max(button->Width(), button->get_def_width(true)));
  }
}

// An inactive view gives nil or, with raise set, an exception. Callers that pass true need not
// test the result.
VXOLAP::View* TQuorinGrid::active_view(bool raise) const {
  if (view()->get_active()) return view()->view(false);
  if (raise) throw EOLAPResError(msg_view_dump_inactive);
  return nullptr;
}

// ---- measuring ----

std::string TQuorinGrid::font_key(const vcl::TFont* font) {
  // The key holds what affects text width: name, height, style, pitch and character set; colour is
  // left out. The separator keeps neighbouring numbers apart, since height 1 with style 12 and
  // height 11 with style 2 would otherwise both read 112.
  std::string key = font->Name();
  for (int value : {font->Height(), int(font->Style().ToInt()), int(font->Pitch()), int(font->Charset())}) {
    key += '\x1f';
    key += std::to_string(value);
  }
  key += '\x1f';
  return key;
}

// The cache is static, so grids using the same font share their measurements. The returned
// reference stays valid while other fonts are added but not once the cache is cleared, which a
// later call may do, so do not keep it across calls.
TQuorinGrid::text_widths_t& TQuorinGrid::cached_widths(const vcl::TFont* font) {
  struct cache_t {
    std::unordered_map<std::string, text_widths_t> fonts;
    const void* backend = nullptr;
    size_t texts = 0;
  };
  static cache_t cache;
  const void* backend = &vcl::CurrentTextBackend();
  // Bounded: a long session over many cubes starts afresh rather than growing without end.
  size_t texts = 0;
  for (const auto& font_widths : cache.fonts) texts += font_widths.second.size();
  // Widths measured by one text backend do not hold for another, so a change of backend drops them
  // all. The size limit counts texts over all fonts and is tested only on entry; texts added
  // through the returned map are counted at the next call.
  if (cache.backend != backend || texts > 2000000) {
    cache.fonts.clear();
    cache.backend = backend;
  }
  return cache.fonts[font_key(font)];
}

// Runs measure only when the text is not in the map yet, so a costly measurement is made once per
// text and font. The caller must pass the map that belongs to the font it measures with.
int TQuorinGrid::cached_text_width(text_widths_t& widths, const std::string& text,
                                   const std::function<int()>& measure) {
  auto it = widths.find(text);
  if (it != widths.end()) return it->second;
  const int width = measure();
  widths.emplace(text, width);
  return width;
}

// ---- current cell ----

vcl::TPoint TQuorinGrid::GridCurrentCell() const {
  // The pair -1, -1 stands for no current cell, and CubeCurrentCell and Fact both build on it.
  if (!Active() || !data_grid_->Visible()) return vcl::TPoint{-1, -1};
  return vcl::TPoint{data_grid_->Col(), data_grid_->Row()};
}

vcl::TPoint TQuorinGrid::CubeCurrentCell() const {
  const vcl::TPoint grid_cell = GridCurrentCell();
  if (grid_cell.x < 0 || grid_cell.y < 0) return vcl::TPoint{-1, -1};
  const int entries = fact_entries();
  // Each cube column spans one grid column per fact entry. With 3 entries, grid column 7 lies in
  // cube column 7 / 3 = 2. Without entries the column is passed through, which also avoids
  // dividing by zero.
  return vcl::TPoint{entries > 0 ? grid_cell.x / entries : grid_cell.x, grid_cell.y};
}

TViewFact* TQuorinGrid::Fact(int col) const {
  // A negative column asks for the current cell's column. If there is no current cell it is still
  // -1 here and the range check below returns nil.
  if (col < 0) col = GridCurrentCell().x;
  const int entries = fact_entries();
  // Without fact entries no column has a fact.
  if (col < 0 || col >= data_grid_->ColCount() || entries == 0) return nullptr;
  return fact_entry(col % entries);
}

// ---- clicks ----

void TQuorinGrid::do_dim_click(TSliceDim* dim, bool dbl) {
  const TDimTitleClickEvent& handler = dbl ? OnDimTitleDblClick : OnDimTitleClick;
  if (handler && dim) handler(this, dim);
}

// Returns true only when an event handler was called. Click and DblClick rely on this: on false
// they go on to the inherited event, so a click on a spot nobody listens to still arrives as an
// ordinary one.
bool TQuorinGrid::do_cell_click(const vcl::TPoint& pt, bool dbl) {
  if (update_count_ > 0) return false;
  CubeDrawInfo info;
  GetDrawInfo(info);
  FramesRect layout;
  CalcDrawInfo(info, layout);
  // The hit test runs on a copy in which the row headings start level with the data area.
  // CalcCubeState below must get the unaltered layout, so the change must not be made there.
  FramesRect test = layout;
  test.r[cf_RowHeadings].top = layout.r[cf_DataArea].top;
  int frame = -1;
  for (int i = 0; i < cf_Count; ++i)
    if (PtInRect(&test.r[i], pt)) {
      frame = i;
      break;
    }
  if (frame == cf_Title) {
    const vcl::TNotifyEvent& handler = dbl ? OnTitleDblClick : OnTitleClick;
    if (!handler) return false;
    handler(this);
    return true;
  }
  if (frame != cf_RowHeadings && frame != cf_ColumnHeadings) return false;
  TRect cell_rect;
  vcl::TPoint cell{-1, -1};
  TDimAxis axis = da_horizontal;
  uint8_t kind = cf_None;
  CalcCubeState(pt, info, layout, cell_rect, cell, axis, kind);
  if (kind != cf_RowCells && kind != cf_ColumnCells && kind != cf_FactTitles) return false;
  if (cell.x < 0 || cell.y < 0) return false;
  if (kind == cf_FactTitles) {
    const TFactHeadingClickEvent& handler = dbl ? OnFactHeadingDblClick : OnFactHeadingClick;
    // Without fact entries there is no fact to name.
    if (!handler || fact_entries() == 0) return false;
    // Fact titles repeat for each cube column, so the remainder names the fact: with 3 entries,
    // column 7 is entry 1. The handler also gets the full column number, from which it can tell
    // the cube column.
    handler(this, fact_entry(cell.x % fact_entries()), cell.x);
    return true;
  }
  const TDimValueClickEvent& handler = dbl ? OnDimValueDblClick : OnDimValueClick;
  if (!handler) return false;
  sort_dim_items();
  // On a heading cell, y is the place of the dimension on its axis and x the position along it. A
  // button that has no view dimension yields no event.
  TDimFilterItem* button = GetDimByPos(axis, cell.y);
  TViewDim* dim = button && button->has_view_dim() ? button->view_dim() : nullptr;
  if (!dim) return false;
  TCellType type = ct_Value;
  std::string text = call_engine([&] { return view()->DimStrValue(dim, cell.x, type); });
  // DimStrValue reports through type what kind of cell it read. Anything other than a plain value
  // is treated as a total, and its text is replaced by the grid's own totals string.
  const bool totals = type != ct_Value;
  if (totals) text = get_total_string();
  handler(this, dim->slice_dim(), axis, cell.x, cell.y, text, totals);
  return true;
}

bool TQuorinGrid::do_datacell_click(const vcl::TPoint& cell, bool dbl) {
  const TFactValueClickEvent& handler = dbl ? OnFactValueDblClick : OnFactValueClick;
  // The handler is tested before the cell is read, so no data is fetched when nobody listens.
  if (update_count_ > 0 || !handler) return false;
  std::string text;
  TCellType type;
  if (!GetCellData(cell.x, cell.y, text, type)) return false;
  handler(this, fact_entry(cell.x % fact_entries()), cell.x, cell.y, text);
  return true;
}

void TQuorinGrid::do_fact_fltered(vcl::TObject*) {
  if (OnFactFiltered) OnFactFiltered(this);
}

namespace {
// Click and double-click calls carry no coordinates, so the position is taken from the cursor and
// turned into the control's client coordinates. It fails when Windows cannot give the position;
// the callers then fall back to the inherited click alone.
bool cursor_in(vcl::TControl* c, vcl::TPoint& pt) {
  vcl::TPoint screen;
  if (!GetCursorPos(&screen)) return false;
  pt = c->ScreenToClient(screen);
  return true;
}
}  // namespace

void TQuorinGrid::Click() {
  vcl::TPoint point;
  if (cursor_in(this, point) && do_cell_click(point, false)) return;
  vcl::TCustomControl::Click();
}

void TQuorinGrid::DblClick() {
  vcl::TPoint point;
  if (cursor_in(this, point) && do_cell_click(point, true)) return;
  vcl::TCustomControl::DblClick();
}

void TOLAPDataGrid::Click() {
  vcl::TPoint point;
  // Unlike the grid's own Click, the inherited call below is made whether or not a cell event was
  // fired. Outside the cells MouseCoord gives -1, and the cell event is skipped.
  if (cursor_in(this, point)) {
    const vcl::TGridCoord coord = MouseCoord(point.x, point.y);
    if (coord.X >= 0 && coord.Y >= 0) grid_->do_datacell_click(vcl::TPoint{coord.X, coord.Y}, false);
  }
  vcl::TCustomGrid::Click();
}

void TOLAPDataGrid::DblClick() {
  vcl::TPoint point;
  if (cursor_in(this, point)) {
    const vcl::TGridCoord coord = MouseCoord(point.x, point.y);
    if (coord.X >= 0 && coord.Y >= 0) grid_->do_datacell_click(vcl::TPoint{coord.X, coord.Y}, true);
  }
  vcl::TCustomGrid::DblClick();
}

void TQuorinGrid::ShowStatistic() {
  show_statistics_window(this);
}

void TQuorinGrid::PrintViewData(vcl::TObject*) {
  // Called only for its exception: an inactive view raises here, before printing begins.
  active_view(true);
  print_view_data(view());
}

// ---- header and footer ----

HWND TQuorinGrid::richedit() {
  // The rich edit needs the grid's window, so without one the result is nil and nothing is
  // created. Otherwise it is made at first use and kept for later measuring and drawing.
  if (!HandleAllocated()) return nullptr;
  if (!richedit_) richedit_ = new richedit_t(this);
  return richedit_->Handle();
}

void TQuorinGrid::calc_title_header(FramesRect& c, const TRect& client) {
  const int left = client.left, top = client.top, right = client.right;
  TRect title = AllowTitle() ? TRect(left, top, right, top + GetTitleHeight() + 1) : TRect(-1, -1, -1, -1);
  // A rectangle of four -1 values marks a frame that is not there. It counts as empty, so
  // paint_header and paint_footer return at once, and it contains no point for the click test.
  TRect header(-1, -1, -1, -1);
  if (header_->Visible()) {
    const int height = header_->GetHeight(richedit());
    const bool above = header_->AboveTitle();
    const int header_top = above && AllowTitle() ? title.bottom + 1 : top;
    header = TRect(left, header_top, right, header_top + height + 1);
    if (!above && AllowTitle()) {
      title.top += height + 2;
      title.bottom += height + 2;
    }
  }
  c.r[cf_Header] = header;
  c.r[cf_Title] = title;
}

// Returns the lower limit for the content above the footer, which is the client bottom when the
// footer is hidden. The extra 2 pixels leave room for the separator line that paint_footer draws.
int TQuorinGrid::calc_footer(FramesRect& c, const TRect& client, int content_bottom) {
  int bottom = client.bottom;
  if (footer_->Visible()) {
    const int height = footer_->GetHeight(richedit());
    // The footer sits at the client's bottom unless the content reaches further down. With client
    // bottom 300 and height 20 it starts at 278; if the content ends at 290 it starts there and
    // runs to 312, past the client area, and does not cover the content.
    bottom = std::max(client.bottom - (height + 2), content_bottom);
    c.r[cf_Footer] = TRect(client.left, bottom, client.right, bottom + height + 2);
  } else {
    c.r[cf_Footer] = TRect(-1, -1, -1, -1);
  }
  return bottom;
}

void TQuorinGrid::paint_header(const FramesRect& fr, const TRect& clip) {
  const TRect& frame = fr.r[cf_Header];
  if (frame.IsEmpty() || !frame.IntersectsWith(clip)) return;
  vcl::TCanvas* canvas = Canvas();
  canvas->Brush()->SetColor(header_->BkColor());
  canvas->SetFont(Font());
  draw_separator(canvas, frame.left, frame.bottom - 1, true, frame.bottom - 1, frame.right);
  // The text stops 2 pixels above the frame's bottom to stay clear of the separator just drawn at
  // bottom - 1. The footer mirrors this, with its line at the top and its text starting 2 pixels
  // below.
  header_->Draw(richedit(), canvas, TRect(frame.left, frame.top, frame.right, frame.bottom - 2));
}

void TQuorinGrid::paint_footer(const FramesRect& fr, const TRect& clip) {
  const TRect& frame = fr.r[cf_Footer];
  if (frame.IsEmpty() || !frame.IntersectsWith(clip)) return;
  vcl::TCanvas* canvas = Canvas();
  canvas->Brush()->SetColor(footer_->BkColor());
  canvas->SetFont(Font());
  draw_separator(canvas, frame.left, frame.top, true, frame.top, frame.right);
  footer_->Draw(richedit(), canvas, TRect(frame.left, frame.top + 2, frame.right, frame.bottom));
}

// ---- layout block ----

void TQuorinGrid::write_layout(vcl::TWriter* writer, bool inactive_too) {
  // An inactive grid writes nothing at all, not even the version, unless the caller asks for it.
  // The reader must know whether a block is present.
  if (!Active() && !inactive_too) return;
  writer->WriteInteger(kLayoutVersion);
  Quorinutils::prop_writer_t props(writer);
  props.write_properties(this, &kGridLayoutProps);
  // The view is written as it is set up, not at its current depth: "All levels" (-1) must come back as -1.
  struct writing_t {
    vcl::TComponent* view;
    bool was;
    // Restoring the flag in a destructor puts the view back as it was even when writing throws.
    // The earlier state is read before the flag is set below, so a view that was already being
    // written keeps its flag.
    ~writing_t() { view->SetStateFlag(vcl::csWriting, was); }
  } writing{view(), view()->ComponentState().Contains(vcl::csWriting)};
  view()->SetStateFlag(vcl::csWriting, true);
  props.write_properties(settings_, &kSettingsLayoutProps);
}

void TQuorinGrid::read_layout(vcl::TReader* reader) {
  reader->ReadInteger();
  // While this guard lives, comp_changed only records that a rebuild is due, so resetting and
  // reading many properties does not lay out the grid after each one.
  TUpdating update(this);
  Quorinutils::prop_reader_t props(reader);
  // Properties at their default are left out when a block is written, so everything the block
  // could hold is reset first. Without this, a value changed since then would survive the load
  // wherever the block says nothing.
  Quorinutils::prop_reader_t::reset_properties(this, &kGridLayoutProps);
  Quorinutils::prop_reader_t::reset_properties(header_, nullptr);
  Quorinutils::prop_reader_t::reset_properties(footer_, nullptr);
  // The texts are emptied separately from the property reset, so lines read from the block cannot
  // be added to old ones.
  header_->Text()->Clear();
  footer_->Text()->Clear();
  reset_visual_elements();
  props.read_properties(this, kGridLayoutProps);
  {
    // The inner scope ends the update of the dimensions before the grid's own guard is released,
    // so the changes this sets off are still gathered under that guard.
    TOLAPFields::Updating dims(view()->Dims(), 0);
    Quorinutils::prop_reader_t::reset_properties(settings_, &kSettingsLayoutProps);
    props.read_properties(settings_, kSettingsLayoutProps);
  }
}

// ---- TQuorinScrollBox ----

TQuorinScrollBox::TQuorinScrollBox(vcl::TComponent* owner) : vcl::TScrollBox(owner) {}

void TQuorinScrollBox::Dispatch(void* message) {
  const UINT msg = static_cast<vcl::TMessage*>(message)->Msg;
  // The inherited handling runs first because it moves or resizes the content; the grids must be
  // laid out against the new visible part.
  vcl::TScrollBox::Dispatch(message);
  // A scroll or a resize shows another part of a grid wider or taller than the box: the grid places its title and
  // its vertical bar in that part again.
  if (msg != WM_HSCROLL && msg != WM_VSCROLL && msg != WM_SIZE) return;
  for (int i = 0; i < ControlCount(); ++i)
    if (auto* grid = dynamic_cast<TQuorinGrid*>(Controls(i)); grid && grid->Visible() && grid->HandleAllocated())
      grid->LayoutChanged(0, true);
}

// The class library calls this to scroll a child into view when it gets the focus. The empty
// override keeps the box where the user scrolled it, which matters for a grid larger than the box.
void TQuorinScrollBox::AutoScrollInView(vcl::TControl*) {}

}  // namespace Quorincube
