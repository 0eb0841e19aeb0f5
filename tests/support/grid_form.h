// A pivot grid on a shown form, as the grid tests start from it: the small test cube over records a test chooses,
// a slice placing its dimensions on the axes, and a grid whose view shows the first facts with every row level.
// Each test file derives what it adds (event handlers, helpers) and passes what differs in a GridSetup.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "components/grid/quorin_grid.h"
#include "support/grid_fixture.h"
#include "support/slice_fixture.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/input_driver.h"
#include "vcl/graphics/text_backend.h"

namespace slice_test {

struct GridSetup {
  VXOLAP::testing::CubeData data = every_combination_data();
  std::vector<std::string> dims{"Region", "Product", "Year", "Quarter"};               // the cube's, one per key column
  std::vector<TDimAxis> axes{da_vertical, da_vertical, da_horizontal, da_horizontal};  // dims[i] goes to axes[i]
  std::vector<std::string> facts{"Sales", "Qty"};  // the cube's, one per fact column
  int shown_facts = 2;                             // the first ones, in the view
  int width = 450, height = 250;                   // the grid's; the form is 20 wider and 40 taller
  bool client_edge = true;                         // without it the client area is the whole grid
  bool activate = false;                           // the grid is made active once the form is shown
  vcl::TextBackendKind text = vcl::TextBackendKind::Fixed;
};

// Region and Product on the rows, Year and Quarter on the columns.
inline std::vector<TDimAxis> grid_axes(TDimAxis rows, TDimAxis columns) {
  return {rows, rows, columns, columns};
}

// `Grid`: TQuorinGrid or a class derived from it that a test needs.
template <class Grid = TQuorinGrid>
struct GridForm {
  vcl::TComponent root{nullptr};
  TSliceTestCube* cube;
  TQuorinSlice* slice;
  vcl::TForm* form;
  Grid* grid;
  TQuorinView* view;

  explicit GridForm(GridSetup s = {}) {
    vcl::SetTextBackend(s.text);
    ui::input_driver::Reset();
    cube = new TSliceTestCube(&root);
    cube->define(s.dims, s.facts, std::move(s.data));
    slice = new TQuorinSlice(&root);
    slice->set_cube(cube);
    for (size_t i = 0; i < s.axes.size(); ++i) slice->Dims()->Add(s.dims[i], s.axes[i], 0xFFFF);
    form = new vcl::TForm(nullptr);
    form->SetBounds(0, 0, s.width + 20, s.height + 40);
    grid = new Grid(form);
    grid->SetBounds(0, 0, s.width, s.height);
    if (!s.client_edge) grid->SetBorderStyle(cbsNone);
    grid->SetParent(form);
    view = grid->view();
    view->set_slice(slice);
    for (int i = 0; i < s.shown_facts; ++i) view->Facts()->Add(s.facts[i]);
    view->set_drilldown_level(0, -1);
    form->Show();
    if (s.activate) grid->SetActive(true);
    ui::input_driver::Pump();
  }
  ~GridForm() {
    form->Free();
    ui::input_driver::Reset();
    vcl::SetTextBackend(vcl::TextBackendKind::Fixed);
  }
  GridForm(const GridForm&) = delete;
  GridForm& operator=(const GridForm&) = delete;

  void activate() {
    grid->SetActive(true);
    ui::input_driver::Pump();
  }
};

}  // namespace slice_test
