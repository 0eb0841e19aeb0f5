#include "vcl/controls/input_driver.h"

#include "vcl/classes/application.h"
#include "vcl/controls/comdlgs.h"
#include "vcl/controls/drag.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/hints.h"
#include "vcl/controls/menus.h"

namespace ui::input_driver {
namespace {

using namespace vcl;

constexpr uint32_t kGestureGapMs = 1000;

struct HeldKeys {
  explicit HeldKeys(TShiftState shift) : shift_(shift) { Set(true); }
  ~HeldKeys() { Set(false); }
  void Set(bool down) {
    if (shift_.Contains(ssShift)) SetKeyStateDown(VK_SHIFT, down);
    if (shift_.Contains(ssCtrl)) SetKeyStateDown(VK_CONTROL, down);
    if (shift_.Contains(ssAlt)) SetKeyStateDown(VK_MENU, down);
  }
  TShiftState shift_;
};

TPoint ToScreen(const TControl* control, std::optional<TPoint> point) {
  return control->ClientToScreen(point ? *point : Center(control));
}

}  // namespace

TPoint Center(const TControl* control) {
  vcl::TRect r = control->ClientRect();
  return vcl::Point(r.Width() / 2, r.Height() / 2);
}

void MoveTo(const TControl* control, std::optional<TPoint> point) {
  TPoint s = ToScreen(control, point);
  input::MouseMove(s.x, s.y);
}

void Click(const TControl* control, std::optional<TPoint> point, TShiftState shift) {
  AdvanceVirtualTime(kGestureGapMs);
  HeldKeys keys(shift);
  TPoint s = ToScreen(control, point);
  input::MouseMove(s.x, s.y);
  input::MouseButton(mbLeft, true, s.x, s.y);
  input::MouseButton(mbLeft, false, s.x, s.y);
}

void DblClick(const TControl* control, std::optional<TPoint> point, TShiftState shift) {
  AdvanceVirtualTime(kGestureGapMs);
  HeldKeys keys(shift);
  TPoint s = ToScreen(control, point);
  input::MouseMove(s.x, s.y);
  for (int i = 0; i < 2; ++i) {
    input::MouseButton(mbLeft, true, s.x, s.y);
    input::MouseButton(mbLeft, false, s.x, s.y);
  }
}

void RightClick(const TControl* control, std::optional<TPoint> point, TShiftState shift) {
  AdvanceVirtualTime(kGestureGapMs);
  {
    HeldKeys keys(shift);
    TPoint s = ToScreen(control, point);
    input::MouseMove(s.x, s.y);
    input::MouseButton(mbRight, true, s.x, s.y);
    input::MouseButton(mbRight, false, s.x, s.y);
  }
  Pump();
}

void MouseDown(const TControl* control, TPoint point, TMouseButton button, TShiftState shift) {
  HeldKeys keys(shift);
  TPoint s = control->ClientToScreen(point);
  input::MouseMove(s.x, s.y);
  input::MouseButton(button, true, s.x, s.y);
}

void MouseUp(const TControl* control, TPoint point, TMouseButton button, TShiftState shift) {
  HeldKeys keys(shift);
  TPoint s = control->ClientToScreen(point);
  input::MouseMove(s.x, s.y);
  input::MouseButton(button, false, s.x, s.y);
}

void Drag(const TControl* from, TPoint p, const TControl* to, TPoint q, int steps, TShiftState shift) {
  AdvanceVirtualTime(kGestureGapMs);
  HeldKeys keys(shift);
  TPoint a = from->ClientToScreen(p);
  TPoint b = to->ClientToScreen(q);  // taken before the press: the press may move things
  input::MouseMove(a.x, a.y);
  input::MouseButton(mbLeft, true, a.x, a.y);
  if (steps < 1) steps = 1;
  for (int i = 1; i <= steps; ++i) input::MouseMove(a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps);
  input::MouseButton(mbLeft, false, b.x, b.y);
}

void KeyDown(uint16_t vk, TShiftState shift) {
  HeldKeys keys(shift);
  input::Key(vk, true);
  keys.shift_ = {};  // the modifiers stay held until KeyUp
}

void KeyUp(uint16_t vk, TShiftState shift) {
  HeldKeys keys({});
  keys.shift_ = shift;
  input::Key(vk, false);
}

void Press(uint16_t vk, TShiftState shift) {
  HeldKeys keys(shift);
  input::Key(vk, true);
  input::Key(vk, false);
}

void Type(const std::string& text) {
  for (unsigned char c : text) input::Char(c);
}

void Pump() {
  // ProcessMessages runs queued calls, timers, then posted messages and paints; repeat while work remains.
  for (int i = 0; i < 100; ++i) {
    Application->ProcessMessages();
    if (!MessagesPending()) break;
  }
}

TCursor CurrentCursor() {
  return vcl::CurrentCursor();
}

namespace {

// The control's whole area (frame included) on the backing store.
TRect AreaOnStore(const TControl* control) {
  TPoint o = BackingOrigin(control);
  if (auto* w = dynamic_cast<const TWinControl*>(control)) {
    TRect nc = w->NonClientInsets();
    o = Point(o.x - nc.left, o.y - nc.top);
  }
  return Bounds(o.x, o.y, control->Width(), control->Height());
}

}  // namespace

void SavePNG(const TControl* control, const std::string& path) {
  Pump();
  auto* c = const_cast<TControl*>(control);
  cairo_surface_t* store = c->Showing() ? BackingSurface(c) : nullptr;
  cairo_surface_t* out;
  if (store) {
    TRect a = AreaOnStore(c);
    out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(a.Width(), 1), std::max(a.Height(), 1));
    cairo_t* cr = cairo_create(out);
    cairo_set_source_surface(cr, store, -a.left, -a.top);
    cairo_paint(cr);
    cairo_destroy(cr);
  } else {
    out = RenderControl(c);
  }
  try {
    SaveSurfaceToPNG(out, path);
  } catch (...) {
    cairo_surface_destroy(out);
    throw;
  }
  cairo_surface_destroy(out);
}

uint32_t PixelAt(const TControl* control, TPoint point) {
  Pump();
  auto* c = const_cast<TControl*>(control);
  cairo_surface_t* store = c->Showing() ? BackingSurface(c) : nullptr;
  if (!store) return CLR_INVALID;
  TPoint o = BackingOrigin(c);
  int x = o.x + point.x, y = o.y + point.y;
  cairo_surface_flush(store);
  if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(store) || y >= cairo_image_surface_get_height(store))
    return CLR_INVALID;
  const unsigned char* data = cairo_image_surface_get_data(store);
  uint32_t px = *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(store) + x * 4);
  return ((px >> 16) & 0xFF) | (px & 0xFF00) | ((px & 0xFF) << 16);
}

void Record(TWinControl* form, TDrawList* list) {
  RecordDrawing(form, list);
}

void Reset() {
  if (DragSourceControl()) DragDone(false);
  Pump();
  ResetWindowSystem();
  input::ResetRouter();
  SetModalHandler(nullptr);
  SetPopupHandler(nullptr);
  SetMenuWindows(false);
  SetHintWindows(false);
  SetDialogWindows(false);
  Screen->SetCursor(crDefault);
}

}  // namespace ui::input_driver
