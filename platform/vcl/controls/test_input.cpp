/*
 * Plays mouse and keyboard gestures on a control by turning its client points into screen points
 * and feeding them to the input router. Modifier keys are held by a scope object around the
 * events. Click, DblClick, RightClick and Drag first advance the virtual clock, which keeps each
 * apart in time from whatever came before. MouseDown and MouseUp, like KeyDown and KeyUp, are
 * halves that the caller pairs.
 */
#include "vcl/controls/test_input.h"

#include "vcl/classes/application.h"
#include "vcl/controls/drag.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/menus.h"

namespace ui::test {
namespace {

using namespace vcl;

constexpr uint32_t kGestureGapMs = 1000;

// The destructor reads shift_ again, so changing it within the scope changes which keys are
// released. KeyDown and KeyUp rely on this.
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

// The inner block releases the modifiers before Pump runs the queued messages.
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

// The modifiers go up again on return although the button stays down, so MouseUp needs its own
// shift.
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
  // With no step the pointer would never move to the target before the release.
  if (steps < 1) steps = 1;
  // The last step lands exactly on the target despite integer division: from 10 to 20 in 3 steps
  // gives 13, 16, 20.
  for (int i = 1; i <= steps; ++i)
    input::MouseMove(a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps);
  input::MouseButton(mbLeft, false, b.x, b.y);
}

void KeyDown(uint16_t vk, TShiftState shift) {
  HeldKeys keys(shift);
  input::Key(vk, true);
  keys.shift_ = {};  // the modifiers stay held until KeyUp
}

void KeyUp(uint16_t vk, TShiftState shift) {
  // Built empty so that it presses nothing; the set given next is what the destructor releases,
  // after the key itself.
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
  // The bound ends the loop even if handling messages keeps producing new ones.
  for (int i = 0; i < 100; ++i) {
    Application->ProcessMessages();
    if (!PumpMessages()) break;
  }
}

TCursor CurrentCursor() { return vcl::CurrentCursor(); }

void Reset() {
  // A pending drag is cancelled and the queue drained while the windows still exist; the window
  // system is reset after that.
  if (DragSourceControl()) DragDone(false);
  Pump();
  ResetWindowSystem();
  input::ResetRouter();
  SetModalHandler(nullptr);
  SetPopupHandler(nullptr);
  Screen->SetCursor(crDefault);
}

}  // namespace ui::test
