/*
 * Holds the settings of a grid's two rich-text bands and measures and paints their text through
 * one hidden rich edit. A setter that alters a band's look ends in changed(), which drops the
 * measured height and tells the grid, unless the grid is loading or an assignment is running.
 * GetHeight and Draw each load the text into the control first, because both bands share it and it
 * may hold the other's text. The lines reach the control through a stream callback that it calls
 * until no bytes are left.
 */
#include "components/grid/grid_header.h"

#include <algorithm>
#include <cstring>

#include "components/export/html_export.h"
#include "components/base/notify.h"
#include "components/grid/quorin_grid.h"
#include "vcl/controls/messages.h"
#include "vcl/controls/window.h"
#include "vcl/graphics/gdi.h"

namespace Quorincube {

// Carried by the exception that GetHeight and Draw raise when stream_in_text returns false, which
// only its plain-text branch can do.
const char* const kRtfLoadError = "Error rtf string loading.";

// ---- richedit_t ----

richedit_t::richedit_t(vcl::TComponent* owner) : vcl::TRichEdit(owner) {
  vcl::TControlStyle style = ControlStyle();
  style << vcl::csNoDesignVisible;
  SetControlStyle(style);
  SetVisible(false);
  if (auto* parent = dynamic_cast<vcl::TWinControl*>(owner)) SetParent(parent);
  SetHeight(5);
  // GetHeight reads the vertical bar's range and page, so the bars stay on even when the text
  // fits.
  SetHideScrollBars(false);
  SetScrollBars(vcl::ssBoth);
  SetWordWrap(false);
}

// Both settings live in the window, not in the object, so they are sent again each time the handle
// is created.
void richedit_t::CreateWnd() {
  vcl::TRichEdit::CreateWnd();
  SendMessage(Handle(), EM_SETWORDWRAPMODE, 0, 0);
  SendMessage(Handle(), EM_SETUNDOLIMIT, 0, 0);
}

// ---- TFooterSettings ----

void TFooterSettings::Published(vcl::TPropList& p) {
  // The defaults here must match the fields' initial values: a property equal to its default is
  // not written to the form, and loading then leaves the field as constructed.
  p.Add<TFooterSettings>("Height", &TFooterSettings::Height, &TFooterSettings::SetHeight).Default(-1);
  p.Add<TFooterSettings>("Visible", &TFooterSettings::Visible, &TFooterSettings::SetVisible).Default(0);
  p.Add<TFooterSettings>("BkColor", &TFooterSettings::BkColor, &TFooterSettings::SetBkColor)
      .Stored(&TFooterSettings::storedBkColor);
  p.Add<TFooterSettings>("ParentColor", &TFooterSettings::ParentColor, &TFooterSettings::SetParentColor).Default(1);
  p.Add<TFooterSettings>("Text", &TFooterSettings::Text, &TFooterSettings::SetText);
  p.Add<TFooterSettings>("UseOnExport", &TFooterSettings::UseOnExport, &TFooterSettings::SetUseOnExport).Default(1);
}

TFooterSettings::TFooterSettings(TQuorinGrid* grid)
    : grid_(grid), bk_color_(grid ? grid->GetElementColor(ge_Title) : vcl::clWindow), text_(new vcl::TStringList()) {
  text_->OnChange = [this](vcl::TObject* sender) { text_changed(sender); };
}

TFooterSettings::~TFooterSettings() {
  // Unhooked before the list is deleted, so that no late change notice reaches a half-destroyed
  // object.
  text_->OnChange = nullptr;
  delete text_;
}

vcl::TPersistent* TFooterSettings::GetOwner() const {
  return grid_;
}

// The cached height goes first, even when no notice follows, so the next GetHeight measures again.
// A content change to a hidden band does not bother the grid; a change passed as false always
// does, since hiding a band also alters the layout.
void TFooterSettings::changed(bool content) {
  cached_height_ = -1;
  if (!grid_ || is_loading(grid_) || assigning_ > 0) return;
  if (visible_ || !content) grid_->visual_settings_changed();
}

void TFooterSettings::text_changed(vcl::TObject*) {
  changed(true);
}

void TFooterSettings::SetVisible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  changed(false);
}

vcl::TColor TFooterSettings::BkColor() {
  // Following the title colour also stores it, so the last colour read stays when ParentColor is
  // switched off.
  if (parent_color_ && grid_) bk_color_ = grid_->GetElementColor(ge_Title);
  return bk_color_;
}

void TFooterSettings::SetBkColor(vcl::TColor v) {
  // Setting the colour already shown still counts while ParentColor is on, because it turns
  // ParentColor off.
  if (v == bk_color_ && !parent_color_) return;
  bk_color_ = v;
  parent_color_ = false;
  changed(true);
}

void TFooterSettings::SetText(vcl::TStrings* v) {
  // Assigning the list fires OnChange; the raised counter silences those notices, and the single
  // changed() below replaces them. It must come down on the exception path too, or the band would
  // never notify again.
  ++assigning_;
  try {
    text_->Assign(v);
  } catch (...) {
    --assigning_;
    throw;
  }
  --assigning_;
  changed(true);
}

void TFooterSettings::SetHeight(int32_t v) {
  if (v == height_) return;
  height_ = v;
  changed(true);
}

void TFooterSettings::Assign(vcl::TPersistent* source) {
  if (auto* other = dynamic_cast<TFooterSettings*>(source)) {
    ++assigning_;
    try {
      visible_ = other->visible_;
      bk_color_ = other->BkColor();
      parent_color_ = other->parent_color_;
      text_->Assign(other->text_);
      use_on_export_ = other->use_on_export_;
    } catch (...) {
      --assigning_;
      throw;
    }
    --assigning_;
  } else {
    TWRefPersistent::Assign(source);
  }
  changed(false);
}

// The same test as the export's, so a band is painted and exported as the same kind of text.
bool TFooterSettings::is_rtf() const {
  return text_->Count() > 0 && is_rich_text(text_->Get(0));
}

namespace {

// Hands the lines to the control, each but the last followed by CR LF, in chunks the control asks for.
struct line_source_t {
  const vcl::TStrings* lines = nullptr;
  int line = 0;
  size_t offset = 0;
  std::string current;
  bool loaded = false;

  // Lines "ab" and "cd" become "ab", CR LF, "cd"; with a break after the last one the control
  // would lay out an extra empty line.
  bool next_line() {
    if (line >= lines->Count()) return false;
    current = lines->Get(line);
    if (line + 1 < lines->Count()) current += "\r\n";
    ++line;
    offset = 0;
    return true;
  }
  static uint32_t callback(uintptr_t cookie, uint8_t* buffer, int32_t cb, int32_t* pcb) {
    auto* self = reinterpret_cast<line_source_t*>(cookie);
    *pcb = 0;
    // A count of zero with a zero result tells the control that the stream has ended.
    if (cb <= 1) return 0;
    const size_t room = size_t(cb - 1);
    try {
      size_t done = 0;
      // One chunk may span several lines, and a long line several chunks. With cb = 5 the room is
      // 4: the lines "ab" and "cd" give 4 bytes, then 2, then 0.
      while (done < room) {
        if (!self->loaded || self->offset >= self->current.size()) {
          self->loaded = true;
          if (!self->next_line()) break;
          continue;
        }
        const size_t count = std::min(room - done, self->current.size() - self->offset);
        // NOLINTNEXTLINE(bugprone-not-null-terminated-result): bytes of a stream, not a C string
        std::memcpy(buffer + done, self->current.data() + self->offset, count);
        self->offset += count;
        done += count;
      }
      *pcb = static_cast<int32_t>(done);
      return 0;
    } catch (...) {
      // An exception must not pass through the control's own code; a non-zero result aborts the
      // load instead.
      return 1;
    }
  }
};

}  // namespace

bool TFooterSettings::stream_in_text(HWND rich_edit) {
  line_source_t source;
  source.lines = text_;
  EDITSTREAM stream;
  stream.dwCookie = reinterpret_cast<uintptr_t>(&source);
  stream.pfnCallback = &line_source_t::callback;
  if (is_rtf()) {
    SendMessage(rich_edit, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
    // An RTF text the control refuses is measured and drawn as an empty band, silently (the grid loads while it
    // measures and paints). The control is emptied here as well: it is shared with the other band, whose text
    // must never stand in for this one.
    if (stream.dwError != 0) SendMessage(rich_edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    return true;
  }
  // The control accepts a change of text mode only while it is empty, so the old text goes first.
  SendMessage(rich_edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
  SendMessage(rich_edit, EM_SETTEXTMODE, TM_PLAINTEXT, 0);
  SendMessage(rich_edit, EM_STREAMIN, SF_TEXT, reinterpret_cast<LPARAM>(&stream));
  return stream.dwError == 0;
}

int TFooterSettings::GetHeight(HWND rich_edit) {
  // An explicit height wins; without a control the automatic value -1 is returned as it is.
  if (height_ >= 0 || !rich_edit) return height_;
  if (cached_height_ >= 0) return cached_height_;
  if (text_->Count() == 0) return cached_height_ = 0;
  if (!stream_in_text(rich_edit)) throw vcl::Exception(kRtfLoadError);
  RECT edit_rect{};
  SendMessage(rich_edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&edit_rect));
  SCROLLINFO scroll{};
  scroll.cbSize = sizeof(scroll);
  scroll.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
  if (!GetScrollInfo(rich_edit, SB_VERT, &scroll)) scroll.nPage = 0;
  // Without a usable page size the text counts as exactly one page, which also avoids a division
  // by zero.
  if (scroll.nPage == 0) {
    scroll.nMin = 0;
    scroll.nMax = 1;
    scroll.nPage = 1;
  }
  // Scales the visible height by range over page: 4 visible pixels, a range of 60 and a page of 4
  // give 4 * 60 / 4 + 5 = 65. The product is 64-bit, and the clamp keeps it from going negative,
  // which would read as not yet measured.
  const int64_t height =
      int64_t(edit_rect.bottom - edit_rect.top) * (scroll.nMax - scroll.nMin) / int64_t(scroll.nPage) + 5;
  cached_height_ = static_cast<int32_t>(std::clamp<int64_t>(height, 0, INT32_MAX));
  return cached_height_;
}

void TFooterSettings::Draw(HWND rich_edit, vcl::TCanvas* canvas, const vcl::TRect& rect) {
  if (!rich_edit || text_->Count() == 0) return;
  HDC device = canvas->Handle();
  const int dpi = std::max(GetDeviceCaps(device, LOGPIXELSY), 1);
  // EM_FORMATRANGE takes twips, 1440 to the inch: at 96 dpi a pixel is 15 twips, so a right edge
  // of 100 becomes 1500.
  const int twips = 1440 / dpi;
  FORMATRANGE range;
  range.hdc = device;
  range.hdcTarget = device;
  range.rc = RECT{rect.left * twips, rect.top * twips, rect.right * twips, rect.bottom * twips};
  range.rcPage = RECT{0, 0, 0, 0};
  range.chrg.cpMin = 0;
  range.chrg.cpMax = -1;
  if (!stream_in_text(rich_edit)) throw vcl::Exception(kRtfLoadError);
  SendMessage(rich_edit, EM_FORMATRANGE, 1, reinterpret_cast<LPARAM>(&range));
  // A null range makes the control free the formatting data it cached for this device.
  SendMessage(rich_edit, EM_FORMATRANGE, 0, 0);
}

// ---- THeaderSettings ----

void THeaderSettings::Published(vcl::TPropList& p) {
  p.Add<THeaderSettings>("AboveTitle", &THeaderSettings::AboveTitle, &THeaderSettings::setAboveTitle).Default(0);
}

void THeaderSettings::setAboveTitle(bool v) {
  if (v == above_title_) return;
  above_title_ = v;
  changed(true);
}

void THeaderSettings::Assign(vcl::TPersistent* source) {
  // The counter nests: the inherited Assign raises and lowers it again, and its closing changed()
  // stays silent because this level still holds it.
  ++assigning_;
  try {
    if (auto* other = dynamic_cast<THeaderSettings*>(source)) above_title_ = other->above_title_;
    TFooterSettings::Assign(source);
  } catch (...) {
    --assigning_;
    throw;
  }
  --assigning_;
  changed(true);
}

}  // namespace Quorincube
