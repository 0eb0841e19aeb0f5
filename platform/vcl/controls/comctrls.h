// TUpDown: a pair of arrow buttons that step Position between Min and Max by Increment (wrapping with Wrap).
// A press on a half steps once (OnChanging may refuse), then OnClick names the half: btNext for the up or right
// half, btPrev for the down or left one.
// An associated control (an edit beside it) shows the position as its text: the up-down sits at the control's
// right edge, taking its width from it, and a number typed into the control (within Min..Max) is the position
// that Position answers and the next step starts from; any other text leaves the last position. The arrow keys
// pressed in the associated control step it like the halves (up and down, or right and left when horizontal).
#pragma once

#include "vcl/controls/controls.h"

namespace vcl {

enum TUDOrientation { udHorizontal, udVertical };
enum TUDBtnType { btNext, btPrev };
using TUDClickEvent = TClosure<void(TObject* Sender, TUDBtnType Button)>;
VCL_EVENT(TUDClickEvent)
using TUDChangingEvent = TClosure<void(TObject* Sender, bool& AllowChange)>;
VCL_EVENT(TUDChangingEvent)

class TUpDown : public TWinControl {
  VCL_CLASS(TUpDown, TWinControl)
 public:
  explicit TUpDown(TComponent* owner);
  ~TUpDown() override;
  TUDOrientation Orientation() const { return orientation_; }
  void SetOrientation(TUDOrientation value);
  int Min() const { return min_; }
  int Max() const { return max_; }
  int Position() const;
  int Increment() const { return increment_; }
  bool Wrap() const { return wrap_; }
  void SetMin(int value);
  void SetMax(int value);
  void SetPosition(int value);
  void SetIncrement(int value) { increment_ = value; }
  void SetWrap(bool value) { wrap_ = value; }
  TWinControl* Associate() const { return associate_; }
  void SetAssociate(TWinControl* value);
  TUDClickEvent OnClick;
  TUDChangingEvent OnChanging;
  static void Published(TPropList& list);
  void Dispatch(void* message) override;
  void DefaultHandler(void* message) override;

 protected:
  virtual void ClickButton(TUDBtnType button);
  void PaintWindow(HDC dc) override;
  TUDBtnType ButtonAt(TPoint p) const;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TUDOrientation orientation_ = udVertical;
  int min_ = 0, max_ = 100, position_ = 0, increment_ = 1;
  bool wrap_ = false;
  int pressed_ = -1;  // the half held down, -1 none
  TWinControl* associate_ = nullptr;
  TWndMethod associate_proc_;  // the associated control's own window procedure, given back when it is let go
  void AssociateWndProc(TMessage& message);
  void ReleaseAssociate();
};

}  // namespace vcl
