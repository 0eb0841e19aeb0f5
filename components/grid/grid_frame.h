#pragma once
// The grid's update guard and the package's scroll box.
#include "components/base/prop_stream.h"
#include "components/grid/quorin_grid.h"
#include "vcl/controls/forms.h"

namespace Quorincube {

// A scoped update of a grid: layout changes are collected while it is open and run once when the last one
// closes. A guard that was never started does nothing.
template <class T>
class TUpdatingT {
 public:
  explicit TUpdatingT(T* target, bool start = true) : target_(target) {
    if (start) this->start();
  }
  // NOLINTNEXTLINE(bugprone-exception-escape): ending the update redraws, and a destructor cannot pass a failure on
  ~TUpdatingT() { stop(); }
  TUpdatingT(const TUpdatingT&) = delete;
  TUpdatingT& operator=(const TUpdatingT&) = delete;
  void start() {
    if (started_ || !target_) return;
    started_ = true;
    target_->begin_update();
  }
  void stop() {
    if (!started_) return;
    started_ = false;
    target_->end_update();
  }

 private:
  T* target_;
  bool started_ = false;
};
using TUpdating = TUpdatingT<TQuorinGrid>;

// A scroll box that leaves a child that takes the focus where it is, and has the grids in it lay out again when
// it scrolls or resizes (a grid wider than the box keeps its title and vertical bar in the part that shows).
class TQuorinScrollBox : public vcl::TScrollBox {
  VCL_CLASS(TQuorinScrollBox, vcl::TScrollBox)
  explicit TQuorinScrollBox(vcl::TComponent* owner);
  void AutoScrollInView(vcl::TControl* control) override;
  void Dispatch(void* message) override;
};

// The names a grid's layout block holds: the grid's own (false) or its view settings' (true).
const Quorinutils::names_t& grid_layout_names(bool settings);

}  // namespace Quorincube
