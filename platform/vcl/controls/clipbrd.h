// The clipboard (unit Clipbrd): one per process, holding text and the rich edit's RTF of the last copy.
//
// Inside the program the clipboard is a store of formats. On a desktop the backend that shows the windows takes
// part through ClipboardBackend: it is told when the program puts something on the clipboard (so that it can
// offer it to other programs) and is asked for the contents when the program does not own them (what another
// program copied). Headless, the store is the whole clipboard.
// REQUIRES: used on the main thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

// The clipboard messages of edit controls.
constexpr unsigned WM_CUT = 0x0300, WM_COPY = 0x0301, WM_PASTE = 0x0302, WM_CLEAR = 0x0303;

namespace vcl {

// Formats: text (UTF-8 here) and RTF, which the rich edit puts beside the text so formatting survives a paste.
enum TClipboardFormat : uint32_t { CF_TEXT = 1, CF_RTF = 0xC0DE };

class ClipboardBackend {
 public:
  virtual ~ClipboardBackend() = default;
  // The program now owns the clipboard with these formats.
  virtual void Claimed() = 0;
  // Another program's clipboard in `format`, when another program owns it; nullopt when the program owns it or
  // the owner does not answer.
  virtual std::optional<std::string> Fetch(TClipboardFormat format) = 0;
};

class TClipboard {
 public:
  // Replaces the contents with one format.
  std::string AsText();
  void SetAsText(const std::string& text);
  // Replaces the contents with text and its RTF together.
  void SetTextAndRtf(const std::string& text, const std::string& rtf);
  bool HasFormat(TClipboardFormat format);
  // The contents in a format ("" when the clipboard holds none).
  std::string Get(TClipboardFormat format);
  void Clear();

  // The program's own contents, as it put them (for the backend that offers them to other programs).
  const std::map<TClipboardFormat, std::string>& Owned() const { return formats_; }
  // Another program took the clipboard: the program's own contents are gone.
  void LoseOwnership() {
    formats_.clear();
    owned_ = false;
  }
  bool Owner() const { return owned_; }

 private:
  void Claim();
  std::map<TClipboardFormat, std::string> formats_;
  bool owned_ = false;
};

TClipboard* Clipboard();
// nullptr goes back to the process store alone.
void SetClipboardBackend(ClipboardBackend* backend);

}  // namespace vcl
