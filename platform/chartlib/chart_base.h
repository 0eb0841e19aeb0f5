#pragma once
// Building blocks of the chart library: the persistent sub-objects every chart part is made of, and the RTTI copy
// that gives them (and the series) their Assign.
//  - A TChartPersistent reports every change of its properties through `OnChange`; the chart links each part's
//    OnChange to its own repaint request, so any property change repaints the chart once, at the next paint.
//  - AssignPublished copies every published property of the same name and kind from one object to another:
//    values directly, owned sub-objects (persistents that are not components) recursively, component references
//    not at all (a copy keeps its own chart and owner).
#include <functional>
#include <memory>
#include <string>

#include "vcl/classes/persistent.h"
#include "vcl/classes/typinfo.h"
#include "vcl/graphics/graphics.h"

namespace vcl {

// The chart library's "default colour" marker: a series' own colour, or the next palette colour.
constexpr TColor clTeeColor = clDefault;

void AssignPublished(TPersistent* dest, TPersistent* source);

class TChartPersistent : public TPersistent {
  VCL_CLASS(TChartPersistent, TPersistent)
 public:
  TChartPersistent() = default;
  std::function<void()> OnChange;
  void Changed() {
    if (OnChange) OnChange();
  }
  void Assign(TPersistent* source) override;
};

// Setter of a published data member that reports a change (chart parts keep their properties as plain members).
template <class C, class T>
auto ChartField(T C::*member) {
  return [member](C* c, T v) {
    if (!(c->*member == v)) {
      c->*member = std::move(v);
      c->Changed();
    }
  };
}

// A pen with a Visible switch, as chart frames, grids and lines have.
class TChartPen : public TPen {
  VCL_CLASS(TChartPen, TPen)
 public:
  TChartPen() = default;
  bool Visible() const { return visible_; }
  void SetVisible(bool v) {
    if (v != visible_) {
      visible_ = v;
      Changed();
    }
  }
  void Assign(TPersistent* source) override;
  static void Published(TPropList& p);

 private:
  bool visible_ = true;
};

// Links a graphics object's OnChange to a chart part's Changed.
void LinkChange(TGraphicsObject* object, TChartPersistent* part);

}  // namespace vcl
