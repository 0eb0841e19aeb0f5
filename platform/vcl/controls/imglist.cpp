/*
 * Keeps each picture as its own bitmap, cut to the list's cell size, together with the colour that
 * counts as transparent in it. Add only works out that key colour and leaves the cutting and
 * storing to AddMasked, and Draw later paints a stored bitmap or a grey silhouette built from it.
 * A change of the list's contents ends in Change, which fires OnChange. Existing pictures are
 * never rescaled, so a new cell size empties the list through Clear.
 */
#include "vcl/controls/imglist.h"

#include <cairo.h>

#include <algorithm>

namespace vcl {

TCustomImageList::TCustomImageList(TComponent* owner) : TComponent(owner) {}
TCustomImageList::~TCustomImageList() = default;

void TCustomImageList::Published(TPropList& p) {
  p.Add<TCustomImageList>("Width", &TCustomImageList::Width, &TCustomImageList::SetWidth).Default(16);
  p.Add<TCustomImageList>("Height", &TCustomImageList::Height, &TCustomImageList::SetHeight).Default(16);
  p.Add<TCustomImageList>("Masked", &TCustomImageList::Masked, &TCustomImageList::SetMasked).Default(true);
}

void TCustomImageList::Change() {
  if (OnChange) OnChange(this);
}

void TCustomImageList::SetWidth(int value) {
  if (value < 1 || value == width_) return;
  width_ = value;
  Clear();
}

void TCustomImageList::SetHeight(int value) {
  if (value < 1 || value == height_) return;
  height_ = value;
  Clear();
}

// With masking off the key stays clNone and the pictures are stored opaque. The same happens when
// a mask is given but has no white pixel within the area it shares with the image.
int TCustomImageList::Add(TBitmap* image, TBitmap* mask) {
  if (!image || image->Empty()) return -1;
  TColor key = clNone;
  if (masked_) {
    if (mask && !mask->Empty()) {
      // The first pixel the mask marks transparent gives the key colour of the image.
      for (int y = 0; y < std::min(mask->Height(), image->Height()) && key == clNone; ++y)
        for (int x = 0; x < std::min(mask->Width(), image->Width()); ++x)
          if ((mask->PixelAt(x, y) & 0xFFFFFF) == 0xFFFFFF) {
            key = static_cast<TColor>(image->PixelAt(x, y));
            break;
          }
    } else {
      key = static_cast<TColor>(image->PixelAt(0, image->Height() - 1));
    }
  }
  return AddMasked(image, key);
}

int TCustomImageList::AddMasked(TBitmap* image, TColor mask_color) {
  if (!image || image->Empty()) return -1;
  int first = Count();
  // A remainder narrower than a cell is dropped: 40 pixels at width 16 give 2 pieces and lose the
  // last 8 columns. An image narrower than one cell still gives one piece.
  int pieces = std::max(image->Width() / width_, 1);
  for (int i = 0; i < pieces; ++i) {
    Image entry;
    entry.bitmap = std::make_unique<TBitmap>();
    entry.bitmap->SetSize(width_, height_);
    TCanvas* c = entry.bitmap->Canvas();
    // The cell is filled before the copy, so whatever a smaller image leaves uncovered has the key
    // colour and is transparent too, or is white when there is no key.
    c->Brush()->SetColor(mask_color == clNone ? clWhite : mask_color);
    c->FillRect(Rect(0, 0, width_, height_));
    int w = std::min(width_, image->Width() - i * width_);
    int h = std::min(height_, image->Height());
    c->CopyRect(Rect(0, 0, w, h), image->Canvas(), Rect(i * width_, 0, i * width_ + w, h));
    // ColorToRGB resolves a system colour to a plain one, because Draw compares the key with
    // actual pixel values.
    entry.key = masked_ && mask_color != clNone ? static_cast<TColor>(ColorToRGB(mask_color)) : clNone;
    if (entry.key != clNone) {
      entry.bitmap->SetTransparentColor(entry.key);
      entry.bitmap->SetTransparent(true);
    }
    images_.push_back(std::move(entry));
  }
  Change();
  return first;
}

void TCustomImageList::Delete(int index) {
  if (index < 0 || index >= Count()) throw EInvalidOperation("Invalid image list index");
  // Later pictures move down by one, so indexes held elsewhere above this one shift.
  images_.erase(images_.begin() + index);
  Change();
}

void TCustomImageList::Clear() {
  // Clearing an empty list fires no OnChange.
  if (images_.empty()) return;
  images_.clear();
  Change();
}

void TCustomImageList::GetBitmap(int index, TBitmap* bitmap) const {
  if (!bitmap || index < 0 || index >= Count()) return;
  bitmap->Assign(images_[static_cast<size_t>(index)].bitmap.get());
}

void TCustomImageList::Draw(TCanvas* canvas, int x, int y, int index, bool enabled) const {
  if (!canvas || index < 0 || index >= Count()) return;
  const Image& image = images_[static_cast<size_t>(index)];
  if (enabled) {
    canvas->Draw(x, y, image.bitmap.get());
    return;
  }
  // Disabled: the image's shape embossed in the button colours, as the classic look greys a picture.
  TBitmap grey;
  grey.SetSize(width_, height_);
  TCanvas* g = grey.Canvas();
  g->Brush()->SetColor(clWhite);
  g->FillRect(Rect(0, 0, width_, height_));
  COLORREF key = image.key == clNone ? CLR_INVALID : static_cast<COLORREF>(image.key);
  for (int py = 0; py < height_; ++py)
    for (int px = 0; px < width_; ++px) {
      COLORREF p = image.bitmap->PixelAt(px, py);
      if (p == key) continue;
      // Weighted brightness from 0 to 255: pure red gives 255 * 3 / 10 = 76 and is drawn in shadow
      // colour, while bright yellow gives 229 and stays white.
      int lum = (GetRValue(p) * 3 + GetGValue(p) * 6 + GetBValue(p)) / 10;
      if (lum < 192) g->SetPixels(px, py, clBtnShadow);
    }
  // White is both the background and the key here, so the light pixels skipped above disappear
  // with it.
  grey.SetTransparentColor(clWhite);
  grey.SetTransparent(true);
  canvas->Draw(x, y, &grey);
}

}  // namespace vcl
