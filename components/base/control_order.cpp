/*
 * Finds and changes a control's place among the siblings of its own kind, windowed or
 * non-windowed, and sends a message to non-windowed children. Both moving functions rest on
 * control_z_order, whose -1 stops a move.
 */
#include "components/base/control_order.h"

#include <vector>

#include "vcl/controls/messages.h"

namespace Quorinutils {

int broadcast_to_graphic_children(vcl::TWinControl* control) {
  if (!control) return 0;
  std::vector<vcl::TControl*> graphic;
  // The children are collected first because a handler may change the control's list during the
  // sending.
  for (int i = 0; i < control->ControlCount(); ++i) {
    vcl::TControl* child = control->Controls(i);
    if (!dynamic_cast<vcl::TWinControl*>(child)) graphic.push_back(child);
  }
  // A child that a handler took away meanwhile hears nothing.
  auto still_child = [control](vcl::TControl* child) {
    // Only pointers are compared, so a child that is gone is never dereferenced here.
    for (int i = 0; i < control->ControlCount(); ++i)
      if (control->Controls(i) == child) return true;
    return false;
  };
  for (vcl::TControl* child : graphic)
    if (still_child(child)) child->Perform(WM_BROADCAST_GRAPHIC, 0, 0);
  return static_cast<int>(graphic.size());
}

int control_z_order(const vcl::TControl* control) {
  vcl::TWinControl* parent = control ? control->Parent() : nullptr;
  if (!parent) return -1;
  const bool windowed = dynamic_cast<const vcl::TWinControl*>(control) != nullptr;
  int place = 0;
  for (int i = 0; i < parent->ControlCount(); ++i) {
    vcl::TControl* sibling = parent->Controls(i);
    // Siblings of the other kind take no place: in a list of window, label A, window, label B,
    // label B has place 1.
    if ((dynamic_cast<vcl::TWinControl*>(sibling) != nullptr) != windowed) continue;
    if (sibling == control) return place;
    ++place;
  }
  return -1;
}

void move_control_z_order(vcl::TControl* control, int position) {
  const int current = control_z_order(control);
  if (current < 0) return;
  vcl::TWinControl* parent = control->Parent();
  const bool windowed = dynamic_cast<vcl::TWinControl*>(control) != nullptr;
  int count = 0;
  for (int i = 0; i < parent->ControlCount(); ++i)
    if ((dynamic_cast<vcl::TWinControl*>(parent->Controls(i)) != nullptr) == windowed) ++count;
  // The control counted itself, so count is at least 1 and the clamp range is valid.
  position = std::clamp(position, 0, count - 1);
  if (position == current) return;
  control->SetZOrderPosition(position);
}

void control_to_front_or_back(vcl::TControl* control, bool front) {
  if (!control || !control->Parent()) return;
  // The huge position is clamped to the last place.
  move_control_z_order(control, front ? (1 << 30) : 0);
}

}  // namespace Quorinutils
