#include "vcl/classes/application.h"

#include "vcl/classes/dialogs.h"
#include "vcl/classes/thread.h"
#include "vcl/classes/timer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>

namespace vcl {
namespace {

constexpr int idle_wait_ms = 500;  // a wait with nothing scheduled still wakes up now and then

std::function<bool()>& pump_hook() {
  static std::function<bool()> hook;
  return hook;
}

int64_t elapsed_ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

TApplication::TApplication(TComponent* owner) : TComponent(owner), title_(program_invocation_short_name) {}

void TApplication::ProcessMessages() {
  if (!IsMainThread()) return;  // the loop, its queue and its timers belong to the main thread
  // Queued calls first, until none is left or one raises; then one pass over the due timers.
  for (;;) {
    try {
      CheckSynchronize(0);
      break;
    } catch (...) {
      HandleException(this);
    }
  }
  for (;;) {
    try {
      FireDueTimers();
      break;
    } catch (...) {
      HandleException(this);
    }
  }
  if (pump_hook()) {
    try {
      pump_hook()();
    } catch (...) {
      HandleException(this);
    }
  }
}

std::function<bool()> TApplication::SetMessagePumpHook(std::function<bool()> hook) {
  std::swap(pump_hook(), hook);
  return hook;
}

void TApplication::HandleMessage() {
  int64_t next = MillisecondsToNextTimer();
  int wait = next < 0 ? idle_wait_ms : static_cast<int>(std::min<int64_t>(next, idle_wait_ms));
  if (wait > 0) {
    try {
      CheckSynchronize(wait);
    } catch (...) {
      HandleException(this);
    }
  }
  ProcessMessages();
}

void TApplication::Run() {
  while (!terminated_) HandleMessage();
}

bool TApplication::RunUntil(const std::function<bool()>& done, int timeout_ms) {
  auto start = std::chrono::steady_clock::now();
  ProcessMessages();
  while (!done()) {
    int64_t left = timeout_ms - elapsed_ms(start);
    if (left <= 0) return false;
    int64_t next = MillisecondsToNextTimer();
    int wait = static_cast<int>(std::min<int64_t>(left, next < 0 ? 10 : std::min<int64_t>(next, 10)));
    try {
      if (wait > 0) CheckSynchronize(wait);
    } catch (...) {
      HandleException(this);
    }
    ProcessMessages();
  }
  return true;
}

void TApplication::HandleException(TObject* sender) {
  try {
    throw;
  } catch (const EAbort&) {
  } catch (Exception& e) {
    if (OnException)
      OnException(sender, &e);
    else
      ShowException(&e);
  } catch (const std::exception& e) {
    Exception wrapped(e.what());
    if (OnException)
      OnException(sender, &wrapped);
    else
      ShowException(&wrapped);
  } catch (...) {
    Exception wrapped("Unknown exception");
    if (OnException)
      OnException(sender, &wrapped);
    else
      ShowException(&wrapped);
  }
}

void TApplication::ShowException(const Exception* e) {
  std::string text = e->Message();
  // The class library ends the shown text with a period unless it ends in punctuation already.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  MessageBox(text, title_, MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  return MessageBoxA(nullptr, text.c_str(), (caption.empty() ? title_ : caption).c_str(), flags);
}

// Never destroyed: worker threads and exit handlers may still reach it.
TApplication* Application = new TApplication(nullptr);

}  // namespace vcl
