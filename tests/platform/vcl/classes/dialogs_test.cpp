/*
 * Checks how message boxes, dialogs, exception reports and the screen cursor behave without a real
 * window system. The Boxes fixture installs a handler that stores each request and returns a
 * scripted answer or the request's default button, so a test can examine both what would be shown
 * and what the caller gets back. The handler, the application title and the event callbacks are
 * global state. The handler and the callbacks are put back after use, while tests that need a
 * title set it themselves.
 */
#include "vcl/classes/dialogs.h"

#include "vcl/classes/application.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace vcl;

// Records every box and answers with a scripted result (or the default button).
class Boxes : public ::testing::Test {
 protected:
  // The handler captures this fixture, so TearDown must reinstall the previous one before the
  // fixture is destroyed.
  void SetUp() override {
    previous_ = SetMessageBoxHandler([this](const TMessageBoxRequest& r) {
      shown.push_back(r);
      // Zero means that nothing is scripted, so the default button of the request is returned.
      return answer ? answer : r.Default;
    });
  }
  void TearDown() override { SetMessageBoxHandler(previous_); }

  std::vector<TMessageBoxRequest> shown;
  TModalResult answer = 0;

 private:
  TMessageBoxHandler previous_;
};

TEST_F(Boxes, MessageBoxButtonsDefaultsAndKinds) {
  // Each type value combines a button set, an optional icon and an optional default position.
  // MB_YESNO with MB_DEFBUTTON2 gives Yes and No with the second, IDNO, as default.
  struct Case {
    unsigned type;
    std::vector<int> buttons;
    int default_answer;
    TMsgDlgType kind;
  } cases[] = {
      {MB_OK, {IDOK}, IDOK, mtCustom},
      {MB_OKCANCEL | MB_ICONWARNING, {IDOK, IDCANCEL}, IDOK, mtWarning},
      {MB_YESNOCANCEL | MB_ICONQUESTION, {IDYES, IDNO, IDCANCEL}, IDYES, mtConfirmation},
      {MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3, {IDYES, IDNO, IDCANCEL}, IDCANCEL, mtConfirmation},
      {MB_YESNO | MB_DEFBUTTON2 | MB_ICONINFORMATION, {IDYES, IDNO}, IDNO, mtInformation},
      {MB_ABORTRETRYIGNORE | MB_ICONSTOP, {IDABORT, IDRETRY, IDIGNORE}, IDABORT, mtError},
      {MB_RETRYCANCEL | MB_DEFBUTTON3, {IDRETRY, IDCANCEL}, IDRETRY, mtCustom},  // no third button: the first
  };
  for (const Case& c : cases) {
    // Leaves only this case's request, so shown[0] belongs to it.
    shown.clear();
    EXPECT_EQ(MessageBoxA(nullptr, "Recreate fields?", "Cube", c.type), c.default_answer) << c.type;
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Buttons, c.buttons) << c.type;
    EXPECT_EQ(shown[0].Type, c.kind) << c.type;
    EXPECT_EQ(shown[0].Caption, "Cube");
    EXPECT_EQ(shown[0].Text, "Recreate fields?");
  }
  // A scripted answer wins over the default, which would be IDYES here.
  answer = IDCANCEL;
  EXPECT_EQ(MessageBoxA(nullptr, "Recreate fields?", "Cube", MB_YESNOCANCEL | MB_ICONQUESTION), IDCANCEL);
}

TEST_F(Boxes, MessageDlgCaptionsButtonsAndDefault) {
  Application->SetTitle("Demo");
  // No is listed first, yet Yes is the default and comes first in the request: the order in the
  // caller's set has no effect.
  EXPECT_EQ(MessageDlg("Sure?", mtConfirmation, {mbNo, mbYes, mbCancel}, 0), mrYes);
  EXPECT_EQ(shown.back().Caption, "Confirm");
  EXPECT_EQ(shown.back().Buttons, (std::vector<TModalResult>{mrYes, mrNo, mrCancel})) << "in the class library's order";
  // With both OK and Yes present, OK is the default.
  EXPECT_EQ(MessageDlg("Done", mtInformation, {mbOK, mbYes}, 0), mrOk);
  EXPECT_EQ(shown.back().Caption, "Information");
  EXPECT_EQ(MessageDlg("Retry?", mtWarning, {mbRetry, mbCancel}, 0), mrRetry);
  EXPECT_EQ(shown.back().Caption, "Warning");
  // A custom dialog has no caption of its own and takes the application title, as ShowMessage does
  // below.
  MessageDlg("x", mtCustom, {mbOK}, 0);
  EXPECT_EQ(shown.back().Caption, "Demo");
  ShowMessage("Saved");
  EXPECT_EQ(shown.back().Caption, "Demo");
  EXPECT_EQ(shown.back().Buttons, (std::vector<TModalResult>{mrOk}));
}

TEST_F(Boxes, ApplicationShowsExceptionsUnlessHandledOrSilent) {
  Application->SetTitle("Demo");
  // HandleException is not given the exception, so it has to be called inside the catch block,
  // while that exception is current. The auto parameter keeps the exact class, so EAbort is not
  // sliced to a base.
  auto raise_and_handle = [](auto e) {
    try {
      throw e;
    } catch (...) {
      Application->HandleException(nullptr);
    }
  };
  raise_and_handle(EConvertError("Bad value"));
  raise_and_handle(Exception("Ends with a period."));
  raise_and_handle(std::runtime_error("standard"));
  raise_and_handle(EAbort("silent"));
  // Four exceptions were raised but EAbort shows no box. The assertion stops the test before shown
  // is indexed if boxes are lacking.
  ASSERT_EQ(shown.size(), 3u);
  // A period is added only where the message lacks one, so the second text stays as it was.
  EXPECT_EQ(shown[0].Text, "Bad value.");
  EXPECT_EQ(shown[0].Caption, "Demo");
  EXPECT_EQ(shown[0].Type, mtError);
  EXPECT_EQ(shown[1].Text, "Ends with a period.");
  EXPECT_EQ(shown[2].Text, "standard.");

  std::string handled;
  // The handler replaces the box and receives the message without the added period, so the count
  // of boxes stays at 3.
  Application->OnException = [&](TObject*, Exception* e) { handled = ExceptionClassName(*e) + ": " + e->Message(); };
  raise_and_handle(EConvertError("Bad value"));
  Application->OnException = nullptr;
  EXPECT_EQ(handled, "EConvertError: Bad value");
  EXPECT_EQ(shown.size(), 3u);
}

TEST(Dialogs, HeadlessDefaultAnswersTheDefaultButton) {
  // A null handler selects the built-in behaviour: the text goes to standard error and the default
  // button is returned, here the second of Yes, No and Cancel.
  TMessageBoxHandler previous = SetMessageBoxHandler(nullptr);
  testing::internal::CaptureStderr();
  int answer = MessageBoxA(nullptr, "Recreate fields?", "Cube", MB_YESNOCANCEL | MB_DEFBUTTON2);
  std::string err = testing::internal::GetCapturedStderr();
  SetMessageBoxHandler(previous);
  EXPECT_EQ(answer, IDNO);
  EXPECT_EQ(err, "Cube: Recreate fields?\n");
}

TEST(Dialogs, ScreenCursorReportsChanges) {
  std::vector<TCursor> seen;
  Screen->OnCursorChange = [&](TCursor c) { seen.push_back(c); };
  TCursor saved = Screen->Cursor();
  Screen->SetCursor(crHourGlass);
  // Repeating the current cursor reports nothing, so three calls give two entries.
  Screen->SetCursor(crHourGlass);
  Screen->SetCursor(saved);
  Screen->OnCursorChange = nullptr;
  EXPECT_EQ(seen, (std::vector<TCursor>{crHourGlass, saved}));
}

}  // namespace
