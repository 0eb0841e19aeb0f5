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
