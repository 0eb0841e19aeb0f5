#pragma once
// The dimension filter controls the pivot grid builds its buttons on.
//  - TDimFilter: a flat, captioned graphic button standing for one dimension, with an optional small drop-down
//    arrow (speed_btn) at its right end that opens a TDimFilterList. It knows nothing of cubes: subclasses fill
//    the drop-down (FillFilter) and act on its result (CloseFilter, MoveItem).
//  - TDimFilterList: a windowed drop-down panel, a child of the button's parent, holding an owner-drawn check list
//    (filter_list_t) above a bar of seven flat glyph buttons: check all, uncheck all, invert, move up, move down,
//    accept, cancel. Each entry's object word holds its state: low 16 bits a TFilterState (0 checked, 1 unchecked,
//    2 checked but hidden by other filters), high 16 bits 2 when the entry was hidden before the user toggled it.
#include <cstdint>
#include <functional>
#include <string>

#include "components/base/enums.h"
#include "components/base/glyphs.h"
#include "vcl/controls/buttons.h"
#include "vcl/controls/stdctrls.h"

namespace Quorincube {

class TDimFilter;
class TDimFilterList;

enum select_t { sel_check_all = 0, sel_uncheck_all = 1, sel_invert = 2 };

// The drop-down arrow of a dimension button: Marlett '6' centred, a border only while pressed or hovered.
class speed_btn : public vcl::TSpeedButton {
  VCL_CLASS(speed_btn, vcl::TSpeedButton)
  speed_btn(TDimFilter* owner_button);
  void Click() override;
  void DragOver(vcl::TObject* source, int x, int y, vcl::TDragState state, bool& accept) override;
  void DragDrop(vcl::TObject* source, int x, int y) override;

 protected:
  void Paint() override;

 private:
  TDimFilter* button_;
};

// A glyph button of the drop-down's bar: it draws only its border (the panel draws the glyphs).
class fltr_speed_btn_t : public vcl::TSpeedButton {
  VCL_CLASS(fltr_speed_btn_t, vcl::TSpeedButton)
  fltr_speed_btn_t(TDimFilterList* list, int index);
  void Click() override;
  int index() const { return index_; }

 protected:
  void Paint() override;

 private:
  TDimFilterList* list_;
  int index_;
};

class filter_list_t : public vcl::TCustomListBox {
  VCL_CLASS(filter_list_t, vcl::TCustomListBox)
  explicit filter_list_t(TDimFilterList* owner);
  void Dispatch(void* message) override;

 protected:
  void CreateParams(vcl::TCreateParams& params) override;
  void DrawItem(int index, vcl::TRect rect, vcl::TOwnerDrawState state) override;
  void KeyDown(uint16_t& key, vcl::TShiftState shift) override;
  void KeyPress(char& key) override;
  void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
  void DblClick() override;

 public:
  void DragOver(vcl::TObject* source, int x, int y, vcl::TDragState state, bool& accept) override;
  void DragDrop(vcl::TObject* source, int x, int y) override;

 private:
  TDimFilterList* panel_;
};

class TDimFilterList : public vcl::TCustomControl {
  VCL_CLASS(TDimFilterList, vcl::TCustomControl)
  explicit TDimFilterList(vcl::TComponent* owner);
  ~TDimFilterList() override;

  std::function<void(TDimFilterList*)> fill_handler;
  std::function<void(TDimFilterList*, int)> close_handler;
  std::function<void(TDimFilterList*, int, int)> move_handler;

  virtual int ValueCount() const;
  virtual std::string Value(int i) const;
  virtual void Clear();
  virtual void AddValue(const std::string& text, TFilterState state);
  virtual void do_move(int from, int to);
  virtual void DoClose(int result);
  vcl::TStrings* Values() const;

  bool checked(int i) const;
  void checked(int i, bool on);
  // Flips entry i (space, a click on its box, a double click on its text).
  void toggle(int i);
  uint32_t state_word(int i) const;
  int checked_count();
  bool IsFiltered();
  void set_selection(select_t what);
  bool allow_ch_order() const { return allow_ch_order_; }
  void set_allow_ch_order(bool on);
  int CalculateWidth();
  int CalcWindowWidth() { return CalculateWidth() + 6; }
  void ShowFilterList(vcl::TRect r);
  void do_on_exit();
  int close_result() const { return close_result_; }
  // Nil until the panel has a parent.
  filter_list_t* list() const { return list_; }
  fltr_speed_btn_t* button(int i) const { return buttons_[i]; }
  const Quorinutils::bitmap_t& bar() const { return bar_; }

  void Dispatch(void* message) override;
  void AdjustClientRect(vcl::TRect& rect) override;
  void SetParent(vcl::TWinControl* parent) override;

 protected:
  void ConstrainedResize(int& min_width, int& min_height, int& max_width, int& max_height) override;
  void Paint() override;

 private:
  friend class fltr_speed_btn_t;
  void btn_click(int index);
  void place_buttons();
  void repaint_box(int i);

  filter_list_t* list_ = nullptr;
  Quorinutils::bitmap_t bar_;
  bool allow_ch_order_ = false;
  int close_result_ = 0;
  int checked_count_ = -1;
  fltr_speed_btn_t* buttons_[7] = {};
};

class TDimFilter : public vcl::TGraphicControl {
  VCL_CLASS(TDimFilter, vcl::TGraphicControl)
  explicit TDimFilter(vcl::TComponent* owner);
  TDimFilter(vcl::TWinControl* parent, bool can_filter);
  ~TDimFilter() override;

  const std::string& GetText() const { return caption_; }
  void SetText(const std::string& text);
  bool CanFilter() const { return can_filter_; }
  void SetCanFilter(bool on);
  bool Filtered() const { return filtered_; }
  void SetFiltered(bool on);
  void set_filter_font(vcl::TFont* font) { filter_font_->Assign(font); }
  vcl::TFont* filter_font() const { return filter_font_; }
  vcl::TColor GetColorProp(int i) const;
  void SetColorProp(int i, vcl::TColor c);
  void dragging(bool on);
  bool is_drag_target() const { return drag_target_; }
  vcl::TColor cur_color();
  bool ShowGlyph() const { return show_glyph_; }
  void SetShowGlyph(bool on);
  void set_allow_change_order(bool on) { allow_change_order_ = on; }
  Quorinutils::bitmap_t& glyph() { return glyph_; }

  virtual bool IsActive() { return true; }
  virtual int get_def_width(bool with_text);
  void SetDefaultWidth() { SetWidth(get_def_width(true)); }
  virtual void FillFilter(TDimFilterList*) {}
  virtual void CloseFilter(TDimFilterList* list, int result);
  virtual void MoveItem(TDimFilterList*, int, int) {}
  virtual void _create_filter_list();
  virtual void _create_filter_btn();

  void UpdateSize();
  void SetParent(vcl::TWinControl* parent) override;
  void show_filter_window();
  speed_btn* filter_btn() const { return filter_btn_.As<speed_btn>(); }
  TDimFilterList* filter_list() const { return filter_list_.As<TDimFilterList>(); }

  void Dispatch(void* message) override;

 protected:
  void Paint() override;

 private:
  void InitControl();
  void sync_filter_btn();

  std::string caption_;
  bool can_filter_ = false;
  vcl::TColor inactive_color_ = vcl::clBtnShadow;
  // Weak: either may be freed from outside; the references then read nil.
  vcl::TControlRef filter_btn_;
  vcl::TControlRef filter_list_;
  vcl::TFont* filter_font_;
  vcl::TColor filter_color_ = vcl::clBtnFace;
  vcl::TColor drag_color_ = vcl::clGreen;
  Quorinutils::bitmap_t glyph_;
  bool filtered_ = false;
  bool allow_change_order_ = false;
  bool drag_target_ = false;
  bool show_glyph_ = true;
  int size_nesting_ = 0;
};

}  // namespace Quorincube
