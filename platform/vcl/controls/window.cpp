/*
 * Keeps one process-wide state of windows, focus, capture, keys, cursor and posted messages, and
 * answers the Windows-style calls from it. Registering a control gives it a table slot and a
 * handle; calls that take a handle turn it back into a control through FindControl and give up
 * when that fails. SendMessage runs the control's Perform at once, whereas PostMessage and
 * PostCall append to one queue, which PumpMessages drains in order before it paints. The pump
 * reads the desktop backend's events before the queue and lets it present after the last paint.
 */
#include "vcl/controls/window.h"

#include "vcl/controls/actnlist.h"
#include "vcl/controls/cursors.h"
#include "vcl/controls/msgdlg.h"

#include <algorithm>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "vcl/classes/application.h"
#include "vcl/controls/controls.h"

namespace vcl {
namespace {

// The generation outlives the control: unregistering clears only the pointer, so the next window
// in this slot gets a different handle.
struct Slot {
  TWinControl* control = nullptr;
  uint32_t generation = 0;
};

// Holds either a call or a message. When call is set the pump runs it and ignores the other
// fields; otherwise wnd is looked up only when the entry's turn comes.
struct Posted {
  HWND wnd = nullptr;
  UINT msg = 0;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
  std::function<void()> call;
};

struct WindowSystem {
  std::vector<Slot> slots{Slot{}};  // slot 0 stays empty: no handle is nil
  std::vector<uint32_t> free_slots;
  std::deque<Posted> queue;
  std::vector<TWinControl*> top_levels;  // front first
  HWND focus = nullptr;
  HWND capture = nullptr;
  TPoint cursor_pos{};
  uint8_t keys[256]{};
  uint32_t clock = 0;
  TCursor shown_cursor = crDefault;
  std::map<int, int> metrics{{SM_CXSCREEN, 1280}, {SM_CYSCREEN, 1024}, {SM_CXVSCROLL, 17},  {SM_CYHSCROLL, 17},
                             {SM_CYCAPTION, 19},  {SM_CYMENU, 19},     {SM_CXBORDER, 1},    {SM_CYBORDER, 1},
                             {SM_CYVTHUMB, 17},   {SM_CXHTHUMB, 17},   {SM_CXDOUBLECLK, 4}, {SM_CYDOUBLECLK, 4},
                             {SM_CXEDGE, 2},      {SM_CYEDGE, 2},      {SM_CXDRAG, 4},      {SM_CYDRAG, 4}};
};

WindowSystem& ws() {
  static WindowSystem* state = new WindowSystem;  // never destroyed: controls may outlive static destruction
  return *state;
}

// The low 20 bits of a handle are the slot index and the generation sits above them: index 3 with
// generation 2 gives 0x200003.
constexpr int kIndexBits = 20;

uintptr_t Encode(uint32_t index, uint32_t generation) {
  return (static_cast<uintptr_t>(generation) << kIndexBits) | index;
}

}  // namespace

HWND RegisterWindowHandle(TWinControl* control) {
  // The application's loop runs posted messages and paints once there are windows (not at static
  // initialisation: the application object may not exist yet then).
  static const bool pump_installed = [] {
    Application->SetMessagePump([] { return PumpMessages(); });
    return true;
  }();
  (void)pump_installed;
  auto& s = ws();
  uint32_t index;
  // Freed slots are reused before the table grows, the last freed one first.
  if (!s.free_slots.empty()) {
    index = s.free_slots.back();
    s.free_slots.pop_back();
  } else {
    index = static_cast<uint32_t>(s.slots.size());
    s.slots.push_back(Slot{});
  }
  Slot& slot = s.slots[index];
  slot.control = control;
  // The generation runs from 1 to 2047 and then starts again at 1. Its 11 bits and the 20 index
  // bits make 31, so a handle fits a positive 32-bit integer.
  slot.generation = (slot.generation + 1) & 0x7FF;
  if (slot.generation == 0) slot.generation = 1;
  return reinterpret_cast<HWND>(Encode(index, slot.generation));
}

void UnregisterWindowHandle(HWND wnd) {
  auto& s = ws();
  // A nil or stale handle stops here, so a slot cannot enter the free list twice.
  if (!FindControl(wnd)) return;
  uint32_t index = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(wnd) & ((1u << kIndexBits) - 1));
  s.slots[index].control = nullptr;
  s.free_slots.push_back(index);
  // Focus and capture are dropped without a message, since the handle no longer finds a control.
  // Messages still queued for it stay there, and the pump discards them when it fails to find the
  // window.
  if (s.focus == wnd) s.focus = nullptr;
  if (s.capture == wnd) s.capture = nullptr;
}

TWinControl* FindControl(HWND wnd) {
  auto& s = ws();
  uintptr_t v = reinterpret_cast<uintptr_t>(wnd);
  uint32_t index = static_cast<uint32_t>(v & ((1u << kIndexBits) - 1));
  uint32_t generation = static_cast<uint32_t>(v >> kIndexBits);
  // The index must be checked before the slot is read, because a handle may hold any value. Index
  // 0 covers nil.
  if (index == 0 || index >= s.slots.size()) return nullptr;
  const Slot& slot = s.slots[index];
  return slot.control && slot.generation == generation ? slot.control : nullptr;
}

HCURSOR ScreenCursor(TCursor cursor) {
  return ScreenCursors()[cursor];
}
TCursor CursorShape(HCURSOR cursor) {
  return ScreenCursors().IndexOf(cursor);
}
TCursor CurrentCursor() {
  if (Screen->Cursor() != crDefault) return Screen->Cursor();
  return ws().shown_cursor;
}

uint32_t VirtualTime() {
  return ws().clock;
}
void AdvanceVirtualTime(uint32_t ms) {
  ws().clock += ms;
}
void SetCursorPosState(TPoint screen) {
  ws().cursor_pos = screen;
}
// Bit 7 means held and bit 0 is the toggle. From 0x00 a press gives 0x81, a repeated press leaves
// 0x81, the release gives 0x01, and the next press gives 0x80.
void SetKeyStateDown(uint16_t vk, bool down) {
  uint8_t& k = ws().keys[vk & 0xFF];
  if (down) {
    if (!(k & 0x80)) k ^= 0x01;  // a fresh press toggles
    k |= 0x80;
  } else {
    k &= static_cast<uint8_t>(~0x80);
  }
}

// Shares the queue with PostMessage, so calls and messages run in the order they were posted.
void PostCall(std::function<void()> call) {
  Posted p;
  p.call = std::move(call);
  ws().queue.push_back(std::move(p));
}

bool MessagesPending() {
  if (!ws().queue.empty()) return true;
  for (TWinControl* top : ws().top_levels)
    if (WindowNeedsPaint(top)) return true;
  return false;
}

namespace {
TDesktopBackend& Backend() {
  static auto* backend = new TDesktopBackend;
  return *backend;
}
}  // namespace

void SetDesktopBackend(TDesktopBackend backend) {
  // The backend is stored first because the choice of message box handler below looks at the new
  // read_events.
  Backend() = std::move(backend);
  // A person can answer a message box now: it shows as a window.
  SetDesktopMessageBox(Backend().read_events ? TMessageBoxHandler(ShowMessageWindow) : TMessageBoxHandler());
}

bool DesktopBackendActive() {
  return static_cast<bool>(Backend().read_events);
}

void ReportDamage(TWinControl* top, const TRect& area) {
  if (Backend().damaged && !area.IsEmpty()) Backend().damaged(top, area);
}

bool PumpMessages() {
  auto& s = ws();
  bool did = false;
  if (Backend().read_events) {
    auto read = Backend().read_events;  // a handler may replace the backend
    did |= read();
  }
  // The actions update their state first (their handlers may enable and check them), so the paint shows it.
  UpdateAllActions();
  // Each round runs one queue entry or paints once. The limit keeps a handler that always posts
  // again from holding the pump forever; what is left waits for the next call.
  for (int rounds = 0; rounds < 1000; ++rounds) {
    if (!s.queue.empty()) {
      // The entry is moved out and popped before it runs, as its handler may post more or pump
      // again and so change the queue.
      Posted p = std::move(s.queue.front());
      s.queue.pop_front();
      did = true;
      if (p.call) {
        p.call();
      } else if (TWinControl* c = FindControl(p.wnd)) {
        c->Perform(p.msg, p.wparam, p.lparam);
      }
      continue;
    }
    // Paint once nothing is posted; a paint may post again.
    bool pending = false;
    // Reached only with an empty queue, so all posted changes are made before anything is painted.
    for (TWinControl* top : s.top_levels) pending |= WindowNeedsPaint(top);
    FreeControlCanvasDCs();
    if (!pending) break;
    PaintAllWindows();
    did = true;
  }
  // Presenting comes after the loop, so it follows all the painting of this pass. It does not
  // count towards the returned value.
  if (Backend().present) {
    auto present = Backend().present;
    present();
  }
  return did;
}

// The screen's width and height go to the Screen object, where GetSystemMetrics reads them;
// setting one passes the other back unchanged.
void SetSystemMetric(int index, int value) {
  if (index == SM_CXSCREEN)
    Screen->SetDesktopSize(value, Screen->DesktopHeight());
  else if (index == SM_CYSCREEN)
    Screen->SetDesktopSize(Screen->DesktopWidth(), value);
  else
    ws().metrics[index] = value;
}

// Registered windows, the top-level list and the metrics stay, so handles of living controls
// remain valid. Focus and capture are cleared without telling their windows.
void ResetWindowSystem() {
  auto& s = ws();
  s.queue.clear();
  s.focus = nullptr;
  s.capture = nullptr;
  s.cursor_pos = {};
  std::fill(std::begin(s.keys), std::end(s.keys), 0);
  s.shown_cursor = crDefault;
}

void BringTopLevelToFront(TWinControl* control) {
  auto& t = ws().top_levels;
  // Removing the control first keeps it in the list once; a window not yet listed is simply added
  // at the front.
  t.erase(std::remove(t.begin(), t.end(), control), t.end());
  t.insert(t.begin(), control);
}
void RemoveTopLevel(TWinControl* control) {
  auto& t = ws().top_levels;
  t.erase(std::remove(t.begin(), t.end(), control), t.end());
}
// This is the live list, not a copy: bringing a window to the front or removing one invalidates
// iterators of a loop over it.
const std::vector<TWinControl*>& TopLevelWindows() {
  return ws().top_levels;
}

}  // namespace vcl

using vcl::FindControl;
using vcl::ws;

LRESULT SendMessage(HWND wnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  vcl::TWinControl* c = FindControl(wnd);
  return c ? c->Perform(msg, wparam, lparam) : 0;
}

BOOL PostMessage(HWND wnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  // Checked here so the caller learns of a stale handle, and again by the pump, because the window
  // may be gone by then.
  if (!FindControl(wnd)) return 0;
  vcl::Posted p;
  p.wnd = wnd;
  p.msg = msg;
  p.wparam = wparam;
  p.lparam = lparam;
  ws().queue.push_back(std::move(p));
  return 1;
}

BOOL IsWindow(HWND wnd) {
  return FindControl(wnd) != nullptr;
}
BOOL IsWindowVisible(HWND wnd) {
  vcl::TWinControl* c = FindControl(wnd);
  return c && c->Showing();
}
BOOL IsWindowEnabled(HWND wnd) {
  vcl::TWinControl* c = FindControl(wnd);
  return c && c->Enabled();
}
// Returns whether the window was disabled before, not whether the call succeeded: 0 means either
// that it was enabled or that the handle is stale.
BOOL EnableWindow(HWND wnd, BOOL enable) {
  vcl::TWinControl* c = FindControl(wnd);
  if (!c) return 0;
  bool was_disabled = !c->Enabled();
  c->SetEnabled(enable != 0);
  return was_disabled;
}
HWND GetParent(HWND wnd) {
  vcl::TWinControl* c = FindControl(wnd);
  if (!c) return nullptr;
  if (c->Parent()) return c->Parent()->Handle();
  return c->ParentWindow();
}

HWND GetFocus() {
  return ws().focus;
}

HWND SetFocus(HWND wnd) {
  auto& s = ws();
  HWND old = s.focus;
  if (wnd && !FindControl(wnd)) return nullptr;
  if (old == wnd) return old;
  // The new focus is stored before any message goes out, so GetFocus inside the handlers already
  // answers the new window. A nil wnd clears the focus, and only the old window is told.
  s.focus = wnd;
  if (old) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(wnd), 0);
  // The old window's handler may have moved the focus on; only the window that still has it hears SETFOCUS.
  if (wnd && s.focus == wnd) SendMessage(wnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetCapture() {
  return ws().capture;
}
HWND SetCapture(HWND wnd) {
  HWND old = ws().capture;
  if (wnd && !FindControl(wnd)) return old;
  // Stored before WM_CANCELMODE is sent, so the old window's handler already sees the new owner.
  // Passing nil also notifies the old window, whereas ReleaseCapture sends nothing.
  ws().capture = wnd;
  if (old && old != wnd) SendMessage(old, WM_CANCELMODE, 0, 0);
  return old;
}
BOOL ReleaseCapture() {
  ws().capture = nullptr;
  return 1;
}

BOOL GetCursorPos(vcl::TPoint* point) {
  if (!point) return 0;
  *point = ws().cursor_pos;
  return 1;
}

int16_t GetKeyState(int vk) {
  uint8_t k = ws().keys[vk & 0xFF];
  // The held bit becomes the sign bit of the result: a stored 0x81 gives 0x8001, which is -32767.
  return static_cast<int16_t>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = vcl::ScreenCursor(ws().shown_cursor);
  ws().shown_cursor = vcl::CursorShape(cursor);
  return old;
}

int GetSystemMetrics(int index) {
  // The desktop's size is the screen object's, so that both always agree.
  if (index == SM_CXSCREEN) return vcl::Screen->DesktopWidth();
  if (index == SM_CYSCREEN) return vcl::Screen->DesktopHeight();
  auto it = ws().metrics.find(index);
  return it == ws().metrics.end() ? 0 : it->second;
}

BOOL GetClientRect(HWND wnd, vcl::TRect* rect) {
  vcl::TWinControl* c = FindControl(wnd);
  if (!c || !rect) return 0;
  *rect = c->ClientRect();
  return 1;
}

BOOL GetWindowRect(HWND wnd, vcl::TRect* rect) {
  vcl::TWinControl* c = FindControl(wnd);
  if (!c || !rect) return 0;
  // Left and Top of a child are relative to its parent, so the parent converts them; without a
  // parent they are taken as screen coordinates.
  vcl::TPoint o =
      c->Parent() ? c->Parent()->ClientToScreen(vcl::Point(c->Left(), c->Top())) : vcl::Point(c->Left(), c->Top());
  *rect = vcl::Bounds(o.x, o.y, c->Width(), c->Height());
  return 1;
}

BOOL InvalidateRect(HWND wnd, const vcl::TRect* rect, BOOL erase) {
  vcl::TWinControl* c = FindControl(wnd);
  if (!c) return 0;
  c->InvalidateArea(rect, erase != 0);
  return 1;
}

BOOL UpdateWindow(HWND wnd) {
  vcl::TWinControl* c = FindControl(wnd);
  if (!c) return 0;
  // Paints at once instead of waiting for the pump.
  vcl::PaintWindowTree(c);
  return 1;
}

BOOL ShowScrollBar(HWND wnd, int bar, BOOL show) {
  vcl::TWinControl* c = FindControl(wnd);
  if (!c) return 0;
  if (bar == SB_BOTH) {
    c->ShowScrollBar(SB_HORZ, show != 0);
    c->ShowScrollBar(SB_VERT, show != 0);
  } else {
    c->ShowScrollBar(bar, show != 0);
  }
  return 1;
}

int SetScrollInfo(HWND wnd, int bar, const SCROLLINFO* info, BOOL redraw) {
  vcl::TWinControl* c = FindControl(wnd);
  if (!c || !info) return 0;
  // For SB_CTL the control handles the message itself, and the resulting position is read back
  // from its horizontal scroll data.
  if (bar == SB_CTL) {
    c->Perform(SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info));
    return c->ScrollInfo(SB_HORZ).nPos;
  }
  SCROLLINFO& si = c->ScrollInfo(bar);
  if (info->fMask & SIF_RANGE) {
    si.nMin = info->nMin;
    si.nMax = info->nMax;
  }
  if (info->fMask & SIF_PAGE) si.nPage = info->nPage;
  if (info->fMask & SIF_POS) si.nPos = info->nPos;
  // The last position leaves a full page in view: range 0 to 99 with page 10 gives 90, so 95
  // becomes 90. If the page exceeds the range, the inner max raises the limit to nMin. This runs
  // whatever the mask says, so a smaller range also pulls the old position in.
  int top = si.nMax - std::max(static_cast<int>(si.nPage) - 1, 0);
  si.nPos = std::max(si.nMin, std::min(si.nPos, std::max(si.nMin, top)));
  if (redraw) c->InvalidateArea(nullptr, false);
  return si.nPos;
}

BOOL GetScrollInfo(HWND wnd, int bar, SCROLLINFO* info) {
  vcl::TWinControl* c = FindControl(wnd);
  if (!c || !info) return 0;
  const SCROLLINFO& si = c->ScrollInfo(bar == SB_CTL ? SB_HORZ : bar);
  // Only the fields named in the caller's mask are written; the others keep what the caller had in
  // them.
  UINT mask = info->fMask;
  if (mask & SIF_RANGE) {
    info->nMin = si.nMin;
    info->nMax = si.nMax;
  }
  if (mask & SIF_PAGE) info->nPage = si.nPage;
  if (mask & SIF_POS) info->nPos = si.nPos;
  if (mask & SIF_TRACKPOS) info->nTrackPos = si.nTrackPos;
  return 1;
}

BOOL InitializeFlatSB(HWND) {
  return 0;
}
