/*
 * Checks how ShowModal starts, runs and ends, and how a closed form is released. A handler set
 * with SetModalHandler plays the user: ShowModal calls it once the dialog is shown and other
 * windows are disabled, and returns the result it brings about.
 */
#include "fixture.h"
#include "vcl/controls/stdctrls.h"

namespace qtest {
namespace {

TEST_F(FormTest, ShowModalWithoutHandlerCancels) {
  form->Show();
  TForm* dialog = new TForm(form);
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  EXPECT_FALSE(dialog->Visible());
  EXPECT_TRUE(form->Enabled());
  // ShowModal needs a hidden form, so a visible one makes it throw.
  dialog->Show();
  EXPECT_THROW(dialog->ShowModal(), EInvalidOperation);
}

TEST_F(FormTest, ModalHandlerDrivesTheFormAndOtherWindowsAreDisabled) {
  form->Show();
  auto* behind = Add<WinProbe>(form, 10, 10, 100, 100);
  int behind_clicks = 0;
  behind->OnClick = [&](TObject*) { ++behind_clicks; };
  TForm* dialog = new TForm(form);
  dialog->SetBorderStyle(bsDialog);
  dialog->SetPosition(poScreenCenter);
  auto* ok = new TButton(dialog);
  ok->SetParent(dialog);
  ok->SetModalResult(mrOk);
  ok->SetDefault(true);
  bool shown = false;
  dialog->OnShow = [&](TObject*) { shown = true; };
  int closes = 0;
  dialog->OnClose = [&](TObject*, TCloseAction&) { ++closes; };
  SetModalHandler([&](TCustomForm* f) {
    EXPECT_EQ(f, dialog);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(form->Enabled());
    ui::input_driver::Click(behind);  // the form behind takes no input
    EXPECT_EQ(behind_clicks, 0);
    // Centred on the 1280x1024 desktop; the non-client area is a 3-pixel frame and a 19-pixel caption.
    EXPECT_EQ(f->BoundsRect(), Bounds((1280 - 320) / 2, (1024 - 240) / 2, 320, 240));
    EXPECT_EQ(f->ClientRect(), Rect(0, 0, 320 - 6, 240 - 6 - 19));
    // Return presses the default button, and its mrOk closes the dialog.
    ui::input_driver::Press(VK_RETURN);
  });
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(form->Enabled());
  ui::input_driver::Click(behind);
  EXPECT_EQ(behind_clicks, 1);
}

TEST_F(FormTest, CloseWithCaFreeReleasesTheFormFromTheQueue) {
  // With no owner, only caFree releases this form. Close merely queues that, so the reference
  // stays set until the queue is pumped.
  TForm* other = new TForm(nullptr);
  other->OnClose = [](TObject*, TCloseAction& a) { a = caFree; };
  TControlRef ref(other);
  other->Show();
  other->Close();
  EXPECT_NE(ref.Get(), nullptr);  // still there while the current event runs
  ui::input_driver::Pump();
  EXPECT_EQ(ref.Get(), nullptr);
}

}  // namespace
}  // namespace qtest
