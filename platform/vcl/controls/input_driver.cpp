/*
 * Turns scripted gestures into calls on the input router and reads back what the controls then
 * show. Mouse gestures map a client point to the screen, move there and send button events, while
 * HeldKeys keeps the modifiers down. Only RightClick, SavePNG, PixelAt and Reset pump the queue
 * themselves; after the other gestures the caller runs Pump to have posted work done.
 */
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

// Presses the modifiers in shift_ on construction and releases whatever shift_ holds at
// destruction, so changing it in between changes what is let go; KeyDown and KeyUp rely on that.
// No count is kept: after KeyDown with ssCtrl, a Click with ssCtrl leaves Ctrl up.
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
  vcl::TRect client = control->ClientRect();
  return vcl::Point(client.Width() / 2, client.Height() / 2);
}

void MoveTo(const TControl* control, std::optional<TPoint> point) {
  TPoint screen = ToScreen(control, point);
  input::MouseMove(screen.x, screen.y);
}

void Click(const TControl* control, std::optional<TPoint> point, TShiftState shift) {
  AdvanceVirtualTime(kGestureGapMs);
  HeldKeys keys(shift);
  TPoint screen = ToScreen(control, point);
  input::MouseMove(screen.x, screen.y);
  input::MouseButton(mbLeft, true, screen.x, screen.y);
  input::MouseButton(mbLeft, false, screen.x, screen.y);
}

void DblClick(const TControl* control, std::optional<TPoint> point, TShiftState shift) {
  AdvanceVirtualTime(kGestureGapMs);
  HeldKeys keys(shift);
  TPoint screen = ToScreen(control, point);
  input::MouseMove(screen.x, screen.y);
  for (int i = 0; i < 2; ++i) {
    input::MouseButton(mbLeft, true, screen.x, screen.y);
    input::MouseButton(mbLeft, false, screen.x, screen.y);
  }
}

void RightClick(const TControl* control, std::optional<TPoint> point, TShiftState shift) {
  AdvanceVirtualTime(kGestureGapMs);
  {
    // The inner block lets the modifiers go before Pump, so a menu item's queued click runs
    // without them.
    HeldKeys keys(shift);
    TPoint screen = ToScreen(control, point);
    input::MouseMove(screen.x, screen.y);
    input::MouseButton(mbRight, true, screen.x, screen.y);
    input::MouseButton(mbRight, false, screen.x, screen.y);
  }
  Pump();
}

void MouseDown(const TControl* control, TPoint point, TMouseButton button, TShiftState shift) {
  HeldKeys keys(shift);
  TPoint screen = control->ClientToScreen(point);
  input::MouseMove(screen.x, screen.y);
  input::MouseButton(button, true, screen.x, screen.y);
}

void MouseUp(const TControl* control, TPoint point, TMouseButton button, TShiftState shift) {
  HeldKeys keys(shift);
  TPoint screen = control->ClientToScreen(point);
  input::MouseMove(screen.x, screen.y);
  input::MouseButton(button, false, screen.x, screen.y);
}

void Drag(const TControl* from, TPoint p, const TControl* to, TPoint q, int steps, TShiftState shift) {
  AdvanceVirtualTime(kGestureGapMs);
  HeldKeys keys(shift);
  TPoint press_at = from->ClientToScreen(p);
  TPoint release_at = to->ClientToScreen(q);  // taken before the press: the press may move things
  input::MouseMove(press_at.x, press_at.y);
  input::MouseButton(mbLeft, true, press_at.x, press_at.y);
  if (steps < 1) steps = 1;
  // Multiplying before dividing keeps rounding from adding up, and the last step lands exactly on
  // the target: 10 pixels in 4 steps gives offsets 2, 5, 7, 10.
  for (int i = 1; i <= steps; ++i)
    input::MouseMove(press_at.x + (release_at.x - press_at.x) * i / steps,
                     press_at.y + (release_at.y - press_at.y) * i / steps);
  input::MouseButton(mbLeft, false, release_at.x, release_at.y);
}

void KeyDown(uint16_t vk, TShiftState shift) {
  HeldKeys keys(shift);
  input::Key(vk, true);
  keys.shift_ = {};  // the modifiers stay held until KeyUp
}

void KeyUp(uint16_t vk, TShiftState shift) {
  // Starts empty so that nothing is pressed again, then takes the modifiers for the destructor to
  // release after the key-up. Pass the set given to KeyDown, or some stay held.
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
  for (unsigned char byte : text) input::Char(byte);
}

// Gives up after 100 passes, so a handler that keeps posting to itself cannot hang the caller;
// work may then still be pending.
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
  TPoint origin = BackingOrigin(control);
  // The origin is that of the client area, and a windowed control's frame lies outside it: (12,
  // 30) with insets of 2 becomes (10, 28).
  if (auto* win = dynamic_cast<const TWinControl*>(control)) {
    TRect insets = win->NonClientInsets();
    origin = Point(origin.x - insets.left, origin.y - insets.top);
  }
  return Bounds(origin.x, origin.y, control->Width(), control->Height());
}

}  // namespace

void SavePNG(const TControl* control, const std::string& path) {
  Pump();
  auto* target = const_cast<TControl*>(control);
  cairo_surface_t* store = target->Showing() ? BackingSurface(target) : nullptr;
  cairo_surface_t* out;
  if (store) {
    TRect area = AreaOnStore(target);
    out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(area.Width(), 1), std::max(area.Height(), 1));
    cairo_t* ctx = cairo_create(out);
    cairo_set_source_surface(ctx, store, -area.left, -area.top);
    cairo_paint(ctx);
    cairo_destroy(ctx);
  } else {
    out = RenderControl(target);
  }
  // The image is owned here in both cases and must be destroyed even when saving throws; the store
  // is only borrowed.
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
  auto* target = const_cast<TControl*>(control);
  cairo_surface_t* store = target->Showing() ? BackingSurface(target) : nullptr;
  if (!store) return CLR_INVALID;
  TPoint origin = BackingOrigin(target);
  int at_x = origin.x + point.x, at_y = origin.y + point.y;
  cairo_surface_flush(store);
  // The limits are those of the whole store, not of the control, so a point beyond the control's
  // edge reads whatever the form shows there.
  if (at_x < 0 || at_y < 0 || at_x >= cairo_image_surface_get_width(store) ||
      at_y >= cairo_image_surface_get_height(store))
    return CLR_INVALID;
  const unsigned char* data = cairo_image_surface_get_data(store);
  const ptrdiff_t offset = ptrdiff_t{at_y} * cairo_image_surface_get_stride(store) + ptrdiff_t{at_x} * 4;
  uint32_t pixel = *reinterpret_cast<const uint32_t*>(data + offset);
  // Swaps red and blue and drops alpha: 0xFF102030 in the store comes back as 0x00302010.
  return ((pixel >> 16) & 0xFF) | (pixel & 0xFF00) | ((pixel & 0xFF) << 16);
}

void Record(TWinControl* form, TDrawList* list) {
  RecordDrawing(form, list);
}

void Reset() {
  // An open drag is ended without a drop and queued work runs first, while the windows and
  // handlers it may use are still in place; only then is that state cleared.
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
