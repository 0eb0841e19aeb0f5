// The demo as a desktop program: QCubeDemo in a real X window on a private Xvfb, the File menu and its "Sales"
// item clicked with synthetic pointer events (XTest), and the window's pixels read back and checked not blank.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "support/xvfb.h"

namespace demo_test {
namespace {

using Clock = std::chrono::steady_clock;

// A child process, ended (SIGTERM) and reaped with this object unless it has exited.
struct Child {
  pid_t pid = -1;
  ~Child() { stop(); }
  void stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  // The exit status once it ends within `seconds`; -1 when it does not.
  int wait(int seconds) {
    auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }
};

Window find_window(Display* d, Window w, const std::string& name) {
  char* title = nullptr;
  if (XFetchName(d, w, &title) && title) {
    bool match = name == title;
    XFree(title);
    if (match) return w;
  }
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) found = find_window(d, children[i], name);
  if (children) XFree(children);
  return found;
}

template <class F>
bool wait_for(F f, int seconds) {
  for (auto until = Clock::now() + std::chrono::seconds(seconds); Clock::now() < until;) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

void click(Display* d, int x, int y) {
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XFlush(d);
}

using test_support::Screenshot;
using test_support::screenshot;

TEST(XvfbSmoke, TheDemoOpensSalesFromItsMenuInARealWindow) {
  if (!test_support::xvfb_installed()) GTEST_SKIP() << test_support::kNoXvfb << ": no X smoke test";
  test_support::XvfbServer xvfb;
  Child demo;
  ASSERT_TRUE(xvfb.start()) << "Xvfb did not start";
  const std::string display = xvfb.display();
  std::filesystem::create_directories(Q_BINARY_DIR "/test-artifacts/demo");
  demo.pid = fork();
  if (demo.pid == 0) {
    // Neither child outlives the test nor holds on to its output.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    unsetenv("QCUBE_DEMO_WEB_FOLDER");
    int log = open(Q_BINARY_DIR "/test-artifacts/demo/xvfb-demo.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(log, 1);
    dup2(log, 2);
    execl(Q_DEMO_PROGRAM, "QCubeDemo", static_cast<char*>(nullptr));
    _exit(127);
  }
  Display* user = XOpenDisplay(display.c_str());
  ASSERT_NE(user, nullptr);
  Window win = 0;
  ASSERT_TRUE(
      wait_for([&] { return (win = find_window(user, DefaultRootWindow(user), "QuorinCube Pro VCL Demo")); }, 30))
      << "no demo window";
  Screenshot start;
  ASSERT_TRUE(wait_for([&] { return (start = screenshot(user, win)).colours() > 3; }, 10)) << "the window stays blank";
  int wx = 0, wy = 0;
  Window child;
  XTranslateCoordinates(user, win, DefaultRootWindow(user), 0, 0, &wx, &wy, &child);
  // File sits at the left of the menu bar under the caption; its first item, "Sales", right under it.
  click(user, wx + 24, wy + 32);
  // The menu drops down as a window of its own, over the form: the screen under the bar changes.
  auto under_the_bar_changed = [&] {
    const Screenshot now = screenshot(user, DefaultRootWindow(user));
    if (now.width < wx + 120 || now.height < wy + 120) return false;
    int changed = 0;
    for (int y = wy + 46; y < wy + 120; ++y)
      for (int x = wx + 6; x < wx + 120; ++x)
        changed += now.pixels[size_t(y) * now.width + x] != start.pixels[size_t(y - wy) * start.width + (x - wx)];
    return changed > 200;
  };
  EXPECT_TRUE(wait_for(under_the_bar_changed, 10)) << "no menu dropped down";
  screenshot(user, DefaultRootWindow(user)).save(std::string(Q_BINARY_DIR) + "/test-artifacts/demo/xvfb-menu.png");
  click(user, wx + 40, wy + 55);
  // The grid's title is drawn in pure red once the table is open.
  Screenshot opened;
  ASSERT_TRUE(wait_for([&] { return (opened = screenshot(user, win)).count(0xFF0000) > 50; }, 30))
      << "Sales did not open";
  opened.save(std::string(Q_BINARY_DIR) + "/test-artifacts/demo/xvfb-sales.png");
  EXPECT_GT(opened.colours(), start.colours());
  // The close box ends the program, and its web folder with it.
  Atom protocols = XInternAtom(user, "WM_PROTOCOLS", False);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = win;
  e.xclient.message_type = protocols;
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(user, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(user, win, False, NoEventMask, &e);
  XFlush(user);
  EXPECT_EQ(demo.wait(20), 0);
  XCloseDisplay(user);
}

}  // namespace
}  // namespace demo_test
