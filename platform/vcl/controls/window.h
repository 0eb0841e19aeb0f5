// The window system under the controls: the table of window handles, the Windows calls the components make on
// handles (messages, focus, capture, cursor, key state, scroll bars, metrics), the queue of posted messages, the
// virtual clock of the input router, and the pump that runs posted messages and paints.
//
// A handle is an index with a generation: a handle kept after its window was destroyed is refused by every call
// here (SendMessage answers 0, PostMessage drops the message), never dereferenced.
// REQUIRES: everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vcl/classes/dialogs.h"
#include "vcl/controls/geometry.h"
#include "vcl/graphics/gdi.h"
#include "win/windows.h"

using UINT = unsigned;
using WPARAM = intptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
struct SCROLLINFO;

namespace vcl {
class TWinControl;

// The window table.
HWND RegisterWindowHandle(TWinControl* control);
void UnregisterWindowHandle(HWND wnd);
TWinControl* FindControl(HWND wnd);

// Cursor handles stand for the shapes of Screen->Cursor's enumeration.
HCURSOR ScreenCursor(TCursor cursor);
TCursor CursorShape(HCURSOR cursor);
// The shape shown now: the one set last with SetCursor, or the screen's cursor while that is not crDefault.
TCursor CurrentCursor();

// The virtual clock of the input router, in milliseconds; it moves only when told (tests, the X11 backend).
uint32_t VirtualTime();
void AdvanceVirtualTime(uint32_t ms);

// Internal state the router updates before each event so that GetCursorPos and GetKeyState agree with it.
void SetCursorPosState(TPoint screen);
void SetKeyStateDown(uint16_t vk, bool down);

// Runs posted messages, then paints invalid windows, until neither is left. Returns whether it did anything.
bool PumpMessages();
// Whether posted messages or paints are waiting.
bool MessagesPending();
// A call to run from the pump, after the messages already posted (popup-menu clicks, deferred work).
void PostCall(std::function<void()> call);

// The settable metrics table (SM_* values, see messages.h); the defaults are the classic desktop's.
void SetSystemMetric(int index, int value);
// Forgets focus, capture, key state, the queue and the clock: a fresh desktop for the next test.
void ResetWindowSystem();

// Top-level windows, front first (forms and popups); the router looks for the window under the pointer here.
void BringTopLevelToFront(TWinControl* control);
void RemoveTopLevel(TWinControl* control);
const std::vector<TWinControl*>& TopLevelWindows();

// What a top-level window is to a desktop's window manager: the window type a backend announces for it, whether it
// is modal (the window it belongs to takes no input meanwhile), and the top-level window it belongs to, which the
// manager keeps below it (nil: none). Forms are normal windows, or dialogs while shown modally or with a dialog
// border; menus, drop-down lists and hints place themselves and are not decorated.
enum class TWindowKind { normal, dialog, popup_menu, dropdown_menu, combo, tooltip };
struct TWindowRole {
  TWindowKind kind = TWindowKind::normal;
  bool modal = false;
  TWinControl* owner = nullptr;
};

// A desktop backend (the X11 one) joins the pump: `read_events` runs at the start of each pass and answers whether
// it did anything; `damaged` hears of every area of a top-level window's backing store that was drawn on
// (backing-store coordinates, the window's top-left corner at 0, 0); `present` runs at the end of each pass.
// Headless, there is none. An empty backend removes it.
struct TDesktopBackend {
  std::function<bool()> read_events;
  std::function<void(TWinControl* top, const TRect& area)> damaged;
  std::function<void()> present;
};
void SetDesktopBackend(TDesktopBackend backend);
// Whether a desktop backend is installed (a person may answer a modal form then).
bool DesktopBackendActive();
// Tells the backend that part of a top-level window's backing store changed.
void ReportDamage(TWinControl* top, const TRect& area);
// Marks a windowed control and every windowed control inside it, frames included, for painting again.
void InvalidateTree(TWinControl* w);

}  // namespace vcl

// The Windows calls, on handles.
LRESULT SendMessage(HWND wnd, UINT msg, WPARAM wparam, LPARAM lparam);
BOOL PostMessage(HWND wnd, UINT msg, WPARAM wparam, LPARAM lparam);
BOOL IsWindow(HWND wnd);
BOOL IsWindowVisible(HWND wnd);
BOOL IsWindowEnabled(HWND wnd);
BOOL EnableWindow(HWND wnd, BOOL enable);
HWND GetParent(HWND wnd);
HWND GetFocus();
// Sends WM_KILLFOCUS (WParam = the window gaining the focus) to the old window, then WM_SETFOCUS (WParam = the
// window losing it) to the new one. Returns the old focus window; nil and no change for a stale handle.
HWND SetFocus(HWND wnd);
HWND GetCapture();
HWND SetCapture(HWND wnd);
BOOL ReleaseCapture();
BOOL GetCursorPos(vcl::TPoint* point);
// Negative while the key is held; bit 0 is the toggle state.
int16_t GetKeyState(int vk);
HCURSOR SetCursor(HCURSOR cursor);
int GetSystemMetrics(int index);
BOOL GetClientRect(HWND wnd, vcl::TRect* rect);
BOOL GetWindowRect(HWND wnd, vcl::TRect* rect);
BOOL InvalidateRect(HWND wnd, const vcl::TRect* rect, BOOL erase);
BOOL UpdateWindow(HWND wnd);
BOOL ShowScrollBar(HWND wnd, int bar, BOOL show);
int SetScrollInfo(HWND wnd, int bar, const SCROLLINFO* info, BOOL redraw);
BOOL GetScrollInfo(HWND wnd, int bar, SCROLLINFO* info);
// Flat scroll bars are not offered: the caller keeps the ordinary ones (and hides them when it wants none).
BOOL InitializeFlatSB(HWND wnd);
// A DC on a window's part of its top-level window's backing store, for drawing outside WM_PAINT: the client area
// (the whole window with DCX_WINDOW), siblings above always clipped out, children only with DCX_CLIPCHILDREN.
// A window not on a shown form gets a memory DC (measuring works, drawing goes nowhere). Release with ReleaseDC.
HDC GetDCEx(HWND wnd, HRGN clip, DWORD flags);
HDC GetDC(HWND wnd);
HDC GetWindowDC(HWND wnd);
int ReleaseDC(HWND wnd, HDC dc);
