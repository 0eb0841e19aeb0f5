// The control tree: TControl (anything on a parent), TWinControl (a control with a window of its own: children,
// focus, keys), TGraphicControl (painted by its parent into the parent's window), TCustomControl (a window that
// paints itself on a canvas).
//
// Messages travel the class library's way: Perform -> WindowProc (a replaceable closure, WndProc by default) ->
// Dispatch (each class handles its messages and passes the rest to its base) -> DefaultHandler (the default window
// procedure). Handles are created lazily on the first use of Handle(); a control without a handle still has its
// bounds, its children and its properties, and takes messages sent with Perform.
//
// Coordinates: Left/Top are in the parent's client area (screen coordinates for a top-level window); a control's
// client area starts after its non-client insets (border, client edge, shown scroll bars, a form's frame).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/classes/closure.h"
#include "vcl/classes/component.h"
#include "vcl/classes/dialogs.h"
#include "vcl/classes/filer.h"
#include "vcl/classes/typinfo.h"
#include "vcl/classes/timer.h"
#include "vcl/controls/messages.h"
#include "vcl/graphics/draw_list.h"
#include "vcl/graphics/graphics.h"
#include "vcl/controls/window.h"
#include "vcl/rtl/set.h"

namespace vcl {

class TControl;
class TWinControl;
class TCustomForm;
class TPopupMenu;
class TDragObject;
class TDragDockObject;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
VCL_ENUM(TAlign, "alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient")
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
VCL_ENUM(TAnchorKind, "akLeft", "akTop", "akRight", "akBottom")
using TAnchors = TSet<TAnchorKind>;
// The anchors an alignment implies: setting Align gives a control these, and a control stores its Anchors only
// when they differ from them.
TAnchors AnchorAlign(TAlign align);
enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateFlag { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateFlag>;
enum TControlStyleFlag {
  csAcceptsControls,
  csCaptureMouse,
  csDesignInteractive,
  csClickEvents,
  csFramed,
  csSetCaption,
  csOpaque,
  csDoubleClicks,
  csFixedWidth,
  csFixedHeight,
  csNoDesignVisible,
  csReplicatable,
  csNoStdEvents,
  csDisplayDragImage,
  csReflector
};
using TControlStyle = TSet<TControlStyleFlag>;
enum TControlStateFlag {
  csLButtonDown,
  csClicked,
  csPalette,
  csReadingState,
  csAlignmentNeeded,
  csFocusing,
  csCreating,
  csPaintCopy,
  csCustomPaint,
  csDestroyingHandle
};
using TControlState = TSet<TControlStateFlag>;
enum TDragMode { dmManual, dmAutomatic };
enum TDragKind { dkDrag, dkDock };
VCL_ENUM(TDragKind, "dkDrag", "dkDock")
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
enum TDragMessage { dmDragEnter, dmDragLeave, dmDragMove, dmDragDrop, dmDragCancel, dmFindTarget };

using TMouseEvent = TClosure<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
VCL_EVENT(TMouseEvent)
using TMouseMoveEvent = TClosure<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
VCL_EVENT(TMouseMoveEvent)
using TKeyEvent = TClosure<void(TObject* Sender, uint16_t& Key, TShiftState Shift)>;
VCL_EVENT(TKeyEvent)
using TKeyPressEvent = TClosure<void(TObject* Sender, char& Key)>;
VCL_EVENT(TKeyPressEvent)
using TDragOverEvent = TClosure<void(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept)>;
VCL_EVENT(TDragOverEvent)
using TDragDropEvent = TClosure<void(TObject* Sender, TObject* Source, int X, int Y)>;
VCL_EVENT(TDragDropEvent)
using TStartDragEvent = TClosure<void(TObject* Sender, TDragObject*& DragObject)>;
VCL_EVENT(TStartDragEvent)
using TEndDragEvent = TClosure<void(TObject* Sender, TObject* Target, int X, int Y)>;
VCL_EVENT(TEndDragEvent)
using TCanResizeEvent = TClosure<void(TObject* Sender, int& NewWidth, int& NewHeight, bool& Resize)>;
VCL_EVENT(TCanResizeEvent)
using TConstrainedResizeEvent =
    TClosure<void(TObject* Sender, int& MinWidth, int& MinHeight, int& MaxWidth, int& MaxHeight)>;
VCL_EVENT(TConstrainedResizeEvent)
// MousePos is in the control's client coordinates, (-1, -1) when the menu comes from the keyboard.
using TContextPopupEvent = TClosure<void(TObject* Sender, TPoint MousePos, bool& Handled)>;
VCL_EVENT(TContextPopupEvent)
using TStartDockEvent = TClosure<void(TObject* Sender, TDragDockObject*& DragObject)>;
VCL_EVENT(TStartDockEvent)
using TDockOverEvent =
    TClosure<void(TObject* Sender, TDragDockObject* Source, int X, int Y, TDragState State, bool& Accept)>;
VCL_EVENT(TDockOverEvent)
using TDockDropEvent = TClosure<void(TObject* Sender, TDragDockObject* Source, int X, int Y)>;
VCL_EVENT(TDockDropEvent)
using TUnDockEvent = TClosure<void(TObject* Sender, TControl* Client, TWinControl* NewTarget, bool& Allow)>;
VCL_EVENT(TUnDockEvent)
using TMouseWheelEvent =
    TClosure<void(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled)>;
VCL_EVENT(TMouseWheelEvent)
using TWndMethod = TClosure<void(TMessage& Message)>;

// What CM_DRAG carries in LParam.
struct TDragRec {
  TPoint Pos;  // screen coordinates
  TDragObject* Source = nullptr;
  TControl* Target = nullptr;
};

// A weak reference: nil once the control is destroyed. Used wherever a message may free its own target.
class TControlRef {
 public:
  TControlRef() = default;
  TControlRef(TControl* c);  // NOLINT(google-explicit-constructor)
  TControl* Get() const;
  template <class T>
  T* As() const {
    return dynamic_cast<T*>(Get());
  }

 private:
  TControl* control_ = nullptr;
  uint64_t serial_ = 0;
};

// The size limits of a control: 0 means none. A change applies at once to the control's size.
class TSizeConstraints : public TPersistent {
  VCL_CLASS(TSizeConstraints, TPersistent)
 public:
  explicit TSizeConstraints(TControl* control = nullptr) : control_(control) {}
  int MinWidth() const { return min_width_; }
  int MinHeight() const { return min_height_; }
  int MaxWidth() const { return max_width_; }
  int MaxHeight() const { return max_height_; }
  // A maximum below the minimum raises the minimum's partner: a new maximum lowers a larger minimum, a new
  // minimum raises a smaller maximum, so the pair stays ordered (as the class library keeps it).
  void SetMinWidth(int value);
  void SetMinHeight(int value);
  void SetMaxWidth(int value);
  void SetMaxHeight(int value);
  void Assign(TPersistent* source) override;
  static void Published(TPropList& list);
  TNotifyEvent OnChange;

 private:
  void Changed();
  TControl* control_;
  int min_width_ = 0, min_height_ = 0, max_width_ = 0, max_height_ = 0;
};

class TControl : public TComponent {
  VCL_CLASS(TControl, TComponent)
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;
  void BeforeDestruction() override;

  // Tree and geometry.
  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  virtual void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return Bounds(left_, top_, width_, height_); }
  void SetBoundsRect(const TRect& r) { SetBounds(r.left, r.top, r.Width(), r.Height()); }
  virtual TRect ClientRect() const;
  int ClientWidth() const { return ClientRect().Width(); }
  int ClientHeight() const { return ClientRect().Height(); }
  void SetClientWidth(int v);
  void SetClientHeight(int v);
  // The screen position of the client area's top-left corner.
  virtual TPoint ClientOrigin() const;
  TPoint ClientToScreen(TPoint p) const;
  TPoint ScreenToClient(TPoint p) const;
  TAlign Align() const { return align_; }
  void SetAlign(TAlign value);
  TAnchors Anchors() const { return anchors_; }
  // Anchors other than left and top keep the control's distance to its parent's right or bottom edge (both sides:
  // the control stretches; neither: it keeps its place relative to the centre) when the parent is resized.
  void SetAnchors(TAnchors value);
  bool IsAnchorsStored() const { return anchors_ != AnchorAlign(align_); }
  // Bring to the top (or the bottom) of the parent's list of its kind: graphic children paint in list order
  // below every windowed sibling.
  void BringToFront();
  void SendToBack();
  // The position in the parent's list of siblings of the same kind.
  void SetZOrderPosition(int position);

  // State.
  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible here and in every ancestor, up to a shown top-level window.
  bool Showing() const;
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool value);
  TColor Color() const { return color_; }
  void SetColor(TColor value);
  bool ParentColor() const { return parent_color_; }
  void SetParentColor(bool value);
  const std::string& Caption() const { return text_; }
  void SetCaption(const std::string& value) { SetText(value); }
  const std::string& Text() const { return text_; }
  void SetText(const std::string& value);
  TFont* Font() const { return font_.get(); }
  void SetFont(TFont* value) { font_->Assign(value); }
  bool ParentFont() const { return parent_font_; }
  void SetParentFont(bool value);
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor value);
  TCursor DragCursor() const { return drag_cursor_; }
  void SetDragCursor(TCursor value) { drag_cursor_ = value; }
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& value) { hint_ = value; }
  // With ParentShowHint (the default) a control shows hints as its parent does; setting ShowHint ends that.
  bool ShowHint() const;
  void SetShowHint(bool value) {
    show_hint_ = value;
    parent_show_hint_ = false;
  }
  bool ParentShowHint() const { return parent_show_hint_; }
  void SetParentShowHint(bool value);
  TPopupMenu* PopupMenu() const { return popup_menu_; }
  void SetPopupMenu(TPopupMenu* value);
  TControlStyle ControlStyle() const { return control_style_; }
  void SetControlStyle(TControlStyle value) { control_style_ = value; }
  TControlState ControlState() const { return control_state_; }
  void SetControlState(TControlState value) { control_state_ = value; }
  TDragMode DragMode() const { return drag_mode_; }
  void SetDragMode(TDragMode value) { drag_mode_ = value; }
  // dkDock: a drag of this control docks it into a window with DockSite (see drag.h).
  TDragKind DragKind() const { return drag_kind_; }
  void SetDragKind(TDragKind value) { drag_kind_ = value; }
  // The window this control was docked into last (nil until it is docked).
  TWinControl* HostDockSite() const;
  void SetHostDockSite(TWinControl* value);
  TSizeConstraints* Constraints();
  void SetConstraints(TSizeConstraints* value) { Constraints()->Assign(value); }
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool value);

  // Messages.
  TWndMethod WindowProc;
  LRESULT Perform(UINT msg, WPARAM wparam, LPARAM lparam);
  virtual void WndProc(TMessage& message);
  // REQUIRES: message points to a TMessage.
  virtual void Dispatch(void* message);
  virtual void DefaultHandler(void* message);

  // Painting: schedule a repaint of the control's area (Invalidate), or paint it now (Repaint).
  virtual void Invalidate();
  void Repaint();
  virtual void Update();

  // Mouse capture: a windowed control captures its window; a graphic control makes its parent's window capture
  // and itself the capture control.
  bool MouseCapture() const;
  void SetMouseCapture(bool value);

  // Drag and drop.
  void BeginDrag(bool immediate, int threshold = -1);
  void EndDrag(bool drop);
  bool Dragging() const;
  virtual void DragOver(TObject* source, int x, int y, TDragState state, bool& accept);
  virtual void DragDrop(TObject* source, int x, int y);
  virtual void DoStartDrag(TDragObject*& drag_object);
  virtual void DoEndDrag(TObject* target, int x, int y);

  virtual TPopupMenu* GetPopupMenu();
  TCustomForm* GetParentForm() const;

  // In form descriptions a control's parent is the component whose children are being read.
  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* value) override;
  void ReadState(TReader* reader) override;
  static void Published(TPropList& list);

  // Events.
  TNotifyEvent OnClick, OnDblClick, OnResize;
  TMouseEvent OnMouseDown, OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  TStartDragEvent OnStartDrag;
  TEndDragEvent OnEndDrag;
  TCanResizeEvent OnCanResize;
  TConstrainedResizeEvent OnConstrainedResize;
  TContextPopupEvent OnContextPopup;
  TStartDockEvent OnStartDock;
  TEndDragEvent OnEndDock;

  // Docking, called by the drag manager: the start of a dkDock drag (OnStartDock) and its end (OnEndDock; the
  // target is nil when the control did not dock).
  virtual void DoStartDock(TDragDockObject*& drag_object);
  virtual void DoEndDock(TObject* target, int x, int y);

  // Called by the layer itself; virtual so that subclasses can react.
  virtual void Click();
  virtual void DblClick();
  uint64_t Serial() const { return serial_; }

 protected:
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void Resize();
  virtual bool CanAutoSize(int& new_width, int& new_height);
  // The size checks of SetBounds, in the class library's order: CanResize (OnCanResize) may refuse the change
  // or alter the size; then the Constraints, after ConstrainedResize (OnConstrainedResize) may alter the limits.
  virtual bool CanResize(int& new_width, int& new_height);
  virtual void ConstrainedResize(int& min_width, int& min_height, int& max_width, int& max_height);
  bool CheckNewSize(int& width, int& height);
  // A right release or the menu key: OnContextPopup may take it (Handled); otherwise the popup menu opens.
  virtual void DoContextPopup(TPoint mouse_pos, bool& handled);
  virtual void VisibleChanging() {}
  // The parent's window area this control covers, in the parent's client coordinates.
  void InvalidateControl(bool is_visible, bool is_opaque);
  void Changed(UINT cm) { Perform(cm, 0, 0); }
  void SendCancelMode(TControl* sender);
  bool IsControlHere() const;

  // The messages TControl answers.
  void WMMouseDown(TMessage& m, TMouseButton button, bool dbl);
  void WMMouseUp(TMessage& m, TMouseButton button);
  void WMMouseMove(TMessage& m);
  void CMDrag(TMessage& m);
  void WMContextMenu(TMessage& m);

  TWinControl* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  TAlign align_ = alNone;
  TAnchors anchors_{akLeft, akTop};
  // The parent's size when the control's bounds were last set: anchors apply the parent's change since.
  int anchor_parent_width_ = -1, anchor_parent_height_ = -1;
  void RecordAnchorBase();
  bool visible_ = true;
  bool enabled_ = true;
  bool parent_color_ = false;
  bool auto_size_ = false;
  bool show_hint_ = false;
  bool parent_show_hint_ = true;
  TColor color_ = clWindow;
  std::string text_;
  std::string hint_;
  TCursor cursor_ = crDefault;
  TCursor drag_cursor_ = crDrag;
  TPopupMenu* popup_menu_ = nullptr;
  TControlStyle control_style_{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  TControlState control_state_;
  TDragMode drag_mode_ = dmManual;
  TDragKind drag_kind_ = dkDrag;
  TControlRef host_dock_site_;
  std::unique_ptr<TSizeConstraints> constraints_;
  std::unique_ptr<TFont> font_;
  bool parent_font_ = true;

 private:
  friend class TWinControl;
  void FontChanged(TObject* sender);
  uint64_t serial_ = 0;

 protected:
  void Notification(TComponent* component, TOperation operation) override;
};

// REQUIRES nothing; what CreateParams fills before a window is made.
struct TCreateParams {
  std::string Caption;
  uint32_t Style = 0;
  uint32_t ExStyle = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;
  HWND WndParent = nullptr;
  uint32_t WindowClassStyle = 0;
  std::string WinClassName;
};

class TWinControl : public TControl {
  VCL_CLASS(TWinControl, TControl)
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  // Children: graphic ones first (in paint order), then windowed ones (bottom to top).
  int ControlCount() const { return static_cast<int>(graphic_.size() + windowed_.size()); }
  TControl* Controls(int index) const;
  const std::vector<TControl*>& GraphicControls() const { return graphic_; }
  const std::vector<TWinControl*>& WinControls() const { return windowed_; }
  bool ContainsControl(const TControl* control) const;
  // The topmost visible child at a point of the client area (graphic ones included unless windowed ones are
  // asked for only); enabled ones unless allow_disabled.
  TControl* ControlAtPos(TPoint pos, bool allow_disabled, bool allow_wincontrols = false) const;
  void Broadcast(TMessage& message);
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);

  // The window.
  HWND Handle();
  bool HandleAllocated() const { return handle_ != nullptr; }
  void HandleNeeded() { Handle(); }
  void RecreateWnd();
  HWND ParentWindow() const { return parent_window_; }
  void SetParentWindow(HWND wnd) { parent_window_ = wnd; }
  uint32_t WindowStyle() const { return style_; }
  uint32_t WindowExStyle() const { return ex_style_; }
  uint32_t WindowClassStyle() const { return class_style_; }
  // Non-client insets: left, top, right, bottom widths.
  TRect NonClientInsets() const { return nc_; }
  // What this window is to a desktop's window manager while it is a top-level window (window.h).
  virtual TWindowRole WindowRole() const { return {}; }
  TRect ClientRect() const override;
  TPoint ClientOrigin() const override;
  void SetBounds(int left, int top, int width, int height) override;
  void Invalidate() override;
  void Update() override;
  // The window's scroll bars (SB_HORZ, SB_VERT): shown bars take room from the client area.
  void ShowScrollBar(int bar, bool show);
  bool ScrollBarShown(int bar) const { return (style_ & (bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL)) != 0; }
  SCROLLINFO& ScrollInfo(int bar) { return scroll_[bar == SB_HORZ ? 0 : 1]; }
  // Adds an area of the client (all of it for nil) to the window's update region; erase asks for
  // WM_ERASEBKGND before WM_PAINT.
  void InvalidateArea(const TRect* rect, bool erase);
  const TRect& UpdateRect() const { return update_rect_; }
  // Whether a window can exist now: it has a parent (or a parent window), or it is a top-level class.
  virtual bool CanHaveHandle() const { return parent_ != nullptr || parent_window_ != nullptr; }

  // Focus and keys.
  virtual bool CanFocus() const;
  bool Focused() const;
  virtual void SetFocus();
  int TabOrder() const;
  void SetTabOrder(int value);
  bool TabStop() const { return tab_stop_; }
  void SetTabStop(bool value) { tab_stop_ = value; }
  void GetTabOrderList(std::vector<TWinControl*>& list) const;
  TWinControl* FindNextControl(TWinControl* current, bool go_forward, bool check_tab_stop, bool check_parent) const;
  void SelectNext(TWinControl* current, bool go_forward, bool check_tab_stop);

  // Alignment.
  void DisableAlign() { ++align_level_; }
  void EnableAlign();
  void Realign();
  bool AlignDisabled() const { return align_level_ > 0; }
  virtual void AdjustClientRect(TRect& rect);
  // A child was inserted, moved or resized.
  virtual void ControlBoundsChanged(TControl* control) { (void)control; }

  bool Ctl3D() const { return ctl3d_; }
  void SetCtl3D(bool value) { ctl3d_ = value; }
  bool DoubleBuffered() const { return double_buffered_; }
  void SetDoubleBuffered(bool value) { double_buffered_ = value; }
  bool Showing() const { return TControl::Showing(); }
  // Paints this control and its children, as they are now, into `dc` with the control's top-left at (x, y).
  void PaintTo(HDC dc, int x, int y);
  // The window's painting on a DC: background excluded under opaque graphic children, the window's own
  // painting, then the graphic children in list order.
  void PaintHandler(TMessage& message);
  void PaintControls(HDC dc, TControl* first);
  // The brush of the background erase.
  TBrush* Brush();
  // Marks the non-client area (border, edge, caption, scroll bars) for repainting.
  void InvalidateNonClient() { nc_dirty_ = true; }

  TNotifyEvent OnEnter, OnExit;
  TKeyEvent OnKeyDown, OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TMouseWheelEvent OnMouseWheel;

  // Docking: a window with DockSite takes controls dragged with DragKind dkDock. While one is over it DockOver
  // asks OnDockOver (accepted unless it says no); a drop asks the control's current host DoUnDock (OnUnDock may
  // refuse), makes this window the control's parent at the drop point and then fires OnDockDrop.
  bool DockSite() const { return dock_site_; }
  void SetDockSite(bool value) { dock_site_ = value; }
  virtual void DockOver(TDragDockObject* source, int x, int y, TDragState state, bool& accept);
  virtual void DockDrop(TDragDockObject* source, int x, int y);
  virtual bool DoUnDock(TWinControl* new_target, TControl* client);
  TDockOverEvent OnDockOver;
  TDockDropEvent OnDockDrop;
  TUnDockEvent OnUnDock;

  void WndProc(TMessage& message) override;
  void Dispatch(void* message) override;
  void DefaultHandler(void* message) override;
  // The controls on this one that the root owns, in list order, for the writer.
  void GetChildren(const TGetChildProc& proc, TComponent* root) override;
  static void Published(TPropList& list);

 protected:
  virtual void CreateParams(TCreateParams& params);
  virtual void CreateWindowHandle(const TCreateParams& params);
  virtual void CreateWnd();
  virtual void CreateHandle();
  virtual void DestroyWnd();
  virtual void DestroyHandle();
  // Paints the window itself (not its graphic children) on a DC; the default erases nothing and draws nothing.
  virtual void PaintWindow(HDC dc);
  // The default frame painting of WM_NCPAINT (DC in WParam, origin at the window's top-left corner): a form's
  // frame and caption, a border, a client edge, shown scroll bars.
  void DefaultNCPaint(HDC dc);
  virtual void AlignControls(TControl* control, TRect& rect);
  virtual void DoEnter();
  virtual void DoExit();
  virtual void KeyDown(uint16_t& key, TShiftState shift);
  virtual void KeyUp(uint16_t& key, TShiftState shift);
  virtual void KeyPress(char& key);
  virtual bool DoMouseWheel(TShiftState shift, int wheel_delta, TPoint mouse_pos);
  // Recomputes the non-client insets through WM_NCCALCSIZE.
  void UpdateNonClient();
  bool DoKeyDown(TMessage& m);
  bool DoKeyUp(TMessage& m);
  bool DoKeyPress(TMessage& m);
  // A mouse message over a graphic child (or for the capture control) goes to that child; true when it went.
  bool IsControlMouseMsg(TMessage& m);
  void AlignControl(TControl* control);

  void WMSetCursor(TMessage& m);
  void WMNCCalcSize(TMessage& m);
  void CNKeyDown(TMessage& m);
  void CMDialogKey(TMessage& m);
  void WMContextMenuWin(TMessage& m);
  void WMSetFocus(TMessage& m);
  void WMKillFocus(TMessage& m);

  HWND handle_ = nullptr;
  HWND parent_window_ = nullptr;
  uint32_t style_ = 0, ex_style_ = 0, class_style_ = 0;
  TRect nc_{};
  SCROLLINFO scroll_[2]{};
  bool tab_stop_ = false;
  bool dock_site_ = false;
  bool ctl3d_ = true;
  bool double_buffered_ = false;
  int align_level_ = 0;
  bool aligning_ = false;
  bool nc_dirty_ = false;
  std::unique_ptr<TBrush> brush_;
  TRect update_rect_{};
  bool update_erase_ = false;

 private:
  friend bool PaintWindowTree(TWinControl* top);
  friend void PaintWindowNow(TWinControl* w);
  friend bool WindowNeedsPaint(TWinControl* top);
  friend class TControl;
  friend class TCustomForm;
  std::vector<TControl*> graphic_;
  std::vector<TWinControl*> windowed_;
};

// The canvas of a control: inside WM_PAINT it draws on the paint DC; elsewhere it gets a DC of its own on the
// window's backing store (measuring always works, drawing shows until the next paint), released by the pump.
class TControlCanvas : public TCanvas {
  VCL_CLASS(TControlCanvas, TCanvas)
 public:
  explicit TControlCanvas(TControl* control) : control_(control) {}
  ~TControlCanvas() override;
  TControl* Control() const { return control_; }
  void FreeHandle();

 protected:
  void CreateHandle() override;

 private:
  TControl* control_;
  HDC own_dc_ = nullptr;
};

class TGraphicControl : public TControl {
  VCL_CLASS(TGraphicControl, TControl)
 public:
  explicit TGraphicControl(TComponent* owner);
  ~TGraphicControl() override;
  void Dispatch(void* message) override;
  TCanvas* Canvas() const { return canvas_.get(); }

 protected:
  std::unique_ptr<TControlCanvas> canvas_;

  // Paints the control; called inside the parent's WM_PAINT with the origin at the control's top-left corner.
  virtual void Paint() {}
};

class TCustomControl : public TWinControl {
  VCL_CLASS(TCustomControl, TWinControl)
 public:
  explicit TCustomControl(TComponent* owner);
  ~TCustomControl() override;
  TCanvas* Canvas() const { return canvas_.get(); }

 protected:
  void PaintWindow(HDC dc) override;
  virtual void Paint() {}
  std::unique_ptr<TControlCanvas> canvas_;
};

// The control that has the mouse captured (a graphic control when its parent's window holds the capture).
TControl* GetCaptureControl();
void SetCaptureControl(TControl* control);
// Paints every window of a tree whose update region is not empty, parents first; true when any was painted.
bool PaintWindowTree(TWinControl* top);
bool WindowNeedsPaint(TWinControl* top);
// The backing store of the top-level window a control is on (nil when it is on none or not shown yet).
cairo_surface_t* BackingSurface(const TControl* control);
// Where a control's client area sits on its top-level window's backing store.
TPoint BackingOrigin(const TControl* control);
// Attaches a draw list to the backing store of a top-level window, now and whenever the store is remade.
void RecordDrawing(TWinControl* top, TDrawList* list);
// A fresh ARGB32 image of the control and everything on it, painted now; the caller destroys it.
cairo_surface_t* RenderControl(TControl* control);
// Paints one window now: its frame when it changed, then its update region.
void PaintWindowNow(TWinControl* w);
// Forgets the backing store of a top-level window (it is remade on the next paint).
void ReleaseBackingStore(const TWinControl* top);
// Paints every window whose update region is not empty, on every shown top-level window.
void PaintAllWindows();
// Releases the DCs that control canvases took outside painting.
void FreeControlCanvasDCs();

// The form (or the top-level window) a control sits on; nil for a control not on a form.
TCustomForm* GetParentForm(const TControl* control);
// The part of a control's client area that its parents' client areas let show (a control wider than the scroll
// box it scrolls in shows only a part), in the control's client coordinates; empty when none shows.
TRect VisibleClientRect(const TControl* control);
// The control that owns a window, nil for a stale or unknown handle.
TWinControl* FindControl(HWND wnd);
// Key state as a shift state (the keys held now and, for mouse messages, the buttons of WParam).
TShiftState KeysToShiftState(WPARAM keys);
TShiftState KeyDataToShiftState(LPARAM key_data);
TShiftState CurrentShiftState();

}  // namespace vcl
