#pragma once
// A form as the program that saves and opens cube files has it: a cube, a slice over it, and a grid and a chart over
// the slice, named as the stored layout names them. The hostile-file tests and the cube-file fuzz target load their
// files into it.
#include "chart/quorin_chart.h"
#include "components/cube/quorin_cube.h"
#include "components/grid/quorin_grid.h"
#include "components/slice/quorin_slice.h"
#include "components/view/quorin_view.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/input_driver.h"
#include "vcl/graphics/text_backend.h"

namespace test_support {

struct CubeForm {
  vcl::TComponent root{nullptr};
  Quorincube::TQuorinCube* cube;
  Quorincube::TQuorinSlice* slice;
  vcl::TForm* form;
  Quorincube::TQuorinGrid* grid;
  Quorincube::TQuorinChart* chart;

  CubeForm() {
    vcl::SetTextBackend(vcl::TextBackendKind::Fixed);
    ui::input_driver::Reset();
    cube = new Quorincube::TQuorinCube(&root);
    cube->SetName("Cube1");
    slice = new Quorincube::TQuorinSlice(&root);
    slice->SetName("Slice1");
    slice->set_cube(cube);
    form = new vcl::TForm(&root);
    form->SetBounds(0, 0, 420, 640);
    grid = new Quorincube::TQuorinGrid(form);
    grid->SetName("Grid1");
    grid->SetParent(form);
    grid->SetBounds(0, 0, 400, 300);
    grid->view()->set_slice(slice);
    chart = new Quorincube::TQuorinChart(form);
    chart->SetName("Chart1");
    chart->SetParent(form);
    chart->SetBounds(0, 310, 400, 300);
    chart->builder()->view()->set_slice(slice);
    form->Show();
  }
  Quorincube::TQuorinView* chart_view() { return chart->builder()->view(); }
  bool anything_active() {
    return cube->Active() || slice->get_active() || grid->view()->get_active() || chart_view()->get_active() ||
           chart->get_active();
  }
};

}  // namespace test_support
