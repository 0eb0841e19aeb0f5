// The status bar: a row of panels at the bottom of a form (or one simple panel showing SimpleText), with a size
// grip. With AutoHint it shows the application's hint as the pointer moves over controls that have one (the long
// part, after a '|'): in the simple panel, or in the first panel when there are panels and SimplePanel is off;
// with an OnHint handler, the handler shows it instead (the application's Hint holds it).
#pragma once

#include <string>
#include <vector>

#include "vcl/controls/stdctrls.h"

namespace vcl {

class TStatusBar;

enum TStatusPanelBevel { pbNone, pbLowered, pbRaised };

class TStatusPanel {
 public:
  const std::string& Text() const { return text_; }
  void SetText(const std::string& value);
  int Width() const { return width_; }
  void SetWidth(int value);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  TStatusPanelBevel Bevel() const { return bevel_; }
  void SetBevel(TStatusPanelBevel value);
  int Index() const { return index_; }

 private:
  friend class TStatusPanels;
  TStatusBar* bar_ = nullptr;
  int index_ = 0;
  std::string text_;
  int width_ = 50;
  TAlignment alignment_ = taLeftJustify;
  TStatusPanelBevel bevel_ = pbLowered;
};

class TStatusPanels {
 public:
  explicit TStatusPanels(TStatusBar* bar) : bar_(bar) {}
  ~TStatusPanels();
  int Count() const { return static_cast<int>(panels_.size()); }
  // REQUIRES: 0 <= index < Count().
  TStatusPanel* Items(int index) const { return panels_.at(static_cast<size_t>(index)); }
  TStatusPanel* Add();
  void Delete(int index);
  void Clear();

 private:
  TStatusBar* bar_;
  std::vector<TStatusPanel*> panels_;
};

class TStatusBar : public TWinControl {
  VCL_CLASS(TStatusBar, TWinControl)
 public:
  explicit TStatusBar(TComponent* owner);
  ~TStatusBar() override;
  TStatusPanels* Panels() { return &panels_; }
  bool SimplePanel() const { return simple_panel_; }
  void SetSimplePanel(bool value);
  const std::string& SimpleText() const { return simple_text_; }
  void SetSimpleText(const std::string& value);
  bool AutoHint() const { return auto_hint_; }
  void SetAutoHint(bool value);
  bool SizeGrip() const { return size_grip_; }
  void SetSizeGrip(bool value);
  // Where a panel is drawn (the last panel reaches the right edge).
  TRect PanelRect(int index);
  // Shows a hint as AutoHint does; false when AutoHint is off.
  bool DoHint(const std::string& hint);
  TNotifyEvent OnHint;
  static void Published(TPropList& list);

 protected:
  void PaintWindow(HDC dc) override;

 private:
  TStatusPanels panels_;
  bool simple_panel_ = false;
  bool auto_hint_ = false;
  bool size_grip_ = true;
  std::string simple_text_;
  int hint_listener_ = 0;
};

}  // namespace vcl
