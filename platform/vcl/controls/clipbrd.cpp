/*
 * Keeps one process-wide store of clipboard formats and reads from the backend instead while the
 * program is not the owner.
 */
#include "vcl/controls/clipbrd.h"

namespace vcl {

namespace {
ClipboardBackend* g_backend = nullptr;
}  // namespace

TClipboard* Clipboard() {
  static TClipboard clipboard;
  return &clipboard;
}

void SetClipboardBackend(ClipboardBackend* backend) {
  g_backend = backend;
}

// Called after formats_ is updated, so a backend that reads Owned() from Claimed sees the new
// contents.
void TClipboard::Claim() {
  owned_ = true;
  if (g_backend) g_backend->Claimed();
}

void TClipboard::SetAsText(const std::string& text) {
  formats_.clear();
  formats_[CF_TEXT] = text;
  Claim();
}

void TClipboard::SetTextAndRtf(const std::string& text, const std::string& rtf) {
  formats_.clear();
  formats_[CF_TEXT] = text;
  formats_[CF_RTF] = rtf;
  Claim();
}

void TClipboard::Clear() {
  formats_.clear();
  Claim();
}

std::string TClipboard::Get(TClipboardFormat format) {
  // Without a backend the store answers even when owned_ is false.
  if (!owned_ && g_backend) {
    if (std::optional<std::string> other = g_backend->Fetch(format)) return *other;
    return {};
  }
  auto it = formats_.find(format);
  return it == formats_.end() ? std::string() : it->second;
}

bool TClipboard::HasFormat(TClipboardFormat format) {
  // An empty string counts as absent.
  return !Get(format).empty();
}

std::string TClipboard::AsText() {
  return Get(CF_TEXT);
}

}  // namespace vcl
