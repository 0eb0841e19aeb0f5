// The input router: every mouse and key event, from tests or from a desktop backend, enters here in screen
// coordinates and travels the way the system's own input does:
//  - the cursor position and the key-state table are updated first, so that GetCursorPos and GetKeyState inside
//    the handlers agree with the event;
//  - mouse: the target is the capture window, else the topmost visible window under the point (disabled child
//    windows let the point through to their parent; a disabled top-level window swallows it); WM_NCHITTEST, then
//    WM_SETCURSOR (when nothing has the capture), then the client message in client coordinates, which the window
//    hands on to its graphic child under the point (or to the capture control). A second press of the same button
//    within 500 ms of virtual time and 2 pixels, in a window of class CS_DBLCLKS, is a double click. After each
//    event the control under the pointer is tracked: CM_MOUSELEAVE/CM_MOUSEENTER (LParam = the control left or
//    entered) and WM_MOUSELEAVE to the window left. Presses on a window's own scroll bars scroll it.
//  - keys go to the focus window: CN_KEYDOWN first (the dialog-key test, with WM_GETDLGCODE and CM_DIALOGKEY to the
//    form; a key taken there goes no further), then WM_KEYDOWN (WM_SYSKEYDOWN while Alt alone is held) and
//    WM_CHAR for keys that type a character; releases give WM_KEYUP. Esc during a drag cancels the drag.
// Every step checks that its target still exists: a handler may free its own control.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "vcl/controls/controls.h"

namespace vcl {

// The window under a screen point, as the router finds it (nil over the empty desktop).
TWinControl* WindowFromPoint(TPoint screen);

// The hint of the control under the pointer: its own Hint when ShowHint is set and the hint is not empty, else
// the nearest parent's that qualifies; empty when none. The hint window that shows it is in hints.h.
std::string CurrentHint();
TControl* HoverControl();
// Listeners of hint changes (status bars with AutoHint): they hear the new hint when the application's changes
// and the application has no OnHint of its own. Answers an id for RemoveHintListener.
int AddHintListener(std::function<void(const std::string& hint)> listener);
void RemoveHintListener(int id);

namespace input {

void MouseMove(int x, int y);
// The pointer is at a screen point with no message for any window: it crossed into or out of one of the desktop's
// windows (a desktop backend's enter and leave events; past a window's edge no move reaches the program). The
// control under it is tracked as after a move: CM_MOUSELEAVE to the one left (a tool button goes dark), the hint
// and the status bar's hint follow, CM_MOUSEENTER to the one entered.
void PointerCrossed(int x, int y);
// The pointer left the desktop's windows for another program's window at a screen point: nothing of this program is
// under it, whatever window of ours lies below that other one there. Tracked as PointerCrossed.
void PointerLeft(int x, int y);
void MouseButton(TMouseButton button, bool down, int x, int y);
void MouseWheel(int delta, int x, int y);
void Key(uint16_t vk, bool down);
// One typed byte (text is UTF-8: a character beyond ASCII arrives as its bytes).
void Char(unsigned char c);
// Forgets the hover, double-click and window-under-pointer memory (between tests).
void ResetRouter();

}  // namespace input
}  // namespace vcl
