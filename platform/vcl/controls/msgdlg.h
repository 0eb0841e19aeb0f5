// Message boxes as windows: the window that MessageBoxA, MessageDlg, ShowMessage and the application's exception
// display show while a desktop backend is installed (window.h: installing a backend makes it the message-box
// handlers' desktop window, see vcl/classes/dialogs.h). Headless they keep answering through the handler or
// standard error.
//
// The window is a dialog form centred on the form that has the focus (else the main form, else the screen): the
// kind's icon (none for mtCustom), the text wrapped to at most kMessageTextWidth pixels, and the buttons in the
// request's order, centred under it with the class library's captions ("OK", "Cancel", "&Yes", "&No", "&Abort",
// "&Retry", "&Ignore", "&All", "N&o to All", "Yes to &All", "&Help"). The default button has the focus; Enter
// clicks the focused button, Esc the cancel button (Cancel, else No, else a lone OK), Tab and Shift+Tab move
// between the buttons, a button's letter (with or without Alt) clicks it, the close box answers as Esc does.
// Every other window is disabled while it is open. The answer is the clicked button's result (IDOK, IDYES ... as
// MessageBoxA returns them; the same values as mrOk, mrYes ...).
#pragma once

#include "vcl/classes/dialogs.h"

namespace vcl {

constexpr int kMessageTextWidth = 420;

// Shows the request as a window and waits for the answer. Headless, once nothing is left in the queue to answer
// it, the window closes with the cancel button's result (the default button's when there is no cancel button).
TModalResult ShowMessageWindow(const TMessageBoxRequest& request);

}  // namespace vcl
