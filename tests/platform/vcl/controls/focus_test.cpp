/*
 * Checks where the keyboard focus goes and which control a key press ends up at. Probes log the
 * focus and key messages that reach them, and the tests compare that log, the form's active
 * control or click counters. The forms are shown before keys are sent, because showing gives the
 * first tab stop the focus. Tests that compare a whole log clear it after this, so that the lines
 * of the first focus change don't count.
 */
#include "fixture.h"
#include "vcl/controls/stdctrls.h"

namespace qtest {
namespace {

using Log = std::vector<std::string>;

TEST_F(FormTest, FocusMessagesNameTheOtherWindowAndEnterExitStopAtTheCommonParent) {
  auto* left = Add<WinProbe>(form, 10, 10, 150, 100, "left");
  auto* a = Add<WinProbe>(left, 5, 5, 50, 20, "a");
  auto* b = Add<WinProbe>(form, 200, 10, 50, 20, "b");
  for (WinProbe* p : {left, a, b}) {
    p->log = &log;
    p->name = p->Name();
  }
  form->Show();
  HWND killed_for = nullptr, set_from = nullptr;
  // The previous procedures are kept and called by the replacements; without that call the probes
  // would neither log nor handle their messages.
  TWndMethod old_a = a->WindowProc, old_b = b->WindowProc;
  a->WindowProc = [&, old_a](TMessage& m) {
    // WParam names the other window: the one gaining the focus here, the one losing it in
    // WM_SETFOCUS below.
    if (m.Msg == WM_KILLFOCUS) killed_for = reinterpret_cast<HWND>(m.WParam);
    old_a(m);
  };
  b->WindowProc = [&, old_b](TMessage& m) {
    if (m.Msg == WM_SETFOCUS) set_from = reinterpret_cast<HWND>(m.WParam);
    old_b(m);
  };
  a->SetFocus();
  log.clear();
  b->SetFocus();
  EXPECT_EQ(killed_for, b->Handle());
  EXPECT_EQ(set_from, a->Handle());
  // Both focus messages come before any exit or enter. Exits climb from a through left and stop
  // below the form, which also contains b.
  EXPECT_EQ(log, (Log{"a KillFocus", "b SetFocus", "a Exit", "left Exit", "b Enter"}));
  EXPECT_EQ(form->ActiveControl(), b);
  EXPECT_TRUE(b->Focused());
}

TEST_F(FormTest, FocusCannotGoToHiddenOrDisabledControls) {
  auto* a = Add<WinProbe>(form, 10, 10, 50, 20);
  auto* b = Add<WinProbe>(form, 10, 40, 50, 20);
  form->Show();
  b->SetEnabled(false);
  // Asking for the focus on a disabled control is an error, not a silent no-op.
  EXPECT_THROW(b->SetFocus(), EInvalidOperation);
  a->SetFocus();
  a->Hide();  // a hidden focused control gives the focus back to the form
  EXPECT_EQ(FindControl(GetFocus()), form);
  EXPECT_EQ(form->ActiveControl(), nullptr);
}

TEST_F(FormTest, TabWalksTheTabStopsInOrder) {
  auto* a = Add<WinProbe>(form, 10, 10, 50, 20, "a");
  auto* skip = Add<WinProbe>(form, 10, 40, 50, 20, "skip");
  auto* b = Add<WinProbe>(form, 10, 70, 50, 20, "b");
  skip->SetTabStop(false);
  form->Show();
  EXPECT_EQ(form->ActiveControl(), a);  // the first tab stop gets the focus when the form shows
  ui::input_driver::Press(VK_TAB);
  EXPECT_EQ(form->ActiveControl(), b);
  // b is the last tab stop, so Tab wraps to a; Shift+Tab then wraps back from a to b.
  ui::input_driver::Press(VK_TAB);
  EXPECT_EQ(form->ActiveControl(), a);
  ui::input_driver::Press(VK_TAB, {ssShift});
  EXPECT_EQ(form->ActiveControl(), b);
}

// Which control receives Enter, Esc, Tab and Down, by the focused control's WM_GETDLGCODE answer and whether the
// form has default and cancel buttons.
TEST_F(FormTest, DialogKeysByDialogCode) {
  struct Case {
    int dlg_code;
    uint16_t key;
    bool buttons;
    // "ctl" (its KeyDown: also a dialog key nobody took), "ok", "cancel", "next" (the focus moved on)
    const char* receiver;
  };
  // With 0 the control claims nothing, so Enter and Esc go to the buttons, or come back to it when
  // there are none. With 5 it keeps Enter, Esc and Down, but Tab still moves on. With 17 it keeps
  // Down alone, and Enter without buttons again falls back to it.
  const Case cases[] = {
      {0, VK_RETURN, true, "ok"},          {0, VK_ESCAPE, true, "cancel"}, {0, VK_TAB, true, "next"},
      {0, VK_DOWN, true, "next"},          {0, VK_RETURN, false, "ctl"},   {0, VK_ESCAPE, false, "ctl"},
      {5, VK_RETURN, true, "ctl"},         {5, VK_ESCAPE, true, "ctl"},    {5, VK_TAB, true, "next"},
      {5, VK_DOWN, true, "ctl"},           {17, VK_RETURN, true, "ok"},    {17, VK_ESCAPE, true, "cancel"},
      {17, VK_TAB, true, "next"},          {17, VK_DOWN, true, "ctl"},     {17, VK_RETURN, false, "ctl"},
      {DLGC_WANTTAB, VK_TAB, true, "ctl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dlg_code) + " key " + std::to_string(c.key) + (c.buttons ? " buttons" : ""));
    // Each row gets a fresh desktop and its own form, so no focus or key state carries over.
    ui::input_driver::Reset();
    TForm* f = new TForm(nullptr);
    auto* ctl = new WinProbe(f);
    ctl->SetBounds(10, 10, 50, 20);
    ctl->SetParent(f);
    ctl->dlg_code = c.dlg_code;
    auto* other = new WinProbe(f);
    other->SetBounds(10, 40, 50, 20);
    other->SetParent(f);
    std::string got = "none";
    ctl->OnKeyDown = [&](TObject*, uint16_t& key, TShiftState) {
      if (key == c.key) got = "ctl";
    };
    if (c.buttons) {
      auto* ok = new TButton(f);
      ok->SetParent(f);
      ok->SetBounds(10, 100, 75, 25);
      ok->SetDefault(true);
      // Neither button is a tab stop, which leaves the other probe as the one place Tab can move
      // to.
      ok->SetTabStop(false);
      ok->OnClick = [&](TObject*) { got = "ok"; };
      auto* cancel = new TButton(f);
      cancel->SetParent(f);
      cancel->SetBounds(100, 100, 75, 25);
      cancel->SetCancel(true);
      cancel->SetTabStop(false);
      cancel->OnClick = [&](TObject*) { got = "cancel"; };
    }
    f->Show();
    ctl->SetFocus();
    ui::input_driver::Press(c.key);
    // A focus move calls none of the handlers above, so it is read from the active control, and
    // only if no handler claimed the key.
    if (got == "none" && f->ActiveControl() == other) got = "next";
    EXPECT_EQ(got, c.receiver);
    // Freed within the row, as the handlers refer to its local variables.
    f->Free();
  }
}

TEST_F(FormTest, AltHeldKeysArriveAsSystemKeys) {
  auto* w = Add<WinProbe>(form, 10, 10, 50, 20, "w");
  w->log = &log;
  w->name = "w";
  form->Show();
  log.clear();
  ui::input_driver::KeyDown(VK_MENU);
  ui::input_driver::KeyDown(VK_LWIN, {ssAlt});
  ui::input_driver::Press(VK_F12, {ssAlt});
  // Negative means the key is down, so this has to be read before the release below.
  EXPECT_LT(GetKeyState(VK_LWIN), 0);
  ui::input_driver::KeyUp(VK_LWIN);
  ui::input_driver::KeyUp(VK_MENU);
  // Decimal codes of Alt, the left Windows key and F12. The probe doesn't log releases, and no
  // character message follows.
  EXPECT_EQ(log, (Log{"w SysKeyDown 18", "w SysKeyDown 91", "w SysKeyDown 123"}));
  log.clear();
  ui::input_driver::Press('B', {ssShift});
  // Shift only changes the state here and logs no key of its own. The second 66 is the character
  // "B"; a lower-case "b" would be 98.
  EXPECT_EQ(log, (Log{"w KeyDown 66", "w Char 66"}));
}

TEST_F(FormTest, DefaultButtonStepsAsideForAFocusedButton) {
  auto* ok = Add<TButton>(form, 10, 10, 75, 25);
  auto* other = Add<TButton>(form, 100, 10, 75, 25);
  ok->SetDefault(true);
  int ok_clicks = 0, other_clicks = 0;
  ok->OnClick = [&](TObject*) { ++ok_clicks; };
  other->OnClick = [&](TObject*) { ++other_clicks; };
  form->Show();
  other->SetFocus();
  ui::input_driver::Press(VK_RETURN);
  // Enter clicks the focused button although ok is the form's default.
  EXPECT_EQ(other_clicks, 1);
  EXPECT_EQ(ok_clicks, 0);
  ui::input_driver::Press(VK_SPACE);  // Space clicks the focused button on release
  EXPECT_EQ(other_clicks, 2);
}

}  // namespace
}  // namespace qtest
