// Image lists: pictures of one size, addressed by index, drawn transparent (the mask colour of each image, or its
// bottom-left pixel, shows what is behind), or greyed for a disabled control.
#pragma once

#include <memory>
#include <vector>

#include "vcl/classes/component.h"
#include "vcl/graphics/graphics.h"

namespace vcl {

class TCustomImageList : public TComponent {
  VCL_CLASS(TCustomImageList, TComponent)
 public:
  explicit TCustomImageList(TComponent* owner);
  ~TCustomImageList() override;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Changing the size empties the list.
  void SetWidth(int value);
  void SetHeight(int value);
  int Count() const { return static_cast<int>(images_.size()); }
  bool Masked() const { return masked_; }
  void SetMasked(bool value) { masked_ = value; }
  TColor BkColor() const { return bk_color_; }
  void SetBkColor(TColor value) { bk_color_ = value; }

  // Adds the image cut into Width-wide pieces (a strip gives several images); answers the index of the first, -1
  // for an empty image. `mask` (white = transparent) may be nil: the image's bottom-left colour is the key then.
  int Add(TBitmap* image, TBitmap* mask);
  // The same with an explicit transparent colour.
  int AddMasked(TBitmap* image, TColor mask_color);
  // Raises EInvalidOperation "Invalid image list index" outside 0..Count-1.
  void Delete(int index);
  void Clear();
  // Copies one image into `bitmap` (resized to the list's size).
  void GetBitmap(int index, TBitmap* bitmap) const;
  // Draws an image with its top-left at (x, y); an index outside the list draws nothing.
  void Draw(TCanvas* canvas, int x, int y, int index, bool enabled = true) const;

  TNotifyEvent OnChange;
  static void Published(TPropList& list);

 protected:
  void Change();

 private:
  struct Image {
    std::unique_ptr<TBitmap> bitmap;
    TColor key = clNone;
  };
  int width_ = 16, height_ = 16;
  bool masked_ = true;
  TColor bk_color_ = clNone;
  std::vector<Image> images_;
};

class TImageList : public TCustomImageList {
  VCL_CLASS(TImageList, TCustomImageList)
 public:
  explicit TImageList(TComponent* owner) : TCustomImageList(owner) {}
};

}  // namespace vcl
