// A private X server for the tests that need a real one, and the window's pixels read back from it. Xvfb picks a
// free display number itself (-displayfd), so parallel test programs never share or steal a display.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <X11/Xlib.h>

namespace test_support {

// The message a test skips with when the machine has no Xvfb.
extern const char* const kNoXvfb;

// Whether Xvfb can be started at all.
bool xvfb_installed();

// One Xvfb, ended (SIGTERM) and reaped with this object. The server also dies with the test program, so a
// crashed test leaves no X server behind.
class XvfbServer {
 public:
  XvfbServer() = default;
  ~XvfbServer() { stop(); }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // Starts the server unless it runs already; false when it is not installed or does not come up in time.
  bool start();
  void stop();
  bool running() const { return pid_ > 0; }
  // ":N" once started, else empty.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The message a test skips with when the machine has no openbox.
extern const char* const kNoOpenbox;

// A window manager (openbox) on a private display, ended by its own pid with this object; it dies with the test
// program too.
class WindowManager {
 public:
  WindowManager() = default;
  ~WindowManager() { stop(); }
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  static bool installed();
  // Starts it on `display` unless it runs already and waits until it frames new windows (`user`: a connection of
  // the test's own to that display); false when it does not take the screen in time.
  bool start(const std::string& display, Display* user);
  void stop();

 private:
  pid_t pid_ = -1;
};

// The window a manager names in a window's _NET_SUPPORTING_WM_CHECK (0 when none).
Window supporting_wm_check(Display* display, Window w);
// The window directly below the root that holds `w`: a manager's frame, or `w` itself when it is not framed.
Window top_of(Display* display, Window w);
Window parent_of(Display* display, Window w);
bool viewable(Display* display, Window w);
// The atoms of a window's property of type ATOM (the allowed actions, the window type, the state).
std::vector<Atom> atoms_of(Display* display, Window w, const char* property);

// The pixels of a window as the X server shows them, 0x00RRGGBB row by row.
struct Screenshot {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;

  bool empty() const { return pixels.empty(); }
  uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  size_t colours() const;
  size_t count(uint32_t rgb) const;
  // Writes a PNG for a person to look at, making the folder as needed.
  void save(const std::string& path) const;
};

// The window's pixels; empty when the server cannot give them (a window caught between map and resize makes
// XGetImage fail: the error is swallowed rather than ending the program, and the caller tries again).
Screenshot screenshot(Display* display, Window window);
// The pixels of a rectangle of the window.
Screenshot screenshot(Display* display, Window window, int x, int y, int width, int height);

// Where a test's pictures go: <build>/test-artifacts/<suite>/<name>.png, the folder made as needed.
std::string artifact_png(const std::string& suite, const std::string& name);

}  // namespace test_support
