// Message boxes and the screen cursor.
//
// Every message box (MessageBoxA, MessageDlg, ShowMessage, the application's exception display) goes
// through one replaceable handler that receives the text, the caption, the kind and the buttons (as
// the results they give) and answers one of them. The default handler shows the GUI layer's message
// window while one is set (SetDesktopMessageBox: the controls layer sets it while a desktop backend is
// installed) and the call comes on the main thread; otherwise it writes "caption: text" to standard
// error and answers the default button. Tests install a handler that records and scripts the answers.
// Screen->Cursor is a process-wide cursor shape; a GUI back end follows it through OnCursorChange.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vcl/classes/component.h"
#include "vcl/rtl/set.h"

namespace vcl {

// Button sets, icons and default buttons of MessageBoxA, with the Windows values.
constexpr unsigned MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
                   MB_RETRYCANCEL = 0x5;
constexpr unsigned MB_ICONERROR = 0x10, MB_ICONSTOP = 0x10, MB_ICONHAND = 0x10, MB_ICONQUESTION = 0x20,
                   MB_ICONWARNING = 0x30, MB_ICONEXCLAMATION = 0x30, MB_ICONINFORMATION = 0x40, MB_ICONASTERISK = 0x40;
constexpr unsigned MB_DEFBUTTON1 = 0x000, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200;
// Results; the modal results mrOk..mrNo share these values.
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };
using TMsgDlgButtons = TSet<TMsgDlgBtn>;
using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7,
                       mrAll = 8, mrNoToAll = 9, mrYesToAll = 10, mrHelp = 11;

struct TMessageBoxRequest {
  std::string Text;
  std::string Caption;
  TMsgDlgType Type = mtCustom;
  std::vector<TModalResult> Buttons;  // in the order shown
  TModalResult Default = mrOk;
};

using TMessageBoxHandler = std::function<TModalResult(const TMessageBoxRequest&)>;

// Installs a handler and returns the previous one; an empty handler restores the headless default.
TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler);
// The window the default handler shows on a desktop; an empty one returns to standard error.
void SetDesktopMessageBox(TMessageBoxHandler window);
// Shows a request through the current handler.
TModalResult ShowMessageBox(const TMessageBoxRequest& request);

// owner is ignored (no windows here). Answers IDOK, IDYES, ... as the buttons of type allow.
int MessageBoxA(void* owner, const char* text, const char* caption, unsigned type);
// Caption by kind ("Warning", "Error", "Information", "Confirm"; the application's title for mtCustom).
// The default button is OK when offered, else Yes, else Retry, else the first button.
TModalResult MessageDlg(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, int help_ctx);
// An information box with OK, captioned with the application's title.
void ShowMessage(const std::string& msg);

// Cursor shapes, with the class library's values.
using TCursor = int16_t;
constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6, crSizeNS = -7,
                  crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10, crHourGlass = -11, crDrag = -12, crNoDrop = -13,
                  crHSplit = -14, crVSplit = -15, crMultiDrag = -16, crSQLWait = -17, crNo = -18, crAppStart = -19,
                  crHelp = -20, crHandPoint = -21, crSizeAll = -22;

class TScreen : public TComponent {
  VCL_CLASS(TScreen, TComponent)
 public:
  explicit TScreen(TComponent* owner) : TComponent(owner) {}
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor value);
  // Called after every change of Cursor.
  std::function<void(TCursor)> OnCursorChange;

  // The desktop as the GUI layer reports it: one fixed 1280x1024 screen at 96 DPI unless it says otherwise.
  int DesktopWidth() const { return desktop_width_; }
  int DesktopHeight() const { return desktop_height_; }
  int Width() const { return desktop_width_; }
  int Height() const { return desktop_height_; }
  void SetDesktopSize(int width, int height) {
    desktop_width_ = width;
    desktop_height_ = height;
  }
  int PixelsPerInch() const { return 96; }
  // Font face names the GUI layer offers, sorted; empty until it fills them.
  std::vector<std::string>& Fonts() { return fonts_; }

 private:
  TCursor cursor_ = crDefault;
  int desktop_width_ = 1280;
  int desktop_height_ = 1024;
  std::vector<std::string> fonts_;
};

extern TScreen* Screen;

}  // namespace vcl
