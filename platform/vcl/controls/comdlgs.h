// The common dialogs: open and save a file, choose a font, choose a colour.
//
// Execute asks the installed dialog handler first, which plays the user (a test sets FileName, Font or Color on the
// dialog and answers true for OK, false for Cancel). Without a handler, while a desktop backend is installed (or
// SetDialogWindows(true) asks for it), the dialog shows its own modal window of the controls layer (see
// dialog_windows.h) and a person answers; headless with neither, every dialog is cancelled, so nothing ever waits
// for a person. OnShow runs before the handler or window and OnClose after it, as around a real dialog.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "vcl/classes/lists.h"
#include "vcl/controls/controls.h"

namespace vcl {

class TCommonDialog : public TComponent {
  VCL_CLASS(TCommonDialog, TComponent)
 public:
  explicit TCommonDialog(TComponent* owner) : TComponent(owner) {}
  // True when the user accepted the dialog.
  virtual bool Execute();
  int HelpContext() const { return help_context_; }
  void SetHelpContext(int value) { help_context_ = value; }
  TNotifyEvent OnShow, OnClose;

 protected:
  // What the dialog makes of an accepted answer (false turns it into a refusal).
  virtual bool Accept() { return true; }
  // Shows the dialog's own window and answers whether the user chose OK; a dialog without one is cancelled.
  virtual bool ExecuteWindow() { return false; }

 private:
  int help_context_ = 0;
};

enum TOpenOption {
  ofReadOnly,
  ofOverwritePrompt,
  ofHideReadOnly,
  ofNoChangeDir,
  ofShowHelp,
  ofNoValidate,
  ofAllowMultiSelect,
  ofExtensionDifferent,
  ofPathMustExist,
  ofFileMustExist,
  ofCreatePrompt,
  ofShareAware,
  ofNoReadOnlyReturn,
  ofNoTestFileCreate,
  ofNoNetworkButton,
  ofNoLongNames,
  ofOldStyleDialog,
  ofNoDereferenceLinks,
  ofEnableIncludeNotify,
  ofEnableSizing
};
using TOpenOptions = TSet<TOpenOption>;

// Open a file. Filter is "Description|*.ext|Description|*.a;*.b", FilterIndex 1-based. On an accepted answer
// without an extension, DefaultExt is added; with ofFileMustExist a name that does not exist is refused.
class TOpenDialog : public TCommonDialog {
  VCL_CLASS(TOpenDialog, TCommonDialog)
 public:
  explicit TOpenDialog(TComponent* owner);
  ~TOpenDialog() override;
  const std::string& FileName() const { return file_name_; }
  void SetFileName(const std::string& value) { file_name_ = value; }
  TStrings* Files() const { return files_.get(); }
  const std::string& Filter() const { return filter_; }
  void SetFilter(const std::string& value) { filter_ = value; }
  int FilterIndex() const { return filter_index_; }
  void SetFilterIndex(int value) { filter_index_ = value; }
  const std::string& InitialDir() const { return initial_dir_; }
  void SetInitialDir(const std::string& value) { initial_dir_ = value; }
  const std::string& DefaultExt() const { return default_ext_; }
  void SetDefaultExt(const std::string& value) { default_ext_ = value; }
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& value) { title_ = value; }
  TOpenOptions Options() const { return options_; }
  void SetOptions(TOpenOptions value) { options_ = value; }
  // The filter as (description, patterns) pairs; a trailing description without patterns is dropped.
  std::vector<std::pair<std::string, std::string>> FilterPairs() const;
  static void Published(TPropList& list);

 protected:
  bool Accept() override;
  bool ExecuteWindow() override;

 private:
  std::string file_name_, filter_, initial_dir_, default_ext_, title_;
  int filter_index_ = 1;
  TOpenOptions options_{ofHideReadOnly, ofEnableSizing};
  std::unique_ptr<TStringList> files_;
};

class TSaveDialog : public TOpenDialog {
  VCL_CLASS(TSaveDialog, TOpenDialog)
 public:
  explicit TSaveDialog(TComponent* owner) : TOpenDialog(owner) {}

 protected:
  bool ExecuteWindow() override;
};

enum TFontDialogOption {
  fdAnsiOnly,
  fdTrueTypeOnly,
  fdEffects,
  fdFixedPitchOnly,
  fdForceFontExist,
  fdNoFaceSel,
  fdNoOEMFonts,
  fdNoSimulations,
  fdNoSizeSel,
  fdNoStyleSel,
  fdNoVectorFonts,
  fdShowHelp,
  fdWysiwyg,
  fdLimitSize,
  fdScalableOnly,
  fdApplyButton
};
using TFontDialogOptions = TSet<TFontDialogOption>;

// Choose a font: the handler edits Font (which starts as the caller set it); with fdLimitSize the size is kept
// within MinFontSize..MaxFontSize.
class TFontDialog : public TCommonDialog {
  VCL_CLASS(TFontDialog, TCommonDialog)
 public:
  explicit TFontDialog(TComponent* owner);
  ~TFontDialog() override;
  TFont* Font() const { return font_.get(); }
  void SetFont(TFont* value) { font_->Assign(value); }
  TFontDialogOptions Options() const { return options_; }
  void SetOptions(TFontDialogOptions value) { options_ = value; }
  int MinFontSize() const { return min_size_; }
  void SetMinFontSize(int value) { min_size_ = value; }
  int MaxFontSize() const { return max_size_; }
  void SetMaxFontSize(int value) { max_size_ = value; }

 protected:
  bool Accept() override;
  bool ExecuteWindow() override;

 private:
  std::unique_ptr<TFont> font_;
  TFontDialogOptions options_{fdEffects};
  int min_size_ = 0, max_size_ = 0;
};

class TColorDialog : public TCommonDialog {
  VCL_CLASS(TColorDialog, TCommonDialog)
 public:
  explicit TColorDialog(TComponent* owner);
  ~TColorDialog() override;
  TColor Color() const { return color_; }
  void SetColor(TColor value) { color_ = value; }
  TStrings* CustomColors() const { return custom_colors_.get(); }

 protected:
  bool ExecuteWindow() override;

 private:
  TColor color_ = clBlack;
  std::unique_ptr<TStringList> custom_colors_;
};

// The dialog handler: plays the user of a common dialog; true means OK. Returns the previous handler; an empty
// handler restores the default (every dialog is cancelled).
using TDialogHandler = std::function<bool(TCommonDialog* dialog)>;
TDialogHandler SetDialogHandler(TDialogHandler handler);

// Whether a dialog without a handler shows its window: while a desktop backend is installed, or always after
// SetDialogWindows(true) (tests drive the window through the modal handler and the input driver; headless, a
// modal form without a modal handler is cancelled at once, so the dialog is too).
void SetDialogWindows(bool always);
bool DialogWindowsShown();

}  // namespace vcl
