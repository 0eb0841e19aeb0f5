/*
 * Keeps the about box's stored description in the resource store, fills the form from it, and
 * opens web addresses through a replaceable hook. The description is encoded when the program's
 * static objects are built, so it is there before a form asks for it. A click on the link label
 * sends the caption through the address check, then to the installed hook or, without one, to the
 * desktop.
 */
#include "components/grid/about_box.h"

#include <algorithm>
#include <cstring>

#include "components/cube/quorin_cube.h"
#include "components/base/resource_store.h"
#include "vcl/classes/application.h"
#include "vcl/classes/dialogs.h"
#include "vcl/controls/messages.h"
#include "win/shell.h"

namespace Quorincube {

// ---- the shell hook ----

namespace {
// A local static is built on first use, so a hook can be installed even from another file's static
// initialiser.
TShellOpenHook& shell_hook() {
  static TShellOpenHook hook;
  return hook;
}

bool is_web_address(const std::string& url) {
  auto starts = [&](const char* scheme) {
    const size_t length = std::strlen(scheme);
    if (url.size() <= length) return false;
    for (size_t i = 0; i < length; ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return true;
  };
  if (!starts("http://") && !starts("https://")) return false;
  // No control characters or spaces: the address reaches the opener as one argument, unchanged.
  return std::none_of(url.begin(), url.end(),
                      [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}
}  // namespace

// Returns the previous hook so that the caller can put it back; installing an empty one brings
// back the desktop opener.
TShellOpenHook SetShellOpenHook(TShellOpenHook hook) {
  TShellOpenHook old = std::move(shell_hook());
  shell_hook() = std::move(hook);
  return old;
}

bool shell_open_url(const std::string& url) {
  if (!is_web_address(url)) return false;
  if (shell_hook()) return shell_hook()(url);
  const HANDLE instance = ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, 0);
  // ShellExecute reports success by a value above 32; smaller values are error codes.
  return reinterpret_cast<intptr_t>(instance) > 32;
}

// ---- the about box ----

namespace {

// The stored description of the about box (components/grid/forms/about_box.dfm), kept as base64 text in the
// resource store.
#include "about_box.dfm.inc"

std::string base64_encode(const std::string& in) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t pos = 0;
  for (; pos + 2 < in.size(); pos += 3) {
    const uint32_t triple =
        uint32_t(uint8_t(in[pos])) << 16 | uint32_t(uint8_t(in[pos + 1])) << 8 | uint8_t(in[pos + 2]);
    for (int shift : {18, 12, 6, 0}) out += digits[(triple >> shift) & 63];
  }
  // One or two bytes are left and padded to four digits: the single byte "M" (0x4D) gives 19 and
  // 16, so "TQ==".
  if (pos < in.size()) {
    uint32_t rest = uint32_t(uint8_t(in[pos])) << 16;
    if (pos + 1 < in.size()) rest |= uint32_t(uint8_t(in[pos + 1])) << 8;
    out += digits[(rest >> 18) & 63];
    out += digits[(rest >> 12) & 63];
    out += pos + 1 < in.size() ? digits[(rest >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

struct about_resource_t {
  // Must stay declared before storage, whose initialiser takes this text's pointer and size.
  std::string text = base64_encode(kAboutBoxDfm);
  Quorinutils::data_mem_storage_t storage{text.data(), "TfrmQCAbout", text.size(), Quorinutils::transform_base64};
};
about_resource_t about_resource;

}  // namespace

TfrmQCAbout::TfrmQCAbout(vcl::TComponent* owner, vcl::TCreateNew) : vcl::TForm(owner) {
  Quorinutils::register_form_classes(
      {vcl::TPanel::StaticClass(), vcl::TButton::StaticClass(), vcl::TLabel::StaticClass()});
}

TfrmQCAbout::TfrmQCAbout(vcl::TComponent* owner) : TfrmQCAbout(owner, vcl::CreateNew) {
  Quorinutils::load_stored_form(this, vcl::TForm::StaticClass());
  pnlBottom = Quorinutils::stored_component<vcl::TPanel>(this, "pnlBottom");
  btnOK = Quorinutils::stored_component<vcl::TButton>(this, "btnOK");
  lblURL = Quorinutils::stored_component<vcl::TLabel>(this, "lblURL");
  lblURL->SetCursor(vcl::crHandPoint);
  pnlBottomResize(pnlBottom);
}

void TfrmQCAbout::pnlBottomResize(vcl::TObject*) {
  // A resize can arrive before the constructor has bound both fields, which is why it ends with a
  // call of its own.
  if (!pnlBottom || !btnOK) return;
  btnOK->SetLeft((pnlBottom->Width() - btnOK->Width()) / 2);
}

void TfrmQCAbout::lblURLClick(vcl::TObject*) {
  if (lblURL) shell_open_url(lblURL->Caption());
}

void ShowQAbout() {
  // Declared outside the try so that the delete runs on both paths; if the constructor throws, it
  // is still null.
  TfrmQCAbout* form = nullptr;
  try {
    form = new TfrmQCAbout(vcl::Application);
    form->ShowModal();
  } catch (...) {
    // The about box is informative only: nothing of its run reaches the caller.
  }
  delete form;
}

}  // namespace Quorincube
