/*
 * Runs the common dialogs for files, fonts and colours. Execute takes its answer from the
 * installed handler or, without one, from the dialog's own window when windows may be shown, and
 * then lets Accept adjust or refuse a positive answer. The handler and the show-windows flag are
 * shared by the whole process, so changing either affects every dialog executed afterwards.
 */
#include "vcl/controls/comdlgs.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "vcl/controls/dialog_windows.h"
#include "vcl/controls/window.h"

namespace vcl {
namespace {

// A function-local static is built on first use, so a handler can be installed even while other
// files' statics are being initialised.
TDialogHandler& dialog_handler() {
  static TDialogHandler handler;
  return handler;
}

bool& dialog_windows_always() {
  static bool always = false;
  return always;
}

// A directory or an empty name does not count as a file; a symbolic link is followed, as stat
// does.
bool FileExists(const std::string& name) {
  struct stat file_stat {};
  return !name.empty() && stat(name.c_str(), &file_stat) == 0 && S_ISREG(file_stat.st_mode);
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

TDialogHandler SetDialogHandler(TDialogHandler handler) {
  return std::exchange(dialog_handler(), std::move(handler));
}

void SetDialogWindows(bool always) {
  dialog_windows_always() = always;
}

bool DialogWindowsShown() {
  return dialog_windows_always() || DesktopBackendActive();
}

bool TCommonDialog::Execute() {
  if (OnShow) OnShow(this);
  // Copy the handler: it may install another one while it runs.
  TDialogHandler handler = dialog_handler();
  // An installed handler rules the window out even when it answers false. OnClose below runs for
  // refused dialogs as well.
  bool ok = handler ? handler(this) : DialogWindowsShown() ? ExecuteWindow() : false;
  if (ok) ok = Accept();
  if (OnClose) OnClose(this);
  return ok;
}

// ---------------------------------------------------------------------------------------------------------------

TOpenDialog::TOpenDialog(TComponent* owner) : TCommonDialog(owner), files_(std::make_unique<TStringList>()) {}
TOpenDialog::~TOpenDialog() = default;

void TOpenDialog::Published(TPropList& p) {
  p.Add<TOpenDialog>("DefaultExt", &TOpenDialog::DefaultExt, &TOpenDialog::SetDefaultExt);
  p.Add<TOpenDialog>("FileName", &TOpenDialog::FileName, &TOpenDialog::SetFileName);
  p.Add<TOpenDialog>("Filter", &TOpenDialog::Filter, &TOpenDialog::SetFilter);
  p.Add<TOpenDialog>("FilterIndex", &TOpenDialog::FilterIndex, &TOpenDialog::SetFilterIndex).Default(1);
  p.Add<TOpenDialog>("InitialDir", &TOpenDialog::InitialDir, &TOpenDialog::SetInitialDir);
  p.Add<TOpenDialog>("Title", &TOpenDialog::Title, &TOpenDialog::SetTitle);
}

std::vector<std::pair<std::string, std::string>> TOpenDialog::FilterPairs() const {
  std::vector<std::string> parts;
  size_t start = 0;
  // Letting start equal the size keeps an empty last part: "Text|" splits into Text and an empty
  // string and still forms a pair.
  while (start <= filter_.size() && !filter_.empty()) {
    size_t bar = filter_.find('|', start);
    if (bar == std::string::npos) {
      parts.push_back(filter_.substr(start));
      break;
    }
    parts.push_back(filter_.substr(start, bar - start));
    start = bar + 1;
  }
  std::vector<std::pair<std::string, std::string>> pairs;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) pairs.emplace_back(parts[i], parts[i + 1]);
  return pairs;
}

bool TOpenDialog::Accept() {
  if (file_name_.empty() && files_->Count() > 0) file_name_ = files_->Get(0);
  if (file_name_.empty()) return false;
  std::string base = BaseName(file_name_);
  // The dot is looked for in the last path component alone, so /a.b/notes with DefaultExt txt or
  // .txt becomes /a.b/notes.txt. This comes before the existence check, which has to see the final
  // name.
  if (!default_ext_.empty() && base.find('.') == std::string::npos) {
    std::string ext = default_ext_[0] == '.' ? default_ext_.substr(1) : default_ext_;
    file_name_ += "." + ext;
  }
  if (options_.Contains(ofFileMustExist) && !FileExists(file_name_)) return false;
  // Without multi-select the list is reduced to the final name; with it, entries already in the
  // list are kept as they stand.
  if (files_->Count() == 0 || !options_.Contains(ofAllowMultiSelect)) {
    files_->Clear();
    files_->Add(file_name_);
  }
  return true;
}

bool TOpenDialog::ExecuteWindow() {
  return RunFileDialogWindow(this, false);
}

bool TSaveDialog::ExecuteWindow() {
  return RunFileDialogWindow(this, true);
}

// ---------------------------------------------------------------------------------------------------------------

TFontDialog::TFontDialog(TComponent* owner) : TCommonDialog(owner), font_(std::make_unique<TFont>()) {}
TFontDialog::~TFontDialog() = default;

bool TFontDialog::Accept() {
  // The limits apply only as a proper range, which std::clamp requires: 8..24 brings a size of 30
  // down to 24, while a maximum of 0 leaves the size alone.
  if (options_.Contains(fdLimitSize) && max_size_ >= min_size_ && max_size_ > 0)
    font_->SetSize(std::clamp(font_->Size(), min_size_, max_size_));
  return true;
}

bool TFontDialog::ExecuteWindow() {
  return RunFontDialogWindow(this);
}

TColorDialog::TColorDialog(TComponent* owner) : TCommonDialog(owner), custom_colors_(std::make_unique<TStringList>()) {}
TColorDialog::~TColorDialog() = default;

bool TColorDialog::ExecuteWindow() {
  return RunColorDialogWindow(this);
}

}  // namespace vcl
