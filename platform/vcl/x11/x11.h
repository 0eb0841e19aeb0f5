// The X11 desktop backend: shows the controls layer's top-level windows as real X windows.
//
// One X window per shown top-level window (forms get a title and the close box; popups are override-redirect);
// child controls are not X windows. The controls paint into each top-level window's backing store as they do
// headless; the backend copies the areas they damaged onto the X window (cairo-xlib) at the end of each pump pass,
// and copies again on Expose. A move or resize of the X window sets the form's bounds; the close box sends WM_CLOSE;
// pointer and key events enter the same input router the tests drive (`vcl::input::`), in screen coordinates, with
// the virtual clock moved by the server's event times so double clicks work. The shape of CurrentCursor() is shown
// as a font cursor.
//
// The main thread reads X events in each pump pass; a watcher thread only wakes the main loop when the
// connection has something to read.
// REQUIRES: everything here runs on the main thread.
#pragma once

#include <cstdint>

#include "vcl/controls/controls.h"

namespace vcl::x11 {

// Connects to `display_name` (nullptr: $DISPLAY) and joins the pump. False, and headless stays, when the display
// cannot be opened. Starting again while running does nothing and answers true.
bool Start(const char* display_name = nullptr);
// DISPLAY set means X11; otherwise (or when the display cannot be opened) the program stays headless.
bool StartFromEnvironment();
// Destroys the X windows, leaves the pump and closes the connection.
void Stop();
bool Running();

// The X window that shows a top-level window (0 when it has none).
unsigned long WindowOf(const TWinControl* top);
// The X font-cursor glyph (XC_*) the windows show now.
unsigned CursorGlyph();
// The X keysym's virtual-key code (0 when the key has none).
uint16_t VirtualKeyOf(unsigned long keysym);

}  // namespace vcl::x11
