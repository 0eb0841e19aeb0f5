// Single-line text fields: TEdit and TComboBox.
//
// Both edit a line of UTF-8 text with a caret and a selection: typing replaces the selection, Backspace and Delete
// remove a character (a whole UTF-8 sequence), Left/Right/Home/End move the caret (with Shift they extend the
// selection), Ctrl+A selects everything, a press places the caret at the character under the pointer.
//
// TEdit announces every change of its text, typed or set in code, through OnChange (as the system's edit control
// does). TComboBox announces only what the user did: typing in the field (csDropDown), choosing an entry in the
// drop-down list or by keys (OnClick, then OnSelect, or OnChange when OnSelect is not set). Setting Text or
// ItemIndex in code fires nothing.
//
// The drop-down list is a window of its own on top of every form (a top-level list box under the combo box). It
// opens with a press on the button, F4 or Alt+Down; while open it holds the mouse: a release over an entry chooses
// it, a press outside closes it. Enter chooses the highlighted entry, Esc closes without a choice, and losing the
// focus closes it.
#pragma once

#include <memory>
#include <string>

#include "vcl/classes/lists.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/stdctrls.h"

namespace vcl {

// What TEdit and TComboBox share: the text, the caret and selection, typing and painting of the field.
class TCustomEditField : public TWinControl {
  VCL_CLASS(TCustomEditField, TWinControl)
 public:
  explicit TCustomEditField(TComponent* owner);
  ~TCustomEditField() override;

  // Byte offsets into the UTF-8 text.
  int SelStart() const { return sel_start_; }
  void SetSelStart(int value);
  int SelLength() const { return sel_length_; }
  void SetSelLength(int value);
  std::string SelText() const;
  void SelectAll();
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value) { read_only_ = value; }
  // 0 = no limit; counts bytes.
  int MaxLength() const { return max_length_; }
  void SetMaxLength(int value) { max_length_ = value < 0 ? 0 : value; }
  bool AutoSelect() const { return auto_select_; }
  void SetAutoSelect(bool value) { auto_select_ = value; }
  TFormBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TFormBorderStyle value);
  // The caret as a byte offset (the moving end of the selection).
  int CaretPos() const { return caret_; }

  void Dispatch(void* message) override;
  void DefaultHandler(void* message) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  // Called after the user changed the text (typing, deleting, pasting).
  virtual void UserChanged() = 0;
  // Whether the text may be edited now (not read-only, and the field is editable at all).
  virtual bool Editable() const { return !read_only_; }
  // Keys the field itself takes first; true when taken.
  virtual bool FieldKey(uint16_t key, TShiftState shift) {
    (void)key;
    (void)shift;
    return false;
  }
  // The part of the client area the text is in.
  virtual TRect TextArea() const;
  void PaintField(TCanvas* c, const TRect& area, bool highlight_all);
  // Replaces the selection by `s` as a user edit.
  void ReplaceSelection(const std::string& s);
  void SetCaret(int pos, bool extend);
  int OffsetAtX(int x);
  TControlCanvas* MeasureCanvas() const { return canvas_.get(); }

  int sel_start_ = 0;
  int sel_length_ = 0;
  int caret_ = 0;
  int anchor_ = 0;
  bool read_only_ = false;
  bool auto_select_ = true;
  bool mouse_selecting_ = false;
  int max_length_ = 0;
  TFormBorderStyle border_style_ = bsSingle;
  bool user_edit_ = false;
  std::unique_ptr<TControlCanvas> canvas_;
};

class TCustomEdit : public TCustomEditField {
  VCL_CLASS(TCustomEdit, TCustomEditField)
 public:
  explicit TCustomEdit(TComponent* owner);
  TNotifyEvent OnChange;
  void Dispatch(void* message) override;
  static void Published(TPropList& list);

 protected:
  void UserChanged() override {}
  virtual void Change();
  void PaintWindow(HDC dc) override;
};

class TEdit : public TCustomEdit {
  VCL_CLASS(TEdit, TCustomEdit)
 public:
  explicit TEdit(TComponent* owner) : TCustomEdit(owner) {}
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
VCL_ENUM(TComboBoxStyle, "csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed", "csOwnerDrawVariable")

class TComboDropList;

class TCustomComboBox : public TCustomEditField {
  VCL_CLASS(TCustomComboBox, TCustomEditField)
 public:
  explicit TCustomComboBox(TComponent* owner);
  ~TCustomComboBox() override;
  void BeforeDestruction() override;

  TStrings* Items() const { return items_.get(); }
  void SetItems(TStrings* value) { items_->Assign(value); }
  int ItemIndex() const { return item_index_; }
  // Shows the entry's text in the field (-1 clears it); fires nothing.
  void SetItemIndex(int value);
  // Text (set with SetText) shows in the field; the entry with exactly this text becomes the current one (-1 when
  // none). Fires nothing.
  TComboBoxStyle Style() const { return style_kind_; }
  void SetStyle(TComboBoxStyle value);
  int DropDownCount() const { return drop_down_count_; }
  void SetDropDownCount(int value) { drop_down_count_ = value < 1 ? 1 : value; }
  int ItemHeight() const { return item_height_; }
  void SetItemHeight(int value) {
    if (value > 0) item_height_ = value;
  }
  bool Sorted() const { return sorted_; }
  void SetSorted(bool value);
  bool DroppedDown() const;
  void SetDroppedDown(bool value);
  // The open drop-down list (nil while closed), for tests and the desktop backend.
  TCustomListBox* DropList() const;
  static void Published(TPropList& list);

  TNotifyEvent OnChange, OnSelect, OnDropDown, OnCloseUp;
  void Dispatch(void* message) override;
  void DefaultHandler(void* message) override;

 protected:
  void UserChanged() override;
  bool Editable() const override { return !read_only_ && style_kind_ != csDropDownList; }
  bool FieldKey(uint16_t key, TShiftState shift) override;
  TRect TextArea() const override;
  TRect ButtonRect() const;
  void PaintWindow(HDC dc) override;
  virtual void Change();
  virtual void Select();
  // The user chose an entry (list or keys): the field shows it, then Click and Select (or Change).
  void ChooseByUser(int index);

 private:
  friend class TComboDropList;
  void ItemsChanged();
  void CloseUp(bool choose);
  std::unique_ptr<TStringList> items_;
  TComboDropList* drop_ = nullptr;
  TComboBoxStyle style_kind_ = csDropDown;
  int item_index_ = -1;
  int drop_down_count_ = 8;
  int item_height_ = 13;
  bool sorted_ = false;
  bool button_down_ = false;
};

class TComboBox : public TCustomComboBox {
  VCL_CLASS(TComboBox, TCustomComboBox)
 public:
  explicit TComboBox(TComponent* owner) : TCustomComboBox(owner) {}
  static void Published(TPropList& list);
};

}  // namespace vcl
