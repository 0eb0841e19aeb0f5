#pragma once
// The cube, slice and view components as an application's form holds them: the cube and the slice named as a stored
// layout names them, the view in settings of the form's own (a grid or a chart keeps them so), over the slice.
#include <memory>

#include "components/cube/quorin_cube.h"
#include "components/slice/quorin_slice.h"
#include "components/view/quorin_view.h"

namespace test_support {

struct CubeSliceView {
  vcl::TComponent form{nullptr};
  Quorincube::TQuorinCube* cube;
  Quorincube::TQuorinSlice* slice;
  std::unique_ptr<Quorincube::TQuorinViewSettings> settings;
  Quorincube::TQuorinView* view;

  CubeSliceView() {
    cube = new Quorincube::TQuorinCube(&form);
    cube->SetName("Cube1");
    slice = new Quorincube::TQuorinSlice(&form);
    slice->SetName("Slice1");
    slice->set_cube(cube);
    settings = std::make_unique<Quorincube::TQuorinViewSettings>(&form);
    view = settings->view();
    view->set_slice(slice);
  }
  CubeSliceView(const CubeSliceView&) = delete;
  CubeSliceView& operator=(const CubeSliceView&) = delete;
};

}  // namespace test_support
