// The colour dialog's window (see dialog_windows.h).
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "vcl/controls/comdlgs.h"
#include "vcl/controls/dialog_form.h"
#include "vcl/controls/dialog_windows.h"
#include "vcl/controls/messages.h"
#include "vcl/controls/paint_util.h"

namespace vcl {
namespace {

constexpr int kSwatchColumns = 8, kSwatchRows = 6, kSwatchWidth = 24, kSwatchHeight = 20, kSwatchGap = 5;

// The basic colours, row by row, as 0xRRGGBB.
const uint32_t kBasicColorsRgb[kSwatchColumns * kSwatchRows] = {
    0xFF8080, 0xFFFF80, 0x80FF80, 0x00FF80, 0x80FFFF, 0x0080FF, 0xFF80C0, 0xFF80FF,  //
    0xFF0000, 0xFFFF00, 0x80FF00, 0x00FF40, 0x00FFFF, 0x0080C0, 0x8080C0, 0xFF00FF,  //
    0x804040, 0xFF8040, 0x00FF00, 0x008080, 0x004080, 0x8080FF, 0x800040, 0xFF0080,  //
    0x800000, 0xFF8000, 0x008000, 0x008040, 0x0000FF, 0x0000A0, 0x800080, 0x8000FF,  //
    0x400000, 0x804000, 0x004000, 0x004040, 0x000080, 0x000040, 0x400040, 0x400080,  //
    0x000000, 0x808000, 0x808040, 0x808080, 0x408080, 0xC0C0C0, 0x400040, 0xFFFFFF};

// Swaps the red and blue bytes, since TColor keeps red in the low byte: 0xFF8040 becomes 0x4080FF.
// The caller keeps index within the table.
TColor BasicColor(int index) {
  const uint32_t rgb = kBasicColorsRgb[index];
  return TColor(static_cast<int32_t>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF)));
}

// The grid of swatches: the chosen one framed, the focused one dotted inside the frame.
class TColorSwatchGrid : public TCustomControl {
 public:
  explicit TColorSwatchGrid(TComponent* owner) : TCustomControl(owner) {
    SetTabStop(true);
    control_style_ << csDoubleClicks;
  }
  int Selected() const { return selected_; }
  // An index of -1 means no selection. OnChange fires for a real change, once selected_ holds the
  // new index, so a handler can read Selected().
  void Select(int index) {
    index = std::clamp(index, -1, kSwatchColumns * kSwatchRows - 1);
    if (index == selected_) return;
    selected_ = index;
    Invalidate();
    if (OnChange) OnChange(this);
  }
  TNotifyEvent OnChange;

  // The 3-pixel margin leaves room for the selection frame, which reaches that far outside a
  // swatch. Index 10 is column 2, row 1: left is 3 + 2 * 29 = 61 and top is 3 + 25 = 28.
  static TRect SwatchRect(int index) {
    const int column = index % kSwatchColumns, row = index / kSwatchColumns;
    const int left = 3 + column * (kSwatchWidth + kSwatchGap), top = 3 + row * (kSwatchHeight + kSwatchGap);
    return Rect(left, top, left + kSwatchWidth, top + kSwatchHeight);
  }

  void Dispatch(void* message) override {
    TMessage& msg = *static_cast<TMessage*>(message);
    switch (msg.Msg) {
      // Asks the dialog to leave the arrow keys to the grid; otherwise they would move the focus
      // between controls.
      case WM_GETDLGCODE: msg.Result = DLGC_WANTARROWS; return;
      case WM_SETFOCUS:
      case WM_KILLFOCUS: Invalidate(); break;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK: {
        if (CanFocus() && !Focused()) SetFocus();
        const int index = SwatchAt(MsgPoint(msg.LParam));
        // A click between swatches keeps the selection. The base gets the message afterwards, when
        // the selection is already current.
        if (index >= 0) Select(index);
        break;
      }
      case WM_KEYDOWN: {
        // With nothing selected the keys start from swatch 0, so Right selects 1 and Down selects
        // 8. Left and Right run on across row ends, while Up and Down stay put at the first and
        // last row: from 43, 43 + 8 is past 47.
        const int current = std::max(selected_, 0);
        switch (msg.WParam) {
          case VK_LEFT: Select(std::max(current - 1, 0)); return;
          case VK_RIGHT: Select(std::min(current + 1, kSwatchColumns * kSwatchRows - 1)); return;
          case VK_UP: Select(current >= kSwatchColumns ? current - kSwatchColumns : current); return;
          case VK_DOWN:
            Select(current + kSwatchColumns < kSwatchColumns * kSwatchRows ? current + kSwatchColumns : current);
            return;
          case VK_HOME: Select(0); return;
          case VK_END: Select(kSwatchColumns * kSwatchRows - 1); return;
          default: break;
        }
        break;
      }
      default: break;
    }
    TCustomControl::Dispatch(message);
  }

 protected:
  void Paint() override {
    TCanvas* canvas = Canvas();
    canvas->Brush()->SetColor(clBtnFace);
    canvas->FillRect(ClientRect());
    for (int i = 0; i < kSwatchColumns * kSwatchRows; ++i) {
      const TRect swatch = SwatchRect(i);
      if (i == selected_) {
        // Painted from the outside in: black reaches 3 pixels out, white covers all but a 2-pixel
        // ring of it, and the swatch then covers the middle.
        canvas->Brush()->SetColor(clBlack);
        canvas->FillRect(Rect(swatch.left - 3, swatch.top - 3, swatch.right + 3, swatch.bottom + 3));
        canvas->Brush()->SetColor(clWhite);
        canvas->FillRect(Rect(swatch.left - 1, swatch.top - 1, swatch.right + 1, swatch.bottom + 1));
      }
      canvas->Pen()->SetColor(clGray);
      canvas->Brush()->SetColor(BasicColor(i));
      canvas->Rectangle(swatch);
    }
    if (Focused() && selected_ >= 0) {
      const TRect swatch = SwatchRect(selected_);
      DrawFocusFrame(canvas, Rect(swatch.left - 2, swatch.top - 2, swatch.right + 2, swatch.bottom + 2));
    }
  }

 private:
  // Each swatch also takes clicks 2 pixels around it. Two neighbours use 4 of the 5 pixels of the
  // gap, so no point belongs to both.
  static int SwatchAt(TPoint p) {
    for (int i = 0; i < kSwatchColumns * kSwatchRows; ++i) {
      const TRect swatch = SwatchRect(i);
      if (Rect(swatch.left - 2, swatch.top - 2, swatch.right + 2, swatch.bottom + 2).Contains(p)) return i;
    }
    return -1;
  }

  int selected_ = -1;
};

// Shows the current choice as a filled box beside the grid.
class TColorSampleBox : public TGraphicControl {
 public:
  explicit TColorSampleBox(TComponent* owner) : TGraphicControl(owner) {}
  void SetShown(TColor color) {
    shown_ = color;
    Invalidate();
  }

 protected:
  void Paint() override {
    Canvas()->Pen()->SetColor(clBlack);
    Canvas()->Brush()->SetColor(shown_);
    Canvas()->Rectangle(ClientRect());
  }

 private:
  TColor shown_ = clBlack;
};

// Lays out the dialog around the grid and tracks the choice in chosen_, which starts as the
// dialog's colour and changes only through GridChange.
class TColorDialogForm : public TCommonDialogForm {
 public:
  explicit TColorDialogForm(TColorDialog* dialog) : TCommonDialogForm("Color"), chosen_(dialog->Color()) {
    // Eight columns, seven gaps and both margins make 6 + 192 + 35 = 233 pixels. The height is 6 +
    // 120 + 25 = 151.
    const int grid_width = 6 + kSwatchColumns * kSwatchWidth + (kSwatchColumns - 1) * kSwatchGap;
    const int grid_height = 6 + kSwatchRows * kSwatchHeight + (kSwatchRows - 1) * kSwatchGap;
    SetClientSize(grid_width + 16 + 8 + 90, grid_height + 32 + 8);
    AddLabel("Basic colors:", 8, 8);
    grid_ = AddControl<TColorSwatchGrid>("ColorGrid", 8, 24, grid_width, grid_height);
    const int side = 8 + grid_width + 16;
    AddLabel("Color:", side, 8);
    sample_ = AddControl<TColorSampleBox>("ColorSample", side, 24, 82, 48);
    auto* ok = AddButton("OKButton", "OK", side + 4, 24 + grid_height - 56);
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    auto* cancel = AddButton("CancelButton", "Cancel", side + 4, 24 + grid_height - 25);
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    // The table holds plain RGB values, so a system colour is resolved before the comparison. The
    // first match wins, and a colour outside the table leaves the grid without a selection.
    const TColor rgb = ColorToRGB(chosen_);
    for (int i = 0; i < kSwatchColumns * kSwatchRows; ++i)
      if (BasicColor(i) == rgb) {
        grid_->Select(i);
        break;
      }
    sample_->SetShown(rgb);
    // Connected after the initial Select, so that opening the dialog does not replace chosen_.
    // Pressing OK at once then returns the original value, even a system colour.
    grid_->OnChange = TNotifyEvent(this, &TColorDialogForm::GridChange);
    grid_->OnDblClick = TNotifyEvent(this, &TColorDialogForm::GridDblClick);
    SetFirstControl(grid_);
  }

  TColor Chosen() const { return chosen_; }

 private:
  void GridChange(TObject*) {
    if (grid_->Selected() < 0) return;
    chosen_ = BasicColor(grid_->Selected());
    sample_->SetShown(chosen_);
  }
  void GridDblClick(TObject*) {
    if (grid_->Selected() >= 0) SetModalResult(mrOk);
  }

  TColor chosen_;
  TColorSwatchGrid* grid_ = nullptr;
  TColorSampleBox* sample_ = nullptr;
};

}  // namespace

// Any result but OK leaves the dialog's colour untouched.
bool RunColorDialogWindow(TColorDialog* dialog) {
  TColorDialogForm form(dialog);
  if (form.RunModal() != mrOk) return false;
  dialog->SetColor(form.Chosen());
  return true;
}

}  // namespace vcl
