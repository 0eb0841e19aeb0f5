// The standard controls the components use: push button, label, panel, memo, list box and scroll bar.
// Each paints itself (there is no system to draw them); the behaviours are the ones the callers rely on.
#pragma once

#include <memory>
#include <string>

#include "vcl/classes/lists.h"
#include "vcl/controls/controls.h"

namespace vcl {

class TCustomForm;

// A push button. Default buttons take Enter and Cancel buttons Esc from the form's dialog keys (a focused button
// takes Enter itself); a click sets the form's ModalResult to the button's.
class TButton : public TWinControl {
  VCL_CLASS(TButton, TWinControl)
 public:
  explicit TButton(TComponent* owner);
  bool Default() const { return default_; }
  void SetDefault(bool value);
  bool Cancel() const { return cancel_; }
  void SetCancel(bool value) { cancel_ = value; }
  TModalResult ModalResult() const { return modal_result_; }
  void SetModalResult(TModalResult value) { modal_result_ = value; }
  void Click() override;
  static void Published(TPropList& list);
  void Dispatch(void* message) override;
  void DefaultHandler(void* message) override;

 protected:
  void PaintWindow(HDC dc) override;

 private:
  bool default_ = false;
  bool cancel_ = false;
  bool active_ = false;
  bool pressed_ = false;
  TModalResult modal_result_ = mrNone;
};

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
VCL_ENUM(TAlignment, "taLeftJustify", "taRightJustify", "taCenter")
enum TTextLayout { tlTop, tlCenter, tlBottom };

class TLabel : public TGraphicControl {
  VCL_CLASS(TLabel, TGraphicControl)
 public:
  explicit TLabel(TComponent* owner);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout value);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  static void Published(TPropList& list);
  void Dispatch(void* message) override;
  // The size follows the caption once reading is over.
  void Loaded() override;

 protected:
  void Paint() override;
  void AdjustBounds();

 private:
  TAlignment alignment_ = taLeftJustify;
  TTextLayout layout_ = tlTop;
  bool transparent_ = false;
};

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
VCL_ENUM(TBevelCut, "bvNone", "bvLowered", "bvRaised", "bvSpace")

class TPanel : public TCustomControl {
  VCL_CLASS(TPanel, TCustomControl)
 public:
  explicit TPanel(TComponent* owner);
  TBevelCut BevelOuter() const { return bevel_outer_; }
  void SetBevelOuter(TBevelCut value);
  TBevelCut BevelInner() const { return bevel_inner_; }
  void SetBevelInner(TBevelCut value);
  int BevelWidth() const { return bevel_width_; }
  void SetBevelWidth(int value);
  int BorderWidth() const { return border_width_; }
  void SetBorderWidth(int value);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value) {
    alignment_ = value;
    Invalidate();
  }
  void AdjustClientRect(TRect& rect) override;
  static void Published(TPropList& list);

 protected:
  void Paint() override;

 private:
  TBevelCut bevel_outer_ = bvRaised;
  TBevelCut bevel_inner_ = bvNone;
  int bevel_width_ = 1;
  int border_width_ = 0;
  TAlignment alignment_ = taCenter;
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
VCL_ENUM(TScrollStyle, "ssNone", "ssHorizontal", "ssVertical", "ssBoth")

// A multi-line text box: Lines (one entry per line), typing at the end of the text, a client edge, and real
// scroll bars that take room.
class TMemo : public TWinControl {
  VCL_CLASS(TMemo, TWinControl)
 public:
  explicit TMemo(TComponent* owner);
  ~TMemo() override;
  TStrings* Lines() const { return lines_.get(); }
  std::string GetText() const;
  void SetLinesText(const std::string& text);
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value) { read_only_ = value; }
  bool WantReturns() const { return want_returns_; }
  void SetWantReturns(bool value) { want_returns_ = value; }
  bool WantTabs() const { return want_tabs_; }
  void SetWantTabs(bool value) { want_tabs_ = value; }
  TScrollStyle ScrollBars() const { return scroll_bars_; }
  void SetScrollBars(TScrollStyle value);
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool value) {
    word_wrap_ = value;
    Invalidate();
  }
  int TopLine() const { return top_line_; }
  TNotifyEvent OnChange;
  void Dispatch(void* message) override;
  void DefaultHandler(void* message) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void PaintWindow(HDC dc) override;
  void Changed();
  void UpdateScrollRange();

 private:
  std::unique_ptr<TStringList> lines_;
  bool read_only_ = false;
  bool want_returns_ = true;
  bool want_tabs_ = false;
  bool word_wrap_ = true;
  TScrollStyle scroll_bars_ = ssNone;
  int top_line_ = 0;
};

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };
enum TOwnerDrawStateFlag { odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault };
using TOwnerDrawState = TSet<TOwnerDrawStateFlag>;
using TDrawItemEvent = TClosure<void(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState State)>;
VCL_EVENT(TDrawItemEvent)

// A single-selection list. The entry under a press is selected before the control's MouseDown runs. Entries keep
// an object word each (the Objects of Items); the list never dereferences it. A vertical scroll bar that takes
// room shows when the entries do not fit. While the left button is held after a press in the list (and no drag
// is pending), the selection follows the pointer; above or below the list each move scrolls one entry and
// selects the entry at that edge.
class TCustomListBox : public TWinControl {
  VCL_CLASS(TCustomListBox, TWinControl)
 public:
  explicit TCustomListBox(TComponent* owner);
  ~TCustomListBox() override;
  TStrings* Items() const { return items_.get(); }
  int ItemIndex() const { return item_index_; }
  void SetItemIndex(int value);
  int TopIndex() const { return top_index_; }
  void SetTopIndex(int value);
  int ItemHeight() const { return item_height_; }
  void SetItemHeight(int value);
  TListBoxStyle Style() const { return style_kind_; }
  void SetStyle(TListBoxStyle value) {
    style_kind_ = value;
    Invalidate();
  }
  int ScrollWidth() const { return scroll_width_; }
  void SetScrollWidth(int value);
  // The entry at a client point; -1 there is none (existing), or the count when below the last one.
  int ItemAtPos(TPoint pos, bool existing) const;
  TRect ItemRect(int index) const;
  int VisibleCount() const;
  TDrawItemEvent OnDrawItem;
  // Measuring and owner drawing; inside DrawItem it draws on the list's paint DC.
  TCanvas* Canvas() const { return canvas_.get(); }
  void Dispatch(void* message) override;
  void DefaultHandler(void* message) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  virtual void DrawItem(int index, TRect rect, TOwnerDrawState state);
  void PaintWindow(HDC dc) override;
  void CreateWnd() override;
  void ItemsChanged();
  void UpdateScrollBar();
  void MakeVisible(int index);
  void SelectByKey(uint16_t key);
  void TrackMouse(TPoint p);

 private:
  std::unique_ptr<TStringList> items_;
  std::unique_ptr<TControlCanvas> canvas_;
  int item_index_ = -1;
  int top_index_ = 0;
  int item_height_ = 13;
  int scroll_width_ = 0;
  TListBoxStyle style_kind_ = lbStandard;
  bool tracking_ = false;
};

class TListBox : public TCustomListBox {
  VCL_CLASS(TListBox, TCustomListBox)
 public:
  explicit TListBox(TComponent* owner) : TCustomListBox(owner) {}
};

enum TScrollBarKind { sbHorizontal, sbVertical };
using TScrollCode = int;  // the SB_* codes
using TScrollEvent = TClosure<void(TObject* Sender, TScrollCode ScrollCode, int& ScrollPos)>;
VCL_EVENT(TScrollEvent)

// A scroll-bar control. The parent hears its notifications as WM_HSCROLL/WM_VSCROLL (LParam = the bar) and
// reflects them back as CN_HSCROLL/CN_VSCROLL; the bar then moves: a line is SmallChange, a page LargeChange,
// track and position the thumb (always the 32-bit track position from the scroll info, never the 16-bit half of
// the message), top and bottom the ends; the result is clamped to [Min, Max - max(PageSize, 1) + 1], OnScroll may
// change it, then Position takes it. Every change reaches the window through Perform(SBM_SETSCROLLINFO) with the
// mask of what changed.
class TScrollBar : public TWinControl {
  VCL_CLASS(TScrollBar, TWinControl)
 public:
  explicit TScrollBar(TComponent* owner);
  TScrollBarKind Kind() const { return kind_; }
  void SetKind(TScrollBarKind value);
  int Min() const { return min_; }
  int Max() const { return max_; }
  int Position() const { return position_; }
  int PageSize() const { return page_size_; }
  void SetMin(int value) { SetParams(position_, value, max_); }
  void SetMax(int value) { SetParams(position_, min_, value); }
  void SetPosition(int value) { SetParams(value, min_, max_); }
  // Raises EInvalidOperation "Scroll bar property out of range" when max < min; the position is clamped.
  void SetParams(int position, int min, int max);
  void SetPageSize(int value);
  int SmallChange() const { return small_change_; }
  void SetSmallChange(int value) { small_change_ = value; }
  int LargeChange() const { return large_change_; }
  void SetLargeChange(int value) { large_change_ = value; }
  TScrollEvent OnScroll;
  TNotifyEvent OnChange;
  void Dispatch(void* message) override;
  void DefaultHandler(void* message) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  virtual void Scroll(TScrollCode code, int& pos);
  virtual void Change();
  void DoScroll(TMessage& m);
  void PaintWindow(HDC dc) override;
  // Thumb geometry along the bar: offset from the bar's start and length.
  void ThumbExtent(int& start, int& length) const;

 private:
  TScrollBarKind kind_ = sbHorizontal;
  int min_ = 0, max_ = 100, position_ = 0, page_size_ = 0, small_change_ = 1, large_change_ = 1;
  bool tracking_ = false;
  int track_grab_ = 0;
};

}  // namespace vcl
