#pragma once
// The broadcast to non-windowed children and the z-order of non-windowed controls, which the grid and its
// buttons keep among the other controls of their parent.
#include "vcl/controls/controls.h"

namespace Quorinutils {

// Sends WM_BROADCAST_GRAPHIC (no parameters) to every non-windowed child of the control (it is how the grid's
// buttons hear that the pointer left them); answers how many non-windowed children it found.
int broadcast_to_graphic_children(vcl::TWinControl* control);
// Moves a control to the last (front: painted last) or the first place of its parent's list.
void control_to_front_or_back(vcl::TControl* control, bool front);
// Moves a control to a place of its parent's list, clamped to the first and last places, and repaints it; an
// unchanged place does nothing.
void move_control_z_order(vcl::TControl* control, int position);
// The control's place in its parent's list of controls of its kind; -1 without a parent.
int control_z_order(const vcl::TControl* control);

}  // namespace Quorinutils
