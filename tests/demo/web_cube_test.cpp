// Cubes from the web folder: the demo's own loopback server, and a cube saved by the form coming back with its
// layout.
#include <gtest/gtest.h>

#include <filesystem>

#include "demo/web_server.h"
#include "demo_fixture.h"
#include "vcl/classes/application.h"

namespace demo_test {
namespace {

using namespace Quorincube;

TEST(WebCube, SavedCubeComesBackFromTheWebFolderWithItsLayout) {
  test_support::TempDir web("demo-web");
  {
    DemoWorld w;
    w->OpenTable("Sales.dbf");
    std::filesystem::create_directories(web.file("Cubes"));
    w->QuorinCube1->SaveCube(web.file("Cubes/Sales.cube"));
  }
  demo::WebFolderServer server(web.path());
  demo::DemoSettings s = test_settings();
  s.web_folder = server.url("Cubes/");
  DemoWorld w(s);
  w->OpenMicrocube(w->WebCube("Sales.cube"));
  w->QuorinCube1->Wait4LoadingCube();
  vcl::Application->ProcessMessages();
  EXPECT_EQ(w.status().find("Microcube " + server.url("Cubes/Sales.cube") + " loaded. Time "), 0u) << w.status();
  EXPECT_TRUE(w->QuorinCube1->Active());
  EXPECT_TRUE(w->QuorinSlice1->get_active());
  EXPECT_TRUE(w->QuorinChart1->builder()->view()->get_active());
  EXPECT_TRUE(w->QuorinGrid1->view()->get_active());
  TSliceDim* year = w->QuorinSlice1->Dims()->Find("YEAR_DATE", false);
  ASSERT_NE(year, nullptr);
  EXPECT_EQ(year->get_axis(), da_horizontal);
  EXPECT_EQ(year->Caption(), "Year");
  // The grid's layout block brings back what the form set up: the title and its look.
  EXPECT_EQ(w->QuorinGrid1->Title(), "Sales");
  EXPECT_EQ(w->QuorinGrid1->TitleAlign(), vcl::taCenter);
  EXPECT_EQ(w->QuorinGrid1->GetElementFont(ge_Title)->Size(), 14);
  ui::input_driver::Pump();
  ui::input_driver::SavePNG(w.form.get(), artifact("web-sales"));
}

}  // namespace
}  // namespace demo_test
