// TApplication: the main loop of a program without windows of its own.
//
// ProcessMessages runs what is due now: the calls other threads queued for the main thread, then
// the timers that are due. HandleMessage first waits for something to do (a queued call, a due
// timer or a wake-up), then processes. Run repeats HandleMessage until Terminate. An exception that
// leaves a queued call or a timer handler goes to HandleException, as in the class library's loop:
// OnException when assigned, otherwise ShowException (a message box with the text, captioned with
// the title); EAbort is silent.
// REQUIRES: the loop runs on the main thread (see vcl/classes/thread.h); ProcessMessages called on
// another thread does nothing.
#pragma once

#include <functional>
#include <string>

#include "vcl/classes/closure.h"
#include "vcl/classes/component.h"

namespace vcl {

using TExceptionEvent = TClosure<void(TObject* Sender, Exception* E)>;

class TApplication : public TComponent {
  VCL_CLASS(TApplication, TComponent)
 public:
  explicit TApplication(TComponent* owner);

  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title) { title_ = title; }

  void ProcessMessages();
  // The window system's share of the loop (posted messages, paints), run by ProcessMessages after the queued
  // calls and the timers; it answers whether it did anything. Returns the previous hook.
  static std::function<bool()> SetMessagePumpHook(std::function<bool()> hook);
  void HandleMessage();
  void Run();
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  // Processes messages until done() holds (true) or timeout_ms has passed (false).
  bool RunUntil(const std::function<bool()>& done, int timeout_ms);

  TExceptionEvent OnException;
  // REQUIRES: called inside a catch block; handles the exception being caught.
  void HandleException(TObject* sender);
  void ShowException(const Exception* e);
  // A message box captioned with the title unless a caption is given.
  int MessageBox(const std::string& text, const std::string& caption, unsigned flags);

 private:
  std::string title_;
  bool terminated_ = false;
};

extern TApplication* Application;

}  // namespace vcl
