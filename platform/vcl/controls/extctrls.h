// The simpler standard controls of forms and dialogs: check box, group box, bevel, splitter, image (and the
// picture it shows).
#pragma once

#include <memory>
#include <string>

#include "vcl/controls/stdctrls.h"

namespace vcl {

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
VCL_ENUM(TCheckBoxState, "cbUnchecked", "cbChecked", "cbGrayed")
enum TLeftRight { taLeftSide, taRightSide };

// A check box: a press and release over it, or Space, moves it to the next state (unchecked, checked, and grayed
// when AllowGrayed). Every change of the state, by the user or in code, fires OnClick, as the system's check box
// does. The box is on the left of the caption (Alignment taRightJustify) or on its right (taLeftJustify).
class TCheckBox : public TWinControl {
  VCL_CLASS(TCheckBox, TWinControl)
 public:
  explicit TCheckBox(TComponent* owner);
  bool Checked() const { return state_ == cbChecked; }
  void SetChecked(bool value) { SetState(value ? cbChecked : cbUnchecked); }
  TCheckBoxState State() const { return state_; }
  void SetState(TCheckBoxState value);
  bool AllowGrayed() const { return allow_grayed_; }
  void SetAllowGrayed(bool value) { allow_grayed_ = value; }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value) {
    alignment_ = value;
    Invalidate();
  }
  static void Published(TPropList& list);
  void Dispatch(void* message) override;
  void DefaultHandler(void* message) override;

 protected:
  virtual void Toggle();
  void PaintWindow(HDC dc) override;

 private:
  TCheckBoxState state_ = cbUnchecked;
  bool allow_grayed_ = false;
  bool pressed_ = false;
  TAlignment alignment_ = taRightJustify;
};

// A group box: an etched frame with the caption on its top edge; children sit inside the frame.
class TGroupBox : public TCustomControl {
  VCL_CLASS(TGroupBox, TCustomControl)
 public:
  explicit TGroupBox(TComponent* owner);
  void AdjustClientRect(TRect& rect) override;
  void Dispatch(void* message) override;

 protected:
  void Paint() override;
};

enum TBevelStyle { bsLowered, bsRaised };
VCL_ENUM(TBevelStyle, "bsLowered", "bsRaised")
enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
VCL_ENUM(TBevelShape, "bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine", "bsSpacer")

// A bevel: a box, a frame or a single etched line, lowered or raised; it takes no input.
class TBevel : public TGraphicControl {
  VCL_CLASS(TBevel, TGraphicControl)
 public:
  explicit TBevel(TComponent* owner);
  TBevelShape Shape() const { return shape_; }
  void SetShape(TBevelShape value);
  TBevelStyle Style() const { return style_kind_; }
  void SetStyle(TBevelStyle value);
  static void Published(TPropList& list);

 protected:
  void Paint() override;

 private:
  TBevelShape shape_ = bsBox;
  TBevelStyle style_kind_ = bsLowered;
};

// A splitter: dragging it resizes the control aligned to the same side just before it (alLeft/alRight: width,
// alTop/alBottom: height), keeping that control at least MinSize and leaving the rest at least MinSize; OnMoved
// follows each drag. Its cursor is crHSplit or crVSplit.
class TSplitter : public TGraphicControl {
  VCL_CLASS(TSplitter, TGraphicControl)
 public:
  explicit TSplitter(TComponent* owner);
  int MinSize() const { return min_size_; }
  void SetMinSize(int value) { min_size_ = value < 1 ? 1 : value; }
  // The control it resizes now (nil when none).
  TControl* FindControl() const;
  TNotifyEvent OnMoved;
  void Dispatch(void* message) override;

 protected:
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void Paint() override;

 private:
  int min_size_ = 30;
  TControl* control_ = nullptr;
  bool dragging_ = false;
  TPoint down_{};
  int start_size_ = 0;
  int max_size_ = 0;
};

// A picture that holds any graphic: a bitmap, or a JPEG image (LoadFromFile by the file's extension).
class TPicture : public TPersistent {
  VCL_CLASS(TPicture, TPersistent)
 public:
  TPicture();
  ~TPicture() override;
  TGraphic* Graphic() const { return graphic_.get(); }
  // Takes a copy of the graphic (nil empties the picture).
  void SetGraphic(TGraphic* value);
  // The picture as a bitmap: a bitmap picture itself; anything else is replaced by an empty bitmap.
  TBitmap* Bitmap();
  int Width() const { return graphic_ ? graphic_->Width() : 0; }
  int Height() const { return graphic_ ? graphic_->Height() : 0; }
  // ".bmp" reads a bitmap, ".jpg"/".jpeg" a JPEG image; another extension raises EInvalidGraphic
  // "Unknown picture file extension (.xyz)"; a file that cannot be read leaves the picture as it was.
  void LoadFromFile(const std::string& file_name);
  void Assign(TPersistent* source) override;
  TNotifyEvent OnChange;

 private:
  void Changed();
  std::unique_ptr<TGraphic> graphic_;
};

// An image control: draws its picture at the top-left, centred (Center), or stretched to the control (Stretch,
// keeping the aspect with Proportional); with AutoSize the control takes the picture's size.
class TImage : public TGraphicControl {
  VCL_CLASS(TImage, TGraphicControl)
 public:
  explicit TImage(TComponent* owner);
  ~TImage() override;
  TPicture* Picture() const { return picture_.get(); }
  void SetPicture(TPicture* value) { picture_->Assign(value); }
  bool Stretch() const { return stretch_; }
  void SetStretch(bool value) {
    stretch_ = value;
    Invalidate();
  }
  bool Center() const { return center_; }
  void SetCenter(bool value) {
    center_ = value;
    Invalidate();
  }
  bool Proportional() const { return proportional_; }
  void SetProportional(bool value) {
    proportional_ = value;
    Invalidate();
  }
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  // Where the picture is drawn in the control.
  TRect DestRect() const;

 protected:
  bool CanAutoSize(int& new_width, int& new_height) override;
  void Paint() override;

 private:
  void PictureChanged();
  std::unique_ptr<TPicture> picture_;
  bool stretch_ = false, center_ = false, proportional_ = false, transparent_ = false;
};

}  // namespace vcl
