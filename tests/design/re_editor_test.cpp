// The rich-text editor driven as a person drives it: typing, selecting with the keys, the formatting buttons and
// boxes, dragging the indent markers on the ruler, the file and font dialogs; the text read back through a rich
// edit of its own. One picture of the dialog in real fonts for a person to look at.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "design/re_editor.h"
#include "support/stored_form.h"
#include "support/temp_dir.h"
#include "vcl/classes/dialogs.h"
#include "vcl/controls/input_driver.h"
#include "vcl/graphics/text_backend.h"
#include "support/oracle.h"

namespace design_test {
namespace {

using Quorinutils::TREEditor;
using Quorinutils::TREEditorFrame;

// Gives a test the frame's update count.
class TProbeFrame : public TREEditorFrame {
 public:
  using TREEditorFrame::TREEditorFrame;
  int32_t& updating() { return updating_; }
};

class REEditorTest : public ::testing::Test {
 protected:
  REEditorTest() {
    ui::input_driver::Reset();
    editor = new TREEditor(nullptr);
    f = editor->frame();
    editor->Show();
    ui::input_driver::Pump();
  }
  ~REEditorTest() override {
    check.reset();
    editor->Free();
    vcl::SetDialogHandler(nullptr);
    ui::input_driver::Reset();
  }

  void type_into_editor(const std::string& text) {
    ui::input_driver::Click(f->RichEdit1, vcl::TPoint{20, 10});
    ui::input_driver::Type(text);
  }
  // Selects `count` characters to the right of the caret, with Shift held.
  void select_right(int count) {
    for (int i = 0; i < count; ++i) ui::input_driver::Press(VK_RIGHT, {vcl::ssShift});
  }
  // The edited text as the dialog would hand it back, read by a rich edit of its own.
  vcl::TRichEdit* read_back() {
    vcl::TStringList lines;
    f->get_text(&lines);
    stored = lines.Text();
    check = std::make_unique<vcl::TRichEdit>(nullptr);
    check->SetParent(editor);
    check->SetVisible(false);
    check->LoadFromString(stored);
    return check.get();
  }
  bool bold_at(vcl::TRichEdit* r, int start, int length) {
    r->SetSelection(start, length);
    return r->SelAttributes()->Style().Contains(vcl::fsBold);
  }

  TREEditor* editor;
  TREEditorFrame* f;
  std::string stored;
  std::unique_ptr<vcl::TRichEdit> check;
};

TEST_F(REEditorTest, TypeSelectBoldAndAlign) {
  type_into_editor("Hello world");
  ui::input_driver::Press(VK_HOME);
  select_right(5);
  EXPECT_EQ(f->RichEdit1->SelText(), "Hello");
  ui::input_driver::Click(f->BoldButton);
  EXPECT_TRUE(f->BoldButton->Down());
  ui::input_driver::Click(f->CenterAlign);
  EXPECT_TRUE(f->CenterAlign->Down());
  EXPECT_FALSE(f->LeftAlign->Down()) << "one alignment button down at a time";

  vcl::TRichEdit* r = read_back();
  EXPECT_EQ(stored.rfind("{\\rtf1", 0), 0u);
  EXPECT_NE(stored.find("\\qc"), std::string::npos) << stored;
  EXPECT_EQ(r->GetText(), "Hello world");
  EXPECT_TRUE(bold_at(r, 0, 5));
  EXPECT_FALSE(bold_at(r, 6, 5));
  EXPECT_EQ(r->Paragraph()->Alignment(), vcl::taCenter);

  // Moving the caret into plain text lets the bold button up again; the selection's format is shown.
  ui::input_driver::Press(VK_END);
  EXPECT_FALSE(f->BoldButton->Down());
  ui::input_driver::Click(f->BulletsButton);
  EXPECT_EQ(f->RichEdit1->Paragraph()->Numbering(), vcl::nsBullet);
  ui::input_driver::Click(f->BulletsButton);
  EXPECT_EQ(f->RichEdit1->Paragraph()->Numbering(), vcl::nsNone);
}

// By hand with the mouse: a word chosen by a double click and a range by a drag, made bold, copied and pasted.
TEST_F(REEditorTest, MouseSelectionBoldCopyAndPaste) {
  type_into_editor("quarterly sales");
  const int left = f->RichEdit1->FormatRect().left;
  ui::input_driver::DblClick(f->RichEdit1, vcl::TPoint{left + 3, 6});
  EXPECT_EQ(f->RichEdit1->SelText(), "quarterly ");
  ui::input_driver::Click(f->BoldButton);
  // A drag over "sales" from its last letter back to its first: the selection runs either way.
  ui::input_driver::Press(VK_END);
  const int end_x = f->RichEdit1->CaretRect().left;
  ui::input_driver::Press(VK_LEFT, {vcl::ssCtrl});
  const int start_x = f->RichEdit1->CaretRect().left;
  ui::input_driver::Drag(f->RichEdit1, vcl::TPoint{end_x, 6}, f->RichEdit1, vcl::TPoint{start_x, 6});
  EXPECT_EQ(f->RichEdit1->SelText(), "sales");
  EXPECT_FALSE(f->BoldButton->Down());
  ui::input_driver::Press('C', {vcl::ssCtrl});
  ui::input_driver::Press(VK_HOME, {vcl::ssCtrl});
  ui::input_driver::Press('V', {vcl::ssCtrl});
  ui::input_driver::Type(" ");
  ui::input_driver::Click(f->RightAlign);
  vcl::TRichEdit* r = read_back();
  EXPECT_EQ(r->GetText(), "sales quarterly sales");
  EXPECT_FALSE(bold_at(r, 0, 5));
  EXPECT_TRUE(bold_at(r, 6, 9));
  EXPECT_EQ(r->Paragraph()->Alignment(), vcl::taRightJustify);
}

TEST_F(REEditorTest, SelectingAParagraphShowsItsAlignment) {
  vcl::TStringList text;
  text.SetText(
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard\\qr\\f0\\fs24 right\\par\\pard\\qc centre\\par\\pard\\i left\\par}");
  f->set_text(&text);
  struct Case {
    int caret;
    vcl::TSpeedButton* down;
    bool italic;
  } cases[] = {{2, f->RightAlign, false}, {8, f->CenterAlign, false}, {15, f->LeftAlign, true}};
  for (const Case& c : cases) {
    f->RichEdit1->SetSelection(c.caret, 0);
    for (vcl::TSpeedButton* b : {f->LeftAlign, f->CenterAlign, f->RightAlign})
      EXPECT_EQ(b->Down(), b == c.down) << "caret " << c.caret << " " << b->Hint();
    EXPECT_EQ(f->ItalicButton->Down(), c.italic) << "caret " << c.caret;
  }
  EXPECT_EQ(f->FontSize->Text(), "12");
  EXPECT_EQ(f->FontName->Text(), "Arial");
}

TEST_F(REEditorTest, FontSizeAndNameBoxes) {
  type_into_editor("ab");
  ui::input_driver::Press('A', {vcl::ssCtrl});
  ui::input_driver::Click(f->FontSize);
  ui::input_driver::Press('A', {vcl::ssCtrl});
  ui::input_driver::Type("14");
  EXPECT_EQ(f->RichEdit1->SelAttributes()->Size(), 14);
  ui::input_driver::Press('A', {vcl::ssCtrl});
  ui::input_driver::Type("abc");
  EXPECT_EQ(f->RichEdit1->SelAttributes()->Size(), 10) << "a size that is no number falls back to 10";
  EXPECT_EQ(f->RichEdit1->GetText(), "ab") << "typing a size never reaches the text";
  // A size chosen from the list: the entry after 10, and the focus goes back to the text.
  ui::input_driver::Press(VK_ESCAPE);
  f->FontSize->SetText("10");
  ui::input_driver::Press(VK_DOWN);
  EXPECT_EQ(f->RichEdit1->SelAttributes()->Size(), 12);
  EXPECT_TRUE(f->RichEdit1->Focused());

  // The name box: the entry after Arial in the sorted list, with its character set.
  ASSERT_EQ(f->FontName->Text(), "Arial");
  ui::input_driver::Click(f->FontName, vcl::TPoint{5, 5});
  ui::input_driver::Press(VK_ESCAPE);
  ui::input_driver::Press(VK_DOWN);
  EXPECT_EQ(f->FontName->Text(), "Courier New");
  EXPECT_EQ(f->RichEdit1->SelAttributes()->Name(), "Courier New");
  EXPECT_EQ(f->RichEdit1->SelAttributes()->Charset(), vcl::DEFAULT_CHARSET);
}

// Showing a selection of mixed sizes puts text into the size box without a change event: nothing is resized.
TEST_F(REEditorTest, ShowingMixedSizesResetsNothing) {
  vcl::TStringList text;
  text.SetText("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 a\\fs40 b\\par}");
  f->set_text(&text);
  ui::input_driver::Click(f->RichEdit1, vcl::TPoint{20, 10});
  ui::input_driver::Press('A', {vcl::ssCtrl});
  vcl::TRichEdit* r = read_back();
  r->SetSelection(0, 1);
  EXPECT_EQ(r->SelAttributes()->Size(), 10);
  r->SetSelection(1, 1);
  EXPECT_EQ(r->SelAttributes()->Size(), 20);
}

TEST_F(REEditorTest, StyleButtonsDoNothingWhileTheSelectionIsShown) {
  auto* form = new vcl::TForm(nullptr);
  form->SetBounds(0, 0, 550, 300);
  auto* probe = new TProbeFrame(form);
  probe->init(form, {});
  EXPECT_FALSE(probe->pnlOKCancel->Visible()) << "no OK/Cancel handler: no OK/Cancel panel";
  form->Show();
  ui::input_driver::Click(probe->RichEdit1, vcl::TPoint{20, 10});
  ui::input_driver::Type("abc");
  ui::input_driver::Press('A', {vcl::ssCtrl});
  probe->updating() = 1;
  ui::input_driver::Click(probe->BoldButton);
  ui::input_driver::Click(probe->RightAlign);
  EXPECT_FALSE(probe->RichEdit1->SelAttributes()->Style().Contains(vcl::fsBold));
  EXPECT_EQ(probe->RichEdit1->Paragraph()->Alignment(), vcl::taLeftJustify);
  probe->updating() = 0;
  form->Free();
}

// Dragging a marker moves it with the pointer; the release sets the indent from where it ended, and showing the
// paragraph puts the marker back from the indent.
TEST_F(REEditorTest, IndentMarkersOnTheRuler) {
  type_into_editor("indented");
  const int ofs = f->LeftInd->Width() / 2;
  ui::input_driver::Drag(f->LeftInd, vcl::TPoint{ofs, 6}, f->Ruler, vcl::TPoint{46, 18});
  EXPECT_EQ(f->RichEdit1->Paragraph()->LeftIndent(), 46 - 6);
  EXPECT_EQ(f->LeftInd->Left(), 40 + 2);

  ui::input_driver::Drag(f->FirstInd, vcl::TPoint{ofs, 4}, f->Ruler, vcl::TPoint{26, 4});
  EXPECT_EQ(f->RichEdit1->Paragraph()->FirstIndent(), 26 - 6);
  EXPECT_EQ(f->FirstInd->Left(), 20 + 2);
  // The left-indent handling follows: the left marker stays where it was, so the left indent shrinks.
  EXPECT_EQ(f->RichEdit1->Paragraph()->LeftIndent(), 42 + ofs - 20 - 6);

  const int width = f->Ruler->ClientWidth();
  ui::input_driver::Drag(f->RightInd, vcl::TPoint{ofs, 6}, f->Ruler, vcl::TPoint{width - 60, 18});
  EXPECT_EQ(f->RichEdit1->Paragraph()->RightIndent(), width + ofs - (width - 60 - ofs) - 14);

  vcl::TRichEdit* r = read_back();
  EXPECT_EQ(r->Paragraph()->FirstIndent(), 20);
  EXPECT_EQ(r->Paragraph()->LeftIndent(), 42 + ofs - 26);
  EXPECT_EQ(r->Paragraph()->RightIndent(), 46 + 2 * ofs);
}

TEST_F(REEditorTest, FileDialogsFontDialogAndUndo) {
  test_support::TempDir dir("re_editor");
  const std::string file = dir.file("text.rtf");
  vcl::SetDialogHandler([&](vcl::TCommonDialog* d) {
    if (auto* font = dynamic_cast<vcl::TFontDialog*>(d)) {
      EXPECT_EQ(font->Font()->Name(), "Arial") << "the dialog starts from the selection";
      font->Font()->SetStyle({vcl::fsItalic});
      font->Font()->SetSize(18);
      return true;
    }
    auto* open = dynamic_cast<vcl::TOpenDialog*>(d);
    EXPECT_EQ(open->Options(), vcl::TOpenOptions{vcl::ofHideReadOnly});
    open->SetFileName(file);
    return true;
  });
  type_into_editor("saved");
  ui::input_driver::Press('A', {vcl::ssCtrl});
  ui::input_driver::Click(f->btnFont);
  EXPECT_TRUE(f->RichEdit1->SelAttributes()->Style().Contains(vcl::fsItalic));
  EXPECT_EQ(f->RichEdit1->SelAttributes()->Size(), 18);
  ui::input_driver::Click(f->SaveButton);
  std::ifstream in(file);
  std::stringstream saved;
  saved << in.rdbuf();
  EXPECT_EQ(saved.str().rfind("{\\rtf1", 0), 0u);
  EXPECT_EQ(f->SaveDialog->Filter(), "Rich Text file (*.rtf)|*.rtf|Ansi Text file (*.txt)|*.txt");

  ui::input_driver::Type("x");  // replaces the selection
  EXPECT_EQ(f->RichEdit1->GetText(), "x");
  ui::input_driver::Click(f->UndoButton);
  EXPECT_EQ(f->RichEdit1->GetText(), "saved");
  ui::input_driver::Type("y");
  ui::input_driver::Click(f->OpenButton);
  EXPECT_EQ(f->RichEdit1->GetText(), "saved");
  f->RichEdit1->SetSelection(0, 5);
  EXPECT_EQ(f->RichEdit1->SelAttributes()->Size(), 18);
  EXPECT_EQ(f->OpenDialog->Filter(), "Rich Text file (*.rtf)|*.rtf");
}

// What the user made, as LibreOffice reads the editor's RTF and a browser's parser shows it (tests/oracles/
// rtf_html.py: paragraph alignment and indents in inches, the text, and runs of equal look).
TEST_F(REEditorTest, LibreOfficeShowsWhatWasEdited) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "LibreOffice (soffice) is not installed: scripts/install-deps --oracles installs it";
  if (std::system("/usr/bin/python3 -c 'import html5lib' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3-html5lib is not installed: scripts/install-deps --oracles installs it";
  type_into_editor("Hello world");
  ui::input_driver::Press(VK_HOME);
  select_right(5);
  ui::input_driver::Click(f->BoldButton);
  ui::input_driver::Click(f->CenterAlign);
  const int ofs = f->LeftInd->Width() / 2;
  ui::input_driver::Drag(f->LeftInd, vcl::TPoint{ofs, 6}, f->Ruler, vcl::TPoint{42, 18});  // 36 points: half an inch
  read_back();

  test_support::TempDir dir("re_editor_lo");
  std::ofstream(dir.file("edited.rtf"), std::ios::binary) << stored;
  const std::string convert = "soffice -env:UserInstallation=file://" + dir.path() +
                              "/profile --headless --convert-to html --outdir '" + dir.path() + "' '" +
                              dir.file("edited.rtf") + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(convert.c_str()), 0);
  const std::string shown = test_support::run_oracle("/usr/bin/python3 '" + std::string(Q_SOURCE_DIR) +
                                                     "/tests/oracles/rtf_html.py' '" + dir.file("edited.html") + "'");
  EXPECT_EQ(shown,
            "P center li=0.50 fi=0.00 ri=0.00\n"
            "T Hello world\n"
            "S 1000 #000000 10 Arial x5\n"
            "S 0000 #000000 10 Arial x5\n")
      << stored;
}

TEST(REEditorDialog, CancelOrCloseLeavesTheStringsAlone) {
  vcl::TStringList text;
  text.SetText("plain header");
  const std::string before = text.Text();
  auto previous = vcl::SetModalHandler(nullptr);  // no handler: the dialog is cancelled at once
  EXPECT_FALSE(Quorinutils::edit_rich_text(&text));
  EXPECT_EQ(text.Text(), before);
  vcl::SetModalHandler([](vcl::TCustomForm* form) {
    auto* editor = dynamic_cast<TREEditor*>(form);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->Caption(), "Rich Edit");
    EXPECT_EQ(editor->Width(), 550);
    EXPECT_EQ(editor->Height(), 300);
    EXPECT_EQ(editor->BorderIcons(), vcl::TBorderIcons{vcl::biSystemMenu});
    EXPECT_EQ(editor->frame()->RichEdit1->GetText(), "plain header\r\n");
    ui::input_driver::Click(editor->frame()->RichEdit1, vcl::TPoint{20, 10});
    ui::input_driver::Type("changed ");
    editor->Close();
  });
  EXPECT_FALSE(Quorinutils::edit_rich_text(&text));
  EXPECT_EQ(text.Text(), before);
  vcl::SetModalHandler(previous);
}

// A picture of the dialog in real fonts, for a person to look at.
TEST(REEditorPicture, DialogWithFormattedText) {
  vcl::SetTextBackend(vcl::TextBackendKind::Pango);
  ui::input_driver::Reset();
  auto* editor = new TREEditor(nullptr);
  TREEditorFrame* f = editor->frame();
  vcl::TStringList text;
  text.SetText(
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Times New Roman;}}{\\colortbl ;\\red0\\green0\\blue160;}"
      "\\pard\\qc\\f0\\fs32\\b\\cf1 Sales by region\\par\\pard\\li400\\fs20\\b0\\cf0 First quarter, "
      "\\i all stores\\i0\\par\\pard\\qr\\f1\\fs18 printed on demand\\par}");
  f->set_text(&text);
  editor->Show();
  f->RichEdit1->SetSelection(0, 5);
  ui::input_driver::Pump();
  const std::string path = std::string(Q_BINARY_DIR) + "/test-artifacts/design/re_editor.png";
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  ui::input_driver::SavePNG(editor, path);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(f->BoldButton->Down());
  EXPECT_TRUE(f->CenterAlign->Down());
  // The first-line marker points down at the text, the left and right markers up: the tip of the arrow is its
  // narrowest end.
  for (vcl::TLabel* m : {f->FirstInd, f->LeftInd, f->RightInd}) {
    std::vector<int> rows;
    for (int y = 0; y < m->Height(); ++y) {
      int n = 0;
      for (int x = 0; x < m->Width(); ++x) n += ui::input_driver::PixelAt(m, vcl::TPoint{x, y}) == 0 ? 1 : 0;
      if (n > 0) rows.push_back(n);
    }
    ASSERT_GE(rows.size(), 5u) << "a marker is drawn at " << m->Left();
    EXPECT_EQ(rows.back() < rows.front(), m == f->FirstInd) << "marker at " << m->Left();
  }
  editor->Free();
  ui::input_driver::Reset();
  vcl::SetTextBackend(vcl::TextBackendKind::Fixed);
}

// Every handler the frame's description names is bound to the frame's method of that name (the tests above fire
// them as a person does), and the description reads back and writes again byte for byte.
TEST(REEditorFrameDescription, BindsItsHandlersAndRoundTrips) {
  vcl::TOwned<vcl::TForm> host(new vcl::TForm(nullptr));
  auto* frame = new TREEditorFrame(host.get());
  stored_form_test::ExpectBound(frame, {{"", "OnResize", "FrameResize"},
                                        {"OpenButton", "OnClick", "FileOpen"},
                                        {"SaveButton", "OnClick", "FileSaveAs"},
                                        {"UndoButton", "OnClick", "EditUndo"},
                                        {"btnFont", "OnClick", "SelectFont"},
                                        {"FontName", "OnChange", "FontNameChange"},
                                        {"FontSize", "OnChange", "FontSizeChange"},
                                        {"FontSize", "OnSelect", "FontSizeSelect"},
                                        {"BoldButton", "OnClick", "BoldButtonClick"},
                                        {"ItalicButton", "OnClick", "BoldButtonClick"},
                                        {"UnderlineButton", "OnClick", "BoldButtonClick"},
                                        {"LeftAlign", "OnClick", "AlignButtonClick"},
                                        {"CenterAlign", "OnClick", "AlignButtonClick"},
                                        {"RightAlign", "OnClick", "AlignButtonClick"},
                                        {"BulletsButton", "OnClick", "BulletsButtonClick"},
                                        {"Ruler", "OnResize", "RulerResize"},
                                        {"FirstInd", "OnMouseDown", "RulerItemMouseDown"},
                                        {"FirstInd", "OnMouseMove", "RulerItemMouseMove"},
                                        {"FirstInd", "OnMouseUp", "FirstIndMouseUp"},
                                        {"LeftInd", "OnMouseDown", "RulerItemMouseDown"},
                                        {"LeftInd", "OnMouseMove", "RulerItemMouseMove"},
                                        {"LeftInd", "OnMouseUp", "LeftIndMouseUp"},
                                        {"RightInd", "OnMouseDown", "RulerItemMouseDown"},
                                        {"RightInd", "OnMouseMove", "RulerItemMouseMove"},
                                        {"RightInd", "OnMouseUp", "RightIndMouseUp"},
                                        {"RichEdit1", "OnChange", "TextChanged"},
                                        {"RichEdit1", "OnSelectionChange", "SelectionChange"}});
  // The OK and Cancel buttons take the host's handler, never one of the frame's.
  EXPECT_FALSE(frame->btnOK->OnClick);
  vcl::TOwned<vcl::TForm> other_host(new vcl::TForm(nullptr));
  stored_form_test::ExpectRoundTrip("TREEDITORFRAME", new TREEditorFrame(other_host.get(), vcl::CreateNew));
}

}  // namespace
}  // namespace design_test
