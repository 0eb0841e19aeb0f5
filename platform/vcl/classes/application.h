// TApplication: the main loop of a program without windows of its own.
//
// ProcessMessages runs what is due now: the calls other threads queued for the main thread, then
// the timers that are due. HandleMessage first waits for something to do (a queued call, a due
// timer or a wake-up), then processes. Run repeats HandleMessage until Terminate. An exception that
// leaves a queued call or a timer handler goes to HandleException, as in the class library's loop:
// OnException when assigned, otherwise ShowException (a message box with the text, captioned with
// the title); EAbort is silent.
// A GUI layer joins the loop through SetMessagePump: each pass of the pump reads its back end's events,
// dispatches posted messages and paints, and answers whether it did any work. ProcessMessages runs passes after
// the queued calls and timers until one does nothing; HandleMessage does not wait while the pump is busy.
// REQUIRES: the loop runs on the main thread (see vcl/classes/thread.h); ProcessMessages called on
// another thread does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "vcl/classes/closure.h"
#include "vcl/classes/component.h"

namespace vcl {

using TExceptionEvent = TClosure<void(TObject* Sender, Exception* E)>;
VCL_EVENT(TExceptionEvent)

class TApplication : public TComponent {
  VCL_CLASS(TApplication, TComponent)
 public:
  explicit TApplication(TComponent* owner);

  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title) { title_ = title; }

  void ProcessMessages();
  void HandleMessage();
  void Run();
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  // Processes messages until done() holds (true) or timeout_ms has passed (false).
  bool RunUntil(const std::function<bool()>& done, int timeout_ms);

  // One pass of the GUI layer's work; true when it did something. An empty pump removes it.
  using TMessagePump = std::function<bool()>;
  void SetMessagePump(TMessagePump pump) { pump_ = std::move(pump); }
  bool HasMessagePump() const { return static_cast<bool>(pump_); }

  // The main form (a form of the controls layer); nil until one is set.
  TComponent* MainForm() const { return main_form_; }
  void SetMainForm(TComponent* form) { main_form_ = form; }
  // The hint of the control under the mouse; OnHint fires on each change.
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& hint);
  TClosure<void(TObject* Sender)> OnHint;
  // The hint windows of the controls layer: shown at all (ShowHint), after HintPause milliseconds over a control
  // (HintShortPause when a hint was showing already), hidden again after HintHidePause, on HintColor (a colour
  // of the graphics layer, 0x800000nn for a system colour; clInfoBk by default).
  bool ShowHint() const { return show_hint_; }
  void SetShowHint(bool value) { show_hint_ = value; }
  int HintPause() const { return hint_pause_; }
  void SetHintPause(int ms) { hint_pause_ = ms < 0 ? 0 : ms; }
  int HintShortPause() const { return hint_short_pause_; }
  void SetHintShortPause(int ms) { hint_short_pause_ = ms < 0 ? 0 : ms; }
  int HintHidePause() const { return hint_hide_pause_; }
  void SetHintHidePause(int ms) { hint_hide_pause_ = ms < 0 ? 0 : ms; }
  int32_t HintColor() const { return hint_color_; }
  void SetHintColor(int32_t value) { hint_color_ = value; }

  TExceptionEvent OnException;
  // REQUIRES: called inside a catch block; handles the exception being caught.
  void HandleException(TObject* sender);
  void ShowException(const Exception* e);
  // A message box captioned with the title unless a caption is given.
  int MessageBox(const std::string& text, const std::string& caption, unsigned flags);

 private:
  bool RunPump();

  std::string title_;
  bool terminated_ = false;
  TMessagePump pump_;
  TComponent* main_form_ = nullptr;
  std::string hint_;
  bool show_hint_ = true;
  int hint_pause_ = 500;
  int hint_short_pause_ = 50;
  int hint_hide_pause_ = 2500;
  int32_t hint_color_ = static_cast<int32_t>(0x80000018u);  // clInfoBk
};

extern TApplication* Application;

}  // namespace vcl
