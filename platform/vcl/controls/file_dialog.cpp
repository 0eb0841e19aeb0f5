// The open and save dialogs' window (see dialog_windows.h).
#include <fnmatch.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "vcl/controls/comdlgs.h"
#include "vcl/controls/dialog_form.h"
#include "vcl/controls/dialog_windows.h"
#include "vcl/controls/messages.h"
#include "vcl/controls/window.h"

namespace vcl {
namespace {

namespace fs = std::filesystem;

// A folder with more entries than this lists the first ones only: the window stays usable on any folder.
constexpr size_t kMaxListedEntries = 10000;
// The height of a list row in pixels. DrawItem centres a 12-pixel picture in it, so a row of 18
// leaves 3 pixels above and 3 below.
constexpr int kEntryHeight = 18;

bool LessIgnoringCase(const std::string& a, const std::string& b) {
  // The casts to unsigned char matter: std::tolower is undefined for a negative char, which the
  // bytes of a UTF-8 name can be. Names that differ in case alone compare as equal, so std::sort
  // may leave them in either order.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

// "*.rtf; *.txt" -> {"*.rtf", "*.txt"}; an empty list matches everything.
std::vector<std::string> SplitPatterns(const std::string& patterns) {
  std::vector<std::string> out;
  size_t start = 0;
  // For "*.rtf; *.txt" the first pass cuts at 5, the second runs from 6 to the end at 12, and
  // start = 13 ends the loop. The <= lets a text that ends in ";" give one last empty piece, which
  // is dropped.
  while (start <= patterns.size()) {
    size_t end = patterns.find(';', start);
    if (end == std::string::npos) end = patterns.size();
    std::string pattern = patterns.substr(start, end - start);
    // A piece of spaces only is erased whole, since find_first_not_of returns npos. The next line
    // is then harmless on the empty string, because npos + 1 wraps to 0.
    pattern.erase(0, pattern.find_first_not_of(' '));
    pattern.erase(pattern.find_last_not_of(' ') + 1);
    if (!pattern.empty()) out.push_back(pattern);
    start = end + 1;
  }
  return out;
}

bool MatchesAnyPattern(const std::string& name, const std::vector<std::string>& patterns) {
  if (patterns.empty()) return true;
  // One matching pattern is enough. FNM_CASEFOLD lets "*.BMP" find "a.bmp", and FNM_PERIOD keeps a
  // leading "*" from matching a name that begins with a dot; such a name needs a pattern that
  // spells the dot out.
  for (const std::string& pattern : patterns) {
    // "*.*" means every file, as on the system the filters were written for, names without a dot included.
    if (pattern == "*.*" || fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0) return true;
  }
  return false;
}

bool HasWildcard(const std::string& text) {
  return text.find_first_of("*?") != std::string::npos;
}

bool IsFolder(const fs::path& path) {
  // The overload with an error code gives false instead of throwing, so a path that is missing or
  // cannot be examined simply counts as no folder.
  std::error_code error;
  return fs::is_directory(path, error);
}

// The process's folder, or the root when it has none any more (removed under it).
fs::path CurrentFolder() {
  std::error_code error;
  fs::path here = fs::current_path(error);
  return error ? fs::path("/") : here;
}

fs::path AbsolutePath(const fs::path& path) {
  return path.is_absolute() ? path : CurrentFolder() / path;
}

bool IsExistingFile(const fs::path& path) {
  std::error_code error;
  // Both tests are needed: exists alone would also accept a folder, and the negated is_directory
  // alone would accept a missing path.
  return fs::exists(path, error) && !fs::is_directory(path, error);
}

// The lists' entries with a small folder or page picture before the name.
class TFileEntryList : public TListBox {
 public:
  // The owner-draw style hands the painting of each row to DrawItem; `folders` picks which of the
  // two pictures it draws.
  TFileEntryList(TComponent* owner, bool folders) : TListBox(owner), folders_(folders) {
    SetStyle(lbOwnerDrawFixed);
    SetItemHeight(kEntryHeight);
  }

 protected:
  void DrawItem(int index, TRect rect, TOwnerDrawState state) override {
    TCanvas* canvas = Canvas();
    canvas->FillRect(rect);
    const int text_x = rect.left + 3, text_y = rect.top + (rect.Height() - 12) / 2;
    // The text colour is read before any drawing and set again before TextOut, so the name is
    // written in the colour the row came with, whatever the picture needed.
    const TColor text = canvas->Font()->Color();
    canvas->Pen()->SetColor(clGray);
    if (folders_) {
      canvas->Brush()->SetColor(TColor(0x0040C8F0));  // a manila folder with its tab
      canvas->Rectangle(text_x, text_y + 2, text_x + 14, text_y + 12);
      canvas->Rectangle(text_x, text_y, text_x + 6, text_y + 3);
    } else {
      canvas->Brush()->SetColor(clWhite);  // a page with lines
      canvas->Rectangle(text_x + 2, text_y, text_x + 12, text_y + 12);
      canvas->Pen()->SetColor(clSilver);
      for (int line = 3; line <= 9; line += 3) {
        canvas->MoveTo(text_x + 4, text_y + line);
        canvas->LineTo(text_x + 10, text_y + line);
      }
    }
    // A clear brush keeps TextOut from filling a box behind the name in the picture's colour. The
    // brush is made solid again below for whatever is drawn next.
    canvas->Brush()->SetStyle(bsClear);
    canvas->Font()->SetColor(text);
    canvas->TextOut(text_x + 19, rect.top + (rect.Height() - canvas->TextHeight("Ag")) / 2, Items()->Get(index));
    canvas->Brush()->SetStyle(bsSolid);
    (void)state;
  }

 private:
  bool folders_;
};

class TFileDialogForm : public TCommonDialogForm {
 public:
  TFileDialogForm(TOpenDialog* dialog, bool save)
      : TCommonDialogForm(!dialog->Title().empty() ? dialog->Title()
                          : save                   ? "Save As"
                                                   : "Open"),
        dialog_(dialog),
        save_(save),
        filters_(dialog->FilterPairs()) {
    SetKeyPreview(true);
    SetClientSize(496, 306);
    folder_label_ = AddLabel("", 8, 8, 480);
    folder_label_->SetName("FolderLabel");
    folder_label_->Font()->SetStyle({fsBold});
    AddLabel("Folders:", 8, 30);
    AddLabel("Files:", 196, 30);
    AddLabel("File name:", 8, 248);
    AddLabel(save ? "Save as type:" : "Files of type:", 8, 278);
    // Created in the order Tab visits them: the name first, as the user is most likely to type it.
    name_ = AddControl<TEdit>("FileName", 96, 244, 300, 21);
    files_ = new TFileEntryList(this, false);
    Place(files_, "FileList", 196, 46, 292, 188);
    folders_ = new TFileEntryList(this, true);
    Place(folders_, "FolderList", 8, 46, 180, 188);
    filter_box_ = AddControl<TComboBox>("FilterBox", 96, 274, 300, 21);
    filter_box_->SetStyle(csDropDownList);
    ok_ = AddButton("OKButton", save ? "Save" : "Open", 413, 242);
    ok_->SetDefault(true);
    cancel_ = AddButton("CancelButton", "Cancel", 413, 272);
    cancel_->SetCancel(true);
    cancel_->SetModalResult(mrCancel);

    for (const auto& [description, patterns] : filters_) filter_box_->Items()->Add(description);
    // FilterIndex counts from 1 and the combo box from 0. With three filters an index of 0 or 9 is
    // clamped to 1 or 3, so item 0 or 2 is selected. The test for an empty list must stay, as
    // std::clamp is undefined when its upper bound (0) is below its lower (1).
    if (!filters_.empty())
      filter_box_->SetItemIndex(std::clamp(dialog->FilterIndex(), 1, static_cast<int>(filters_.size())) - 1);
    filter_box_->SetEnabled(!filters_.empty());

    using Self = TFileDialogForm;
    files_->OnClick = TNotifyEvent(this, &Self::FileClick);
    files_->OnDblClick = TNotifyEvent(this, &Self::FileDblClick);
    folders_->OnDblClick = TNotifyEvent(this, &Self::FolderDblClick);
    filter_box_->OnChange = TNotifyEvent(this, &Self::FilterChange);
    ok_->OnClick = TNotifyEvent(this, &Self::OKClick);
    OnKeyDown = TKeyEvent(this, &Self::FormKeyDown);

    const fs::path start = StartFolder();
    // Falls back from the wanted folder to the current one and then to the root, without messages.
    // This has to come after the lists, the label and the filter box are set up, because
    // OpenFolder fills the first two and reads the filter from the last.
    if (!OpenFolder(start, false) && !OpenFolder(CurrentFolder(), false)) OpenFolder("/", false);
    name_->SetText(fs::path(dialog->FileName()).filename().string());
    SetFirstControl(name_);
  }

  const std::string& Answer() const { return answer_; }
  // Counts from 1 as FilterIndex does. With nothing selected ItemIndex is -1 and the answer 0,
  // which RunFileDialogWindow takes as no choice.
  int ChosenFilter() const { return filter_box_->ItemIndex() + 1; }

 private:
  void Place(TWinControl* control, const std::string& name, int left, int top, int width, int height) {
    control->SetName(name);
    control->SetParent(this);
    control->SetBounds(left, top, width, height);
  }

  // The folder of the file name given, else the initial folder, else the current one.
  fs::path StartFolder() const {
    const fs::path given(dialog_->FileName());
    if (given.has_parent_path() && IsFolder(given.parent_path())) return AbsolutePath(given.parent_path());
    if (!dialog_->InitialDir().empty() && IsFolder(dialog_->InitialDir())) return AbsolutePath(dialog_->InitialDir());
    return CurrentFolder();
  }

  std::vector<std::string> Patterns() const {
    // A typed mask replaces the filter completely. An empty result, given when no filter is
    // selected, makes MatchesAnyPattern accept every name.
    if (!mask_.empty()) return {mask_};
    const int index = filter_box_->ItemIndex();
    if (index < 0 || index >= static_cast<int>(filters_.size())) return {};
    return SplitPatterns(filters_[static_cast<size_t>(index)].second);
  }

  // Lists a folder; a folder that cannot be read is refused (with a message when `tell`) and nothing changes.
  bool OpenFolder(const fs::path& wanted, bool tell) {
    // Everything is read into local lists first, and folder_ and the two list boxes change only
    // after the reading has succeeded. That is how a failure leaves the window as it was.
    fs::path folder = AbsolutePath(wanted).lexically_normal();
    if (folder.has_relative_path() && folder.filename().empty()) folder = folder.parent_path();  // "/a/b/" -> "/a/b"
    std::error_code error;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    std::vector<std::string> subfolders, files;
    const std::vector<std::string> patterns = Patterns();
    // Names that begin with a dot are left out unless the typed mask begins with one too, as ".*"
    // or ".b*" does. Filter patterns never bring them in.
    const bool show_hidden = !mask_.empty() && mask_[0] == '.';
    for (size_t seen = 0; !error && it != fs::directory_iterator() && seen < kMaxListedEntries; it.increment(error)) {
      // Counted before the tests below, so hidden and unmatched entries use up the limit as well
      // and the time spent on a huge folder stays bounded.
      ++seen;
      const std::string name = it->path().filename().string();
      if (name.empty() || (name[0] == '.' && !show_hidden)) continue;
      std::error_code kind_error;
      // An entry whose kind cannot be found out gives false here, so it is treated as a file and
      // has to match the patterns.
      if (it->is_directory(kind_error))
        subfolders.push_back(name);
      else if (MatchesAnyPattern(name, patterns))
        files.push_back(name);
    }
    if (error) {
      if (tell) Ask(folder.string() + "\nThe folder cannot be read: " + error.message() + ".", mtWarning, {mrOk}, mrOk);
      return false;
    }
    std::sort(subfolders.begin(), subfolders.end(), LessIgnoringCase);
    std::sort(files.begin(), files.end(), LessIgnoringCase);
    folder_ = folder;
    // ".." goes in after the sort so that it stays on top. The root has no relative path and gets
    // none; OpenSelectedFolder recognises the entry by this exact text.
    if (folder_.has_relative_path()) subfolders.insert(subfolders.begin(), "..");
    folders_->Items()->BeginUpdate();
    folders_->Items()->Clear();
    for (const std::string& name : subfolders) folders_->Items()->Add(name);
    folders_->Items()->EndUpdate();
    files_->Items()->BeginUpdate();
    files_->Items()->Clear();
    for (const std::string& name : files) files_->Items()->Add(name);
    files_->Items()->EndUpdate();
    folders_->SetTopIndex(0);
    files_->SetTopIndex(0);
    ShowFolderPath();
    return true;
  }

  // The path, its beginning cut off (with an ellipsis) when it is wider than the label.
  void ShowFolderPath() {
    std::string text = folder_.string();
    TBitmap measure;
    measure.SetSize(1, 1);
    measure.Canvas()->Font()->Assign(folder_label_->Font());
    const std::string ellipsis = "\xE2\x80\xA6";
    bool cut = false;
    // Each pass drops one whole UTF-8 character from the front: the first byte, then the
    // continuation bytes (10xxxxxx) after it. For "é", bytes C3 A9, drop grows from 1 to 2. The
    // size test ends the loop even when the label is too narrow for any text.
    while (text.size() > 1 && measure.Canvas()->TextWidth((cut ? ellipsis : "") + text) > folder_label_->Width()) {
      size_t drop = 1;
      while (drop < text.size() && (static_cast<unsigned char>(text[drop]) & 0xC0) == 0x80) ++drop;
      text.erase(0, drop);
      cut = true;
    }
    folder_label_->SetCaption((cut ? ellipsis : "") + text);
  }

  void GoToParent() {
    // At the root there is no relative path, so going up does nothing.
    if (folder_.has_relative_path()) OpenFolder(folder_.parent_path(), true);
  }

  void OpenSelectedFolder() {
    const int index = folders_->ItemIndex();
    if (index < 0) return;
    const std::string name = folders_->Items()->Get(index);
    if (name == "..")
      GoToParent();
    else
      OpenFolder(folder_ / name, true);
  }

  void FileClick(TObject*) {
    const int index = files_->ItemIndex();
    if (index >= 0) name_->SetText(files_->Items()->Get(index));
  }

  void FileDblClick(TObject*) {
    FileClick(this);
    if (files_->ItemIndex() >= 0) Accept(name_->Text());
  }

  void FolderDblClick(TObject*) { OpenSelectedFolder(); }

  void FilterChange(TObject*) {
    // Picking a filter ends the typed mask. The mask must be cleared before the folder is listed
    // again, or Patterns would still return it.
    mask_.clear();
    OpenFolder(folder_, true);
  }

  // Enter and the OK button: the folder list opens its folder; everywhere else the name field answers.
  void OKClick(TObject*) {
    if (ActiveControl() == folders_ && folders_->ItemIndex() >= 0) {
      OpenSelectedFolder();
      return;
    }
    Accept(name_->Text());
  }

  void FormKeyDown(TObject*, uint16_t& key, TShiftState shift) {
    // Backspace goes up only while one of the lists has the focus; in the name field it must go on
    // deleting text. Setting key to 0 marks it as used.
    if (key == VK_BACK && shift.Empty() && (ActiveControl() == folders_ || ActiveControl() == files_)) {
      GoToParent();
      key = 0;
    }
  }

  void FocusName() {
    if (name_->CanFocus()) name_->SetFocus();
    name_->SelectAll();
  }

  // Takes the typed text through the cases in order: a pattern, a folder, a path in a missing
  // folder, and last a file name. Only the last can close the window; the others leave it open
  // with the focus back in the name field. Blank text does nothing.
  void Accept(std::string typed) {
    typed.erase(0, typed.find_first_not_of(' '));
    typed.erase(typed.find_last_not_of(' ') + 1);
    if (typed.empty()) return;
    // Relative text is taken from the folder on show, not from the process's folder. With folder_
    // "/a/c", "../b" becomes "/a/b".
    const fs::path path = (typed[0] == '/' ? fs::path(typed) : folder_ / typed).lexically_normal();
    if (HasWildcard(typed)) {
      // A pattern lists what it matches, in its folder.
      const fs::path where = path.has_parent_path() ? path.parent_path() : folder_;
      const std::string old_mask = mask_;
      // The mask is set before OpenFolder because Patterns reads it during the listing; if the
      // folder is refused, the old mask returns and still agrees with the files on show. Typing
      // "*.txt" in "/a" lists "/a" with the mask "*.txt".
      mask_ = path.filename().string();
      if (!OpenFolder(where, true)) mask_ = old_mask;
      FocusName();
      return;
    }
    if (IsFolder(path)) {
      if (OpenFolder(path, true)) name_->SetText("");
      FocusName();
      return;
    }
    // The path is known not to be a folder by now, so a trailing slash can only name a missing
    // one.
    if (typed.back() == '/' || !IsFolder(path.parent_path())) {
      Ask(typed + "\nThe folder does not exist.\nCheck the path and try again.", mtWarning, {mrOk}, mrOk);
      FocusName();
      return;
    }
    std::string file = path.string();
    const std::string& ext = dialog_->DefaultExt();
    // The default extension is added only to a name without any dot, and may be given with or
    // without its own: "report" becomes "report.txt" for both "txt" and ".txt", while "report.old"
    // stays. The checks below then test the name that will really be returned.
    if (!ext.empty() && path.filename().string().find('.') == std::string::npos)
      file += "." + (ext[0] == '.' ? ext.substr(1) : ext);
    const bool exists = IsExistingFile(file);
    if (!save_ && !exists && dialog_->Options().Contains(ofFileMustExist)) {
      Ask(fs::path(file).filename().string() + "\nFile not found.\nCheck the file name and try again.", mtWarning,
          {mrOk}, mrOk);
      FocusName();
      return;
    }
    // The question comes last in the condition, so it is asked only when saving over an existing
    // file with the option on. Any answer but Yes returns to the name field.
    if (save_ && exists && dialog_->Options().Contains(ofOverwritePrompt) &&
        Ask(fs::path(file).filename().string() + " already exists.\nDo you want to replace it?", mtWarning,
            {mrYes, mrNo}, mrNo) != mrYes) {
      FocusName();
      return;
    }
    answer_ = file;
    SetModalResult(mrOk);
  }

  // Borrowed from the caller, and read as late as Accept for its options and default extension, so
  // it must outlive the form.
  TOpenDialog* dialog_;
  bool save_;
  // Pairs of description and patterns, in the same order as the items of filter_box_, so the
  // selected index serves for both.
  std::vector<std::pair<std::string, std::string>> filters_;
  // The folder on show: absolute, normalised and without a trailing slash, except for the root.
  // Only a successful OpenFolder sets it.
  fs::path folder_;
  std::string mask_;  // a pattern typed into the name field, in place of the filter's until the filter changes
  std::string answer_;
  TLabel* folder_label_ = nullptr;
  TEdit* name_ = nullptr;
  TFileEntryList* files_ = nullptr;
  TFileEntryList* folders_ = nullptr;
  TComboBox* filter_box_ = nullptr;
  TButton* ok_ = nullptr;
  TButton* cancel_ = nullptr;
};

}  // namespace

bool RunFileDialogWindow(TOpenDialog* dialog, bool save) {
  TFileDialogForm form(dialog, save);
  // The caller's dialog is written to only after this test, so a cancelled window leaves its file
  // name and filter index unchanged.
  if (form.RunModal() != mrOk || form.Answer().empty()) return false;
  dialog->SetFileName(form.Answer());
  dialog->Files()->Clear();
  if (form.ChosenFilter() > 0) dialog->SetFilterIndex(form.ChosenFilter());
  return true;
}

}  // namespace vcl
