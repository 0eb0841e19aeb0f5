// The common dialogs' own windows, driven as a user would: the modal handler is the user's turn with the shown
// dialog, and it works it only through the input driver (keys, clicks, double clicks).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "fixture.h"
#include "support/temp_dir.h"
#include "vcl/classes/dialogs.h"
#include "vcl/controls/comdlgs.h"
#include "vcl/controls/dialog_windows.h"
#include "vcl/controls/edits.h"
#include "vcl/controls/extctrls.h"
#include "vcl/controls/window.h"
#include "vcl/graphics/draw_list.h"

namespace qtest {
namespace {

using namespace ui::input_driver;

std::vector<std::string> ItemsOf(TComponent* list) {
  std::vector<std::string> out;
  TStrings* items = dynamic_cast<TCustomListBox*>(list)->Items();
  for (int i = 0; i < items->Count(); ++i) out.push_back(items->Get(i));
  return out;
}

class DialogWindowTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    SetDialogWindows(true);
    form->Show();
    std::ofstream(dir.file("a.rtf")) << "{\\rtf1 a}";
    std::ofstream(dir.file("b.rtf")) << "{\\rtf1 b}";
    std::ofstream(dir.file("notes.txt")) << "notes";
    std::ofstream(dir.file(".hidden.rtf")) << "hidden";
    std::filesystem::create_directory(dir.file("sub"));
    std::ofstream(dir.file("sub/c.rtf")) << "{\\rtf1 c}";
    old_boxes = SetMessageBoxHandler([this](const TMessageBoxRequest& request) {
      asked.push_back(request.Text);
      return answer;
    });
  }
  void TearDown() override {
    SetMessageBoxHandler(old_boxes);
    FormTest::TearDown();
  }

  // Runs `execute` with `user` playing the person at the dialog's window.
  bool Run(const std::function<bool()>& execute, const std::function<void(TCustomForm*)>& user) {
    SetModalHandler([&](TCustomForm* dialog) {
      Pump();
      user(dialog);
    });
    const bool ok = execute();
    SetModalHandler(nullptr);
    return ok;
  }

  template <class C>
  C* Find(TCustomForm* dialog, const char* name) {
    C* control = dynamic_cast<C*>(dialog->FindComponent(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  test_support::TempDir dir{"dialog_windows"};
  TMessageBoxHandler old_boxes;
  std::vector<std::string> asked;
  TModalResult answer = mrNo;
};

TEST_F(DialogWindowTest, OpenDialogByKeysAndMouse) {
  TOpenDialog open(nullptr);
  open.SetFilter("Rich Text file (*.rtf)|*.rtf|Ansi Text file (*.txt)|*.txt");
  open.SetInitialDir(dir.path());
  const std::string parent = std::filesystem::path(dir.path()).parent_path().string();
  const std::string leaf = std::filesystem::path(dir.path()).filename().string();
  bool ok = Run([&] { return open.Execute(); },
                [&](TCustomForm* d) {
                  EXPECT_EQ(d->Caption(), "Open");
                  auto* folders = Find<TListBox>(d, "FolderList");
                  auto* files = Find<TListBox>(d, "FileList");
                  auto* name = Find<TEdit>(d, "FileName");
                  auto* filter = Find<TComboBox>(d, "FilterBox");
                  auto* where = Find<TLabel>(d, "FolderLabel");
                  EXPECT_TRUE(name->Focused());
                  EXPECT_EQ(ItemsOf(folders), (std::vector<std::string>{"..", "sub"}));
                  EXPECT_EQ(ItemsOf(files), (std::vector<std::string>{"a.rtf", "b.rtf"})) << "hidden files stay hidden";
                  EXPECT_EQ(filter->Text(), "Rich Text file (*.rtf)");
                  SavePNG(d, ArtifactPath());
                  // Tab to the file list; the arrows choose a file and put its name in the field.
                  Press(VK_TAB);
                  EXPECT_TRUE(files->Focused());
                  Press(VK_DOWN);
                  Press(VK_DOWN);
                  EXPECT_EQ(name->Text(), "b.rtf");
                  // Backspace goes up a folder; a double click on the folder comes back.
                  Press(VK_BACK);
                  EXPECT_EQ(where->Caption(), parent);
                  const int back = folders->Items()->IndexOf(leaf);
                  ASSERT_GE(back, 0);
                  folders->SetTopIndex(back);
                  DblClick(folders, Point(30, folders->ItemRect(back).top + 4));
                  EXPECT_EQ(where->Caption(), dir.path());
                  // Into "sub" by a double click, out again by Enter on "..".
                  DblClick(folders, Point(30, folders->ItemRect(1).top + 4));
                  EXPECT_EQ(ItemsOf(files), std::vector<std::string>{"c.rtf"});
                  Click(folders, Point(30, folders->ItemRect(0).top + 4));
                  Press(VK_RETURN);
                  EXPECT_EQ(where->Caption(), dir.path());
                  // The other filter by keys.
                  Click(filter);
                  Press(VK_ESCAPE);  // the drop-down closes; the dialog stays
                  Press(VK_DOWN);
                  EXPECT_EQ(ItemsOf(files), std::vector<std::string>{"notes.txt"});
                  EXPECT_EQ(d->ModalResult(), mrNone);
                  // A click on a file names it, Enter accepts it.
                  Click(files, Point(30, files->ItemRect(0).top + 4));
                  EXPECT_EQ(name->Text(), "notes.txt");
                  Press(VK_RETURN);
                });
  EXPECT_TRUE(ok);
  EXPECT_EQ(open.FileName(), dir.file("notes.txt"));
  EXPECT_EQ(open.FilterIndex(), 2);
  EXPECT_EQ(open.Files()->Count(), 1);

  // A double click on a file answers at once; Esc cancels and leaves the file name as it was.
  open.SetFilterIndex(1);
  ok = Run([&] { return open.Execute(); },
           [&](TCustomForm* d) {
             auto* files = Find<TListBox>(d, "FileList");
             EXPECT_EQ(Find<TEdit>(d, "FileName")->Text(), "notes.txt") << "the dialog starts with the last name";
             DblClick(files, Point(30, files->ItemRect(1).top + 4));
           });
  EXPECT_TRUE(ok);
  EXPECT_EQ(open.FileName(), dir.file("b.rtf"));
  ok = Run([&] { return open.Execute(); },
           [&](TCustomForm*) {
             Type("a.rtf");
             Press(VK_ESCAPE);
           });
  EXPECT_FALSE(ok);
  EXPECT_EQ(open.FileName(), dir.file("b.rtf"));
  // Nobody at the dialog: cancelled at once, never waiting, and no window left behind.
  EXPECT_FALSE(open.Execute());
  for (TWinControl* w : TopLevelWindows()) EXPECT_TRUE(w == form || !w->Showing());
}

// What the name field makes of what is typed into it, with Enter.
TEST_F(DialogWindowTest, TheNameFieldAnswersOrAsks) {
  struct Case {
    bool save;
    TOpenOptions options;
    std::string typed;
    TModalResult answer;              // to a question
    std::string asked;                // the question's first words, or empty
    std::string file;                 // the answer, or empty while the dialog stays open
    std::vector<std::string> listed;  // the files listed after Enter (when the dialog stays)
  };
  const std::string p = dir.path() + "/";
  const Case cases[] = {
      {false, {}, "b.rtf", mrNo, "", p + "b.rtf", {}},
      {false, {}, p + "sub/c.rtf", mrNo, "", p + "sub/c.rtf", {}},
      {false, {}, "gone.rtf", mrNo, "", p + "gone.rtf", {}},  // opening a missing file is the caller's to refuse
      {false, {ofFileMustExist}, "gone.rtf", mrOk, "gone.rtf\nFile not found.", "", {"a.rtf", "b.rtf"}},
      {false, {}, "nowhere/x.rtf", mrOk, "nowhere/x.rtf\nThe folder does not exist.", "", {"a.rtf", "b.rtf"}},
      {false, {}, "sub", mrNo, "", "", {"c.rtf"}},
      {false, {}, "*.txt", mrNo, "", "", {"notes.txt"}},
      {false, {}, ".*", mrNo, "", "", {".hidden.rtf"}},
      {true,
       {ofOverwritePrompt},
       "a.rtf",
       mrNo,
       "a.rtf already exists.\nDo you want to replace it?",
       "",
       {"a.rtf", "b.rtf"}},
      {true, {ofOverwritePrompt}, "a.rtf", mrYes, "a.rtf already exists.", p + "a.rtf", {}},
      {true, {ofOverwritePrompt}, "a", mrNo, "a.rtf already exists.", "", {"a.rtf", "b.rtf"}},  // with DefaultExt
      {true, {}, "a.rtf", mrNo, "", p + "a.rtf", {}},  // no prompt asked for: none shown
      {true, {ofOverwritePrompt}, "fresh", mrNo, "", p + "fresh.rtf", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TSaveDialog save(nullptr);
    TOpenDialog open(nullptr);
    TOpenDialog* dialog = c.save ? &save : &open;
    dialog->SetFilter("Rich Text file (*.rtf)|*.rtf");
    dialog->SetInitialDir(dir.path());
    dialog->SetDefaultExt("rtf");
    dialog->SetOptions(c.options);
    asked.clear();
    answer = c.answer;
    std::vector<std::string> listed;
    bool focused_after = false;
    const bool ok = Run([&] { return dialog->Execute(); },
                        [&](TCustomForm* d) {
                          EXPECT_EQ(d->Caption(), c.save ? "Save As" : "Open");
                          Type(c.typed);
                          Press(VK_RETURN);
                          listed = ItemsOf(Find<TListBox>(d, "FileList"));
                          focused_after = Find<TEdit>(d, "FileName")->Focused();
                        });
    EXPECT_EQ(ok, !c.file.empty());
    if (ok) {
      EXPECT_EQ(dialog->FileName(), c.file);
    }
    if (c.asked.empty()) {
      EXPECT_TRUE(asked.empty()) << asked.front();
    } else {
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].rfind(c.asked, 0), 0u) << asked[0];
    }
    if (!ok) {
      EXPECT_EQ(listed, c.listed);
      EXPECT_TRUE(focused_after) << "the name field has the focus again";
    }
  }
}

TEST_F(DialogWindowTest, FontDialogByKeysAndMouse) {
  TFontDialog fonts(nullptr);
  TFont start;
  start.SetName("Arial");
  start.SetSize(10);
  start.SetColor(clWindowText);
  fonts.SetFont(&start);
  bool ok = Run([&] { return fonts.Execute(); },
                [&](TCustomForm* d) {
                  EXPECT_EQ(d->Caption(), "Font");
                  auto* face = Find<TEdit>(d, "FaceEdit");
                  EXPECT_TRUE(face->Focused());
                  EXPECT_EQ(face->Text(), "Arial");
                  EXPECT_EQ(Find<TEdit>(d, "StyleEdit")->Text(), "Regular");
                  EXPECT_EQ(Find<TEdit>(d, "SizeEdit")->Text(), "10");
                  SavePNG(d, ArtifactPath());
                  // Typing the start of a face finds it in the list.
                  Type("times");
                  auto* faces = Find<TListBox>(d, "FaceList");
                  EXPECT_EQ(faces->Items()->Get(faces->ItemIndex()), "Times New Roman");
                  // Down in the style field moves in its list.
                  Press(VK_TAB);
                  Press(VK_DOWN);
                  Press(VK_DOWN);
                  EXPECT_EQ(Find<TEdit>(d, "StyleEdit")->Text(), "Bold");
                  // The size by a click in its list.
                  auto* sizes = Find<TListBox>(d, "SizeList");
                  const int fourteen = sizes->Items()->IndexOf("14");
                  sizes->SetTopIndex(fourteen);
                  Click(sizes, Point(10, sizes->ItemRect(fourteen).top + 4));
                  EXPECT_EQ(Find<TEdit>(d, "SizeEdit")->Text(), "14");
                  Click(Find<TCheckBox>(d, "Underline"));
                  // The sample shows the font as it stands.
                  TDrawList list;
                  Record(d, &list);
                  Find<TControl>(d, "Sample")->Invalidate();
                  Pump();
                  Record(d, nullptr);
                  const std::vector<std::string> texts = list.Texts();
                  EXPECT_NE(std::find(texts.begin(), texts.end(), "AaBbYyZz"), texts.end());
                  Click(Find<TButton>(d, "OKButton"));
                });
  ASSERT_TRUE(ok);
  EXPECT_EQ(fonts.Font()->Name(), "Times New Roman");
  EXPECT_EQ(fonts.Font()->Size(), 14);
  EXPECT_EQ(fonts.Font()->Style(), (TFontStyles{fsBold, fsUnderline}));
  EXPECT_EQ(fonts.Font()->Color(), clWindowText) << "the colour stays the caller's unless another is chosen";

  // A colour chosen from its box; a size that is not a number, or out of the limits, is refused with a message.
  fonts.SetOptions({fdEffects, fdLimitSize});
  fonts.SetMinFontSize(6);
  fonts.SetMaxFontSize(48);
  ok = Run([&] { return fonts.Execute(); },
           [&](TCustomForm* d) {
             auto* color = Find<TComboBox>(d, "ColorBox");
             EXPECT_EQ(color->Text(), "Black");
             Click(color);
             Press(VK_ESCAPE);
             for (int i = 0; i < 9; ++i) Press(VK_DOWN);
             EXPECT_EQ(color->Text(), "Red");
             auto* size = Find<TEdit>(d, "SizeEdit");
             for (const char* typed : {"abc", "72"}) {
               size->SetFocus();
               size->SelectAll();
               Type(typed);
               Press(VK_RETURN);
               EXPECT_EQ(d->ModalResult(), mrNone) << typed;
             }
             size->SelectAll();
             Type("12");
             Press(VK_RETURN);
           });
  ASSERT_TRUE(ok);
  EXPECT_EQ(asked, (std::vector<std::string>{"Size must be a number.", "Size must be between 6 and 48 points."}));
  EXPECT_EQ(fonts.Font()->Color(), clRed);
  EXPECT_EQ(fonts.Font()->Size(), 12);
  // Esc: nothing changes.
  ok = Run([&] { return fonts.Execute(); },
           [&](TCustomForm*) {
             Type("Courier New");
             Press(VK_ESCAPE);
           });
  EXPECT_FALSE(ok);
  EXPECT_EQ(fonts.Font()->Name(), "Times New Roman");
}

TEST_F(DialogWindowTest, ColorDialogByKeysAndMouse) {
  TColorDialog colors(nullptr);
  colors.SetColor(clRed);
  bool ok = Run([&] { return colors.Execute(); },
                [&](TCustomForm* d) {
                  EXPECT_EQ(d->Caption(), "Color");
                  auto* sample = Find<TControl>(d, "ColorSample");
                  EXPECT_EQ(PixelAt(sample, Point(20, 20)), 0x0000FFu);
                  SavePNG(d, ArtifactPath());
                  Press(VK_RIGHT);  // red's neighbour: yellow
                  EXPECT_EQ(PixelAt(sample, Point(20, 20)), 0x00FFFFu);
                  Press(VK_RETURN);
                });
  ASSERT_TRUE(ok);
  EXPECT_EQ(colors.Color(), clYellow);
  // A double click on a swatch answers with it; Esc changes nothing.
  ok = Run([&] { return colors.Execute(); },
           [&](TCustomForm* d) {
             auto* grid = Find<TControl>(d, "ColorGrid");
             DblClick(grid, Point(3 + 5 * 29 + 10, 3 + 5 * 25 + 10));  // the last row's sixth: silver
           });
  ASSERT_TRUE(ok);
  EXPECT_EQ(colors.Color(), clSilver);
  ok = Run([&] { return colors.Execute(); },
           [&](TCustomForm*) {
             Press(VK_HOME);
             Press(VK_ESCAPE);
           });
  EXPECT_FALSE(ok);
  EXPECT_EQ(colors.Color(), clSilver);
}

}  // namespace
}  // namespace qtest
