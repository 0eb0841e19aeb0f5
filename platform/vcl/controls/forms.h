// Forms: top-level windows that track their active control, answer dialog keys, close and run modally.
//
// ShowModal is headless by default: the form is shown, every other top-level window is disabled, and the installed
// modal handler runs (with no handler but a desktop backend installed, the application's loop runs instead until
// the form has a ModalResult, is hidden or freed, or the application terminates) (a test inspects the form and drives it with the input functions; it ends the loop by setting
// ModalResult, usually through a button). When the handler returns without a result, or when no handler is
// installed, the result is mrCancel, so nothing ever waits for a person. The form is then closed (OnCloseQuery,
// OnClose), hidden, and the other windows are enabled again.
//
// Non-client area (fixed, not from a desktop theme): a caption of SM_CYCAPTION pixels for every border style but
// bsNone, and a frame of 4 pixels (sizeable), 3 (single, dialog, tool window) or 0 (none) on each side. A form
// whose window a desktop's window manager frames (DesktopFramed) draws neither: the manager's frame is its caption.
#pragma once

#include <functional>
#include <string>

#include "vcl/controls/controls.h"

namespace vcl {

enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
VCL_ENUM(TFormBorderStyle, "bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin")
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TSet<TBorderIcon>;
enum TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
VCL_ENUM(TPosition, "poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly", "poScreenCenter",
         "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter")
enum TFormStateFlag { fsCreating, fsVisible, fsShowing, fsModal, fsCreatedMDIChild, fsActivated };
using TFormState = TSet<TFormStateFlag>;

using TCloseEvent = TClosure<void(TObject* Sender, TCloseAction& Action)>;
VCL_EVENT(TCloseEvent)
using TCloseQueryEvent = TClosure<void(TObject* Sender, bool& CanClose)>;
VCL_EVENT(TCloseQueryEvent)

// What the design-time host hears about a form it edits.
class IDesignerHook {
 public:
  virtual ~IDesignerHook() = default;
  virtual void Modified() = 0;
  // Offered every message of a control being designed on this form, before the control's own handling; true
  // means the designer kept it. The designer decides on mouse input by asking the control CM_DESIGNHITTEST.
  virtual bool IsDesignMsg(TControl* sender, TMessage& message) {
    (void)sender;
    (void)message;
    return false;
  }
};

// One scroll bar of a scrolling control: Range is the extent of the content (the far edges of the children placed
// or aligned at the near edge, an auto-sized one's included, plus the sizes of those aligned to the far edge),
// Position the content's offset; the bar shows (and takes SM_CXVSCROLL pixels) when the range exceeds the client.
// Aligned children are laid out over the whole content and scroll with it.
class TControlScrollBar {
 public:
  int Position() const { return position_; }
  int Range() const { return range_; }
  int Increment() const { return increment_; }
  bool Visible() const { return visible_; }
  void SetIncrement(int value) { increment_ = value; }
  void SetVisible(bool value);
  void SetPosition(int value);
  void SetRange(int value);
  bool IsScrollBarVisible() const { return shown_; }

 private:
  friend class TScrollingWinControl;
  class TScrollingWinControl* control_ = nullptr;
  bool vertical_ = false;
  int position_ = 0;
  int range_ = 0;
  int increment_ = 8;
  bool visible_ = true;
  bool shown_ = false;
  bool fixed_range_ = false;
};

class TScrollingWinControl : public TWinControl {
  VCL_CLASS(TScrollingWinControl, TWinControl)
 public:
  explicit TScrollingWinControl(TComponent* owner);
  TControlScrollBar* HorzScrollBar() { return &horz_; }
  TControlScrollBar* VertScrollBar() { return &vert_; }
  bool AutoScroll() const { return auto_scroll_; }
  void SetAutoScroll(bool value);
  // Scrolls so that a child shows whole (as far as it fits).
  void ScrollInView(TControl* control);
  // Called when a child takes the focus; the default scrolls it into view.
  virtual void AutoScrollInView(TControl* control);
  // Moves the content by (dx, dy) pixels: every child moves, the bars follow.
  void ScrollBy(int dx, int dy);
  void UpdateScrollBars();
  void Dispatch(void* message) override;

 protected:
  void AdjustClientRect(TRect& rect) override;
  void AlignControls(TControl* control, TRect& rect) override;
  void CreateWnd() override;
  void ControlBoundsChanged(TControl*) override { UpdateScrollBars(); }

 private:
  friend class TControlScrollBar;
  void ScrollTo(bool vertical, int position);
  TControlScrollBar horz_, vert_;
  bool auto_scroll_ = true;
  bool updating_ = false;
  bool realigning_ = false;
};

class TScrollBox : public TScrollingWinControl {
  VCL_CLASS(TScrollBox, TScrollingWinControl)
 public:
  explicit TScrollBox(TComponent* owner);
  TFormBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TFormBorderStyle value);

 protected:
  void CreateParams(TCreateParams& params) override;

 private:
  TFormBorderStyle border_style_ = bsSingle;
};

// A frame: a scrolling container of controls designed as a unit and placed on forms (or other frames) like any
// control; it sizes and scrolls as a scroll box, without a border.
class TCustomFrame : public TScrollingWinControl {
  VCL_CLASS(TCustomFrame, TScrollingWinControl)
 public:
  explicit TCustomFrame(TComponent* owner);
  // A frame writes the controls it owns, like a form (when it is the root being written).
  void GetChildren(const TGetChildProc& proc, TComponent* root) override;
};

class TFrame : public TCustomFrame {
  VCL_CLASS(TFrame, TCustomFrame)
 public:
  explicit TFrame(TComponent* owner) : TCustomFrame(owner) {}
  static void Published(TPropList& list);
};

class TMainMenu;
class TMenuItem;

// Chooses the constructor of a form class that leaves it empty, without reading its stored description (the class
// library's CreateNew): the instance a reader or a designer fills.
struct TCreateNew {};
inline constexpr TCreateNew CreateNew{};

class TCustomForm : public TWinControl {
  VCL_CLASS(TCustomForm, TWinControl)
 public:
  // The menu bar: shown under the caption (SM_CYMENU pixels taken from the client area) while the menu has a
  // visible item.
  TMainMenu* Menu() const { return menu_; }
  void SetMenu(TMainMenu* value);
  // The menu changed: the bar is measured and painted again.
  void MenuChanged();
  // A top item's place in the bar, in window coordinates (empty for an item that is not shown).
  TRect MenuItemRect(const TMenuItem* top);
  // A key pressed while a control of this form has the focus: the menu's shortcuts, then the shortcuts of the
  // action lists the form owns. True when one took the key.
  virtual bool IsShortCut(uint16_t key);

  // A form built in code (there are no form resources): hidden, 320x240 at (0, 0), clBtnFace.
  explicit TCustomForm(TComponent* owner);
  ~TCustomForm() override;
  void BeforeDestruction() override;

  TWinControl* ActiveControl() const;
  // Raises EInvalidOperation "Cannot focus a disabled or invisible window" for a control that cannot take it.
  void SetActiveControl(TWinControl* control);
  void FocusControl(TWinControl* control);
  // Called when a control of this form received the window focus: sends CM_EXIT up from the control that had
  // it and CM_ENTER down to the new one, each only as far as their common ancestor.
  bool SetFocusedControl(TWinControl* control);
  // A control that is hidden, disabled or destroyed gives up the focus (to its parent when removing is false).
  void DefocusControl(TWinControl* control, bool removing);
  bool Active() const;

  TModalResult ModalResult() const { return modal_result_; }
  void SetModalResult(TModalResult value) { modal_result_ = value; }
  // Raises EInvalidOperation "Cannot make a visible window modal" when the form is shown already.
  TModalResult ShowModal();
  void Close();
  // Frees the form from the message queue, after the messages of the current event are done.
  void Release();
  bool CloseQuery();

  TFormBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TFormBorderStyle value);
  TBorderIcons BorderIcons() const { return border_icons_; }
  void SetBorderIcons(TBorderIcons value) { border_icons_ = value; }
  // Whether a window manager frames the form's window (its title bar, border and buttons are the manager's): the
  // form then draws no caption and no border of its own, and its whole window is client area (the menu bar aside).
  // A desktop backend sets it from what the display says; headless it stays false.
  bool DesktopFramed() const { return desktop_framed_; }
  void SetDesktopFramed(bool value);
  TPosition Position() const { return position_; }
  void SetPosition(TPosition value) { position_ = value; }
  bool KeyPreview() const { return key_preview_; }
  void SetKeyPreview(bool value) { key_preview_ = value; }
  TFormState FormState() const { return form_state_; }
  IDesignerHook* Designer() const { return designer_; }
  void SetDesigner(IDesignerHook* designer) { designer_ = designer; }

  bool CanHaveHandle() const override { return true; }
  // A dialog while modal or with a dialog border, then belonging to the form that had the focus when it showed
  // (else the main form).
  TWindowRole WindowRole() const override;
  void Dispatch(void* message) override;
  // A form is a root: it has no parent in its description; it writes its controls, then its other components.
  bool HasParent() const override { return false; }
  void GetChildren(const TGetChildProc& proc, TComponent* root) override;
  static void Published(TPropList& list);

  TNotifyEvent OnShow, OnHide, OnDestroy, OnActivate, OnDeactivate;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

 protected:
  void CreateParams(TCreateParams& params) override;
  void Notification(TComponent* component, TOperation operation) override;
  virtual void DoShow();
  virtual void DoHide();
  virtual void DoClose(TCloseAction& action);
  void CloseModal();

 private:
  void ShowingChanged(bool showing);
  void PlaceOnScreen();
  void Activate();
  void CMDialogKey(TMessage& m);
  TRect MenuBarRect() const;
  bool MenuShown() const;
  void PaintMenuBar(HDC dc);
  // The non-client area changed size: the controls are laid out again in the new client area and all repainted.
  void NonClientChanged();

  TMainMenu* menu_ = nullptr;
  TControlRef active_control_;
  TControlRef focused_control_;
  TControlRef shown_over_;  // the form that had the focus when this one showed
  TModalResult modal_result_ = mrNone;
  TFormBorderStyle border_style_ = bsSizeable;
  TBorderIcons border_icons_{biSystemMenu, biMinimize, biMaximize};
  TPosition position_ = poDesigned;
  bool key_preview_ = false;
  bool placed_ = false;
  bool desktop_framed_ = false;
  TFormState form_state_;
  IDesignerHook* designer_ = nullptr;
};

class TForm : public TCustomForm {
  VCL_CLASS(TForm, TCustomForm)
 public:
  explicit TForm(TComponent* owner) : TCustomForm(owner) {}
  static void Published(TPropList& list);
};

// The modal handler: runs inside ShowModal with the shown form. Returns the previous handler; an empty handler
// restores the default (every modal form answers mrCancel at once).
using TModalHandler = std::function<void(TCustomForm* form)>;
TModalHandler SetModalHandler(TModalHandler handler);

// The application's main form (the first form made main; nil when none). Closing it does not end anything here.
TCustomForm* MainForm();
void SetMainForm(TCustomForm* form);

}  // namespace vcl
