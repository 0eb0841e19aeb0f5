// Shared fixture of the controls tests: a shown form on a fresh desktop, and probes that log what reaches them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcl/controls/forms.h"
#include "vcl/controls/input_driver.h"

namespace qtest {

using namespace vcl;

// Letters come in a fixed order, so Ctrl+Shift gives "SC". With none of the four the text is
// empty, and LogEvents then leaves out the separating space.
inline std::string ShiftText(TShiftState s) {
  std::string t;
  if (s.Contains(ssShift)) t += "S";
  if (s.Contains(ssCtrl)) t += "C";
  if (s.Contains(ssAlt)) t += "A";
  if (s.Contains(ssDouble)) t += "D";
  return t;
}

// Whatever is neither left nor right reads as "M".
inline const char* ButtonText(TMouseButton b) {
  return b == mbLeft ? "L" : b == mbRight ? "R" : "M";
}

// Hooks the events of a control into a log: "Down L 3,4 D", "Up L 3,4", "Click", "DblClick", "Move 3,4".
template <class C>
void LogEvents(C* c, std::vector<std::string>* log, const std::string& name) {
  // The handlers keep the log pointer, so the log must outlive the control's events; handlers set
  // earlier are replaced.
  c->OnClick = [log, name](TObject*) { log->push_back(name + " Click"); };
  c->OnDblClick = [log, name](TObject*) { log->push_back(name + " DblClick"); };
  c->OnMouseDown = [log, name](TObject*, TMouseButton b, TShiftState s, int x, int y) {
    log->push_back(name + " Down " + ButtonText(b) + " " + std::to_string(x) + "," + std::to_string(y) +
                   (ShiftText(s).empty() ? "" : " " + ShiftText(s)));
  };
  c->OnMouseUp = [log, name](TObject*, TMouseButton b, TShiftState, int x, int y) {
    log->push_back(name + " Up " + ButtonText(b) + " " + std::to_string(x) + "," + std::to_string(y));
  };
}

class GraphicProbe : public TGraphicControl {
 public:
  explicit GraphicProbe(TComponent* owner) : TGraphicControl(owner) {}
};

// A window that paints itself in its colour and logs what reaches it.
class WinProbe : public TCustomControl {
 public:
  // A tab stop from the start, so the form can give it the focus; tests switch this off to have it
  // skipped.
  explicit WinProbe(TComponent* owner) : TCustomControl(owner) { SetTabStop(true); }
  int dlg_code = 0;
  // Not owned; while null, nothing is logged.
  std::vector<std::string>* log = nullptr;
  // Prefix of the log lines, separate from the component's Name(), so a test sets it together with
  // log.
  std::string name;

  void Dispatch(void* message) override {
    TMessage& m = *static_cast<TMessage*>(message);
    // Answered here without the base class, so the test alone decides which dialog keys the probe
    // claims.
    if (m.Msg == WM_GETDLGCODE) {
      m.Result = dlg_code;
      return;
    }
    if (log) {
      // Key codes are logged in decimal: 'B' gives "KeyDown 66".
      if (m.Msg == WM_KEYDOWN) log->push_back(name + " KeyDown " + std::to_string(m.WParam));
      if (m.Msg == WM_SYSKEYDOWN) log->push_back(name + " SysKeyDown " + std::to_string(m.WParam));
      if (m.Msg == WM_CHAR) log->push_back(name + " Char " + std::to_string(m.WParam));
      if (m.Msg == WM_SETFOCUS) log->push_back(name + " SetFocus");
      if (m.Msg == WM_KILLFOCUS) log->push_back(name + " KillFocus");
      if (m.Msg == CM_ENTER) log->push_back(name + " Enter");
      if (m.Msg == CM_EXIT) log->push_back(name + " Exit");
    }
    // Passed on after logging, so the probe's line comes before anything the base class or its
    // event handlers log.
    TCustomControl::Dispatch(message);
  }

 protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(ClientRect());
  }
};

// Where a test writes its picture: ${build}/test-artifacts/<suite>/<test>.png.
inline std::string ArtifactPath(const std::string& suffix = "") {
  // Null when no test is running, so call this only from within a test.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(Q_BINARY_DIR) + "/test-artifacts/" + info->test_suite_name() + "/" + info->name() + suffix +
         ".png";
}

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::input_driver::Reset();
    form = new TForm(nullptr);
    form->SetName("Form1");
    form->SetBounds(100, 50, 400, 300);
  }
  void TearDown() override {
    // The form goes while the desktop still exists, and takes the controls made by Add with it. A
    // test that frees the form itself must set this pointer to null.
    if (form) form->Free();
    ui::input_driver::Reset();
  }
  template <class C>
  C* Add(TWinControl* parent, int l, int t, int w, int h, const std::string& name = "") {
    // The form owns the control whatever its parent is; the bounds are relative to the parent.
    C* c = new C(form);
    if (!name.empty()) c->SetName(name);
    c->SetBounds(l, t, w, h);
    c->SetParent(parent);
    return c;
  }
  TForm* form = nullptr;
  std::vector<std::string> log;
};

}  // namespace qtest
