#include "fixture.h"
#include "vcl/controls/edits.h"

namespace qtest {
namespace {

// Fixed metrics: the default font (8 pt, em 11) advances 6 pixels per character; the field's text starts at
// client x 2.
constexpr int kAdvance = 6;

TEST_F(FormTest, EditTypingCaretSelectionAndChanges) {
  auto* e = Add<TEdit>(form, 10, 10, 150, 21, "e");
  int changes = 0;
  e->OnChange = [&](TObject*) { ++changes; };
  form->Show();
  e->SetFocus();
  ui::input_driver::Type("hello");
  EXPECT_EQ(e->Text(), "hello");
  EXPECT_EQ(changes, 5);
  EXPECT_EQ(e->CaretPos(), 5);
  ui::input_driver::Press(VK_LEFT);
  ui::input_driver::Press(VK_LEFT, {ssShift});
  EXPECT_EQ(e->SelStart(), 3);
  EXPECT_EQ(e->SelText(), "l");
  ui::input_driver::Type("LL");  // replaces the selection
  EXPECT_EQ(e->Text(), "helLLo");
  ui::input_driver::Press(VK_HOME);
  ui::input_driver::Press(VK_DELETE);
  ui::input_driver::Press(VK_END);
  ui::input_driver::Press(VK_BACK);
  EXPECT_EQ(e->Text(), "elLL");
  // A press places the caret between the characters nearest the pointer.
  ui::input_driver::Click(e, Point(2 + 2 * kAdvance + 1, 8));
  EXPECT_EQ(e->CaretPos(), 2);
  EXPECT_EQ(e->SelLength(), 0);
  // UTF-8 stays whole: Backspace removes the two bytes of "é".
  ui::input_driver::Press(VK_END);
  ui::input_driver::Type("\xC3\xA9");
  ui::input_driver::Press(VK_BACK);
  EXPECT_EQ(e->Text(), "elLL");
  // Code changes are changes too (the system edit announces them), and reset the caret.
  changes = 0;
  e->SetText("abc");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(e->CaretPos(), 0);
  // Limits: MaxLength and ReadOnly.
  e->SetMaxLength(4);
  ui::input_driver::Press(VK_END);
  ui::input_driver::Type("xyz");
  EXPECT_EQ(e->Text(), "abcx");
  e->SetReadOnly(true);
  ui::input_driver::Press(VK_BACK);
  ui::input_driver::Type("q");
  EXPECT_EQ(e->Text(), "abcx");
  ui::input_driver::Press('A', {ssCtrl});
  EXPECT_EQ(e->SelText(), "abcx");
  ui::input_driver::SavePNG(form, ArtifactPath());
}

class ComboTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    other = Add<TEdit>(form, 200, 10, 100, 21, "other");
    combo = Add<TComboBox>(form, 10, 10, 120, 21, "combo");
    for (const char* s : {"Arial", "Courier", "Tahoma", "Times", "Verdana"}) combo->Items()->Add(s);
    combo->OnChange = [this](TObject*) { log.push_back("Change " + combo->Text()); };
    combo->OnClick = [this](TObject*) { log.push_back("Click"); };
    form->Show();
  }
  TComboBox* combo = nullptr;
  TEdit* other = nullptr;
};

TEST_F(ComboTest, CodeChangesFireNothing) {
  combo->SetItemIndex(2);
  EXPECT_EQ(combo->Text(), "Tahoma");
  combo->SetText("Times");
  EXPECT_EQ(combo->ItemIndex(), 3);
  combo->SetText("12");
  EXPECT_EQ(combo->ItemIndex(), -1);
  combo->SetItemIndex(99);
  EXPECT_EQ(combo->Text(), "");
  combo->Items()->Clear();
  EXPECT_TRUE(log.empty());
}

TEST_F(ComboTest, EditableBoxAnnouncesTyping) {
  combo->SetFocus();
  ui::input_driver::Type("Ti");
  ui::input_driver::Type("mes");
  EXPECT_EQ(combo->ItemIndex(), 3);  // the typed text names an entry
  EXPECT_EQ(log.back(), "Change Times");
  EXPECT_EQ(log.size(), 5u);
  log.clear();
  ui::input_driver::Press(VK_DOWN);  // arrows step through the entries as a choice
  EXPECT_EQ(combo->Text(), "Verdana");
  EXPECT_EQ(log, (std::vector<std::string>{"Click", "Change Verdana"}));
}

TEST_F(ComboTest, DropDownListByMouseAndKeys) {
  combo->SetStyle(csDropDownList);
  std::vector<std::string> selects;
  // Click on the field opens the list; a click on an entry chooses it and closes the list.
  ui::input_driver::Click(combo, Point(10, 8));
  ASSERT_TRUE(combo->DroppedDown());
  TCustomListBox* list = combo->DropList();
  EXPECT_EQ(list->Items()->Count(), 5);
  EXPECT_EQ(list->Top(), combo->ClientToScreen(Point(0, 0)).y + 21 - 2);
  ui::input_driver::Pump();
  ui::input_driver::SavePNG(list, ArtifactPath("_list"));
  ui::input_driver::Click(list, Point(10, list->ItemRect(1).top + 5));
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(combo->Text(), "Courier");
  EXPECT_EQ(log, (std::vector<std::string>{"Click", "Change Courier"}));
  log.clear();
  // Alt+Down opens, Down moves the highlight, Esc closes without a choice.
  ui::input_driver::Press(VK_DOWN, {ssAlt});
  ASSERT_TRUE(combo->DroppedDown());
  ui::input_driver::Press(VK_DOWN);
  ui::input_driver::Press(VK_ESCAPE);
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(combo->Text(), "Courier");
  // F4, Down, Enter chooses; Enter and Esc do not reach the form's buttons while the list is open.
  ui::input_driver::Press(VK_F4);
  ui::input_driver::Press(VK_DOWN);
  ui::input_driver::Press(VK_RETURN);
  EXPECT_EQ(combo->Text(), "Tahoma");
  // Type-ahead on a closed list.
  ui::input_driver::Type("v");
  EXPECT_EQ(combo->Text(), "Verdana");
  EXPECT_EQ(log, (std::vector<std::string>{"Click", "Change Tahoma", "Click", "Change Verdana"}));
  // A press outside the open list closes it; losing the focus closes it too.
  ui::input_driver::Press(VK_F4);
  ui::input_driver::Click(form, Point(300, 200));
  EXPECT_FALSE(combo->DroppedDown());
  ui::input_driver::Press(VK_F4);
  ASSERT_TRUE(combo->DroppedDown());
  other->SetFocus();
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(combo->Text(), "Verdana");
  // OnSelect, when set, takes the place of OnChange for a choice.
  combo->OnSelect = [&](TObject*) { selects.push_back(combo->Text()); };
  log.clear();
  combo->SetFocus();
  ui::input_driver::Press(VK_UP);
  EXPECT_EQ(selects, (std::vector<std::string>{"Times"}));
  EXPECT_EQ(log, (std::vector<std::string>{"Click"}));
  ui::input_driver::SavePNG(form, ArtifactPath());
}

TEST_F(ComboTest, FreedWhileOpenLeavesNothingBehind) {
  combo->SetStyle(csDropDownList);
  ui::input_driver::Click(combo);
  ASSERT_TRUE(combo->DroppedDown());
  size_t tops = TopLevelWindows().size();
  combo->Free();
  EXPECT_EQ(TopLevelWindows().size(), tops - 1);
  EXPECT_EQ(GetCapture(), nullptr);
  ui::input_driver::Click(form, Point(5, 5));  // the router finds no stale window
}

}  // namespace
}  // namespace qtest
