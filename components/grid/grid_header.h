#pragma once
// The grid's rich-text header and footer: their published settings, the hidden rich-edit control that measures
// and draws them, and the loading of a text (RTF or plain) into that control.
#include <cstdint>
#include <string>

#include "components/base/weak_ref.h"
#include "vcl/classes/lists.h"
#include "vcl/graphics/graphics.h"
#include "vcl/richedit/rich_edit.h"

namespace Quorincube {

class TQuorinGrid;

// The hidden rich edit the grid keeps for its header and footer: 5 pixels high, both scroll bars shown, no word
// wrap, no undo; never visible at design time.
class richedit_t : public vcl::TRichEdit {
  VCL_CLASS(richedit_t, vcl::TRichEdit)
  explicit richedit_t(vcl::TComponent* owner);

 protected:
  void CreateWnd() override;
};

class TFooterSettings : public TWRefPersistent {
  VCL_CLASS(TFooterSettings, TWRefPersistent)
  explicit TFooterSettings(TQuorinGrid* grid = nullptr);
  ~TFooterSettings() override;
  vcl::TPersistent* GetOwner() const override;
  void Assign(vcl::TPersistent* source) override;

  int32_t Height() const { return height_; }
  void SetHeight(int32_t v);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  vcl::TColor BkColor();
  void SetBkColor(vcl::TColor v);
  bool storedBkColor() const { return !parent_color_; }
  bool ParentColor() const { return parent_color_; }
  void SetParentColor(bool v) { parent_color_ = v; }
  vcl::TStrings* Text() const { return text_; }
  void SetText(vcl::TStrings* v);
  bool UseOnExport() const { return use_on_export_; }
  void SetUseOnExport(bool v) { use_on_export_ = v; }

  // The height of the text laid out by the rich edit (automatic height) or the explicit Height.
  int GetHeight(HWND rich_edit);
  // Renders the text into a rectangle of the canvas through the rich edit.
  void Draw(HWND rich_edit, vcl::TCanvas* canvas, const vcl::TRect& rect);
  // True when the text is an RTF document: its first line opens an RTF group.
  bool is_rtf() const;

  static void Published(vcl::TPropList& p);

 protected:
  void changed(bool content);
  void text_changed(vcl::TObject* sender);
  // Loads the text into the rich edit; false when the control reported an error.
  bool stream_in_text(HWND rich_edit);

  TQuorinGrid* grid_;
  int assigning_ = 0;

 private:
  int32_t height_ = -1;
  int32_t cached_height_ = -1;
  bool visible_ = false;
  vcl::TColor bk_color_;
  bool parent_color_ = true;
  vcl::TStringList* text_;
  bool use_on_export_ = true;
};

class THeaderSettings : public TFooterSettings {
  VCL_CLASS(THeaderSettings, TFooterSettings)
  explicit THeaderSettings(TQuorinGrid* grid = nullptr) : TFooterSettings(grid) {}
  void Assign(vcl::TPersistent* source) override;
  bool AboveTitle() const { return above_title_; }
  void setAboveTitle(bool v);
  static void Published(vcl::TPropList& p);

 private:
  bool above_title_ = false;
};

// A failed load of a header or footer text.
extern const char* const kRtfLoadError;

}  // namespace Quorincube
