// Cube files that the program saved itself, changed on their way in and loaded into a form with a cube, a slice, a
// grid and a chart: a name, number or reference of the metadata block that the cube cannot honour fails the load
// with the components' error, everything inactive, before anything is activated.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "chart/quorin_chart.h"
#include "components/base/exceptions.h"
#include "components/export/view_dump.h"
#include "components/cube/quorin_cube.h"
#include "components/grid/quorin_grid.h"
#include "components/slice/dims_filter.h"
#include "components/slice/quorin_slice.h"
#include "components/view/quorin_view.h"
#include "vcl/classes/application.h"
#include "vcl/classes/streams.h"
#include "support/cube_form.h"
#include "support/temp_dir.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/input_driver.h"
#include "vcl/db/memory_dataset.h"
#include "vcl/graphics/text_backend.h"

namespace {

using namespace Quorincube;
namespace fs = std::filesystem;

using Form = test_support::CubeForm;

// A memory dataset with STORE, REGION, AMOUNT and QTY; a cube with the two dimensions and two facts; STORE on the
// rows and REGION on the columns; the grid shows both facts, the chart AMOUNT. `rich` adds a year splitter, a
// formula fact over a constant, a filter, a transposed grid with a title and a chart of QTY by region.
void define(Form& f, bool rich) {
  auto* ds = new vcl::TMemoryDataSet(&f.root);
  ds->FieldDefs()->Add("STORE", vcl::ftInteger);
  ds->FieldDefs()->Add("REGION", vcl::ftString, 10);
  ds->FieldDefs()->Add("AMOUNT", vcl::ftFloat);
  ds->FieldDefs()->Add("QTY", vcl::ftInteger);
  if (rich) ds->FieldDefs()->Add("SALEDATE", vcl::ftDate);
  ds->CreateDataSet();
  const char* regions[] = {"north", "south", "east"};
  for (int i = 0; i < 12; ++i) {
    if (rich)
      ds->AppendRecord({int64_t{i % 4}, std::string(regions[i % 3]), i * 1.5, int64_t{i},
                        std::string(i % 2 ? "2001-03-04" : "2002-11-30")});
    else
      ds->AppendRecord({int64_t{i % 4}, std::string(regions[i % 3]), i * 1.5, int64_t{i}});
  }
  auto* source = new vcl::TDataSource(&f.root);
  source->SetDataSet(ds);
  f.cube->Dims()->Add("STORE", oft_None);
  f.cube->Dims()->Add("REGION", oft_String);
  f.cube->Facts()->Add("AMOUNT", "AMOUNT", fa_SUM);
  f.cube->Facts()->Add("QTY", "QTY", fa_SUM);
  if (rich) {
    f.cube->Dims()->Add("SALEDATE", oft_Date);
    f.cube->Dims()->Add("YEAR_SALEDATE", oft_None, "SALEDATE", mt_y_split);
    f.cube->Facts()->AddFormula("PRICE", "AMOUNT / QTY * #K");
    f.cube->CalcContext()->Constants()->Add("K");
    f.cube->CalcContext()->Constants()->Items(0)->set_value(2);
  }
  f.cube->set_data_source(source);
  f.slice->Dims()->Add("STORE", da_vertical, 0xFFFF);
  f.slice->Dims()->Add("REGION", da_horizontal, 0xFFFF);
  if (rich) f.slice->Dims()->Add("YEAR_SALEDATE", da_outside, 0xFFFF);
  f.grid->view()->Facts()->Add("AMOUNT");
  f.grid->view()->Facts()->Add("QTY");
  if (rich) f.grid->view()->Facts()->Add("PRICE");
  f.chart_view()->Facts()->Add(rich ? "QTY" : "AMOUNT");
  f.grid->view()->set_active(true);
  f.chart->set_active(true);
  if (rich) {
    f.slice->GetDimensionsFilter()->FilterValue(f.cube->Dims()->Find("REGION", true), vcl::Variant(std::string("east")),
                                                true);
    f.grid->view()->set_design_flag(2, true);
    f.grid->SetTitle("Sales");
    f.chart->set_axis(0, ca_vertical);
  }
}

std::string saved_file(bool rich = false) {
  Form f;
  define(f, rich);
  vcl::TMemoryStream m;
  f.cube->SaveCube(&m);
  return std::string(reinterpret_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size()));
}

// The file with the `occurrence`-th appearance (from 0) of `text` in its metadata block overwritten by `with`.
std::string changed(std::string file, const std::string& text, int occurrence, const std::string& with) {
  size_t at = file.find("QCMD");
  for (int i = 0; i <= occurrence; ++i) {
    at = file.find(text, at + 1);
    if (at == std::string::npos) throw std::runtime_error("no " + text);
  }
  return file.replace(at, with.size(), with);
}

// Reads a file into a fresh form: the error text, or "" when it loaded.
std::string load(Form& f, const std::string& file) {
  vcl::TMemoryStream m;
  m.WriteBuffer(file.data(), static_cast<int64_t>(file.size()));
  m.SetPosition(0);
  try {
    f.cube->read_cube(&m, "changed.cube");
  } catch (const vcl::Exception& e) {
    return e.Message();
  }
  return "";
}

// The file of the report: one byte of the first fact's property name changed, so that the reader skips SrcName as
// unknown and AMOUNT has no source. The load through the background loader fails with the components' error,
// nothing activated on the way; the same form then opens the unchanged file whole.
TEST(HostileCubeFile, AFactWithoutItsSourceFailsTheLoadBeforeAnythingActivates) {
  const std::string good = saved_file();
  const std::string bad = changed(good, "SrcName", 0, "SrcNam]");
  const test_support::TempDir temp("hostile_cube");
  const fs::path dir = temp.path();
  std::ofstream((dir / "bad.cube").string(), std::ios::binary) << bad;
  std::ofstream((dir / "good.cube").string(), std::ios::binary) << good;

  Form f;
  std::vector<std::string> errors;
  f.cube->OnErrorLoadingCube = [&](vcl::TObject*, std::unique_ptr<vcl::Exception>& e, bool& throw_it) {
    errors.push_back(e->Message());
    throw_it = false;
  };
  std::vector<std::string> started;  // the components that began to activate
  f.cube->OnActionWait = [&](vcl::TObject* sender, TWaitActionType kind, bool start) {
    if (start && kind == wat_open && sender != f.cube) started.push_back(sender->ClassName());
  };
  f.cube->LoadCube((dir / "bad.cube").string());
  f.cube->Wait4LoadingCube();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "No source field/fact is defined for the fact 'AMOUNT'.");
  EXPECT_TRUE(started.empty()) << started[0];
  EXPECT_FALSE(f.anything_active());
  ui::input_driver::Pump();

  f.cube->LoadCube((dir / "good.cube").string());
  f.cube->Wait4LoadingCube();
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_TRUE(f.grid->view()->get_active());
  EXPECT_TRUE(f.chart->get_active());
  EXPECT_EQ(f.chart->SeriesCount(), 4);  // a series per store
}

// Names of the block changed one at a time (same length, so every length stays true): each reference the cube
// cannot honour is refused with the components' error and nothing stays active; a name that only the restored
// layout repeats (a view's dimension, rebuilt from the slice) loads.
TEST(HostileCubeFile, EveryRestoredReferenceIsCheckedAgainstTheCube) {
  const std::string file = saved_file();
  struct Case {
    const char* what;
    const char* text;
    int occurrence;  // in the metadata block, from 0
    const char* with;
    const char* error;  // "" when the file loads
  };
  const Case cases[] = {
      {"fact source renamed", "AMOUNT", 1, "AMOUNX", "Field 'AMOUNX' not found."},
      {"dimension renamed", "REGION", 0, "REGIOX", "Field 'REGIOX' not found."},
      {"dimension without a name", "FieldName", 0, "FieldNamX",
       "Item 0 has empty FieldName in collection 'Cube1.Dims'."},
      {"fact without a name", "FieldName", 3, "FieldNamX", "Item 1 has empty FieldName in collection 'Cube1.Facts'."},
      {"slice dimension", "REGION", 1, "REGIOX", "Dimension 'REGIOX' defined in the slice is not found in the cube."},
      {"grid's fact", "QTY", 2, "QTX", "Fact 'QTX' defined in the view is not found in the cube."},
      {"chart's fact", "AMOUNT", 3, "AMOUNX", "Fact 'AMOUNX' defined in the view is not found in the cube."},
      {"chart's single fact", "AMOUNT", 4, "AMOUNX", "Field 'AMOUNX' not found."},
      {"chart's series class", "TBarSeries", 0, "TBarSeriez", "Class TBarSeriez not found"},
      {"grid view's dimension", "REGION", 2, "REGIOX", ""},
  };
  for (const Case& c : cases) {
    Form f;
    std::vector<std::string> started;
    f.cube->OnActionWait = [&](vcl::TObject* sender, TWaitActionType kind, bool start) {
      if (start && kind == wat_open && sender != f.cube) started.push_back(sender->ClassName());
    };
    EXPECT_EQ(load(f, changed(file, c.text, c.occurrence, c.with)), c.error) << c.what;
    ui::input_driver::Pump();
    if (*c.error) {
      EXPECT_FALSE(f.anything_active()) << c.what;
      EXPECT_TRUE(started.empty()) << c.what << ": " << started[0];
    } else {
      EXPECT_TRUE(f.grid->view()->get_active()) << c.what;
      EXPECT_TRUE(f.chart->get_active()) << c.what;
    }
  }
}

// What the form holds and shows: the published properties of its components as the class library streams them,
// and the grid's view printed as text.
std::string state(Form& f, const std::string& dump) {
  vcl::TMemoryStream m;
  {
    vcl::TWriter writer(&m, 4096);
    for (vcl::TComponent* c : {static_cast<vcl::TComponent*>(f.cube), static_cast<vcl::TComponent*>(f.slice),
                               static_cast<vcl::TComponent*>(f.grid), static_cast<vcl::TComponent*>(f.chart)})
      writer.WriteComponent(c);
  }
  print_view_data(f.grid->view(), dump);
  std::ifstream in(dump, std::ios::binary);
  const std::string shown((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return std::string(reinterpret_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size())) + "\n" + shown;
}

// A refused file leaves every component with the definitions it had: activated again over its own data, the form
// holds and shows what it did before, also when the refusal comes in the middle of reading a component's block.
TEST(HostileCubeFile, ARefusedFileLeavesTheDefinitionsAsTheyWere) {
  const std::string file = saved_file(true);
  struct Case {
    const char* what;
    const char* text;
    const char* with;
  };
  const Case cases[] = {
      {"fact without its source", "SrcName", "SrcNam]"},
      {"dimension renamed", "REGION", "REGIOX"},
      {"slice dimension renamed", "YEAR_SALEDATE", "YEAR_SALEDATX"},
      {"chart's series class", "TBarSeries", "TBarSeriez"},
  };
  const test_support::TempDir dir("hostile_state");
  const std::string dump = dir.file("view.lst");
  const std::string bad = dir.file("bad.cube");
  for (const Case& c : cases) {
    Form f;
    define(f, true);
    const std::string before = state(f, dump);
    std::ofstream(bad, std::ios::binary) << changed(file, c.text, 0, c.with);
    std::vector<std::string> errors;
    f.cube->OnErrorLoadingCube = [&](vcl::TObject*, std::unique_ptr<vcl::Exception>& e, bool& throw_it) {
      errors.push_back(e->Message());
      throw_it = false;
    };
    f.cube->LoadCube(bad);  // through the background loader, as a user opens a file
    f.cube->Wait4LoadingCube();
    EXPECT_EQ(errors.size(), 1u) << c.what;
    EXPECT_FALSE(f.anything_active()) << c.what;
    EXPECT_EQ(f.cube->DataPath(), "") << c.what;  // the data comes from the dataset again
    f.cube->set_active(true);
    f.grid->view()->set_active(true);
    f.chart->set_active(true);
    ui::input_driver::Pump();
    EXPECT_EQ(state(f, dump), before) << c.what;
  }
}

}  // namespace
