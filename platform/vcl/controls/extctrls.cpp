/*
 * Draws and runs a check box, a captioned frame, a bevel, a splitter and an image control, and
 * keeps the picture the image shows. The check box turns mouse and key messages into a pressed
 * flag, and on release a toggle passes through the state setter, which repaints and fires the
 * click. The splitter works as a drag: the press picks the neighbour and its size limits, moves
 * resize it from the size at the press, and the release ends the drag and reports it. A picture
 * announces a new graphic through its change event, which the image uses to adjust its size and
 * opacity and repaint.
 */
#include "vcl/controls/extctrls.h"

#include <algorithm>

#include "vcl/controls/paint_util.h"
#include "vcl/graphics/jpeg.h"

namespace vcl {

// ---------------------------------------------------------------------------------------------------------------
// TCheckBox

namespace {
constexpr int kCheckSize = 13;
}

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner) {
  // csClickEvents is left out because SetState calls Click itself; with the style, a mouse click
  // would be reported a second time.
  control_style_ = TControlStyle{csSetCaption, csDoubleClicks};
  tab_stop_ = true;
  width_ = 97;
  height_ = 17;
  color_ = clBtnFace;
  parent_color_ = true;
}

void TCheckBox::Published(TPropList& p) {
  p.Add<TCheckBox>("AllowGrayed", &TCheckBox::AllowGrayed, &TCheckBox::SetAllowGrayed).Default(false);
  p.Add<TCheckBox>("State", &TCheckBox::State, &TCheckBox::SetState).Default(cbUnchecked);
  p.Add<TCheckBox>("OnClick", &TCheckBox::OnClick, &TCheckBox::OnClick);
}

// Click fires only on a real change, also when the state is set in code, and it runs last so that
// a handler already sees the new state. While the form is loading (csLoading) the stored state is
// taken over without running the handler.
void TCheckBox::SetState(TCheckBoxState value) {
  if (state_ == value) return;
  state_ = value;
  Invalidate();
  if (!ComponentState().Contains(csLoading)) Click();
}

// With AllowGrayed the cycle is unchecked, grayed, checked, unchecked; without it a grayed box
// still goes to checked and then never returns to grayed by toggling. The state differs after each
// case, so SetState does repaint and click.
void TCheckBox::Toggle() {
  switch (state_) {
    case cbUnchecked: SetState(allow_grayed_ ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
  }
}

void TCheckBox::Dispatch(void* message) {
  TMessage& m = *static_cast<TMessage*>(message);
  switch (m.Msg) {
    case CM_TEXTCHANGED:
    case CM_ENABLEDCHANGED:
    case CM_FONTCHANGED: Invalidate(); break;
    default: break;
  }
  TWinControl::Dispatch(message);
}

// The system check box's own procedure: press on the mouse or Space, toggle on the release inside.
void TCheckBox::DefaultHandler(void* message) {
  TMessage& m = *static_cast<TMessage*>(message);
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // SetFocus can run focus handlers that free this control, so the reference is tested before
      // a member is touched.
      TControlRef self(this);
      if (CanFocus() && !Focused()) SetFocus();
      if (!self.Get()) return;
      pressed_ = true;
      // The capture brings the release here even when the pointer has left the control; without it
      // pressed_ could stay set.
      SetCaptureControl(this);
      Invalidate();
      return;
    }
    case WM_LBUTTONUP: {
      // The press is ended and the capture given back before Toggle, because Toggle ends in user
      // code. A release outside the client area only cancels the press.
      bool was = pressed_;
      pressed_ = false;
      if (GetCaptureControl() == this) SetCaptureControl(nullptr);
      Invalidate();
      if (was && ClientRect().Contains(MsgPoint(m.LParam))) Toggle();
      return;
    }
    case WM_KEYDOWN:
      if (m.WParam == VK_SPACE) {
        // Only the flag is set here, so the repeated key-downs of a held Space do not flip the
        // state; the toggle waits for the key-up.
        pressed_ = true;
        Invalidate();
        return;
      }
      break;
    case WM_KEYUP:
      // Testing pressed_ ignores a key-up whose key-down went to another control. No Invalidate is
      // needed, since Toggle repaints through SetState.
      if (m.WParam == VK_SPACE && pressed_) {
        pressed_ = false;
        Toggle();
        return;
      }
      break;
    case WM_GETDLGCODE: m.Result = DLGC_BUTTON; return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: Invalidate(); break;
    default: break;
  }
  TWinControl::DefaultHandler(message);
}

void TCheckBox::PaintWindow(HDC dc) {
  PaintCanvas c(dc, Font());
  TRect client = ClientRect();
  c->Brush()->SetColor(color_);
  c->FillRect(client);
  // Centres the box vertically: with a height of 17 the top is (17 - 13) / 2 = 2, so the box
  // covers rows 2 to 14.
  int top = (client.Height() - kCheckSize) / 2;
  // The alignment tells where the caption stands relative to the box: taRightJustify puts the
  // caption on the right and so the box on the left.
  bool box_left = alignment_ == taRightJustify;
  int bx = box_left ? 0 : client.right - kCheckSize;
  TRect box = Rect(bx, top, bx + kCheckSize, top + kCheckSize);
  TRect e = box;
  DrawSunkenEdge(c.get(), e);
  c->Brush()->SetColor(pressed_ || !enabled_ ? clBtnFace : (state_ == cbGrayed ? clBtnFace : clWindow));
  c->FillRect(e);
  if (state_ != cbUnchecked) {
    // The tick: two strokes of three pixels' thickness.
    c->Pen()->SetColor(state_ == cbGrayed || !enabled_ ? clBtnShadow : clWindowText);
    // Each pass draws the same stroke one pixel lower. Relative to e, the first goes (1,3), (3,5),
    // (8,0) and the last (1,5), (3,7), (8,2).
    for (int d = 0; d < 3; ++d) {
      c->MoveTo(e.left + 1, e.top + 3 + d);
      c->LineTo(e.left + 3, e.top + 5 + d);
      c->LineTo(e.left + 8, e.top + d);
    }
  }
  TRect text = box_left ? Rect(kCheckSize + 4, client.top, client.right, client.bottom)
                        : Rect(client.left, client.top, bx - 4, client.bottom);
  c->Font()->Assign(Font());
  DrawCaptionText(c.get(), text_, text, DT_LEFT | DT_VCENTER | DT_SINGLELINE, enabled_);
  if (Focused() && !text_.empty()) {
    // DT_CALCRECT only measures the caption. The frame is then centred like the text: a text
    // height of 13 in a client height of 17 gives y = 2 and a frame from 1 to 16. Its right edge
    // stops at the client area when the caption is too long.
    TRect calc = text;
    ::DrawText(c->Handle(), text_.c_str(), -1, &calc, DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
    int h = calc.Height();
    int y = client.top + (client.Height() - h) / 2;
    DrawFocusFrame(c.get(),
                   Rect(text.left - 1, y - 1, std::min(text.left + calc.Width() + 1, client.right), y + h + 1));
  }
}

// ---------------------------------------------------------------------------------------------------------------
// TGroupBox

TGroupBox::TGroupBox(TComponent* owner) : TCustomControl(owner) {
  control_style_ = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  width_ = 185;
  height_ = 105;
  color_ = clBtnFace;
  parent_color_ = true;
}

// Keeps child controls clear of the caption line and the frame. If the inherited call leaves 185
// by 105 unchanged and the text height is 13, the children get (2, 13, 183, 103).
void TGroupBox::AdjustClientRect(TRect& rect) {
  TCustomControl::AdjustClientRect(rect);
  canvas_->Font()->Assign(Font());
  int h = canvas_->TextHeight("0");
  rect = Rect(rect.left + 2, rect.top + h, rect.right - 2, rect.bottom - 2);
}

void TGroupBox::Dispatch(void* message) {
  TMessage& m = *static_cast<TMessage*>(message);
  if (m.Msg == CM_TEXTCHANGED || m.Msg == CM_FONTCHANGED) {
    // A new font changes the caption height that AdjustClientRect reserves, so aligned children
    // must be placed again.
    Realign();
    Invalidate();
  }
  TCustomControl::Dispatch(message);
}

void TGroupBox::Paint() {
  TCanvas* c = Canvas();
  c->Font()->Assign(Font());
  TRect client = ClientRect();
  c->Brush()->SetColor(color_);
  c->FillRect(client);
  int h = c->TextHeight("0");
  // The top edge runs through the middle of the caption line: a text height of 13 puts it at 13 /
  // 2 - 1 = 5.
  TRect frame = Rect(0, h / 2 - 1, client.right, client.bottom);
  // The etched frame: a shadow rectangle with a highlight one a pixel lower right.
  c->Brush()->SetStyle(bsClear);
  c->Pen()->SetColor(clBtnHighlight);
  c->Rectangle(OffsetRect(Rect(frame.left, frame.top, frame.right - 1, frame.bottom - 1), 1, 1));
  c->Pen()->SetColor(clBtnShadow);
  c->Rectangle(Rect(frame.left, frame.top, frame.right - 1, frame.bottom - 1));
  // The clear brush kept Rectangle from filling the inside; the fill behind the caption needs a
  // solid one again.
  c->Brush()->SetStyle(bsSolid);
  if (!text_.empty()) {
    int w = c->TextWidth(text_);
    // Filling this strip breaks the frame's top edge behind the caption. A caption 40 pixels wide
    // clears 8 to 50, and the text starts at 9.
    TRect t = Rect(8, 0, std::min(8 + w + 2, client.right), h);
    c->Brush()->SetColor(color_);
    c->FillRect(t);
    DrawCaptionText(c, text_, Rect(t.left + 1, t.top, t.right, t.bottom), DT_LEFT | DT_SINGLELINE, enabled_);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// TBevel

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) {
  // The bevel paints only its lines, so what lies beneath must still be painted by the parent.
  control_style_ >> csOpaque;
  width_ = 50;
  height_ = 50;
}

void TBevel::Published(TPropList& p) {
  p.Add<TBevel>("Shape", &TBevel::Shape, &TBevel::SetShape).Default(bsBox);
  p.Add<TBevel>("Style", &TBevel::Style, &TBevel::SetStyle).Default(bsLowered);
}

void TBevel::SetShape(TBevelShape value) {
  if (shape_ == value) return;
  shape_ = value;
  Invalidate();
}

void TBevel::SetStyle(TBevelStyle value) {
  if (style_kind_ == value) return;
  style_kind_ = value;
  Invalidate();
}

void TBevel::Paint() {
  TCanvas* c = Canvas();
  // c1 is the upper or left colour and c2 the lower or right one; swapping them turns a lowered
  // bevel into a raised one.
  TColor c1 = style_kind_ == bsLowered ? clBtnShadow : clBtnHighlight;
  TColor c2 = style_kind_ == bsLowered ? clBtnHighlight : clBtnShadow;
  int w = width_, h = height_;
  TRect r = Rect(0, 0, w, h);
  auto line = [c](TColor color, int x0, int y0, int x1, int y1) {
    c->Pen()->SetColor(color);
    c->MoveTo(x0, y0);
    c->LineTo(x1, y1);
  };
  switch (shape_) {
    case bsBox: Frame3D(c, r, c1, c2); break;
    case bsFrame: {
      // Two single-colour frames offset by one pixel make a groove or ridge; b is drawn second and
      // wins where they cross.
      TRect a = Rect(0, 0, w - 1, h - 1), b = Rect(1, 1, w, h);
      Frame3D(c, a, c1, c1);
      Frame3D(c, b, c2, c2);
      break;
    }
    case bsTopLine:
      line(c1, 0, 0, w, 0);
      line(c2, 0, 1, w, 1);
      break;
    // The pair lies on the last two rows, 48 and 49 for a height of 50, with c1 above c2 as in
    // bsTopLine.
    case bsBottomLine:
      line(c1, 0, h - 2, w, h - 2);
      line(c2, 0, h - 1, w, h - 1);
      break;
    case bsLeftLine:
      line(c1, 0, 0, 0, h);
      line(c2, 1, 0, 1, h);
      break;
    case bsRightLine:
      line(c1, w - 2, 0, w - 2, h);
      line(c2, w - 1, 0, w - 1, h);
      break;
    case bsSpacer: break;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// TSplitter

TSplitter::TSplitter(TComponent* owner) : TGraphicControl(owner) {
  // The drag soon leaves the three-pixel strip, so the mouse must stay captured for the moves to
  // keep arriving.
  control_style_ = TControlStyle{csCaptureMouse};
  align_ = alLeft;
  width_ = 3;
  height_ = 100;
  cursor_ = crHSplit;
  color_ = clBtnFace;
  parent_color_ = true;
}

void TSplitter::Dispatch(void* message) {
  TMessage& m = *static_cast<TMessage*>(message);
  if (m.Msg == WM_WINDOWPOSCHANGED || m.Msg == CM_VISIBLECHANGED)
    cursor_ = align_ == alTop || align_ == alBottom ? crVSplit : crHSplit;
  TGraphicControl::Dispatch(message);
}

// Finds the control to resize, or null when there is none, which means no drag starts. The edges
// must meet exactly: a left-aligned splitter at 100 finds a visible left-aligned control whose
// right edge is 100, and a gap of one pixel finds nothing.
TControl* TSplitter::FindControl() const {
  if (!parent_ || align_ == alNone || align_ == alClient) return nullptr;
  // The neighbour on the aligned side: its far edge touches the splitter's near edge.
  for (int i = 0; i < parent_->ControlCount(); ++i) {
    TControl* c = parent_->Controls(i);
    if (c == this || !c->Visible() || c->Align() != align_) continue;
    TRect r = c->BoundsRect();
    switch (align_) {
      case alLeft:
        if (r.right == left_) return c;
        break;
      case alRight:
        if (r.left == left_ + width_) return c;
        break;
      case alTop:
        if (r.bottom == top_) return c;
        break;
      case alBottom:
        if (r.top == top_ + height_) return c;
        break;
      default: break;
    }
  }
  return nullptr;
}

void TSplitter::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TControlRef self(this);
  TGraphicControl::MouseDown(button, shift, x, y);
  if (!self.Get() || button != mbLeft) return;
  control_ = FindControl();
  if (!control_) return;
  dragging_ = true;
  // Screen coordinates are kept because the splitter moves along with the drag, which would shift
  // its own client coordinates under the pointer.
  down_ = ClientToScreen(Point(x, y));
  bool horizontal = align_ == alLeft || align_ == alRight;
  start_size_ = horizontal ? control_->Width() : control_->Height();
  // The most the neighbour may take: what a client-aligned sibling can give up down to MinSize, or else the
  // parent's client less the other controls along this axis and MinSize.
  TRect client = parent_->ClientRect();
  int total = horizontal ? client.Width() : client.Height();
  // taken also counts the splitter's own thickness, since only the neighbour is skipped.
  int taken = 0;
  TControl* filler = nullptr;
  for (int i = 0; i < parent_->ControlCount(); ++i) {
    TControl* c = parent_->Controls(i);
    if (c == control_ || !c->Visible()) continue;
    if (c->Align() == alClient) filler = c;
    bool same_axis =
        horizontal ? (c->Align() == alLeft || c->Align() == alRight) : (c->Align() == alTop || c->Align() == alBottom);
    if (same_axis) taken += horizontal ? c->Width() : c->Height();
  }
  // With min_size_ 30, a neighbour of 100 beside a client-aligned control of 200 may grow to 270.
  // Without such a control, a client width of 400 and only this 3-pixel splitter taken, the limit
  // is 367.
  if (filler)
    max_size_ = start_size_ + (horizontal ? filler->Width() : filler->Height()) - min_size_;
  else
    max_size_ = total - taken - min_size_;
}

void TSplitter::MouseMove(TShiftState shift, int x, int y) {
  TControlRef self(this);
  TGraphicControl::MouseMove(shift, x, y);
  if (!self.Get() || !dragging_ || !control_) return;
  TPoint p = ClientToScreen(Point(x, y));
  bool horizontal = align_ == alLeft || align_ == alRight;
  int delta = horizontal ? p.x - down_.x : p.y - down_.y;
  // A right- or bottom-aligned neighbour grows as the pointer moves left or up: from 150, a move
  // of 20 to the left gives 170.
  if (align_ == alRight || align_ == alBottom) delta = -delta;
  // The size is worked out from the one at the press, so rounding or clamping does not add up over
  // moves. The upper bound is raised to min_size_ when there is too little room, because
  // std::clamp needs bounds in order.
  int size = std::clamp(start_size_ + delta, min_size_, std::max(max_size_, min_size_));
  if (horizontal)
    control_->SetWidth(size);
  else
    control_->SetHeight(size);
  // Lets the splitter and the other aligned controls follow the neighbour's new size during the
  // drag.
  if (parent_) parent_->Realign();
}

void TSplitter::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TControlRef self(this);
  // The flag is cleared before the inherited handler runs, and the saved copy decides whether
  // OnMoved fires. It fires after a drag even if the size ended up the same.
  bool was = dragging_;
  dragging_ = false;
  TGraphicControl::MouseUp(button, shift, x, y);
  if (self.Get() && was && OnMoved) OnMoved(this);
}

void TSplitter::Paint() {
  TCanvas* c = Canvas();
  c->Brush()->SetColor(color_);
  c->FillRect(ClientRect());
}

// ---------------------------------------------------------------------------------------------------------------
// TPicture and TImage

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::Changed() {
  if (OnChange) OnChange(this);
}

// Stores a copy, so the caller keeps its graphic. A JPEG stays a JPEG and other kinds are assigned
// to a bitmap; null empties the picture.
void TPicture::SetGraphic(TGraphic* value) {
  if (!value) {
    graphic_.reset();
    Changed();
    return;
  }
  std::unique_ptr<TGraphic> copy;
  if (dynamic_cast<TJPEGImage*>(value))
    copy = std::make_unique<TJPEGImage>();
  else
    copy = std::make_unique<TBitmap>();
  // The copy is filled before the old graphic is released, so passing the graphic this picture
  // already holds works too.
  copy->Assign(value);
  graphic_ = std::move(copy);
  Changed();
}

// Asking for the bitmap changes a picture that holds none: a JPEG or an empty picture is replaced
// by a new empty bitmap. The returned object stays owned by the picture.
TBitmap* TPicture::Bitmap() {
  if (auto* b = dynamic_cast<TBitmap*>(graphic_.get())) return b;
  graphic_ = std::make_unique<TBitmap>();
  graphic_->OnChange = [this](TObject*) { Changed(); };
  Changed();
  return static_cast<TBitmap*>(graphic_.get());
}

void TPicture::LoadFromFile(const std::string& file_name) {
  size_t dot = file_name.find_last_of('.');
  // The extension alone picks the class, in any letter case: "Photo.JPG" gives ".jpg". A name
  // without a dot gives an empty extension and ends in the exception.
  std::string ext = dot == std::string::npos ? "" : file_name.substr(dot);
  for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  std::unique_ptr<TGraphic> g;
  if (ext == ".bmp")
    g = std::make_unique<TBitmap>();
  else if (ext == ".jpg" || ext == ".jpeg")
    g = std::make_unique<TJPEGImage>();
  else
    throw EInvalidGraphic("Unknown picture file extension (" + ext + ")");
  // Loading happens before graphic_ is replaced, so the old picture survives if the file cannot be
  // read and this throws.
  g->LoadFromFile(file_name);
  g->OnChange = [this](TObject*) { Changed(); };
  graphic_ = std::move(g);
  Changed();
}

void TPicture::Assign(TPersistent* source) {
  if (auto* p = dynamic_cast<TPicture*>(source)) {
    SetGraphic(p->Graphic());
    return;
  }
  if (auto* g = dynamic_cast<TGraphic*>(source)) {
    SetGraphic(g);
    return;
  }
  // A null source matches neither cast above and clears the picture.
  if (!source) {
    SetGraphic(nullptr);
    return;
  }
  TPersistent::Assign(source);
}

TImage::TImage(TComponent* owner) : TGraphicControl(owner), picture_(std::make_unique<TPicture>()) {
  control_style_ << csOpaque;
  width_ = 105;
  height_ = 105;
  picture_->OnChange = [this](TObject*) { PictureChanged(); };
}

TImage::~TImage() {
  // The picture is destroyed after this body; without the callback it can no longer call into an
  // image that is being torn down.
  picture_->OnChange = nullptr;
}

void TImage::SetTransparent(bool value) {
  transparent_ = value;
  if (value)
    control_style_ >> csOpaque;
  else
    control_style_ << csOpaque;
  Invalidate();
}

void TImage::PictureChanged() {
  // An empty picture has no size to take over, so the control keeps its bounds.
  if (auto_size_ && picture_->Width() > 0 && picture_->Height() > 0)
    SetBounds(left_, top_, picture_->Width(), picture_->Height());
  if (TGraphic* g = picture_->Graphic()) {
    // The control's Transparent setting is passed on to bitmaps only; for other graphics their own
    // Transparent decides whether the control counts as opaque.
    if (dynamic_cast<TBitmap*>(g)) g->SetTransparent(transparent_);
    if (g->Transparent())
      control_style_ >> csOpaque;
    else
      control_style_ << csOpaque;
  }
  Invalidate();
}

bool TImage::CanAutoSize(int& new_width, int& new_height) {
  if (picture_->Width() <= 0 || picture_->Height() <= 0) return false;
  new_width = picture_->Width();
  new_height = picture_->Height();
  return true;
}

// Proportional alone only shrinks, while together with Stretch it also enlarges. A 200 by 100
// picture in a 100 by 100 control gets k = 0.5, so 100 by 50, and Center moves it down by 25. An
// unscaled picture larger than the control gets a negative offset when centred, which shows its
// middle.
TRect TImage::DestRect() const {
  int w = picture_->Width(), h = picture_->Height();
  int cw = width_, ch = height_;
  if (stretch_ || (proportional_ && (w > cw || h > ch))) {
    if (proportional_ && w > 0 && h > 0) {
      double k = std::min(static_cast<double>(cw) / w, static_cast<double>(ch) / h);
      w = static_cast<int>(w * k);
      h = static_cast<int>(h * k);
    } else {
      w = cw;
      h = ch;
    }
  }
  int x = center_ ? (cw - w) / 2 : 0, y = center_ ? (ch - h) / 2 : 0;
  return Rect(x, y, x + w, y + h);
}

void TImage::Paint() {
  TCanvas* c = Canvas();
  TGraphic* g = picture_->Graphic();
  // In the designer a dashed outline keeps an empty image visible; the pen and brush styles are
  // put back afterwards.
  if (ComponentState().Contains(csDesigning) && (!g || g->Empty())) {
    c->Pen()->SetStyle(psDash);
    c->Brush()->SetStyle(bsClear);
    c->Rectangle(ClientRect());
    c->Brush()->SetStyle(bsSolid);
    c->Pen()->SetStyle(psSolid);
  }
  if (!g || g->Empty()) return;
  // Serves unscaled pictures as well, since DestRect then has the picture's own size.
  c->StretchDraw(DestRect(), g);
}

}  // namespace vcl
