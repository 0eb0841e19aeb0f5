// Message boxes, menus and hints as windows, and the size checks, context pop-ups and docking every control has.
// A window that waits for the user runs its own loop; the "user" is a call queued before it opens, which drives it
// through the input driver exactly as the desktop's events would.
#include <functional>

#include "fixture.h"
#include "vcl/classes/application.h"
#include "vcl/classes/dialogs.h"
#include "vcl/controls/drag.h"
#include "vcl/controls/hints.h"
#include "vcl/controls/menus.h"
#include "vcl/controls/msgdlg.h"
#include "vcl/controls/statusbar.h"
#include "vcl/controls/window.h"
#include "vcl/graphics/draw_list.h"

namespace qtest {
namespace {

// Top-level windows showing now other than `except`, front first.
std::vector<TWinControl*> OtherWindows(TWinControl* except) {
  // Keeps the order TopLevelWindows gives and leaves out hidden windows, so an empty result means
  // that nothing but `except` is open on the screen.
  std::vector<TWinControl*> out;
  for (TWinControl* w : TopLevelWindows())
    if (w != except && w->Showing()) out.push_back(w);
  return out;
}

// Every text `window` draws when it paints again.
std::vector<std::string> TextsOf(TWinControl* window) {
  // Recording has to start before Invalidate, because the painting happens in Pump. The null list
  // detaches the local one before it goes out of scope.
  TDrawList list;
  ui::input_driver::Record(window, &list);
  window->Invalidate();
  ui::input_driver::Pump();
  ui::input_driver::Record(window, nullptr);
  return list.Texts();
}

// Looks for a whole entry, not a part of one: "Delete" would not match "Delete the cube?".
bool Has(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The message-box path a desktop takes: the default handler shows the window.
class MessageWindowTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    // With no handler to answer in its place, a message box goes on to the desktop function set on
    // the next line.
    SetMessageBoxHandler(nullptr);
    SetDesktopMessageBox(ShowMessageWindow);
    edit = Add<WinProbe>(form, 10, 10, 100, 30, "edit");
    form->Show();
    // KeysAnswerAsTheClassLibraryReturns expects the focus to return here after each box, so it
    // must be set before the first one opens.
    edit->SetFocus();
  }
  void TearDown() override {
    // The desktop function is a global setting, so it is taken back here and does not carry over
    // into other tests.
    SetDesktopMessageBox(nullptr);
    FormTest::TearDown();
  }
  // Runs `user` once the box is open; answers what the box returned.
  TModalResult Answer(const std::function<TModalResult()>& show, const std::function<void(TWinControl*)>& user) {
    // Queued before show(), which returns only when the box has closed; the call then runs inside
    // the box's own loop. Exactly one other window must be showing, or the ASSERT leaves this
    // lambda before `user` runs.
    PostCall([this, user] {
      std::vector<TWinControl*> open = OtherWindows(form);
      ASSERT_EQ(open.size(), 1u);
      box = open[0];
      user(box);
    });
    return show();
  }
  WinProbe* edit = nullptr;
  TWinControl* box = nullptr;
};

TEST_F(MessageWindowTest, KeysAnswerAsTheClassLibraryReturns) {
  const TMsgDlgButtons ync{mbYes, mbNo, mbCancel};
  struct Case {
    // A callable rather than a result, because the box may open only after Answer has queued the
    // user's call.
    std::function<TModalResult()> show;
    // Pressed in order while the box is open. In the Tab case the focus starts on Yes, goes to No
    // and Cancel, then back to No, so Enter answers mrNo.
    std::vector<std::pair<uint16_t, TShiftState>> keys;
    TModalResult want;
  } cases[] = {
      {[&] { return MessageDlg("Save the changes?", mtConfirmation, ync, 0); }, {{VK_RETURN, {}}}, mrYes},
      {[&] { return MessageDlg("Save the changes?", mtConfirmation, ync, 0); }, {{VK_ESCAPE, {}}}, mrCancel},
      {[&] { return MessageDlg("Save the changes?", mtConfirmation, ync, 0); }, {{'N', {}}}, mrNo},
      {[&] { return MessageDlg("Save the changes?", mtConfirmation, ync, 0); }, {{'N', {ssAlt}}}, mrNo},
      // Tab walks the buttons; Enter takes the focused one, Shift+Tab walks back.
      {[&] { return MessageDlg("Save the changes?", mtConfirmation, ync, 0); },
       {{VK_TAB, {}}, {VK_TAB, {}}, {VK_TAB, {ssShift}}, {VK_RETURN, {}}},
       mrNo},
      {[&] { return MessageBoxA(nullptr, "Go on?", "Question", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2); },
       {{VK_RETURN, {}}},
       IDNO},
      {[&] { return MessageBoxA(nullptr, "Go on?", "Question", MB_OKCANCEL); }, {{VK_ESCAPE, {}}}, IDCANCEL},
      // Esc does nothing without a button to cancel with; a letter still answers.
      {[&] { return MessageBoxA(nullptr, "Disk error.", "Error", MB_ABORTRETRYIGNORE | MB_ICONERROR); },
       {{VK_ESCAPE, {}}, {'I', {}}},
       IDIGNORE},
      {[&] {
         // ShowMessage returns nothing, so the lambda supplies mrOk itself; this case shows only
         // that Esc closes the box and that the form gets its state back.
         ShowMessage("Done.");
         return mrOk;
       },
       {{VK_ESCAPE, {}}},
       mrOk},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    const Case& c = cases[i];
    // Starts as true so that the check below also fails if the user's call never ran.
    bool form_enabled = true;
    const TModalResult got = Answer(c.show, [&](TWinControl*) {
      form_enabled = form->Enabled();
      for (const auto& [key, shift] : c.keys) ui::input_driver::Press(key, shift);
    });
    EXPECT_EQ(got, c.want) << "case " << i;
    EXPECT_FALSE(form_enabled) << "case " << i << ": the form waits while the box is open";
    EXPECT_TRUE(form->Enabled());
    EXPECT_TRUE(OtherWindows(form).empty()) << "case " << i;
    // GetFocus answers a window handle, so FindControl turns it back into the control before the
    // comparison.
    EXPECT_EQ(FindControl(GetFocus()), edit) << "case " << i << ": the focus comes back";
  }
}

TEST_F(MessageWindowTest, TheBoxIsCentredOnItsFormWithTextIconAndButtons) {
  // Filled in while the box is open and checked after it has closed, when the window can no longer
  // be asked.
  TRect shown{};
  std::vector<std::string> texts;
  std::string caption;
  const TModalResult got = Answer(
      [] {
        return MessageDlg("Delete the cube?", mtWarning, {mbOK, mbCancel}, 0);
      },
      [&](TWinControl* box) {
        shown = box->BoundsRect();
        caption = box->Caption();
        texts = TextsOf(box);
        ui::input_driver::SavePNG(box, ArtifactPath());
        // The point is worked out in screen coordinates, 40 pixels right of the middle and 20
        // above the bottom edge, where the second of the two buttons lies; Click wants it relative
        // to the box.
        ui::input_driver::Click(box,
                                box->ScreenToClient(Point(shown.left + shown.Width() / 2 + 40, shown.bottom - 20)));
      });
  EXPECT_EQ(got, mrCancel) << "the right-hand button";
  // The midpoints come from integer division, so an odd width or height may put them one pixel
  // apart.
  EXPECT_NEAR((shown.left + shown.right) / 2, (form->Left() + form->BoundsRect().right) / 2, 1);
  EXPECT_NEAR((shown.top + shown.bottom) / 2, (form->Top() + form->BoundsRect().bottom) / 2, 1);
  EXPECT_TRUE(Has(texts, "Delete the cube?")) << ::testing::PrintToString(texts);
  EXPECT_TRUE(Has(texts, "!")) << "the warning icon";
  EXPECT_TRUE(Has(texts, "OK"));
  EXPECT_TRUE(Has(texts, "Cancel"));
  EXPECT_EQ(caption, "Warning");

  // A long text wraps inside the box's width.
  Answer([] { return MessageDlg(std::string(400, 'x').replace(100, 1, " ").replace(250, 1, " "), mtError, {mbOK}, 0); },
         [&](TWinControl* box) {
           // The spaces replace characters 100 and 250, so the text is three words of 100, 149 and
           // 149 letters. The box must grow in height, not in width.
           EXPECT_LT(box->Width(), kMessageTextWidth + 120);
           EXPECT_GT(box->Height(), 100);
           ui::input_driver::Press(VK_RETURN);
         });
}

// The application's exception display (an exception that leaves an event) shows in the same window, captioned
// with the title, and ends its text with a period.
TEST_F(MessageWindowTest, TheExceptionDisplayIsAMessageWindow) {
  std::vector<std::string> texts;
  std::string caption;
  // Posted directly instead of through Answer, since HandleException gives no modal result to
  // return.
  PostCall([&] {
    std::vector<TWinControl*> open = OtherWindows(form);
    ASSERT_EQ(open.size(), 1u);
    texts = TextsOf(open[0]);
    caption = open[0]->Caption();
    ui::input_driver::Press(VK_RETURN);
  });
  try {
    // Thrown and caught for real because HandleException is given no exception object: it has to
    // be called inside the catch block, while the exception is still the current one.
    throw Exception("Can't sort by this fact");
  } catch (...) {
    Application->HandleException(nullptr);
  }
  EXPECT_EQ(caption, Application->Title());
  EXPECT_TRUE(Has(texts, "Can't sort by this fact.")) << ::testing::PrintToString(texts);
  EXPECT_TRUE(Has(texts, "X")) << "the error icon";
  // Nobody there to answer headless: the box closes with its cancel button's answer instead of waiting.
  EXPECT_EQ(MessageDlg("Nobody answers", mtConfirmation, {mbYes, mbNo}, 0), mrNo);
}

// ---- menus ----

class MenuWindowTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    // Lets pop-up menus open as real windows, which OtherWindows can then find; TearDown switches
    // it off again.
    SetMenuWindows(true);
    probe = Add<WinProbe>(form, 20, 20, 200, 150, "probe");
    menu = new TPopupMenu(form);
    // Builds one item under `parent`. The form owns the item, and the click handler keeps its own
    // copy of the caption because it runs long after this call has returned.
    auto add = [&](TMenuItem* parent, const std::string& caption) {
      auto* item = new TMenuItem(form);
      item->SetCaption(caption);
      item->OnClick = [this, caption](TObject*) { log.push_back(StripHotkey(caption)); };
      parent->Add(item);
      return item;
    };
    add(menu->Items(), "&Copy");
    // A caption of "-" makes the item a separator, which the arrow keys pass over.
    add(menu->Items(), "-");
    add(menu->Items(), "&Gone")->SetEnabled(false);
    add(menu->Items(), "&Totals")->SetChecked(true);
    // This item has a click handler too, so a log of just "Inner" shows that opening its sub-menu
    // does not count as a click on it.
    TMenuItem* more = add(menu->Items(), "&More");
    add(more, "&Inner");
    probe->SetPopupMenu(menu);
    form->Show();
    // The menu key and Shift+F10 go to the focused control, so the probe needs the focus.
    probe->SetFocus();
  }
  void TearDown() override {
    SetMenuWindows(false);
    FormTest::TearDown();
  }
  WinProbe* probe = nullptr;
  TPopupMenu* menu = nullptr;
};

TEST_F(MenuWindowTest, ARightClickOpensTheMenuWhereARowOrTheKeysChoose) {
  TRect shown{};
  std::vector<std::string> texts;
  // Queued first because RightClick does not return until the menu has closed; the results are
  // therefore checked below it.
  PostCall([&] {
    std::vector<TWinControl*> open = OtherWindows(form);
    ASSERT_EQ(open.size(), 1u);
    shown = open[0]->BoundsRect();
    texts = TextsOf(open[0]);
    ui::input_driver::SavePNG(open[0], ArtifactPath());
    ui::input_driver::Press(VK_DOWN);    // Copy
    ui::input_driver::Press(VK_DOWN);    // over the separator to the disabled row
    ui::input_driver::Press(VK_RETURN);  // which chooses nothing
    // The menu is still open after Enter on the disabled row, so this key reaches it and "Totals"
    // is the only entry in the log.
    ui::input_driver::Press('T');        // a letter chooses at once
  });
  ui::input_driver::RightClick(probe, Point(30, 40));
  EXPECT_EQ(shown.TopLeft(), probe->ClientToScreen(Point(30, 40)));
  EXPECT_TRUE(Has(texts, "Copy") && Has(texts, "Gone") && Has(texts, "More")) << ::testing::PrintToString(texts);
  EXPECT_EQ(log, (std::vector<std::string>{"Totals"}));
  EXPECT_TRUE(OtherWindows(form).empty());

  // Right opens the sub-menu beside its row; Enter there chooses.
  log.clear();
  size_t open_at_once = 0;
  PostCall([&] {
    // No row is selected yet, so Up wraps round to the bottom of the menu.
    ui::input_driver::Press(VK_UP);  // the last row: More
    // The inner call must be queued before Right is pressed: the sub-menu runs a loop of its own,
    // and this call drives it from there.
    PostCall([&] {
      open_at_once = OtherWindows(form).size();
      ui::input_driver::Press(VK_DOWN);
      ui::input_driver::Press(VK_RETURN);
    });
    ui::input_driver::Press(VK_RIGHT);
  });
  ui::input_driver::RightClick(probe, Point(30, 40));
  // The menu and its sub-menu, both showing at the same time.
  EXPECT_EQ(open_at_once, 2u);
  EXPECT_EQ(log, (std::vector<std::string>{"Inner"}));

  // A press elsewhere closes the menu without a choice.
  log.clear();
  // The point is clear of the probe, which covers 20,20 to 220,170 of the form.
  PostCall([&] { ui::input_driver::Click(form, Point(350, 250)); });
  ui::input_driver::RightClick(probe, Point(30, 40));
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(OtherWindows(form).empty());
}

TEST_F(MenuWindowTest, OnContextPopupComesFirstAndTheMenuKeyOpensTheMenuAtTheControl) {
  std::vector<TPoint> asked;
  bool handle = true;
  probe->OnContextPopup = [&](TObject*, TPoint p, bool& handled) {
    // Records each request, then answers with the current value of `handle`, so the same handler
    // first suppresses the menu and later lets it open.
    asked.push_back(p);
    handled = handle;
  };
  // No user call is queued here, since no menu should open to wait for one.
  ui::input_driver::RightClick(probe, Point(30, 40));
  EXPECT_TRUE(OtherWindows(form).empty()) << "handled: no menu";
  handle = false;
  TRect shown{};
  PostCall([&] {
    // at() throws if no menu is open, where plain indexing into an empty vector would be
    // undefined.
    shown = OtherWindows(form).at(0)->BoundsRect();
    ui::input_driver::Press(VK_ESCAPE);
  });
  ui::input_driver::Press(VK_APPS);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], Point(30, 40));
  EXPECT_EQ(asked[1], Point(-1, -1)) << "from the keyboard";
  // The keyboard gives no position, so the handler hears -1,-1 while the menu opens at the
  // control's own top-left corner.
  EXPECT_EQ(shown.TopLeft(), probe->ClientToScreen(Point(0, 0)));
  // Shift+F10 too.
  PostCall([&] { ui::input_driver::Press('C'); });
  ui::input_driver::Press(VK_F10, {ssShift});
  EXPECT_EQ(asked.size(), 3u);
  ui::input_driver::Pump();
  EXPECT_EQ(log, (std::vector<std::string>{"Copy"}));
}

// A menu opened at the screen's edge moves in so that every row shows.
TEST_F(MenuWindowTest, AMenuStaysOnTheScreen) {
  TRect shown{};
  PostCall([&] {
    shown = OtherWindows(form).at(0)->BoundsRect();
    ui::input_driver::Press(VK_ESCAPE);
  });
  // Only 5 pixels are left to the right and below, so a menu placed exactly here would run off
  // both edges.
  menu->Popup(Screen->Width() - 5, Screen->Height() - 5);
  EXPECT_LE(shown.right, Screen->Width());
  EXPECT_LE(shown.bottom, Screen->Height());
  // Also catches a menu that never opened: the empty rectangle would pass the two checks above.
  EXPECT_GT(shown.Height(), 50);
}

// ---- hints ----

class HintTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    SetHintWindows(true);
    // Short pauses, in milliseconds, keep the tests quick. Application is shared with other tests,
    // so TearDown sets its values again.
    Application->SetHintPause(20);
    Application->SetHintShortPause(5);
    button = Add<WinProbe>(form, 20, 20, 60, 30, "button");
    // The part before the bar is the short hint for the pop-up window, the part after it the long
    // hint for the status bar.
    button->SetHint("Swap|Swap the axes");
    other = Add<WinProbe>(form, 120, 20, 60, 30, "other");
    other->SetHint("Open");
    form->SetShowHint(true);  // the probes follow their parent
    form->Show();
  }
  void TearDown() override {
    Application->SetHintPause(500);
    Application->SetHintShortPause(50);
    Application->SetShowHint(true);
    FormTest::TearDown();
  }
  bool WaitForHint() {
    // Runs the message loop until a hint window shows and answers false if none has come after two
    // seconds, so a missing hint fails the test instead of hanging it.
    return Application->RunUntil([] { return ShownHintWindow() != nullptr; }, 2000);
  }
  WinProbe* button = nullptr;
  WinProbe* other = nullptr;
};

TEST_F(HintTest, AfterThePauseTheShortHintShowsUnderThePointer) {
  auto* status = Add<TStatusBar>(form, 0, 0, 100, 19, "status");
  status->SetSimplePanel(true);
  status->SetAutoHint(true);
  ui::input_driver::MoveTo(button, Point(10, 10));
  // Moving the pointer only starts the pause; the window appears later, while WaitForHint runs the
  // loop.
  EXPECT_EQ(ShownHintWindow(), nullptr) << "not before the pause";
  EXPECT_EQ(status->SimpleText(), "Swap the axes") << "the status bar hears at once";
  ASSERT_TRUE(WaitForHint());
  THintWindow* hint = ShownHintWindow();
  const TPoint pointer = button->ClientToScreen(Point(10, 10));
  EXPECT_EQ(hint->Left(), pointer.x);
  // The window starts level with the pointer on the left but below it, by less than 40 pixels.
  EXPECT_GT(hint->Top(), pointer.y);
  EXPECT_LT(hint->Top(), pointer.y + 40);
  EXPECT_EQ(hint->Caption(), "Swap");
  EXPECT_TRUE(Has(TextsOf(hint), "Swap"));
  // Two pixels in from the corner lies plain background. clInfoBk is a system colour, so it is
  // resolved to RGB before it is compared with the pixel.
  EXPECT_EQ(ui::input_driver::PixelAt(hint, Point(2, 2)), uint32_t(ColorToRGB(clInfoBk)));
  ui::input_driver::SavePNG(hint, ArtifactPath());
  // The hint window lets the pointer through.
  EXPECT_EQ(WindowFromPoint(hint->ClientToScreen(Point(3, 3))), form);
  // Another control's hint follows after the short pause; a press hides it.
  ui::input_driver::MoveTo(other, Point(5, 5));
  ASSERT_TRUE(WaitForHint());
  EXPECT_EQ(ShownHintWindow()->Caption(), "Open");
  ui::input_driver::MouseDown(other, Point(5, 5));
  EXPECT_EQ(ShownHintWindow(), nullptr);
  ui::input_driver::MouseUp(other, Point(5, 5));
}

TEST_F(HintTest, ShowHintParentShowHintAndTheApplicationDecide) {
  // `set` changes one or more hint settings, and `shows` tells whether a hint window may then
  // appear over the button.
  struct Case {
    const char* what;
    std::function<void()> set;
    bool shows;
  } cases[] = {
      {"the application shows no hints", [] { Application->SetShowHint(false); }, false},
      {"headless, a hint is state only", [] { SetHintWindows(false); }, false},
      {"the control turns its hints off", [this] { button->SetShowHint(false); }, false},
      {"the parent's hints off, the control's on",
       [this] {
         form->SetShowHint(false);
         button->SetShowHint(true);
       },
       true},
      {"back to the parent's setting",
       [this] {
         form->SetShowHint(false);
         button->SetParentShowHint(true);
       },
       false},
  };
  for (const Case& c : cases) {
    // The pointer leaves the button first, so that moving back onto it counts as a new entry under
    // the changed settings.
    ui::input_driver::MoveTo(form, Point(300, 250));
    c.set();
    ui::input_driver::MoveTo(button, Point(10, 10));
    // A hint that should show gets up to two seconds; for one that should not, 100 milliseconds is
    // enough, five times the 20 of the hint pause.
    EXPECT_EQ(Application->RunUntil([] { return ShownHintWindow() != nullptr; }, c.shows ? 2000 : 100), c.shows)
        << c.what;
    // Every setting a case may have changed goes back to its starting value, so the cases do not
    // depend on their order.
    CancelHint();
    SetHintWindows(true);
    Application->SetShowHint(true);
    form->SetShowHint(true);
    button->SetParentShowHint(true);
  }
}

// ---- size checks ----

TEST_F(FormTest, CanResizeAndConstraintsCheckEverySize) {
  auto* pane = Add<WinProbe>(form, 10, 10, 100, 80, "pane");
  auto* label = Add<GraphicProbe>(form, 10, 120, 50, 20, "label");
  form->Show();
  pane->Constraints()->SetMinWidth(50);
  pane->Constraints()->SetMinHeight(40);
  pane->Constraints()->SetMaxWidth(200);
  pane->Constraints()->SetMaxHeight(150);
  // `want` is the rectangle asked for and `got` the one that results. 10 x 10 is raised to the
  // minimum of 50 x 40, 300 x 400 is cut to 200 x 150 with the corner kept at 5,5, and 120 x 90
  // passes unchanged.
  struct Case {
    TRect want, got;
  } cases[] = {{Rect(0, 0, 10, 10), Rect(0, 0, 50, 40)},
               {Rect(5, 5, 305, 405), Rect(5, 5, 205, 155)},
               {Rect(5, 5, 125, 95), Rect(5, 5, 125, 95)}};
  for (const Case& c : cases) {
    pane->SetBounds(c.want.left, c.want.top, c.want.Width(), c.want.Height());
    EXPECT_EQ(pane->BoundsRect(), c.got);
  }
  // A maximum below the minimum lowers the minimum too.
  pane->Constraints()->SetMaxWidth(30);
  // The minimum was 50 and follows the new maximum down to 30; the pane, 120 wide until now,
  // shrinks without another SetBounds.
  EXPECT_EQ(pane->Constraints()->MinWidth(), 30);
  EXPECT_EQ(pane->Width(), 30) << "new limits apply at once";

  std::vector<std::string> calls;
  // The size comes by reference, so the handler can change it as well as refuse it: widths of 400
  // and more are refused, heights are cut to 100.
  label->OnCanResize = [&](TObject*, int& w, int& h, bool& resize) {
    calls.push_back("can " + std::to_string(w) + "x" + std::to_string(h));
    resize = w < 400;
    if (h > 100) h = 100;
  };
  label->OnConstrainedResize = [&](TObject*, int& min_w, int&, int& max_w, int&) {
    calls.push_back("constrained");
    min_w = 20;
    max_w = 300;
  };
  // OnCanResize is asked first and cuts the height from 500 to 100; OnConstrainedResize then
  // raises the width from 10 to 20. From 10,120 that ends at 30,220.
  label->SetBounds(10, 120, 10, 500);
  EXPECT_EQ(label->BoundsRect(), Rect(10, 120, 30, 220));
  // A refusal ends the check at once, so "constrained" is not logged for this size.
  label->SetBounds(40, 120, 500, 20);
  EXPECT_EQ(label->BoundsRect(), Rect(10, 120, 30, 220)) << "refused: neither sized nor moved";
  // Even a pure move asks both handlers, with the unchanged size: this gives the last two entries,
  // "can 20x100" and "constrained".
  label->SetLeft(15);
  EXPECT_EQ(calls, (std::vector<std::string>{"can 10x500", "constrained", "can 500x20", "can 20x100", "constrained"}));

  // The form's own limits hold when it is sized (as the desktop does), and an aligned child keeps its own.
  form->Constraints()->SetMinWidth(300);
  form->SetBounds(form->Left(), form->Top(), 200, 200);
  EXPECT_EQ(form->Width(), 300);
  form->Constraints()->SetMinWidth(0);
  // Zero means no limit. The old maximum of 30 has to go before a minimum of 250 can hold.
  pane->Constraints()->SetMaxWidth(0);
  pane->Constraints()->SetMinWidth(250);
  pane->SetAlign(alClient);
  form->SetBounds(form->Left(), form->Top(), 200, 200);
  EXPECT_EQ(form->Width(), 200);
  // The child keeps its minimum although the form is only 200 wide, so it reaches past the form's
  // edge.
  EXPECT_EQ(pane->Width(), 250);
}

// ---- docking ----

TEST_F(FormTest, AControlDraggedWithDragKindDockDocksIntoASite) {
  auto* site = Add<WinProbe>(form, 150, 10, 200, 120, "site");
  auto* other = Add<WinProbe>(form, 150, 160, 200, 120, "other");
  auto* pane = Add<WinProbe>(form, 10, 10, 80, 60, "pane");
  site->SetDockSite(true);
  other->SetDockSite(true);
  pane->SetDragKind(dkDock);
  pane->SetDragMode(dmAutomatic);
  // The log tells whether a drag object was already there: plain "start" means that it came in as
  // null.
  pane->OnStartDock = [&](TObject*, TDragDockObject*& obj) { log.push_back(obj ? "start with" : "start"); };
  pane->OnEndDock = [&](TObject*, TObject* target, int x, int y) {
    log.push_back("end " + (target ? static_cast<TComponent*>(target)->Name() : std::string("nil")) + " " +
                  std::to_string(x) + "," + std::to_string(y));
  };
  // Should never be logged: with dkDock the drag takes the docking events. The exact comparison of
  // the log after the first drop would show it.
  pane->OnStartDrag = [&](TObject*, TDragObject*&) { log.push_back("drag?"); };
  bool allow_undock = false;
  for (WinProbe* s : {site, other}) {
    // `s` is captured by value because the loop variable changes, while the log and the flags are
    // shared by reference. Moves are accepted but not logged, so the log does not depend on how
    // many there are.
    s->OnDockOver = [&, s](TObject*, TDragDockObject* src, int, int, TDragState state, bool& accept) {
      // Indexed by the drag state, so the names must stay in the order enter, leave, move.
      const char* names[] = {"enter", "leave", "move"};
      if (state != dsDragMove) log.push_back(s->Name() + " " + names[state]);
      accept = src->Control() == pane;
    };
    s->OnDockDrop = [&, s](TObject*, TDragDockObject*, int x, int y) {
      log.push_back(s->Name() + " drop " + std::to_string(x) + "," + std::to_string(y));
    };
    // Asked of the site the control would leave, not of the one it goes to; the answer is read
    // from `allow_undock` at that moment.
    s->OnUnDock = [&, s](TObject*, TControl* client, TWinControl* to, bool& allow) {
      log.push_back(s->Name() + " undock " + client->Name() + " to " + to->Name());
      allow = allow_undock;
    };
  }
  form->Show();
  ui::input_driver::Drag(pane, Point(5, 5), site, Point(30, 40));
  // The first drop logs no undock, because the pane's parent was the form and not a dock site.
  EXPECT_EQ(log, (std::vector<std::string>{"start", "site enter", "site drop 30,40", "end site 30,40"}));
  EXPECT_EQ(pane->Parent(), site);
  EXPECT_EQ(pane->HostDockSite(), site);
  // The pane's corner lands on the drop point itself; the 5,5 at which it was grabbed is not
  // subtracted.
  EXPECT_EQ(pane->BoundsRect().TopLeft(), Point(30, 40));

  // Its host may keep it; then it may go.
  log.clear();
  ui::input_driver::Drag(pane, Point(5, 5), other, Point(10, 10));
  EXPECT_TRUE(Has(log, "other enter")) << ::testing::PrintToString(log);
  EXPECT_TRUE(Has(log, "site undock pane to other"));
  // A refused undock ends like a drop on nothing: no target, and 0,0 instead of the position.
  EXPECT_EQ(log.back(), "end nil 0,0");
  EXPECT_FALSE(Has(log, "other drop 10,10"));
  EXPECT_EQ(pane->Parent(), site);
  // The handlers hold this flag by reference, so the same drag now succeeds without setting them
  // again.
  allow_undock = true;
  log.clear();
  ui::input_driver::Drag(pane, Point(5, 5), other, Point(10, 10));
  EXPECT_EQ(pane->Parent(), other);
  EXPECT_EQ(log.back(), "end other 10,10");
  // Dropped where no site is, it stays where it was.
  log.clear();
  // The form was not made a dock site, so the drop finds no target and the pane stays with its
  // last host.
  ui::input_driver::Drag(pane, Point(5, 5), form, Point(20, 200));
  EXPECT_EQ(pane->Parent(), other);
  EXPECT_EQ(log.back(), "end nil 0,0");
}

}  // namespace
}  // namespace qtest
