// The program's clipboard as the desktop's CLIPBOARD selection (ICCCM): what the program copies is offered to
// other programs (as UTF8_STRING, TEXT, STRING in Latin-1, and text/rtf beside it when there is RTF), and what
// another program copied is read when the program pastes. Line ends travel as "\n" on the desktop.
// Used by the X11 backend only; REQUIRES: the main thread.
#pragma once

#include <X11/Xlib.h>

namespace vcl::x11 {

// Makes the selection window and joins the controls layer's clipboard as its desktop backend.
void StartClipboard(Display* dpy);
// Answers the selection events of the clipboard's window; false for any other event.
bool ClipboardEvent(XEvent& ev);
void StopClipboard();

}  // namespace vcl::x11
