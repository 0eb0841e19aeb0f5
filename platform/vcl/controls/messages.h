// Every window-message number, notification code and key code that the controls and the components use, in one
// place, with the Windows values (nothing is stored: only their consistency matters). The own messages at
// WM_USER+1233.. are kept clear of the rich edit's WM_USER+57..102.
//
// TMessage carries pointer-wide parameters. The crackers below are the only way the layer unpacks them:
// mouse points are signed 16-bit halves (a point left of a control stays negative), scroll positions are never
// taken from the 16-bit half of a scroll message (the senders pass 32-bit positions through the scroll info).
#pragma once

#include <cstdint>

#include "vcl/controls/geometry.h"

using UINT = unsigned;
using WPARAM = intptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

// Window messages.
constexpr UINT WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005,
               WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_ENABLE = 0x000A,
               WM_SETTEXT = 0x000C, WM_GETTEXT = 0x000D, WM_GETTEXTLENGTH = 0x000E, WM_PAINT = 0x000F,
               WM_CLOSE = 0x0010, WM_ERASEBKGND = 0x0014, WM_SHOWWINDOW = 0x0018, WM_CANCELMODE = 0x001F,
               WM_SETCURSOR = 0x0020, WM_WINDOWPOSCHANGING = 0x0046, WM_WINDOWPOSCHANGED = 0x0047,
               WM_CONTEXTMENU = 0x007B, WM_NCCALCSIZE = 0x0083, WM_NCHITTEST = 0x0084, WM_NCPAINT = 0x0085,
               WM_NCLBUTTONDOWN = 0x00A1, WM_GETDLGCODE = 0x0087;
constexpr UINT WM_KEYFIRST = 0x0100, WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102, WM_SYSKEYDOWN = 0x0104,
               WM_SYSKEYUP = 0x0105, WM_SYSCHAR = 0x0106, WM_KEYLAST = 0x0108;
constexpr UINT WM_COMMAND = 0x0111, WM_HSCROLL = 0x0114, WM_VSCROLL = 0x0115;
constexpr UINT WM_MOUSEFIRST = 0x0200, WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202,
               WM_LBUTTONDBLCLK = 0x0203, WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205, WM_RBUTTONDBLCLK = 0x0206,
               WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208, WM_MBUTTONDBLCLK = 0x0209, WM_MOUSEWHEEL = 0x020A,
               WM_MOUSELAST = 0x020D, WM_MOUSELEAVE = 0x02A3;
constexpr UINT WM_USER = 0x0400;

// Edit, rich edit and scroll-bar messages.
constexpr UINT EM_GETRECT = 0x00B2, EM_SETRECT = 0x00B3, EM_UNDO = 0x00C7, SBM_SETSCROLLINFO = 0x00E9,
               SBM_GETSCROLLINFO = 0x00EA;
constexpr UINT EM_FORMATRANGE = WM_USER + 57, EM_STREAMIN = WM_USER + 73, EM_SETUNDOLIMIT = WM_USER + 82,
               EM_SETTEXTMODE = WM_USER + 89, EM_SETWORDWRAPMODE = WM_USER + 102;

// The components' own messages: broadcast to graphic children, update a child's DC, ask for the client rectangle.
constexpr UINT WM_BROADCAST_GRAPHIC = WM_USER + 1233, OCM_UPDATEFDC = WM_USER + 1234,
               OCM_GETCLIENTRECT = WM_USER + 1235;

// The class library's control messages and reflected notifications.
constexpr UINT CM_BASE = 0xB000;
constexpr UINT CM_ACTIVATE = CM_BASE + 0, CM_DEACTIVATE = CM_BASE + 1, CM_CANCELMODE = CM_BASE + 4,
               CM_DIALOGKEY = CM_BASE + 5, CM_DIALOGCHAR = CM_BASE + 6, CM_FOCUSCHANGED = CM_BASE + 7,
               CM_PARENTFONTCHANGED = CM_BASE + 8, CM_PARENTCOLORCHANGED = CM_BASE + 9,
               CM_VISIBLECHANGED = CM_BASE + 11, CM_ENABLEDCHANGED = CM_BASE + 12, CM_COLORCHANGED = CM_BASE + 13,
               CM_FONTCHANGED = CM_BASE + 14, CM_CURSORCHANGED = CM_BASE + 15, CM_TEXTCHANGED = CM_BASE + 18,
               CM_MOUSEENTER = CM_BASE + 19, CM_MOUSELEAVE = CM_BASE + 20, CM_BUTTONPRESSED = CM_BASE + 24,
               CM_ENTER = CM_BASE + 26, CM_EXIT = CM_BASE + 27, CM_DESIGNHITTEST = CM_BASE + 28,
               CM_WANTSPECIALKEY = CM_BASE + 30, CM_RELEASE = CM_BASE + 33, CM_CHILDKEY = CM_BASE + 46,
               CM_DRAG = CM_BASE + 47, CM_HINTSHOW = CM_BASE + 48;
constexpr UINT CN_BASE = 0xBC00;
constexpr UINT CN_COMMAND = CN_BASE + WM_COMMAND, CN_KEYDOWN = CN_BASE + WM_KEYDOWN, CN_KEYUP = CN_BASE + WM_KEYUP,
               CN_CHAR = CN_BASE + WM_CHAR, CN_SYSKEYDOWN = CN_BASE + WM_SYSKEYDOWN, CN_HSCROLL = CN_BASE + WM_HSCROLL,
               CN_VSCROLL = CN_BASE + WM_VSCROLL;

// WM_GETDLGCODE answers.
constexpr int DLGC_WANTARROWS = 0x1, DLGC_WANTTAB = 0x2, DLGC_WANTALLKEYS = 0x4, DLGC_WANTCHARS = 0x80,
              DLGC_DEFPUSHBUTTON = 0x10, DLGC_UNDEFPUSHBUTTON = 0x20, DLGC_BUTTON = 0x2000;

// Hit-test codes.
constexpr int HTERROR = -2, HTTRANSPARENT = -1, HTNOWHERE = 0, HTCLIENT = 1, HTCAPTION = 2, HTHSCROLL = 6,
              HTVSCROLL = 7, HTMENU = 5, HTBORDER = 18;

// Scroll bars: which bar, notification codes, scroll-info masks.
constexpr int SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3;
constexpr int SB_LINEUP = 0, SB_LINELEFT = 0, SB_LINEDOWN = 1, SB_LINERIGHT = 1, SB_PAGEUP = 2, SB_PAGELEFT = 2,
              SB_PAGEDOWN = 3, SB_PAGERIGHT = 3, SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5, SB_TOP = 6, SB_LEFT = 6,
              SB_BOTTOM = 7, SB_RIGHT = 7, SB_ENDSCROLL = 8;
constexpr UINT SIF_RANGE = 0x1, SIF_PAGE = 0x2, SIF_POS = 0x4, SIF_DISABLENOSCROLL = 0x8, SIF_TRACKPOS = 0x10,
               SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

// SetWindowPos flags, the WINDOWPOS of WM_WINDOWPOSCHANGED.
constexpr UINT SWP_NOSIZE = 0x1, SWP_NOMOVE = 0x2, SWP_NOZORDER = 0x4, SWP_NOREDRAW = 0x8, SWP_NOACTIVATE = 0x10,
               SWP_SHOWWINDOW = 0x40, SWP_HIDEWINDOW = 0x80;

// GetDCEx flags.
constexpr uint32_t DCX_WINDOW = 0x1, DCX_CACHE = 0x2, DCX_CLIPCHILDREN = 0x8, DCX_CLIPSIBLINGS = 0x10,
                   DCX_PARENTCLIP = 0x20, DCX_LOCKWINDOWUPDATE = 0x400;

// Class styles, window styles, extended styles.
constexpr uint32_t CS_VREDRAW = 0x1, CS_HREDRAW = 0x2, CS_DBLCLKS = 0x8;
constexpr uint32_t WS_POPUP = 0x80000000u, WS_CHILD = 0x40000000u, WS_VISIBLE = 0x10000000u, WS_DISABLED = 0x08000000u,
                   WS_CLIPSIBLINGS = 0x04000000u, WS_CLIPCHILDREN = 0x02000000u, WS_CAPTION = 0x00C00000u,
                   WS_BORDER = 0x00800000u, WS_VSCROLL = 0x00200000u, WS_HSCROLL = 0x00100000u,
                   WS_THICKFRAME = 0x00040000u, WS_TABSTOP = 0x00010000u;
constexpr uint32_t WS_EX_TOPMOST = 0x8, WS_EX_TOOLWINDOW = 0x80, WS_EX_CLIENTEDGE = 0x200,
                   WS_EX_CONTROLPARENT = 0x10000;

// Key-state bits of mouse messages.
constexpr WPARAM MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8, MK_MBUTTON = 0x10;

// Virtual keys named by the callers.
constexpr uint16_t VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_CANCEL = 0x03, VK_MBUTTON = 0x04, VK_BACK = 0x08,
                   VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12,
                   VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24,
                   VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_EXECUTE = 0x2B, VK_INSERT = 0x2D,
                   VK_DELETE = 0x2E, VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_APPS = 0x5D, VK_NUMPAD0 = 0x60,
                   VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F,
                   VK_F1 = 0x70, VK_F4 = 0x73, VK_F10 = 0x79, VK_F12 = 0x7B;

// System metrics and device capabilities (see metrics in controls.h for the values).
constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CYCAPTION = 4, SM_CYMENU = 15,
              SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CYVTHUMB = 9, SM_CXHTHUMB = 10, SM_CXDOUBLECLK = 36,
              SM_CYDOUBLECLK = 37, SM_CXEDGE = 45, SM_CYEDGE = 46, SM_CXDRAG = 68, SM_CYDRAG = 69;

// Enough of the Windows structures to pass them by pointer in LParam.
struct SCROLLINFO {
  UINT cbSize = sizeof(SCROLLINFO);
  UINT fMask = 0;
  int nMin = 0;
  int nMax = 0;
  UINT nPage = 0;
  int nPos = 0;
  int nTrackPos = 0;
};

struct WINDOWPOS {
  HWND hwnd = nullptr;
  HWND hwndInsertAfter = nullptr;
  int x = 0, y = 0, cx = 0, cy = 0;
  UINT flags = 0;
};

struct NCCALCSIZE_PARAMS {
  vcl::TRect rgrc[3];  // [0]: the window rectangle in, the client rectangle out (parent client coordinates)
  WINDOWPOS* lppos = nullptr;
};

namespace vcl {

struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

// Packing and unpacking of message parameters.
constexpr LPARAM MakeLParam(int lo, int hi) {
  return static_cast<LPARAM>(static_cast<uint32_t>(static_cast<uint16_t>(lo)) |
                             (static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16));
}
constexpr int LoWord(intptr_t v) {
  return static_cast<uint16_t>(v & 0xFFFF);
}
constexpr int HiWord(intptr_t v) {
  return static_cast<uint16_t>((v >> 16) & 0xFFFF);
}
// Mouse coordinates are sign-extended halves.
constexpr int MsgX(LPARAM l) {
  return static_cast<int16_t>(static_cast<uint16_t>(l & 0xFFFF));
}
constexpr int MsgY(LPARAM l) {
  return static_cast<int16_t>(static_cast<uint16_t>((l >> 16) & 0xFFFF));
}
constexpr TPoint MsgPoint(LPARAM l) {
  return TPoint{MsgX(l), MsgY(l)};
}
constexpr LPARAM PointToLParam(TPoint p) {
  return MakeLParam(p.x, p.y);
}
// Scroll messages: the code is the low word of WParam; the position never comes from the high word.
constexpr int ScrollCode(WPARAM w) {
  return LoWord(w);
}
// Key data of key messages: bit 29 says Alt was held, bit 30 that the key was already down, bit 31 a release.
constexpr LPARAM KF_ALTDOWN_BIT = LPARAM{1} << 29;

}  // namespace vcl
