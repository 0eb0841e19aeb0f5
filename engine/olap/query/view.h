// View: the engine's pivot table over one Slice. A row axis and a column axis (ViewAxis), each limited to a
// requested depth, display flags for the whole view and per cube dimension, transposition, ordering of one
// axis by a fact at a point of the other, and the cell lookup that turns (column, row) into a cell address in
// the slice's subtotal matrix.
//
// Not transposed, the rows show the vertical dimensions (main permutation) and the columns the horizontal
// ones (secondary permutation); transposed, the other way round. The view is a client of its slice and
// rebuilds both axes (rows first) on every notice, keeping flags, collapsed groups (except after a filter
// change) and, while it still means the same thing, the fact ordering.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

#include "olap/query/slice.h"
#include "olap/query/view_axis.h"

namespace VXOLAP {

class View : public Slice::Client, public Rectangular {
 public:
  // A cell address. It holds its permutation, so it stays readable across later slice changes.
  struct Cell {
    View* view = nullptr;
    DPoint point;
    PermutationPtr permutation;
    int column = 0;
    int row = 0;
  };

  static constexpr uint32_t kUnlimited = 2147483647u;

  View(Slice* slice, uint32_t row_depth, uint32_t column_depth);
  ~View() override;

  void slice_changed(Slice* slice, SliceNotification code) override;

  // Raises `cell_out_of_range` when (column, row) is outside the axes. A point whose group is negative has no records.
  Cell cell(int column, int row);

  // Return the view's new flags / the dimension's flags / its new flags (0 for a dimension outside the table).
  uint32_t set_flags(uint32_t bits, bool set);
  uint32_t dim_flags(int32_t dim) const;
  uint32_t set_dim_flags(int32_t dim, uint32_t bits, bool set);
  // Swaps rows and columns with their depths; returns the previous state. Nothing is laid out again.
  bool transpose();
  // Orders axis 1 - axis by `fact` at `point` (value indices along axis `axis`' dimensions); fact -1 removes the
  // ordering. Raises `invalid_sort_point` for a point that names no group and `rank_sort_across_main_axis` for a rank
  // fact across the main axis; the axis then keeps its previous ordering.
  void sort_by_fact(int axis, int fact, const std::vector<int32_t>& point);

  Slice* slice() const { return slice_.get(); }
  ViewAxis& rows() { return *axes_[0]; }
  ViewAxis& columns() { return *axes_[1]; }
  ViewAxis& axis(int a) { return *axes_[a]; }
  uint32_t row_depth() const { return depths_[0]; }
  uint32_t column_depth() const { return depths_[1]; }
  uint32_t flags() const { return flags_; }
  int32_t counter() const { return counter_; }
  bool transposed() const { return transposed_; }

 private:
  bool shows_vertical(int a) const { return (a == 0) != transposed_; }
  Permutation* serving(int a) const;
  int side_count(int a) const;
  bool rank_allowed(int a) const;
  void rebuild_axis(int a, const std::vector<int32_t>& old_dims, SliceNotification code);
  void apply_sorting(int a, const std::vector<int32_t>& point, int fact);

  SlicePtr slice_;
  std::array<uint32_t, 2> depths_{};
  std::array<std::unique_ptr<ViewAxis>, 2> axes_;
  std::vector<uint32_t> dim_flag_table_;
  uint32_t flags_ = 0;
  int32_t counter_ = 0;
  bool transposed_ = false;
  std::vector<int32_t> column_coords_, row_coords_;  // scratch of cell()
};

using ViewPtr = nucla::PTDirectSmartPtr<View>;

// "<View: rows x columns VDims=.. HDims=..>" and an end of line.
std::ostream& operator<<(std::ostream& os, View& v);

}  // namespace VXOLAP
