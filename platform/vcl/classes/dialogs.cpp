/*
 * Turns the different ways of asking for a message box into one request and passes it to a
 * replaceable handler, whose answer becomes the result. MessageBoxA decodes a bit mask, while
 * MessageDlg and ShowMessage fill the request from their arguments, and all three end in
 * ShowMessageBox. The current handler and the desktop window are shared between threads, so one
 * mutex guards both. The file also holds the process-wide screen object, which reports cursor
 * changes.
 */
#include "vcl/classes/dialogs.h"

#include "vcl/classes/application.h"
#include "vcl/classes/thread.h"

#include <cstdio>
#include <mutex>

namespace vcl {
namespace {

std::mutex handler_mutex;

TMessageBoxHandler& desktop_window() {
  static TMessageBoxHandler window;
  return window;
}

TModalResult headless(const TMessageBoxRequest& request) {
  TMessageBoxHandler window;
  {
    // The window is copied under the lock and called after it is released; a box may stay open for
    // long, and its code may itself install a handler, which would deadlock on this non-recursive
    // mutex.
    std::lock_guard<std::mutex> lock(handler_mutex);
    window = desktop_window();
  }
  // Windows belong to the main thread; a message from another thread still reaches standard error.
  if (window && IsMainThread()) return window(request);
  std::fprintf(stderr, "%s: %s\n", request.Caption.c_str(), request.Text.c_str());
  return request.Default;
}

TMessageBoxHandler& current_handler() {
  // Starts as headless and is never left empty by SetMessageBoxHandler, so ShowMessageBox can call
  // it untested.
  static TMessageBoxHandler handler = headless;
  return handler;
}

TMsgDlgType type_of_icon(unsigned type) {
  // The icon sits in the second hex digit: 0x24 gives 0x20, a question, hence mtConfirmation. No
  // icon gives mtCustom.
  switch (type & 0xF0) {
    case MB_ICONERROR: return mtError;
    case MB_ICONQUESTION: return mtConfirmation;
    case MB_ICONWARNING: return mtWarning;
    case MB_ICONINFORMATION: return mtInformation;
    default: return mtCustom;
  }
}

std::vector<TModalResult> buttons_of(unsigned type) {
  // The button set is the lowest hex digit, so 0x24 gives 4, Yes and No. Unknown values fall back
  // to OK, and the list is never empty.
  switch (type & 0xF) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
  }
}

std::string title() {
  return Application ? Application->Title() : std::string();
}

}  // namespace

TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler) {
  std::lock_guard<std::mutex> lock(handler_mutex);
  TMessageBoxHandler previous = std::move(current_handler());
  current_handler() = handler ? std::move(handler) : TMessageBoxHandler(headless);
  return previous;
}

void SetDesktopMessageBox(TMessageBoxHandler window) {
  std::lock_guard<std::mutex> lock(handler_mutex);
  desktop_window() = std::move(window);
}

TModalResult ShowMessageBox(const TMessageBoxRequest& request) {
  TMessageBoxHandler handler;
  {
    std::lock_guard<std::mutex> lock(handler_mutex);
    handler = current_handler();
  }
  return handler(request);
}

int MessageBoxA(void*, const char* text, const char* caption, unsigned type) {
  TMessageBoxRequest request;
  request.Text = text ? text : "";
  request.Caption = caption ? caption : "Error";
  request.Type = type_of_icon(type);
  request.Buttons = buttons_of(type);
  // The third hex digit picks the default button: 0x124 gives index 1, which is IDNO. An index
  // past the end, such as 2 with two buttons, falls back to the first.
  size_t default_index = (type >> 8) & 0xF;
  request.Default = request.Buttons[default_index < request.Buttons.size() ? default_index : 0];
  return ShowMessageBox(request);
}

TModalResult MessageDlg(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, int) {
  // Indexed by TMsgDlgType, so the order must follow the enum; mtCustom lies past the end and is
  // handled before the lookup.
  static const char* const captions[] = {"Warning", "Error", "Information", "Confirm"};
  static const std::pair<TMsgDlgBtn, TModalResult> results[] = {
      {mbYes, mrYes},     {mbNo, mrNo},         {mbOK, mrOk},   {mbCancel, mrCancel},   {mbAbort, mrAbort},
      {mbRetry, mrRetry}, {mbIgnore, mrIgnore}, {mbAll, mrAll}, {mbNoToAll, mrNoToAll}, {mbYesToAll, mrYesToAll},
      {mbHelp, mrHelp}};
  TMessageBoxRequest request;
  request.Text = msg;
  request.Caption = type == mtCustom ? title() : captions[type];
  request.Type = type;
  // The table's order, not the caller's, decides the order shown: a set of mbCancel and mbYes
  // gives mrYes, then mrCancel.
  for (const auto& [button, result] : results)
    if (buttons.Contains(button)) request.Buttons.push_back(result);
  if (request.Buttons.empty()) request.Buttons.push_back(mrOk);
  request.Default = buttons.Contains(mbOK)      ? mrOk
                    : buttons.Contains(mbYes)   ? mrYes
                    : buttons.Contains(mbRetry) ? mrRetry
                                                : request.Buttons.front();
  return ShowMessageBox(request);
}

void ShowMessage(const std::string& msg) {
  TMessageBoxRequest request;
  request.Text = msg;
  request.Caption = title();
  request.Type = mtInformation;
  request.Buttons = {mrOk};
  ShowMessageBox(request);
}

void TScreen::SetCursor(TCursor value) {
  if (value == cursor_) return;
  // Stored before the callback, so a handler that reads Cursor sees the new shape, and setting the
  // same one again returns at once.
  cursor_ = value;
  if (OnCursorChange) OnCursorChange(value);
}

// Never destroyed: code running at exit may still set the cursor.
TScreen* Screen = new TScreen(nullptr);

}  // namespace vcl
