/*
 * Lets the program own or read the desktop's CLIPBOARD selection through one window of its own.
 * Copied data stays in the controls layer's clipboard and is converted only when another program's
 * request arrives as an event. Pasting runs the other way: a conversion is requested from the
 * owner, and the call blocks until the answer or a timeout. Requests from other programs are still
 * served during that wait. Start, event and stop functions share a single backend instance, and
 * events reach it only between start and stop.
 */
#include "vcl/x11/clipboard.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "vcl/controls/clipbrd.h"

namespace vcl::x11 {
namespace {

// How long a paste waits for another program to answer before it pastes nothing.
constexpr auto kAnswerTimeout = std::chrono::milliseconds(1000);

// Only a "\r" directly before "\n" is dropped, so "a\r\nb\rc" becomes "a\nb\rc".
std::string ToDesktopLines(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// STRING is Latin-1: characters beyond it become '?'.
std::string ToLatin1(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      // For "é", bytes C3 A9: 0x03 << 6 is 0xC0, and 0x29 from the second byte makes 0xE9, which
      // fits Latin-1.
      unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      out += cp < 0x100 ? static_cast<char>(cp) : '?';
      i += 2;
      continue;
    }
    // A longer sequence gives one '?' for the whole character: for "€" (E2 82 AC) the loop below
    // skips 82 and AC.
    out += '?';
    ++i;
    while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
  }
  return out;
}

// Each byte from 0x80 up becomes two: 0xE9 gives 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
std::string FromLatin1(const std::string& latin1) {
  std::string out;
  for (unsigned char c : latin1) {
    if (c < 0x80)
      out += static_cast<char>(c);
    else
      out += static_cast<char>(0xC0 | (c >> 6)), out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Keeps no copy of the data: each request is answered from what Clipboard() holds at that moment.
class DesktopClipboard : public ClipboardBackend {
 public:
  explicit DesktopClipboard(Display* dpy) : dpy_(dpy) {
    // Never mapped here: it exists to own the selection, receive its events and hold the property
    // that answers arrive in.
    win_ = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), -10, -10, 1, 1, 0, 0, 0);
    clipboard_ = XInternAtom(dpy, "CLIPBOARD", False);
    targets_ = XInternAtom(dpy, "TARGETS", False);
    utf8_ = XInternAtom(dpy, "UTF8_STRING", False);
    text_ = XInternAtom(dpy, "TEXT", False);
    rtf_ = XInternAtom(dpy, "text/rtf", False);
    property_ = XInternAtom(dpy, "QUORIN_CLIPBOARD", False);
  }
  ~DesktopClipboard() override { XDestroyWindow(dpy_, win_); }

  Window window() const { return win_; }

  void Claimed() override { XSetSelectionOwner(dpy_, clipboard_, win_, CurrentTime); }

  // Returns nullopt when this program itself owns the selection, and an empty string when nobody
  // does or the owner gives no usable text. For CF_RTF, nullopt also means that the owner refused
  // or stayed silent.
  std::optional<std::string> Fetch(TClipboardFormat format) override {
    Window owner = XGetSelectionOwner(dpy_, clipboard_);
    if (owner == win_) return std::nullopt;
    if (owner == 0) return std::string();
    if (format == CF_RTF) return Convert(rtf_);
    std::optional<std::string> text = Convert(utf8_);
    // STRING is tried only after a refusal or a timeout, not after an empty answer. A silent owner
    // can therefore hold up a text paste for two timeouts, about two seconds.
    if (!text) {
      std::optional<std::string> latin1 = Convert(XA_STRING);
      if (latin1) text = FromLatin1(*latin1);
    }
    return text.value_or(std::string());
  }

  bool Event(XEvent& ev) {
    if (ev.type == SelectionClear && ev.xselectionclear.window == win_) {
      if (ev.xselectionclear.selection == clipboard_) Clipboard()->LoseOwnership();
      return true;
    }
    if (ev.type == SelectionRequest && ev.xselectionrequest.owner == win_) {
      Answer(ev.xselectionrequest);
      return true;
    }
    // Claims whatever else is addressed to this window, such as a SelectionNotify that comes after
    // Convert gave up.
    return ev.xany.window == win_;
  }

 private:
  void Answer(const XSelectionRequestEvent& req) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = req.display;
    reply.requestor = req.requestor;
    reply.selection = req.selection;
    reply.target = req.target;
    reply.time = req.time;
    // Obsolete requestors name no property: the target's name stands in.
    Atom property = req.property ? req.property : req.target;
    // A zero property tells the requestor it was refused. It stays zero unless a branch below has
    // stored data, and the reply is sent either way so that the requestor need not wait for its
    // own timeout.
    reply.property = 0;
    const auto& owned = Clipboard()->Owned();
    auto text = owned.find(CF_TEXT);
    auto rtf = owned.find(CF_RTF);
    bool has_rtf = rtf != owned.end() && !rtf->second.empty();
    if (req.selection == clipboard_ && Clipboard()->Owner()) {
      if (req.target == targets_) {
        // Format 32 data is passed to Xlib as an array of longs, which is what Atom is, even where
        // a long has 64 bits.
        std::vector<Atom> offered{targets_, utf8_, text_, XA_STRING};
        if (has_rtf) offered.push_back(rtf_);
        XChangeProperty(dpy_, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered.data()), static_cast<int>(offered.size()));
        reply.property = property;
      } else if (text != owned.end() && (req.target == utf8_ || req.target == text_ || req.target == XA_STRING)) {
        // TEXT lets the owner choose the encoding, so it is answered as UTF-8 and typed
        // UTF8_STRING; only STRING is converted to Latin-1.
        std::string data = ToDesktopLines(text->second);
        if (req.target == XA_STRING) data = ToLatin1(data);
        XChangeProperty(dpy_, req.requestor, property, req.target == XA_STRING ? XA_STRING : utf8_, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
        reply.property = property;
      } else if (has_rtf && req.target == rtf_) {
        XChangeProperty(dpy_, req.requestor, property, rtf_, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(rtf->second.data()),
                        static_cast<int>(rtf->second.size()));
        reply.property = property;
      }
    }
    // With an empty event mask the event goes to the client that created the requestor window.
    XSendEvent(dpy_, req.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(dpy_);
  }

  // Asks the owner for the selection in `target` and waits for its answer; nullopt when it refuses or is silent.
  std::optional<std::string> Convert(Atom target) {
    // Clears what an earlier transfer may have left, so that old data is not read as this answer.
    XDeleteProperty(dpy_, win_, property_);
    XConvertSelection(dpy_, clipboard_, target, property_, win_, CurrentTime);
    XFlush(dpy_);
    auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
    XEvent ev;
    for (;;) {
      // Takes only this window's events of the given type; all others stay queued for the main
      // loop.
      if (XCheckTypedWindowEvent(dpy_, win_, SelectionNotify, &ev)) break;
      // Another program may ask us meanwhile (it could be waiting for us in turn).
      if (XCheckTypedWindowEvent(dpy_, win_, SelectionRequest, &ev)) {
        Event(ev);
        continue;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
      // Sleeps at most 20 ms at a time, so the queue and the deadline are checked again even if
      // the descriptor stays quiet.
      poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 20)));
      XEventsQueued(dpy_, QueuedAfterReading);
    }
    if (ev.xselection.property == 0) return std::nullopt;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    // At most 16 MB; a larger (incremental) transfer is not read.
    if (XGetWindowProperty(dpy_, win_, property_, 0, 4L << 20, True, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
      // Data that is not in 8-bit units, or that announces an incremental transfer, leaves the
      // result empty rather than nullopt, so Fetch does not go on to STRING.
      if (format == 8 && type != XInternAtom(dpy_, "INCR", False)) out.assign(reinterpret_cast<char*>(data), count);
      XFree(data);
    }
    return out;
  }

  // Borrowed: the connection must stay open until the destructor has destroyed the window.
  Display* dpy_;
  Window win_;
  Atom clipboard_, targets_, utf8_, text_, rtf_, property_;
};

DesktopClipboard*& Current() {
  static DesktopClipboard* current = nullptr;
  return current;
}

}  // namespace

void StartClipboard(Display* dpy) {
  // A second call changes nothing, even with another display.
  if (Current()) return;
  Current() = new DesktopClipboard(dpy);
  SetClipboardBackend(Current());
  // What the program copied before the desktop came is offered now.
  if (Clipboard()->Owner()) Current()->Claimed();
}

bool ClipboardEvent(XEvent& ev) {
  return Current() && Current()->Event(ev);
}

// Must run before the display is closed. The controls layer lets go of the backend before it is
// deleted, so it is not left with a dangling pointer; afterwards StartClipboard can make a new
// one.
void StopClipboard() {
  if (!Current()) return;
  SetClipboardBackend(nullptr);
  delete Current();
  Current() = nullptr;
}

}  // namespace vcl::x11
