// Tool bars: TToolBar lays out its TToolButtons (and any other control put on it) left to right in the order they
// were added, wrapping to a new row when Wrapable and the next one does not fit; separators keep their own width.
// Buttons take ButtonWidth x ButtonHeight (with ShowCaptions the caption goes under the image). With AutoSize the
// bar's height follows its rows (and, when it does not wrap, its width follows its buttons).
//
// TToolButton styles: tbsButton clicks; tbsCheck stays down after a click and up after the next one (a Grouped
// check button is one of the adjacent grouped check buttons of which at most one is down; a click on the down
// one leaves it down unless AllowAllUp); tbsDropDown shows DropdownMenu below itself when its arrow part (the
// right 14 pixels) is pressed and clicks on the rest; tbsSeparator and tbsDivider are gaps.
// Flat bars draw a button's edge only while the pointer is over it or it is down; HotImages then picture it.
#pragma once

#include <string>
#include <vector>

#include "vcl/controls/controls.h"
#include "vcl/controls/imglist.h"
#include "vcl/controls/menus.h"

namespace vcl {

class TToolBar;

enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };
VCL_ENUM(TToolButtonStyle, "tbsButton", "tbsCheck", "tbsDropDown", "tbsSeparator", "tbsDivider")

// Linked to an action, a button shows its caption, image, hint, enabled state and check (as Down), and a click
// executes it.
class TToolButton : public TGraphicControl, public IActionClient {
  VCL_CLASS(TToolButton, TGraphicControl)
 public:
  TBasicAction* Action() const { return action_; }
  void SetAction(TBasicAction* value);
  void ActionChanged() override;
  explicit TToolButton(TComponent* owner);
  ~TToolButton() override;
  TToolButtonStyle Style() const { return style_kind_; }
  void SetStyle(TToolButtonStyle value);
  bool Grouped() const { return grouped_; }
  void SetGrouped(bool value) { grouped_ = value; }
  bool AllowAllUp() const { return allow_all_up_; }
  void SetAllowAllUp(bool value) { allow_all_up_ = value; }
  bool Down() const { return down_; }
  // Pressing one grouped check button lets the others of its group up.
  void SetDown(bool value);
  int ImageIndex() const { return image_index_; }
  void SetImageIndex(int value);
  TPopupMenu* DropdownMenu() const { return dropdown_menu_; }
  void SetDropdownMenu(TPopupMenu* value);
  bool Wrap() const { return wrap_; }
  void SetWrap(bool value);
  bool Indeterminate() const { return indeterminate_; }
  void SetIndeterminate(bool value) {
    indeterminate_ = value;
    Invalidate();
  }
  bool Marked() const { return marked_; }
  void SetMarked(bool value) {
    marked_ = value;
    Invalidate();
  }
  // Whether the button is drawn pressed now (held by the mouse, or down).
  bool Pressed() const { return pressed_; }
  bool MouseInControl() const { return mouse_in_; }
  // Its position in the bar's list of buttons.
  int Index() const;
  TToolBar* ToolBar() const;
  // The menu shown by the arrow part (or by a click when the button has no OnClick); true when shown.
  bool CheckMenuDropdown();
  void Click() override;
  static void Published(TPropList& list);
  void Dispatch(void* message) override;

 protected:
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void Notification(TComponent* component, TOperation operation) override;
  void Paint() override;

 private:
  friend class TToolBar;
  std::vector<TToolButton*> GroupMembers();
  TToolButtonStyle style_kind_ = tbsButton;
  bool grouped_ = false;
  bool allow_all_up_ = false;
  bool down_ = false;
  bool wrap_ = false;
  bool indeterminate_ = false;
  bool marked_ = false;
  bool pressed_ = false;
  bool tracking_ = false;
  bool mouse_in_ = false;
  int image_index_ = -1;
  TPopupMenu* dropdown_menu_ = nullptr;
  TBasicAction* action_ = nullptr;
};

class TToolBar : public TWinControl {
  VCL_CLASS(TToolBar, TWinControl)
 public:
  explicit TToolBar(TComponent* owner);
  ~TToolBar() override;
  // Read with its parent's alignment held: a bar aligned to the top by default would otherwise take the parent's
  // width before the stream gives it its own bounds and alignment.
  void ReadState(TReader* reader) override;
  int ButtonCount() const;
  // REQUIRES: 0 <= index < ButtonCount().
  TToolButton* Buttons(int index) const;
  int ButtonWidth() const { return button_width_; }
  void SetButtonWidth(int value);
  int ButtonHeight() const { return button_height_; }
  void SetButtonHeight(int value);
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* value);
  TCustomImageList* HotImages() const { return hot_images_; }
  void SetHotImages(TCustomImageList* value);
  TCustomImageList* DisabledImages() const { return disabled_images_; }
  void SetDisabledImages(TCustomImageList* value);
  bool Flat() const { return flat_; }
  void SetFlat(bool value);
  bool ShowCaptions() const { return show_captions_; }
  void SetShowCaptions(bool value);
  bool Wrapable() const { return wrapable_; }
  void SetWrapable(bool value);
  int Indent() const { return indent_; }
  void SetIndent(int value);
  // Lays the controls out again (called on every change that moves them).
  void ArrangeButtons();
  static void Published(TPropList& list);
  void Dispatch(void* message) override;

 protected:
  void AlignControls(TControl* control, TRect& rect) override;
  void ControlBoundsChanged(TControl* control) override;
  void Notification(TComponent* component, TOperation operation) override;
  void PaintWindow(HDC dc) override;

 private:
  friend class TToolButton;
  // Brings the layout order up to date with the children: gone ones leave, new ones join at the end.
  const std::vector<TControl*>& Order() const;
  // Every control in layout order (buttons and others, as added).
  mutable std::vector<TControl*> order_;
  TCustomImageList* images_ = nullptr;
  TCustomImageList* hot_images_ = nullptr;
  TCustomImageList* disabled_images_ = nullptr;
  int button_width_ = 23, button_height_ = 22;
  int indent_ = 0;
  bool flat_ = false;
  bool show_captions_ = false;
  bool wrapable_ = true;
  bool arranging_ = false;
};

class TCoolBar;

// One band of a cool bar: a grip, an optional text, and its control, which the band places and sizes.
class TCoolBand {
 public:
  TControl* Control() const { return control_; }
  void SetControl(TControl* value);
  int MinWidth() const { return min_width_; }
  void SetMinWidth(int value);
  int MinHeight() const { return min_height_; }
  void SetMinHeight(int value);
  int Width() const { return width_; }
  void SetWidth(int value);
  // A band with Break starts a new row.
  bool Break() const { return break_; }
  void SetBreak(bool value);
  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  const std::string& Text() const { return text_; }
  void SetText(const std::string& value);
  int Index() const { return index_; }
  // Where the band lies in its bar, after the last layout.
  TRect Bounds() const { return bounds_; }

 private:
  friend class TCoolBands;
  friend class TCoolBar;
  void Changed();
  TCoolBar* bar_ = nullptr;
  TControl* control_ = nullptr;
  int index_ = 0;
  int min_width_ = 0, min_height_ = 25, width_ = 0;
  bool break_ = true, visible_ = true;
  std::string text_;
  TRect bounds_{};
};

class TCoolBands {
 public:
  explicit TCoolBands(TCoolBar* bar) : bar_(bar) {}
  ~TCoolBands();
  int Count() const { return static_cast<int>(bands_.size()); }
  // REQUIRES: 0 <= index < Count().
  TCoolBand* Items(int index) const { return bands_.at(static_cast<size_t>(index)); }
  TCoolBand* Add();
  void Delete(int index);
  // The band holding a control (nil when none).
  TCoolBand* FindBand(const TControl* control) const;

 private:
  friend class TCoolBar;
  TCoolBar* bar_;
  std::vector<TCoolBand*> bands_;
};

// A cool bar: bands in rows (a band with Break starts a row), each a grip of 10 pixels, then its text and its
// control, which fills the band's width less the grip; its control is at least MinWidth wide, but a band is never
// wider than the bar (a wrapable tool bar in it then wraps its buttons, and the band grows to hold the rows), and
// its row at least MinHeight high. With AutoSize the bar's height follows its rows. A control put on the bar gets a
// band of its own.
class TCoolBar : public TWinControl {
  VCL_CLASS(TCoolBar, TWinControl)
 public:
  explicit TCoolBar(TComponent* owner);
  ~TCoolBar() override;
  TCoolBands* Bands() { return &bands_; }
  // Lays the bands out again.
  void ArrangeBands();
  void Dispatch(void* message) override;

 protected:
  void ControlBoundsChanged(TControl* control) override;
  void AlignControls(TControl* control, TRect& rect) override;
  void PaintWindow(HDC dc) override;

 private:
  TCoolBands bands_;
  bool arranging_ = false;
};

}  // namespace vcl
