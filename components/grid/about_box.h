#pragma once
// The package's about box and the opener of its web link.
#include <functional>
#include <string>

#include "vcl/controls/forms.h"
#include "vcl/controls/stdctrls.h"

namespace Quorincube {

// Opens a web address for the user. Only http and https addresses are passed on; anything else is refused
// (false). The default opener is the desktop's (ShellExecuteA "open"); tests and hosts may install their own.
using TShellOpenHook = std::function<bool(const std::string& url)>;
TShellOpenHook SetShellOpenHook(TShellOpenHook hook);
bool shell_open_url(const std::string& url);

class TfrmQCAbout : public vcl::TForm {
  VCL_CLASS(TfrmQCAbout, vcl::TForm)
  // An empty form filled from its stored description (components/grid/forms/about_box.dfm), which binds its
  // handlers by name.
  explicit TfrmQCAbout(vcl::TComponent* owner);
  // Empty, without its description (what a reader fills).
  TfrmQCAbout(vcl::TComponent* owner, vcl::TCreateNew);
  static void PublishedMethods(vcl::TMethodList& m) {
    m.Add<TfrmQCAbout>("pnlBottomResize", &TfrmQCAbout::pnlBottomResize);
    m.Add<TfrmQCAbout>("lblURLClick", &TfrmQCAbout::lblURLClick);
  }
  vcl::TPanel* pnlBottom = nullptr;
  vcl::TButton* btnOK = nullptr;
  vcl::TLabel* lblURL = nullptr;
  void pnlBottomResize(vcl::TObject* sender);
  void lblURLClick(vcl::TObject* sender);
};

// Shows the about box modally; whatever goes wrong inside the modal run is swallowed.
void ShowQAbout();

}  // namespace Quorincube
