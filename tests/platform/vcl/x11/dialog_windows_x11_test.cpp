// The common dialogs as windows on a real X server (Xvfb), answered by a person through real X input (XTest from a
// second connection): the header editor's Save, Open and Font buttons, and the colour dialog. The person's gestures
// run from a timer on the main thread while the program's own loops (the editor's, the dialog's, a message box's)
// wait for them, each gesture once the window it needs is on the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "design/re_editor.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"
#include "vcl/classes/application.h"
#include "vcl/classes/timer.h"
#include "vcl/controls/comdlgs.h"
#include "vcl/controls/edits.h"
#include "vcl/controls/extctrls.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/input_driver.h"
#include "vcl/graphics/text_backend.h"
#include "vcl/richedit/rich_edit.h"
#include "vcl/x11/x11.h"

#include <cairo.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using namespace vcl;

test_support::XvfbServer& DialogXvfb() {
  static test_support::XvfbServer server;
  return server;
}

// A person's gestures, one step after another: each step answers true once it is done (it may wait for a window
// by answering false until the window is there). A script that stalls is abandoned after its deadline: every
// modal window is cancelled so that the test ends, and the stalled step is reported.
class PersonScript {
 public:
  using Step = std::pair<std::string, std::function<bool()>>;
  explicit PersonScript(std::vector<Step> steps) : steps_(std::move(steps)) {
    timer_.SetInterval(15);
    timer_.SetOnTimer(TNotifyEvent(this, &PersonScript::Tick));
    deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    timer_.SetEnabled(true);
  }
  bool Done() const { return next_ >= steps_.size() || !stalled_.empty(); }
  const std::string& Stalled() const { return stalled_; }

 private:
  void Tick(TObject*) {
    if (Done() || busy_) return;
    busy_ = true;
    if (steps_[next_].second()) {
      ++next_;
    } else if (std::chrono::steady_clock::now() > deadline_) {
      stalled_ = steps_[next_].first;
      for (TWinControl* w : TopLevelWindows())
        if (auto* f = dynamic_cast<TCustomForm*>(w); f && f->Showing() && f->FormState().Contains(fsModal))
          f->SetModalResult(mrCancel);
    }
    busy_ = false;
    if (Done()) timer_.SetEnabled(false);
  }

  std::vector<Step> steps_;
  size_t next_ = 0;
  std::string stalled_;
  bool busy_ = false;
  std::chrono::steady_clock::time_point deadline_;
  TTimer timer_{nullptr};
};

class DialogX11Test : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { DialogXvfb().stop(); }

  void SetUp() override {
    if (!DialogXvfb().start())
      GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps adds it): the dialogs' windows are not tested";
    ui::input_driver::Reset();
    SetTextBackend(TextBackendKind::Pango);
    ASSERT_TRUE(x11::Start(DialogXvfb().display().c_str()));
    user = XOpenDisplay(DialogXvfb().display().c_str());
    ASSERT_NE(user, nullptr);
    std::ofstream(dir.file("first.rtf")) << "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 From the file\\par}";
    std::filesystem::create_directory(dir.file("drafts"));
  }

  void TearDown() override {
    x11::Stop();
    if (user) XCloseDisplay(user);
    user = nullptr;
    SetTextBackend(TextBackendKind::Fixed);
    ui::input_driver::Reset();
  }

  // Runs the program's loop until the script is done.
  void Play(PersonScript& script) {
    Application->RunUntil([&] { return script.Done(); }, 15000);
    EXPECT_TRUE(script.Stalled().empty()) << "the person could not go on at: " << script.Stalled();
    EXPECT_TRUE(script.Done());
  }

  // The shown modal form with this caption, once the server shows its window (then it has the X focus).
  TCustomForm* Dialog(const std::string& caption) {
    for (TWinControl* w : TopLevelWindows()) {
      auto* f = dynamic_cast<TCustomForm*>(w);
      if (!f || !f->Showing() || f->Caption() != caption) continue;
      const Window win = x11::WindowOf(f);
      XWindowAttributes a;
      if (!win || !XGetWindowAttributes(user, win, &a) || a.map_state != IsViewable) return nullptr;
      XSetInputFocus(user, win, RevertToParent, CurrentTime);
      XSync(user, False);
      return f;
    }
    return nullptr;
  }
  template <class C>
  C* In(const std::string& caption, const char* name) {
    TCustomForm* f = Dialog(caption);
    return f ? dynamic_cast<C*>(f->FindComponent(name)) : nullptr;
  }

  std::string FieldText(const std::string& caption, const char* name) {
    auto* edit = In<TEdit>(caption, name);
    return edit ? edit->Text() : std::string("(no field)");
  }

  void Key(KeySym sym, bool shift = false) {
    if (shift) XTestFakeKeyEvent(user, XKeysymToKeycode(user, XK_Shift_L), True, CurrentTime);
    XTestFakeKeyEvent(user, XKeysymToKeycode(user, sym), True, CurrentTime);
    XTestFakeKeyEvent(user, XKeysymToKeycode(user, sym), False, CurrentTime);
    if (shift) XTestFakeKeyEvent(user, XKeysymToKeycode(user, XK_Shift_L), False, CurrentTime);
    XSync(user, False);
  }
  // Lower-case letters, digits and the full stop.
  void TypeText(const std::string& text) {
    for (char c : text) Key(c == '.' ? XK_period : static_cast<KeySym>(c));
  }
  void Press(const TControl* c, TPoint p, int clicks = 1) {
    const TPoint at = c->ClientToScreen(p);
    XTestFakeMotionEvent(user, DefaultScreen(user), at.x, at.y, CurrentTime);
    for (int i = 0; i < clicks; ++i) {
      XTestFakeButtonEvent(user, 1, True, CurrentTime);
      XTestFakeButtonEvent(user, 1, False, CurrentTime);
    }
    XSync(user, False);
  }
  void PressEntry(const TCustomListBox* list, const std::string& entry, int clicks = 1) {
    const int index = list->Items()->IndexOf(entry);
    Press(list, TPoint(30, list->ItemRect(index).top + list->ItemHeight() / 2), clicks);
  }
  // The window as the server shows it, for a person to look at: taken once the screen shows all of the form's
  // backing store (the last paint may still be on its way).
  bool Picture(TCustomForm* f, const std::string& name) {
    if (!f) return false;
    const test_support::Screenshot shot = test_support::screenshot(user, x11::WindowOf(f));
    cairo_surface_t* store = BackingSurface(f);
    if (shot.empty() || !store) return false;
    cairo_surface_flush(store);
    if (cairo_image_surface_get_width(store) != shot.width || cairo_image_surface_get_height(store) != shot.height)
      return false;
    const unsigned char* data = cairo_image_surface_get_data(store);
    const int stride = cairo_image_surface_get_stride(store);
    for (int y = 0; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x)
        if ((reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF) != (shot.at(x, y) & 0xFFFFFF))
          return false;
    shot.save(test_support::artifact_png("DialogX11Test", name));
    return true;
  }
  // The editor on the screen with the X focus on its window.
  Quorinutils::TREEditor* ShowEditor() {
    auto* editor = new Quorinutils::TREEditor(nullptr);
    editor->SetBounds(60, 40, 550, 300);
    editor->Show();
    Application->RunUntil(
        [&] {
          XWindowAttributes a;
          const Window w = x11::WindowOf(editor);
          return w && XGetWindowAttributes(user, w, &a) && a.map_state == IsViewable;
        },
        3000);
    XSetInputFocus(user, x11::WindowOf(editor), RevertToParent, CurrentTime);
    return editor;
  }

  Display* user = nullptr;
  test_support::TempDir dir{"dialog_x11"};
};

std::vector<std::string> Entries(const TCustomListBox* list) {
  std::vector<std::string> out;
  for (int i = 0; list && i < list->Items()->Count(); ++i) out.push_back(list->Items()->Get(i));
  return out;
}

// Save As from the editor by hand: into a folder by its name, back up with Backspace, the overwrite question
// answered No then Yes; then Open: a click on the file, a double click on it.
TEST_F(DialogX11Test, EditorSavesAndOpensThroughTheFileDialogs) {
  auto* editor = ShowEditor();
  Quorinutils::TREEditorFrame* f = editor->frame();
  f->SaveDialog->SetInitialDir(dir.path());
  f->SaveDialog->SetOptions({ofHideReadOnly, ofOverwritePrompt});
  f->OpenDialog->SetInitialDir(dir.path());
  TRichEdit* r = f->RichEdit1;
  TCustomForm* question = nullptr;
  PersonScript script({
      {"type into the editor",
       [&] {
         Press(r, TPoint(30, 12));
         TypeText("quarterly");
         return true;
       }},
      {"the text is there", [&] { return r->GetText() == "quarterly"; }},
      {"click Save", [&] { return Press(f->SaveButton, TPoint(10, 10)), true; }},
      {"the save dialog is up",
       [&] {
         auto* files = In<TCustomListBox>("Save As", "FileList");
         return files && Entries(files) == std::vector<std::string>{"first.rtf"};
       }},
      {"the save dialog's picture", [&] { return Picture(Dialog("Save As"), "SaveDialog"); }},
      {"type a folder's name",
       [&] {
         TypeText("drafts");
         Key(XK_Return);
         return true;
       }},
      {"in the folder",
       [&] {
         auto* where = In<TLabel>("Save As", "FolderLabel");
         return where && where->Caption() == dir.file("drafts");
       }},
      {"Tab to the files, Backspace goes back up",
       [&] {
         Key(XK_Tab);
         Key(XK_BackSpace);
         return true;
       }},
      {"back in the first folder",
       [&] {
         auto* where = In<TLabel>("Save As", "FolderLabel");
         return where && where->Caption() == dir.path();
       }},
      {"click the existing file and press Enter",
       [&] {
         PressEntry(In<TCustomListBox>("Save As", "FileList"), "first.rtf");
         Key(XK_Return);
         return true;
       }},
      {"the question comes up",
       [&] {
         question = Dialog("Save As");  // the frontmost window of that caption
         return question && !question->FindComponent("FileName");
       }},
      {"the question's picture", [&] { return Picture(question, "OverwriteQuestion"); }},
      {"Enter answers No (the default)", [&] { return Key(XK_Return), true; }},
      {"the dialog is still up with the focus in the name",
       [&] {
         auto* name = In<TEdit>("Save As", "FileName");
         return name && name->Focused();
       }},
      {"Enter again", [&] { return Key(XK_Return), true; }},
      {"the question again, Y answers Yes",
       [&] {
         TCustomForm* again = Dialog("Save As");
         if (!again || again->FindComponent("FileName")) return false;
         Key(XK_y);
         return true;
       }},
      {"the dialog is gone", [&] { return !Dialog("Save As") && r->Focused(); }},
  });
  Play(script);
  std::ifstream in(dir.file("first.rtf"));
  std::stringstream saved;
  saved << in.rdbuf();
  EXPECT_NE(saved.str().find("quarterly"), std::string::npos) << saved.str();

  // Open: the text typed since goes; a click names the file, a double click opens it.
  PersonScript open({
      {"type more", [&] { return TypeText("x"), true; }},
      {"click Open", [&] { return r->GetText() == "quarterlyx" && (Press(f->OpenButton, TPoint(10, 10)), true); }},
      {"the open dialog is up",
       [&] {
         auto* files = In<TCustomListBox>("Open", "FileList");
         return files && Entries(files) == std::vector<std::string>{"first.rtf"};
       }},
      {"click the file",
       [&] {
         PressEntry(In<TCustomListBox>("Open", "FileList"), "first.rtf");
         return true;
       }},
      {"its name in the field",
       [&] {
         auto* name = In<TEdit>("Open", "FileName");
         return name && name->Text() == "first.rtf";
       }},
      {"the open dialog's picture", [&] { return Picture(Dialog("Open"), "OpenDialog"); }},
      {"double click it", [&] { return PressEntry(In<TCustomListBox>("Open", "FileList"), "first.rtf", 2), true; }},
      {"the file is loaded", [&] { return !Dialog("Open") && r->GetText() == "quarterly"; }},
  });
  Play(open);
  EXPECT_EQ(f->OpenDialog->FileName(), dir.file("first.rtf"));
  editor->Free();
}

// The editor's Font button by hand: a face by its first letters, the style by Down, a size typed, underline
// clicked, Enter; the selection takes the font.
TEST_F(DialogX11Test, EditorChoosesAFontThroughTheFontDialog) {
  auto* editor = ShowEditor();
  Quorinutils::TREEditorFrame* f = editor->frame();
  TRichEdit* r = f->RichEdit1;
  PersonScript script({
      {"type and select everything",
       [&] {
         Press(r, TPoint(30, 12));
         TypeText("sales");
         return true;
       }},
      {"typed", [&] { return r->GetText() == "sales" && (r->SelectAll(), true); }},
      {"click Font", [&] { return Press(f->btnFont, TPoint(10, 10)), true; }},
      {"the font dialog is up", [&] { return In<TEdit>("Font", "FaceEdit") != nullptr; }},
      {"a face by its first letters, Tab, Down twice, Tab, a size",
       [&] {
         TypeText("cour");
         Key(XK_Tab);
         Key(XK_Down);
         Key(XK_Down);
         Key(XK_Tab);
         TypeText("16");
         return true;
       }},
      {"the fields show it",
       [&] {
         return FieldText("Font", "FaceEdit") == "Courier New" && FieldText("Font", "StyleEdit") == "Bold" &&
                FieldText("Font", "SizeEdit") == "16";
       }},
      {"underline", [&] { return Press(In<TCheckBox>("Font", "Underline"), TPoint(6, 8)), true; }},
      {"underlined",
       [&] {
         auto* underline = In<TCheckBox>("Font", "Underline");
         return underline && underline->Checked();
       }},
      {"the font dialog's picture", [&] { return Picture(Dialog("Font"), "FontDialog"); }},
      {"Enter", [&] { return Key(XK_Return), true; }},
      {"the dialog is gone", [&] { return !Dialog("Font"); }},
  });
  Play(script);
  r->SetSelection(0, 5);
  EXPECT_EQ(r->SelAttributes()->Name(), "Courier New");
  EXPECT_EQ(r->SelAttributes()->Size(), 16);
  EXPECT_EQ(r->SelAttributes()->Style(), (TFontStyles{fsBold, fsUnderline}));
  // Undo takes the whole font change back at once.
  f->UndoButton->Click();
  EXPECT_EQ(r->SelAttributes()->Name(), "Arial");
  EXPECT_EQ(r->GetText(), "sales");
  editor->Free();
}

// The colour dialog by hand: a click on a swatch, Right, Enter.
TEST_F(DialogX11Test, ColorDialogByHand) {
  auto* owner = new TForm(nullptr);
  owner->SetCaption("Owner");
  owner->SetBounds(40, 40, 500, 400);
  owner->Show();
  TColorDialog colors(nullptr);
  colors.SetColor(clBlue);
  auto SamplePixel = [&] {
    auto* sample = In<TControl>("Color", "ColorSample");
    return sample ? ui::input_driver::PixelAt(sample, TPoint(20, 20)) : 0xFFFFFFFFu;
  };
  PersonScript script({
      {"the colour dialog is up", [&] { return In<TControl>("Color", "ColorGrid") != nullptr; }},
      {"click the first swatch of the second row",
       [&] { return Press(In<TControl>("Color", "ColorGrid"), TPoint(3 + 10, 3 + 25 + 10)), true; }},
      {"the sample is red", [&] { return SamplePixel() == 0x0000FFu; }},
      {"Right", [&] { return Key(XK_Right), true; }},
      {"the sample is yellow", [&] { return SamplePixel() == 0x00FFFFu; }},
      {"the colour dialog's picture", [&] { return Picture(Dialog("Color"), "ColorDialog"); }},
      {"Enter", [&] { return Key(XK_Return), true; }},
  });
  EXPECT_TRUE(colors.Execute());
  Play(script);
  EXPECT_EQ(colors.Color(), clYellow);
  owner->Free();
}

}  // namespace
