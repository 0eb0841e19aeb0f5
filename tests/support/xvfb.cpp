/*
 * Launches Xvfb and openbox as child processes and reads window state and pixels back over X
 * connections the caller supplies. A test starts the server first and opens its own connection to
 * the display string the server reports; it can then pass both to the window manager's start. The
 * property and tree helpers serve that start, which polls them to learn when windows are really
 * being managed, and are open to callers too. Screenshots are copied out of the server into plain
 * pixel vectors, so they can be counted or saved with no X connection.
 */
#include "support/xvfb.h"

#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace test_support {

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr const char* kOpenbox = "/usr/bin/openbox";

// Xlib's default error handler ends the program. With this one installed a failed request only
// shows in the return value of the call.
int ignore_x_error(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

const char* const kNoXvfb = "Xvfb is not installed (scripts/install-deps adds it)";
const char* const kNoOpenbox = "openbox is not installed (scripts/install-deps adds it)";

bool WindowManager::installed() {
  return access(kOpenbox, X_OK) == 0;
}

bool WindowManager::start(const std::string& display, Display* user) {
  if (pid_ > 0) return true;
  if (!installed()) return false;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // The death signal survives the exec. Linux sends it when the thread that forked ends, so the
    // starting thread has to outlive the manager.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    setenv("DISPLAY", display.c_str(), 1);
    execl(kOpenbox, "openbox", "--sm-disable", static_cast<char*>(nullptr));
    // Reached only when the exec failed. _exit skips the exit handlers and stdio buffers copied
    // from the test program, which exit would run and flush a second time.
    _exit(127);
  }
  pid_ = pid;
  // A manager is running once the root names its check window and that window, which exists, names itself (the
  // extended window manager hints; a property left on the root by a manager that has gone names a window that is
  // gone, or one that does not name itself).
  const Window root = DefaultRootWindow(user);
  bool announced = false;
  // At most 400 rounds of 10 ms, so about four seconds.
  for (int i = 0; i < 400 && !announced; ++i) {
    const Window check = supporting_wm_check(user, root);
    announced = check && supporting_wm_check(user, check) == check;
    if (!announced) usleep(10000);
  }
  if (!announced) return false;
  // Openbox announces itself before it has finished starting, and a window mapped in that moment may be left
  // unmapped, its map request lost. A probe window, mapped again until the manager frames it, shows that it now
  // manages new windows.
  XSetWindowAttributes a{};
  const Window probe = XCreateWindow(user, root, 0, 0, 10, 10, 0, CopyFromParent, InputOutput, CopyFromParent, 0, &a);
  bool framed = false;
  for (int i = 0; i < 400 && !framed; ++i) {
    // Rounds 0, 20, 40 and so on map the probe afresh, roughly every 200 ms, which leaves the
    // manager time to answer one map request before the next.
    if (i % 20 == 0) {
      XUnmapWindow(user, probe);
      XMapWindow(user, probe);
    }
    XSync(user, False);
    // A reparented probe has a parent other than the root. A failed query gives 0, which also
    // differs from the root, so the viewable test is needed as well.
    framed = parent_of(user, probe) != root && viewable(user, probe);
    if (!framed) usleep(10000);
  }
  XDestroyWindow(user, probe);
  XSync(user, False);
  return framed;
}

void WindowManager::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // Blocks until the child has ended and reaps it, so no zombie remains. Clearing the pid
  // afterwards makes a second call, such as the destructor's, do nothing.
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

Window supporting_wm_check(Display* display, Window w) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window named = 0;
  if (XGetWindowProperty(display, w, XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False, XA_WINDOW,
                         &type, &format, &count, &after, &data) == Success &&
      data) {
    // Xlib hands back format 32 items as C longs, even where a long has 64 bits, hence the cast to
    // long rather than to a 32-bit type.
    if (type == XA_WINDOW && format == 32 && count == 1) named = static_cast<Window>(*reinterpret_cast<long*>(data));
    XFree(data);
  }
  return named;
}

Window parent_of(Display* display, Window w) {
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(display, w, &root, &parent, &kids, &n)) return 0;
  if (kids) XFree(kids);
  return parent;
}

// Climbs parent by parent until the next step would be the root. With client A inside frame B
// below the root, A gives B and B gives itself; a failed query gives 0.
Window top_of(Display* display, Window w) {
  for (;;) {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(display, w, &root, &parent, &kids, &n)) return 0;
    if (kids) XFree(kids);
    if (parent == root || parent == 0) return w;
    w = parent;
  }
}

bool viewable(Display* display, Window w) {
  XWindowAttributes a;
  // IsViewable requires the window and all its ancestors to be mapped; a mapped window inside an
  // unmapped frame does not count.
  return w && XGetWindowAttributes(display, w, &a) && a.map_state == IsViewable;
}

std::vector<Atom> atoms_of(Display* display, Window w, const char* property) {
  Atom type;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = nullptr;
  std::vector<Atom> out;
  // Reads at most 64 atoms. A missing property, or one of another type, yields a count of 0 and so
  // an empty vector.
  if (XGetWindowProperty(display, w, XInternAtom(display, property, False), 0, 64, False, XA_ATOM, &type, &format,
                         &count, &after, &data) == Success &&
      data) {
    const auto* atoms = reinterpret_cast<const long*>(data);
    for (unsigned long i = 0; i < count; ++i) out.push_back(static_cast<Atom>(atoms[i]));
    XFree(data);
  }
  return out;
}

bool xvfb_installed() {
  return access(kXvfb, X_OK) == 0;
}

bool XvfbServer::start() {
  if (pid_ > 0) return true;
  if (!xvfb_installed()) return false;
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    close(fds[0]);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    std::string fd = std::to_string(fds[1]);
    execl(kXvfb, "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent must drop its write end: only then does read report end of file when the child dies
  // early, instead of the loop waiting out the full ten seconds.
  close(fds[1]);
  std::string number;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       std::chrono::steady_clock::now() < until;) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    // The server writes its display number in digits and then a newline, so "57\n" becomes ":57"
    // below. End of file or a read error also ends the loop.
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  // Set before the check below because stop needs the pid to end and reap a server that reported
  // no number.
  pid_ = pid;
  if (number.empty()) {
    stop();
    return false;
  }
  display_ = ":" + number;
  return true;
}

void XvfbServer::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  display_.clear();
}

size_t Screenshot::colours() const {
  return std::set<uint32_t>(pixels.begin(), pixels.end()).size();
}

size_t Screenshot::count(uint32_t rgb) const {
  return size_t(std::count(pixels.begin(), pixels.end(), rgb));
}

void Screenshot::save(const std::string& path) const {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  // Copied row by row since cairo's stride may exceed width * 4 bytes. The pixels need no
  // conversion: RGB24 also keeps each one in a native 32-bit word with red in bits 16 to 23.
  for (int y = 0; y < height; ++y)
    memcpy(data + y * stride, &pixels[size_t(y) * size_t(width)], size_t(width) * sizeof(uint32_t));
  cairo_surface_mark_dirty(s);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

Screenshot screenshot(Display* display, Window window, int x, int y, int width, int height) {
  // The handler is process-wide: the one in place (the backend's, in a program that has one) comes back after.
  XSync(display, False);
  XErrorHandler previous = XSetErrorHandler(ignore_x_error);
  XImage* image = XGetImage(display, window, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  XSync(display, False);
  XSetErrorHandler(previous);
  Screenshot shot;
  if (!image) return shot;
  shot.width = width;
  shot.height = height;
  shot.pixels.reserve(size_t(width) * size_t(height));
  // Row order is what at() relies on: in a picture 10 wide, x 3 and y 2 is index 23. The mask
  // clears the top byte, so 0xFF102030 is stored as 0x102030 and compares equal to a plain RGB
  // value.
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col) shot.pixels.push_back(uint32_t(XGetPixel(image, col, row)) & 0xFFFFFF);
  XDestroyImage(image);
  return shot;
}

Screenshot screenshot(Display* display, Window window) {
  XSync(display, False);
  XErrorHandler previous = XSetErrorHandler(ignore_x_error);
  XWindowAttributes a;
  const bool known = XGetWindowAttributes(display, window, &a);
  XSync(display, False);
  XSetErrorHandler(previous);
  if (!known) return {};
  return screenshot(display, window, 0, 0, a.width, a.height);
}

std::string artifact_png(const std::string& suite, const std::string& name) {
  std::string dir = std::string(Q_BINARY_DIR) + "/test-artifacts/" + suite;
  std::filesystem::create_directories(dir);
  return dir + "/" + name + ".png";
}

}  // namespace test_support
