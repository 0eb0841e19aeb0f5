// The paint pipeline. Every shown top-level window owns a backing ARGB32 surface of its size; a window's DC is
// that surface with the device origin at the window's client origin and a visible region of the client area
// inside every ancestor's client area, minus the windowed siblings above it (at every level) and minus its own
// windowed children. Windows paint parents first: WM_NCPAINT when the frame changed, WM_ERASEBKGND when the update
// asks for it, then WM_PAINT with the DC in WParam, clipped to the update rectangle; the window's paint handler
// paints itself (opaque graphic children excluded) and then its graphic children in list order, each with the
// origin moved to its top-left and the clip narrowed to its bounds.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "vcl/controls/controls.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/paint_util.h"

namespace vcl {
namespace {

// Backing pixels of one top-level window, plus the draw list its drawing is recorded into. The
// surface belongs to this entry, while the list is only attached and detached here, never freed.
// Either pointer may be set without the other: RecordDrawing can leave a list waiting for a
// surface that EnsureStore creates later.
struct Store {
  cairo_surface_t* surface = nullptr;
  TDrawList* list = nullptr;
};

// Allocated once and never deleted, so a control destroyed during program exit can still look
// itself up here.
std::unordered_map<const TWinControl*, Store>& Stores() {
  static auto* stores = new std::unordered_map<const TWinControl*, Store>;
  return *stores;
}

// Canvases that hold a DC of their own: CreateHandle adds one, FreeHandle takes it out.
std::vector<TControlCanvas*>& CanvasesWithDC() {
  static auto* list = new std::vector<TControlCanvas*>;
  return *list;
}

// DCs handed out by GetDCEx and not yet given back; ReleaseDC deletes only what it finds in this
// list.
std::vector<HDC>& WindowDCs() {
  static auto* list = new std::vector<HDC>;
  return *list;
}

// Climbs the parent chain to its root; a window without a parent is its own top. Null when the
// root is not a windowed control, such as a graphic control with no parent, so callers that can
// meet one must check.
TWinControl* TopOf(const TControl* c) {
  while (c->Parent()) c = c->Parent();
  return dynamic_cast<TWinControl*>(const_cast<TControl*>(c));
}

// Returns the window's surface at its current size, creating it on first use or after a resize.
// The store keeps ownership, and the pointer is good only until the next resize or
// ReleaseBackingStore, so fetch it again rather than keep it.
cairo_surface_t* EnsureStore(TWinControl* top) {
  Store& st = Stores()[top];
  int w = std::max(top->Width(), 1), h = std::max(top->Height(), 1);
  if (st.surface &&
      (cairo_image_surface_get_width(st.surface) != w || cairo_image_surface_get_height(st.surface) != h)) {
    // Only the surface goes on a resize. The list pointer stays in the entry and is attached to
    // the replacement below, so recording carries on across sizes.
    AttachDrawList(st.surface, nullptr);
    cairo_surface_destroy(st.surface);
    st.surface = nullptr;
  }
  if (!st.surface) {
    st.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(st.surface);
    // A new ARGB32 surface starts out fully transparent; the white fill makes it opaque before a
    // window has painted.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    if (st.list) AttachDrawList(st.surface, st.list);
    // The old pixels are gone, so every window of the tree must paint again. This only marks them;
    // the drawing happens in the next PaintWindowTree.
    InvalidateTree(top);
  }
  return st.surface;
}

// The screen position of a window's top-left corner (its frame, not its client area).
TPoint WindowOrigin(const TWinControl* w) {
  // Left and Top are screen coordinates for a top-level window but relative to the parent's client
  // area for a child.
  if (!w->Parent()) return Point(w->Left(), w->Top());
  return w->Parent()->ClientToScreen(Point(w->Left(), w->Top()));
}

cairo_region_t* RectRegion(const TRect& r) {
  // Negative sizes become zero, which gives an empty region instead of an invalid rectangle.
  cairo_rectangle_int_t cr{r.left, r.top, std::max(r.Width(), 0), std::max(r.Height(), 0)};
  return cairo_region_create_rectangle(&cr);
}

void Subtract(cairo_region_t* region, const TRect& r) {
  cairo_rectangle_int_t cr{r.left, r.top, std::max(r.Width(), 0), std::max(r.Height(), 0)};
  cairo_region_subtract_rectangle(region, &cr);
}

void Intersect(cairo_region_t* region, const TRect& r) {
  cairo_region_t* other = RectRegion(r);
  cairo_region_intersect(region, other);
  cairo_region_destroy(other);
}

// Looks at this window alone, not its ancestors. A hidden sibling or child, or one without a
// handle, therefore cuts nothing out of a visible region.
bool ShownWindow(const TWinControl* w) {
  return w->Visible() && w->HandleAllocated();
}

// The part of a window (its client area, or the whole window) that shows, in coordinates relative to the
// reference point (the client origin, or the window's top-left).
cairo_region_t* VisibleRegion(const TWinControl* w, bool whole_window, bool clip_children, bool clip_siblings) {
  // All rectangles below are shifted to be relative to this point. The caller owns the returned
  // region and must destroy it.
  TPoint ref = whole_window ? WindowOrigin(w) : w->ClientOrigin();
  TRect area = whole_window ? Rect(0, 0, w->Width(), w->Height()) : w->ClientRect();
  cairo_region_t* region = RectRegion(area);
  const TControl* c = w;
  while (TWinControl* p = c->Parent()) {
    TPoint po = p->ClientOrigin();
    // Offset from the parent's client coordinates to the reference point. With the parent's client
    // origin at (100, 50) and the reference at (110, 60), dx and dy are -10, so a 200 x 100 parent
    // client area becomes (-10, -10, 190, 90).
    int dx = po.x - ref.x, dy = po.y - ref.y;
    Intersect(region, OffsetRect(p->ClientRect(), dx, dy));
    if (clip_siblings) {
      const auto& kids = p->WinControls();
      // Later entries in the list lie above earlier ones, so only those after c are cut out. As c
      // moves up with the loop, siblings lying above an ancestor hide this window too.
      auto it = std::find(kids.begin(), kids.end(), c);
      if (it != kids.end())
        for (++it; it != kids.end(); ++it)
          if (ShownWindow(*it)) Subtract(region, OffsetRect((*it)->BoundsRect(), dx, dy));
    }
    c = p;
  }
  if (clip_children) {
    // Children are placed from the client origin, which differs from the reference point by the
    // frame insets when the whole window was asked for.
    TPoint co = w->ClientOrigin();
    int dx = co.x - ref.x, dy = co.y - ref.y;
    for (TWinControl* k : w->WinControls())
      if (ShownWindow(k)) Subtract(region, OffsetRect(k->BoundsRect(), dx, dy));
  }
  return region;
}

// Builds a DC on the top-level window's surface for one window. The limit, when given, is in the
// same coordinates as the DC. Returns null when the top-level window is not showing; otherwise the
// caller must delete the DC.
HDC MakeWindowDC(TWinControl* w, bool whole_window, bool clip_children, bool clip_siblings, const TRect* limit) {
  TWinControl* top = TopOf(w);
  if (!top || !top->Showing()) return nullptr;
  cairo_surface_t* surface = EnsureStore(top);
  HDC dc = CreateSurfaceDC(surface);
  TPoint ref = whole_window ? WindowOrigin(w) : w->ClientOrigin();
  // The surface starts at the top-level window's frame corner, so its screen position is taken
  // off. A client origin at (310, 230) in a window at (300, 200) gives device origin (10, 30).
  SetDCDeviceOrigin(dc, Point(ref.x - top->Left(), ref.y - top->Top()));
  cairo_region_t* region = VisibleRegion(w, whole_window, clip_children, clip_siblings);
  // A whole-window DC is for the frame: the client area is cut out, so frame painting can't
  // overwrite what the client has drawn.
  if (whole_window) Subtract(region, OffsetRect(w->ClientRect(), w->NonClientInsets().left, w->NonClientInsets().top));
  if (limit) Intersect(region, *limit);
  SetDCVisibleRegion(dc, region);
  cairo_region_destroy(region);
  SetDCPaintTarget(dc, w, w->Name().empty() ? w->ClassName() : w->Name());
  return dc;
}

}  // namespace

void InvalidateTree(TWinControl* w) {
  w->InvalidateNonClient();
  w->InvalidateArea(nullptr, true);
  for (TWinControl* child : w->WinControls()) InvalidateTree(child);
}

void PaintWindowNow(TWinControl* w) {
  // Any message sent below may end with the window deleted, so self is checked after each one
  // before w is touched again.
  TControlRef self(w);
  if (w->nc_dirty_) {
    // Cleared before the message goes out, so that a frame invalidated by the handler itself stays
    // marked for the next pass.
    w->nc_dirty_ = false;
    TRect nc = w->NonClientInsets();
    if (nc.left || nc.top || nc.right || nc.bottom) {
      if (HDC dc = MakeWindowDC(w, true, true, true, nullptr)) {
        w->Perform(WM_NCPAINT, reinterpret_cast<WPARAM>(dc), 0);
        DeleteDC(dc);
        if (!self.Get()) return;
        TPoint o = WindowOrigin(w);
        TWinControl* top = TopOf(w);
        // Damage is reported in surface coordinates, hence the subtraction of the top-level
        // window's position.
        ReportDamage(top, Rect(o.x - top->Left(), o.y - top->Top(), o.x - top->Left() + w->Width(),
                               o.y - top->Top() + w->Height()));
      }
    }
  }
  // The pending update is copied and reset before painting. Whatever the handlers invalidate then
  // collects in a fresh rectangle for the next pass instead of being wiped at the end of this one.
  TRect update = w->update_rect_;
  bool erase = w->update_erase_;
  w->update_rect_ = TRect{};
  w->update_erase_ = false;
  if (update.IsEmpty()) return;
  HDC dc = MakeWindowDC(w, false, true, true, &update);
  if (!dc) return;
  if (erase) {
    // Clipping, origin or objects changed by the erase handler must not carry over into WM_PAINT,
    // which uses the same DC.
    int saved = SaveDC(dc);
    w->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    if (self.Get()) RestoreDC(dc, saved);
  }
  if (self.Get()) w->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
  // The DC was made here and goes even if the window did not survive its handlers.
  DeleteDC(dc);
  if (self.Get()) {
    // The update rectangle is in client coordinates; adding the backing origin turns it into
    // surface coordinates.
    TPoint o = BackingOrigin(w);
    ReportDamage(TopOf(w), OffsetRect(update, o.x, o.y));
  }
}

// True when this window or a shown descendant has work pending. A window that is hidden or has no
// handle ends the search for its whole subtree.
bool WindowNeedsPaint(TWinControl* top) {
  if (!top->HandleAllocated() || !top->Showing()) return false;
  if (!top->update_rect_.IsEmpty() || top->nc_dirty_) return true;
  for (TWinControl* w : top->windowed_)
    if (WindowNeedsPaint(w)) return true;
  return false;
}

// Paints a window before its children, and returns true when at least one window in the subtree
// was painted.
bool PaintWindowTree(TWinControl* top) {
  if (!top->HandleAllocated() || !top->Showing()) return false;
  if (!TopOf(top)->Showing()) return false;
  bool painted = false;
  TControlRef self(top);
  if (!top->update_rect_.IsEmpty() || top->nc_dirty_) {
    PaintWindowNow(top);
    painted = true;
  }
  if (!self.Get()) return painted;
  // Handlers may add, remove or delete children while this loop runs, so it walks a copy made of
  // references that can be tested for a deleted control.
  std::vector<TControlRef> children(top->windowed_.begin(), top->windowed_.end());
  for (auto& ref : children)
    if (auto* w = ref.As<TWinControl>()) painted |= PaintWindowTree(w);
  return painted;
}

void PaintAllWindows() {
  // Done before painting: canvases used outside a paint give up their DCs, and the windows they
  // drew on are reported as damaged.
  FreeControlCanvasDCs();
  std::vector<TControlRef> tops(TopLevelWindows().begin(), TopLevelWindows().end());
  // Stores are brought up to size first because a new surface invalidates its tree. That has to
  // come before PaintWindowTree looks at the update rectangles, or a resized window would be
  // skipped.
  for (auto& ref : tops)
    if (auto* top = ref.As<TWinControl>(); top && top->Showing() && top->HandleAllocated()) EnsureStore(top);
  for (auto it = tops.rbegin(); it != tops.rend(); ++it)
    if (auto* top = it->As<TWinControl>()) PaintWindowTree(top);
}

cairo_surface_t* BackingSurface(const TControl* control) {
  TWinControl* top = TopOf(control);
  if (!top || !top->Showing()) return nullptr;
  return EnsureStore(top);
}

// Client origin of the control within the surface; with no windowed root there is no surface, and
// the screen position is returned as it is.
TPoint BackingOrigin(const TControl* control) {
  TWinControl* top = TopOf(control);
  TPoint o = control->ClientOrigin();
  return top ? Point(o.x - top->Left(), o.y - top->Top()) : o;
}

// The list is remembered even when there is no surface yet, and EnsureStore attaches it on
// creation. Passing null ends the recording.
void RecordDrawing(TWinControl* top, TDrawList* list) {
  Store& st = Stores()[top];
  if (st.surface) AttachDrawList(st.surface, list);
  st.list = list;
}

// Uses the pointer only as a key and never looks inside the window. A window that has no store is
// ignored.
void ReleaseBackingStore(const TWinControl* top) {
  auto& stores = Stores();
  auto it = stores.find(top);
  if (it == stores.end()) return;
  if (it->second.surface) {
    AttachDrawList(it->second.surface, nullptr);
    cairo_surface_destroy(it->second.surface);
  }
  stores.erase(it);
}

void FreeControlCanvasDCs() {
  // A copy, because FreeHandle removes each canvas from the real list while this loop is running.
  auto list = CanvasesWithDC();
  for (TControlCanvas* c : list) {
    // What a canvas drew outside painting shows until the next paint: present its top-level window.
    if (TWinControl* top = c->Control() ? TopOf(c->Control()) : nullptr; top && top->Showing())
      ReportDamage(top, Rect(0, 0, top->Width(), top->Height()));
    c->FreeHandle();
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Painting on a DC.

void TWinControl::PaintHandler(TMessage& m) {
  // The DC is lent by the sender in WParam and is not deleted here; without one nothing is
  // painted.
  HDC dc = reinterpret_cast<HDC>(m.WParam);
  if (!dc) return;
  TControlRef self(this);
  int saved = SaveDC(dc);
  int clip = SIMPLEREGION;
  for (TControl* c : graphic_) {
    // At design time hidden controls are drawn as well, unless they carry csNoDesignVisible.
    if ((c->Visible() ||
         (c->ComponentState().Contains(csDesigning) && !c->ControlStyle().Contains(csNoDesignVisible))) &&
        c->ControlStyle().Contains(csOpaque)) {
      clip = ExcludeClipRect(dc, c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height());
      // Opaque children already cover everything left in the clip, so PaintWindow would have
      // nothing to show and is skipped.
      if (clip == NULLREGION) break;
    }
  }
  if (clip != NULLREGION) PaintWindow(dc);
  if (!self.Get()) return;
  // Brings back the areas excluded above; without this the opaque children could not draw
  // themselves.
  RestoreDC(dc, saved);
  PaintControls(dc, nullptr);
}

// With first null all shown graphic children are drawn; otherwise drawing starts at that control
// and goes on with those after it in the list, which lie over it. If first is not in the list,
// nothing is drawn.
void TWinControl::PaintControls(HDC dc, TControl* first) {
  std::vector<TControlRef> list(graphic_.begin(), graphic_.end());
  bool started = first == nullptr;
  TRect box;
  GetClipBox(dc, &box);
  for (auto& ref : list) {
    TControl* c = ref.Get();
    if (!c) continue;
    if (!started) {
      if (c != first) continue;
      started = true;
    }
    bool shown =
        c->Visible() || (c->ComponentState().Contains(csDesigning) && !c->ControlStyle().Contains(csNoDesignVisible));
    if (!shown || IntersectRect(box, c->BoundsRect()).IsEmpty()) continue;
    int saved = SaveDC(dc);
    // Moving the window origin by -Left and -Top puts the child's (0, 0) at its place in the
    // parent: with Left 20, logical x 0 lands on 20. The clip set next is therefore in the child's
    // own coordinates.
    OffsetWindowOrgEx(dc, -c->Left(), -c->Top(), nullptr);
    IntersectClipRect(dc, 0, 0, c->Width(), c->Height());
    SetDCPaintTarget(dc, c, c->Name().empty() ? c->ClassName() : c->Name());
    c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    RestoreDC(dc, saved);
  }
}

void TWinControl::PaintWindow(HDC) {}

// Draws the frame from the outside in. The rectangle r shrinks past each part drawn, so the scroll
// bars end up inside whatever border the styles ask for.
void TWinControl::DefaultNCPaint(HDC dc) {
  TCanvas canvas;
  canvas.SetHandle(dc);
  TRect r = Rect(0, 0, width_, height_);
  // WS_CAPTION is two bits, one of them WS_BORDER, so the full mask is compared; a plain test
  // would take a window with only a border for one with a caption.
  if ((style_ & WS_CAPTION) == WS_CAPTION) {
    int frame = (style_ & WS_THICKFRAME) ? 4 : 3;
    canvas.Brush()->SetColor(clBtnFace);
    canvas.FillRect(r);
    TRect e = r;
    DrawRaisedEdge(&canvas, e);
    int caption = GetSystemMetrics(SM_CYCAPTION);
    // The bar stops one pixel short of the caption height. With a frame of 4 and a caption of 23
    // it fills rows 4 to 25, row 26 stays button face, and the inner area starts at 27.
    TRect bar = Rect(frame, frame, width_ - frame, frame + caption - 1);
    canvas.Brush()->SetColor(clActiveCaption);
    canvas.FillRect(bar);
    canvas.Font()->SetStyle({fsBold});
    canvas.Font()->SetColor(clCaptionText);
    TRect text = Rect(bar.left + 4, bar.top, bar.right - 2, bar.bottom);
    ::SetBkMode(canvas.Handle(), TRANSPARENT);
    canvas.Brush()->SetStyle(bsClear);
    ::DrawText(canvas.Handle(), text_.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    canvas.Brush()->SetStyle(bsSolid);
    r = Rect(frame, frame + caption, width_ - frame, height_ - frame);
  } else if (style_ & WS_BORDER) {
    canvas.Brush()->SetColor(clWindowFrame);
    canvas.FrameRect(r);
    r = Rect(1, 1, width_ - 1, height_ - 1);
  }
  if (ex_style_ & WS_EX_CLIENTEDGE) DrawSunkenEdge(&canvas, r);
  bool v = style_ & WS_VSCROLL, h = style_ & WS_HSCROLL;
  int sv = GetSystemMetrics(SM_CXVSCROLL), sh = GetSystemMetrics(SM_CYHSCROLL);
  if (v) {
    const SCROLLINFO& si = scroll_[1];
    // When both bars are present each gives up the other's thickness at its end, and the square
    // left in the corner is filled below.
    DrawScrollBar(&canvas, Rect(r.right - sv, r.top, r.right, r.bottom - (h ? sh : 0)), true, si.nMin, si.nMax,
                  static_cast<int>(si.nPage), si.nPos, enabled_);
  }
  if (h) {
    const SCROLLINFO& si = scroll_[0];
    DrawScrollBar(&canvas, Rect(r.left, r.bottom - sh, r.right - (v ? sv : 0), r.bottom), false, si.nMin, si.nMax,
                  static_cast<int>(si.nPage), si.nPos, enabled_);
  }
  if (v && h) {
    canvas.Brush()->SetColor(clBtnFace);
    canvas.FillRect(Rect(r.right - sv, r.bottom - sh, r.right, r.bottom));
  }
  // The DC belongs to the caller, so the local canvas lets go of it before being destroyed.
  canvas.SetHandle(nullptr);
}

// Created on the first call with the colour the control has at that moment; later calls return the
// same brush, which the control owns.
TBrush* TWinControl::Brush() {
  if (!brush_) {
    brush_ = std::make_unique<TBrush>();
    brush_->SetColor(color_);
  }
  return brush_.get();
}

// Draws the window and its visible children on a DC of the caller's, with the window's top-left at
// (x, y). It sends the same messages as PaintWindowNow but leaves the pending update and the
// damage report alone, so it can render without disturbing normal painting.
void TWinControl::PaintTo(HDC dc, int x, int y) {
  TControlRef self(this);
  int saved = SaveDC(dc);
  SetDCPaintTarget(dc, this, Name().empty() ? ClassName() : Name());
  OffsetWindowOrgEx(dc, -x, -y, nullptr);
  IntersectClipRect(dc, 0, 0, width_, height_);
  if (nc_.left || nc_.top || nc_.right || nc_.bottom) {
    int s2 = SaveDC(dc);
    Perform(WM_NCPAINT, reinterpret_cast<WPARAM>(dc), 0);
    if (!self.Get()) return;
    RestoreDC(dc, s2);
  }
  // From here on the origin is the client area's corner, which is what WM_ERASEBKGND and WM_PAINT
  // expect and what the children's Left and Top are measured from.
  OffsetWindowOrgEx(dc, -nc_.left, -nc_.top, nullptr);
  TRect client = ClientRect();
  IntersectClipRect(dc, 0, 0, client.Width(), client.Height());
  int s3 = SaveDC(dc);
  Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  if (!self.Get()) return;
  RestoreDC(dc, s3);
  Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
  if (!self.Get()) return;
  std::vector<TControlRef> kids(windowed_.begin(), windowed_.end());
  for (auto& ref : kids)
    if (auto* k = ref.As<TWinControl>(); k && k->Visible()) k->PaintTo(dc, k->Left(), k->Top());
  RestoreDC(dc, saved);
}

// Renders a control on a surface of its own, apart from any backing store, so its form need not be
// showing. The caller owns the surface and must destroy it.
cairo_surface_t* RenderControl(TControl* control) {
  int w = std::max(control->Width(), 1), h = std::max(control->Height(), 1);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  HDC dc = CreateSurfaceDC(surface);
  if (auto* win = dynamic_cast<TWinControl*>(control)) {
    win->HandleNeeded();
    win->PaintTo(dc, 0, 0);
  } else {
    SetDCPaintTarget(dc, control, control->Name().empty() ? control->ClassName() : control->Name());
    IntersectClipRect(dc, 0, 0, w, h);
    control->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
  }
  DeleteDC(dc);
  return surface;
}

// ---------------------------------------------------------------------------------------------------------------
// Control canvases.

TControlCanvas::~TControlCanvas() {
  FreeHandle();
}

void TControlCanvas::FreeHandle() {
  if (!own_dc_) return;
  // The canvas drops the handle before the DC is deleted, so it never points at a dead one. A DC
  // lent through SetHandle is not in own_dc_ and is left alone.
  SetHandle(nullptr);
  DeleteDC(own_dc_);
  own_dc_ = nullptr;
  auto& list = CanvasesWithDC();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void TControlCanvas::CreateHandle() {
  HDC dc = nullptr;
  if (auto* w = dynamic_cast<TWinControl*>(control_)) {
    // A windowed control's canvas may draw over its child windows. A graphic control borrows its
    // parent's client area, and there the windowed children are cut out because they lie above it.
    if (w->HandleAllocated()) dc = MakeWindowDC(w, false, false, true, nullptr);
  } else if (TWinControl* p = control_->Parent(); p && p->HandleAllocated()) {
    dc = MakeWindowDC(p, false, true, true, nullptr);
    if (dc) {
      OffsetWindowOrgEx(dc, -control_->Left(), -control_->Top(), nullptr);
      IntersectClipRect(dc, 0, 0, control_->Width(), control_->Height());
      SetDCPaintTarget(dc, control_, control_->Name().empty() ? control_->ClassName() : control_->Name());
    }
  }
  // Without a window on a shown form the canvas still measures: a memory DC.
  if (!dc) dc = CreateCompatibleDC(nullptr);
  own_dc_ = dc;
  // Registered so that the next FreeControlCanvasDCs frees the DC and presents what was drawn.
  CanvasesWithDC().push_back(this);
  SetHandle(dc);
}

TGraphicControl::TGraphicControl(TComponent* owner)
    : TControl(owner), canvas_(std::make_unique<TControlCanvas>(this)) {}

TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::Dispatch(void* message) {
  TMessage& m = *static_cast<TMessage*>(message);
  if (m.Msg == WM_PAINT) {
    HDC dc = reinterpret_cast<HDC>(m.WParam);
    if (!dc || ComponentState().Contains(csDestroying)) return;
    // The canvas's own DC must go before the lent one is set, since FreeHandle resets the current
    // handle.
    canvas_->FreeHandle();
    canvas_->Lock();
    canvas_->SetHandle(dc);
    try {
      Paint();
    } catch (...) {
      // The sender deletes or restores the DC once the exception passes, so the canvas must not
      // keep it.
      canvas_->SetHandle(nullptr);
      canvas_->Unlock();
      throw;
    }
    canvas_->SetHandle(nullptr);
    canvas_->Unlock();
    return;
  }
  TControl::Dispatch(message);
}

TCustomControl::TCustomControl(TComponent* owner)
    : TWinControl(owner), canvas_(std::make_unique<TControlCanvas>(this)) {}

TCustomControl::~TCustomControl() = default;

void TCustomControl::PaintWindow(HDC dc) {
  // Same lending of the DC as for graphic controls, but reached through PaintHandler, which has
  // already excluded the opaque graphic children from the clip.
  canvas_->FreeHandle();
  canvas_->Lock();
  canvas_->SetHandle(dc);
  try {
    Paint();
  } catch (...) {
    canvas_->SetHandle(nullptr);
    canvas_->Unlock();
    throw;
  }
  canvas_->SetHandle(nullptr);
  canvas_->Unlock();
}

}  // namespace vcl

// ---------------------------------------------------------------------------------------------------------------
// Window DCs for painting outside WM_PAINT.

HDC GetDCEx(HWND wnd, HRGN, DWORD flags) {
  // An unknown window gives null, while a known one that is not on a shown form gets a memory DC,
  // so the caller can still measure. The region argument is ignored and siblings are clipped
  // whatever the flags say.
  vcl::TWinControl* w = vcl::FindControl(wnd);
  if (!w) return nullptr;
  HDC dc = vcl::MakeWindowDC(w, (flags & DCX_WINDOW) != 0, (flags & DCX_CLIPCHILDREN) != 0, true, nullptr);
  if (!dc) dc = CreateCompatibleDC(nullptr);
  vcl::WindowDCs().push_back(dc);
  return dc;
}

HDC GetDC(HWND wnd) {
  // Without DCX_CLIPCHILDREN, drawing on this DC also covers the window's children.
  return GetDCEx(wnd, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS);
}
HDC GetWindowDC(HWND wnd) {
  return GetDCEx(wnd, nullptr, DCX_WINDOW | DCX_CACHE);
}

int ReleaseDC(HWND wnd, HDC dc) {
  auto& list = vcl::WindowDCs();
  auto it = std::find(list.begin(), list.end(), dc);
  // A DC not handed out by GetDCEx, or one already released, is refused with 0 and not deleted.
  if (it == list.end()) return 0;
  list.erase(it);
  DeleteDC(dc);
  // Drawing outside painting (a sizing line) shows at once on a desktop.
  if (vcl::TWinControl* w = vcl::FindControl(wnd))
    if (vcl::TWinControl* top = vcl::TopOf(w); top && top->Showing())
      vcl::ReportDamage(top, vcl::Rect(0, 0, top->Width(), top->Height()));
  return 1;
}
