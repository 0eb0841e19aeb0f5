// A form whose own definitions all differ from those of a cube file that another form saved: when the file is
// refused, wherever the reader was in it, every component the reader touched (cube, slice, grid with its view, chart
// with its view) holds again exactly what it held before, and the form works over its own data as it did.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "chart/quorin_chart.h"
#include "chartlib/series_kinds.h"
#include "components/base/exceptions.h"
#include "components/cube/loading_thread.h"
#include "components/cube/quorin_cube.h"
#include "components/export/view_dump.h"
#include "components/grid/grid_header.h"
#include "components/grid/quorin_grid.h"
#include "components/slice/dims_filter.h"
#include "components/slice/quorin_slice.h"
#include "components/view/quorin_view.h"
#include "support/cube_form.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "vcl/classes/application.h"
#include "vcl/classes/streams.h"
#include "vcl/classes/typinfo.h"
#include "vcl/controls/input_driver.h"
#include "vcl/db/memory_dataset.h"

namespace {

using namespace Quorincube;
using Form = test_support::CubeForm;

// Both forms read the same records: P and R are texts, Q a number, S, X, A, N and M amounts.
void give_records(Form& f) {
  auto* ds = new vcl::TMemoryDataSet(&f.root);
  for (const char* name : {"P", "R"}) ds->FieldDefs()->Add(name, vcl::ftString, 10);
  ds->FieldDefs()->Add("Q", vcl::ftInteger);
  for (const char* name : {"S", "X", "A", "N", "M"}) ds->FieldDefs()->Add(name, vcl::ftFloat);
  ds->CreateDataSet();
  const char* products[] = {"p1", "p2", "p3"};
  const char* regions[] = {"north", "south"};
  for (int i = 0; i < 12; ++i)
    ds->AppendRecord({std::string(products[i % 3]), std::string(regions[i % 2]), int64_t{i % 4}, i * 1.5, i * 2.0,
                      i * 0.5, i * 3.0, 100.0 - i});
  auto* source = new vcl::TDataSource(&f.root);
  source->SetDataSet(ds);
  f.cube->set_data_source(source);
}

// The form that saves the file: dimensions R, P, Q; facts A, N, M; R filtered; the grid shows A and N under
// "File grid", the chart M.
void define_file_form(Form& f) {
  give_records(f);
  f.cube->Dims()->Add("R", oft_String);
  f.cube->Dims()->Add("P", oft_String);
  f.cube->Dims()->Add("Q", oft_None);
  f.cube->Facts()->Add("A", "A", fa_SUM);
  f.cube->Facts()->Add("N", "N", fa_SUM);
  f.cube->Facts()->Add("M", "M", fa_SUM);
  f.slice->Dims()->Add("R", da_vertical, 0xFFFF);
  f.slice->Dims()->Add("P", da_horizontal, 0xFFFF);
  f.slice->Dims()->Add("Q", da_outside, 0xFFFF);
  f.grid->view()->Facts()->Add("A");
  f.grid->view()->Facts()->Add("N");
  f.grid->SetTitle("File grid");
  f.grid->Header()->Text()->Add("File header");
  f.grid->view()->set_drilldown_level(0, -1);
  f.chart_view()->Facts()->Add("M");
  f.chart->Title()->Caption = "File chart";
  f.grid->view()->set_active(true);
  f.chart->set_active(true);
  f.slice->GetDimensionsFilter()->FilterValue(f.cube->Dims()->Find("R", true), vcl::Variant(std::string("south")),
                                              true);
}

// The form that loads it: dimensions P, R; facts S, X; a dimension group; the grid shows S and X under "Own grid"
// with settings of its own, the chart S with axes and looks of its own.
void define_own_form(Form& f) {
  give_records(f);
  f.cube->Dims()->Add("P", oft_String);
  f.cube->Dims()->Add("R", oft_String);
  f.cube->Facts()->Add("S", "S", fa_SUM);
  f.cube->Facts()->Add("X", "X", fa_MAX);
  f.cube->CalcContext()->Constants()->Add("OWN");
  f.slice->Dims()->Add("P", da_vertical, 0xFFFF)->set_caption("Product");
  f.slice->Dims()->Add("R", da_horizontal, 0xFFFF);
  TDimGroup* group = f.slice->DimGroups()->Add();
  group->set_group_no(3);
  f.slice->Dims()->Items(0)->set_group_no(3);
  TQuorinView* view = f.grid->view();
  view->Facts()->Add("S")->set_caption("Sales");
  view->Facts()->Add("X")->set_scale(0.5);
  view->set_design_flag(3, true);
  view->set_out_string(1, "n/a");
  view->set_fact_fmt("0.0");
  f.grid->SetTitle("Own grid");
  f.grid->SetTitleAlign(vcl::taCenter);
  f.grid->SetAllow(ga_pivot, false);
  f.grid->SetElementColor(ge_Data, 0x00CCEEFF);
  f.grid->GetElementFont(ge_Title)->SetSize(12);
  f.grid->Header()->Text()->Add("Own header");
  f.grid->Footer()->Text()->Add("Own footer");
  f.chart_view()->Facts()->Add("S");
  f.chart->set_axis(0, ca_vertical);
  f.chart->set_s_fact("S");
  f.chart->Title()->Caption = "Own chart";
  f.chart->View3D = false;
  f.chart->MarginLeft = 9;
  f.cube->set_active(true);
  f.grid->view()->set_active(true);
  f.chart->set_active(true);
  f.slice->GetDimensionsFilter()->FilterValue(f.cube->Dims()->Find("P", true), vcl::Variant(std::string("p2")), true);
}

std::string file_from_other_form() {
  Form f;
  define_file_form(f);
  vcl::TMemoryStream m;
  f.cube->SaveCube(&m);
  return std::string(reinterpret_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size()));
}

// What the components hold: their published properties as the class library streams them, each component and its
// children, and the slice's filters waiting for its activation (which an active slice holds in the engine instead).
std::string definitions(Form& f, bool with_pending = true) {
  vcl::TMemoryStream m;
  {
    vcl::TWriter writer(&m, 4096);
    for (vcl::TComponent* c : {static_cast<vcl::TComponent*>(f.cube), static_cast<vcl::TComponent*>(f.slice),
                               static_cast<vcl::TComponent*>(f.grid), static_cast<vcl::TComponent*>(f.chart)})
      writer.WriteComponent(c);
    // The form's own series, with every setting: named ones only, as the chart makes its own without a name.
    for (int i = 0; i < f.form->ComponentCount(); ++i)
      if (auto* series = dynamic_cast<vcl::TChartSeries*>(f.form->Components(i)); series && !series->Name().empty())
        writer.WriteComponent(series);
  }
  std::string pending = "no pending filter";
  if (!with_pending) pending.clear();
  if (vcl::TMemoryStream* data = with_pending ? f.slice->filter_data(false) : nullptr)
    pending = std::string(reinterpret_cast<const char*>(data->Memory()), static_cast<size_t>(data->Size()));
  return std::string(reinterpret_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size())) + "\n" + pending;
}

// What the active form shows: the grid's view printed as text, and the chart's series.
std::string shown(Form& f, const std::string& dump) {
  print_view_data(f.grid->view(), dump);
  std::ifstream in(dump, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (int i = 0; i < f.chart->SeriesCount(); ++i) {
    vcl::TChartSeries* series = f.chart->Series(i);
    text += "\nseries " + series->Title() + ":";
    for (int p = 0; p < series->Count(); ++p) text += " " + std::to_string((*series->YValues())[p]);
  }
  return text;
}

// Where two states part, with some bytes around it made readable: the whole streams are too long to print.
std::string difference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  auto around = [at](const std::string& s) {
    std::string out;
    for (size_t i = at < 60 ? 0 : at - 60; i < s.size() && i < at + 60; ++i)
      out += (s[i] >= 32 && s[i] < 127) ? s[i] : '.';
    return out;
  };
  return "differs at byte " + std::to_string(at) + "\n  got:  " + around(got) + "\n  want: " + around(want);
}

// Reads a file into the form through read_cube on a stream: the error text, or "" when it loaded.
std::string load_refused_form(Form& f, const std::string& file) {
  vcl::TMemoryStream m;
  m.WriteBuffer(file.data(), static_cast<int64_t>(file.size()));
  m.SetPosition(0);
  try {
    f.cube->read_cube(&m, "other.cube");
  } catch (const vcl::Exception& e) {
    return e.Message().empty() ? std::string("(an error without text)") : e.Message();
  }
  return "";
}

// The own form as it is before a load: what it shows active, and its definitions once inactive (as a refused load
// leaves it, its filters kept for its next activation). Every own form is the same, so one is asked.
struct Before {
  std::string inactive;
  std::string active;
};

Before own_form_before(const std::string& dump) {
  Form f;
  define_own_form(f);
  Before b;
  b.active = definitions(f, false) + "\n" + shown(f, dump);
  f.cube->set_active(false);
  b.inactive = definitions(f, false);
  return b;
}

// After a refused load: nothing active, every definition as before, and the form activates and shows what it did,
// filters included.
void expect_as_before(Form& f, const Before& b, const std::string& dump, const std::string& what) {
  EXPECT_FALSE(f.anything_active()) << what;
  EXPECT_EQ(f.cube->DataPath(), "") << what;
  EXPECT_TRUE(f.cube->PreGrouping()) << what;
  EXPECT_EQ(difference(definitions(f, false), b.inactive), "") << what;
  try {
    f.cube->set_active(true);
    f.grid->SetActive(true);
    f.chart->set_active(true);
    ui::input_driver::Pump();
    EXPECT_EQ(difference(definitions(f, false) + "\n" + shown(f, dump), b.active), "") << what;
  } catch (const vcl::Exception& e) {
    ADD_FAILURE() << what << ": activating the form again raised \"" << e.Message() << "\"";
  }
}

// Where `text` appears in the metadata block for the `occurrence`-th time (from 0).
size_t find_in_block(const std::string& file, const std::string& text, int occurrence = 0) {
  size_t at = file.find("QCMD");
  for (int i = 0; i <= occurrence; ++i) {
    at = file.find(text, at + 1);
    if (at == std::string::npos) throw std::runtime_error("no " + text);
  }
  return at;
}

std::string replaced(std::string file, const std::string& text, int occurrence, const std::string& with) {
  return file.replace(find_in_block(file, text, occurrence), with.size(), with);
}

// The length of the named block (a filer string, then a filer integer of 2 bytes) lowered by `by` bytes.
std::string block_shortened(std::string file, const std::string& name, int by) {
  const size_t at = find_in_block(file, name) + name.size();
  if (static_cast<uint8_t>(file[at]) != vcl::vaInt16) throw std::runtime_error("unexpected length of " + name);
  uint16_t length = static_cast<uint16_t>(static_cast<uint8_t>(file[at + 1]) | static_cast<uint8_t>(file[at + 2]) << 8);
  length = static_cast<uint16_t>(length - by);
  file[at + 1] = static_cast<char>(length & 0xff);
  file[at + 2] = static_cast<char>(length >> 8);
  return file;
}

TEST(RefusedCubeFile, TheFilesOwnDefinitionsComeWithALoadThatSucceeds) {
  const std::string file = file_from_other_form();
  Form f;
  define_own_form(f);
  ASSERT_EQ(load_refused_form(f, file), "");
  ui::input_driver::Pump();
  EXPECT_EQ(f.cube->Dims()->Count(), 3);
  EXPECT_EQ(f.cube->Facts()->Items(2)->FieldName(), "M");
  ASSERT_EQ(f.slice->Dims()->Count(), 3);
  EXPECT_EQ(f.slice->Dims()->Items(0)->FieldName(), "R");
  EXPECT_EQ(f.slice->DimGroups()->Count(), 0);
  EXPECT_EQ(f.grid->Title(), "File grid");
  EXPECT_EQ(f.grid->Header()->Text()->Text(), "File header\n");
  EXPECT_EQ(f.grid->view()->Facts()->Items(0)->FieldName(), "A");
  EXPECT_EQ(f.chart_view()->Facts()->Items(0)->FieldName(), "M");
  EXPECT_EQ(f.chart->Title()->Caption, "File chart");
  EXPECT_TRUE(f.grid->view()->get_active());
  EXPECT_TRUE(f.chart->get_active());
}

// Where the metadata block's "cube object" block ends: the rest of the file is the cube's data.
size_t metadata_end(const std::string& file) {
  const size_t at = find_in_block(file, "cube object") + 11;
  return at + 3 + (static_cast<uint8_t>(file[at + 1]) | static_cast<uint8_t>(file[at + 2]) << 8);
}

// Structured damage, each refused at another point: before anything is read, in the middle of the cube's, the
// slice's, the grid's or the chart's block, after every block was read, and once the data were there.
TEST(RefusedCubeFile, EveryTouchedComponentIsGivenBackWhatItHad) {
  const std::string file = file_from_other_form();
  struct Case {
    const char* what;
    std::string file;
    const char* error;
  };
  const size_t meta = file.find("QCMD");
  const Case cases[] = {
      {"fact item without its SrcName", replaced(file, "SrcName", 0, "SrcNam]"),
       "No source field/fact is defined for the fact 'A'."},
      {"cube object block 1 byte short", block_shortened(file, "cube object", 1),
       "Error reading matadata from stream: Stream read error"},
      {"cube object block 7 bytes short", block_shortened(file, "cube object", 7),
       "Error reading meta data: block '' claims 2524 bytes, 2519 are left"},
      {"grid's block 3 bytes short", block_shortened(file, "Grid1", 3),
       "Error reading matadata from stream: Stream read error"},
      {"slice's filter part claims more bytes",
       replaced(file, std::string("\x02\x01\x02\x08\x06\x01R", 7), 0, "\x02\x01\x02\x7f"),
       "Error reading meta data: the slice's filter part claims 127 bytes"},
      {"chart's series class unknown", replaced(file, "TBarSeries", 0, "TBarSeriez"), "Class TBarSeriez not found"},
      {"root tag unknown", replaced(file, "TQuorinCube", 0, "TQuorinCubX"),
       "Error reading metadata: unexpected object 'TQuorinCubX'"},
      {"slice dimension the cube lacks", replaced(file, "FieldName\x06\x01Q", 1, "FieldName\x06\x01Z"),
       "Dimension 'Z' defined in the slice is not found in the cube."},
      {"grid's fact the cube lacks", replaced(file, "FieldName\x06\x01N", 1, "FieldName\x06\x01Z"),
       "Fact 'Z' defined in the view is not found in the cube."},
      {"magic lost", std::string(file).replace(meta, 4, "QCMX"), "The stream doesn't contain proper cube metadata!"},
      {"file cut in the chart's block", file.substr(0, find_in_block(file, "File chart")),
       "The stream doesn't contain proper cube metadata!"},
      {"file cut after the metadata", file.substr(0, metadata_end(file) + 40),
       "VXOLAP::storage_error: Unexpected end of source stream"},
  };
  const test_support::TempDir dir("refused_cube");
  const std::string dump = dir.file("view.lst");
  const Before before = own_form_before(dump);
  for (const Case& c : cases) {
    Form f;
    define_own_form(f);  // active, as a user has it when opening a file
    const std::string error = load_refused_form(f, c.file);
    EXPECT_EQ(error, c.error) << c.what;
    if (error.empty()) continue;
    expect_as_before(f, before, dump, c.what + std::string(": ") + error);
  }
}

// Single bytes of the metadata block changed (a sample spread over the whole block, a different bit at each
// position): every load that is refused leaves the form as it was. The same form takes one load after another, so
// that nothing left over from one can hide behind the next; a change the file survives (a letter of a text, a
// colour) is a load like any other, whose definitions the next refusal must give back.
TEST(RefusedCubeFile, SingleByteChangesLeaveTheFormAsItWas) {
  const std::string file = file_from_other_form();
  const size_t meta = file.find("QCMD");
  const size_t changes = 90;
  const size_t stride = (metadata_end(file) - meta) / changes;
  Form f;
  define_own_form(f);
  f.cube->set_active(false);
  std::string held = definitions(f);
  int refused = 0;
  for (size_t i = 0; i < changes; ++i) {
    const size_t at = meta + i * stride + (i * 7) % stride;
    std::string damaged = file;
    damaged[at] = static_cast<char>(damaged[at] ^ (1 << (at % 8)));
    const std::string error = load_refused_form(f, damaged);
    if (error.empty()) {
      f.cube->set_active(false);
      held = definitions(f);
      continue;
    }
    ++refused;
    EXPECT_FALSE(f.anything_active()) << "byte changed at " << at;
    const std::string now = definitions(f);
    EXPECT_EQ(difference(now, held), "") << "byte changed at " << at << ": " << error;
    held = now;
  }
  // A broken length, count, value type or reference refuses the file; most of the block is names and texts, a
  // letter of which the reader skips or takes as it is.
  EXPECT_GT(refused, static_cast<int>(changes / 8));
}

// The file cut anywhere in its data: every block was read, and the form is given back what it had each time.
TEST(RefusedCubeFile, CutsInTheDataLeaveTheFormAsItWas) {
  const std::string file = file_from_other_form();
  const size_t data = metadata_end(file);
  const test_support::TempDir dir("refused_cuts");
  const std::string dump = dir.file("view.lst");
  const Before before = own_form_before(dump);
  Form f;
  define_own_form(f);
  const size_t cuts = 12;
  for (size_t i = 0; i < cuts; ++i) {
    const size_t at = data + i * (file.size() - data) / cuts;
    const std::string error = load_refused_form(f, file.substr(0, at));
    EXPECT_NE(error, "") << "cut at " << at;
    EXPECT_EQ(difference(definitions(f, false), before.inactive), "") << "cut at " << at << ": " << error;
  }
  expect_as_before(f, before, dump, "after the cuts");
}

// A background load keeps the form's state when it begins and lets the application run until the file is there: a
// component destroyed meanwhile is passed over when the refused file is rolled back, the others get theirs back.
TEST(RefusedCubeFile, AComponentDestroyedDuringABackgroundLoadIsPassedOver) {
  const std::string file = replaced(file_from_other_form(), "SrcName", 0, "SrcNam]");
  const test_support::TempDir dir("refused_background");
  const std::string bad = dir.file("bad.cube");
  std::ofstream(bad, std::ios::binary) << file;
  Form f;
  define_own_form(f);
  std::vector<std::string> errors;
  f.cube->OnErrorLoadingCube = [&](vcl::TObject*, std::unique_ptr<vcl::Exception>& e, bool& throw_it) {
    errors.push_back(e->Message());
    throw_it = false;
  };
  f.cube->LoadCube(bad);
  f.grid->Free();  // the grid is no weakly referenced component: only its item's leaving the chain tells
  f.grid = nullptr;
  f.cube->Wait4LoadingCube();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "No source field/fact is defined for the fact 'A'.");
  EXPECT_EQ(f.slice->Dims()->Items(0)->FieldName(), "P");
  EXPECT_EQ(f.chart_view()->Facts()->Items(0)->FieldName(), "S");
  EXPECT_EQ(f.chart->Title()->Caption, "Own chart");
  f.cube->set_active(true);
  f.chart->set_active(true);
  EXPECT_TRUE(f.chart->get_active());
}

// The own form with series of its own on its chart: S charted on a line series, X on a copy of the source series, a
// point series; each with settings of its own. The grid's columns show one level less than all.
void define_own_form_with_series(Form& f) {
  define_own_form(f);
  f.chart->set_active(false);
  f.grid->view()->set_active(false);
  f.grid->view()->set_drilldown_level(1, 0);
  auto* line = new vcl::TLineSeries(f.form);
  line->SetName("OwnLine");
  line->SetParentChart(f.chart);
  line->SetValueFormat("0.000");
  line->LinePen()->SetWidth(3);
  auto* points = new vcl::TPointSeries(f.form);
  points->SetName("OwnPoints");
  points->SetParentChart(f.chart);
  points->SetShowInLegend(false);
  points->Pointer()->Style = vcl::psTriangle;
  f.chart_view()->Facts()->Add("X");
  f.chart->set_axis(2, ca_fact);
  f.chart->set_src_series(points);
  f.chart->get_d_facts()->Add("S", line);
  f.chart->get_d_facts()->Add("X", nullptr);
  f.grid->view()->set_active(true);
  f.chart->set_active(true);
}

// Every way a background load ends without a cube: a file refused after all its blocks were read into the form, the
// first 4 bytes of a good file, a missing path, an HTTP 404 and a download the application stops. Each is a load
// that did not happen: the form keeps its own objects (the series the chart shows are the form's, never freed),
// every setting, its data source and pre-grouping, and what the user changed while the file was on its way.
TEST(RefusedCubeFile, ALoadThatDoesNotHappenKeepsTheFormsObjectsAndTheUsersEdits) {
  const std::string good = file_from_other_form();
  const test_support::TempDir dir("refused_load");
  const std::string corrupt = dir.file("corrupt.cube"), truncated = dir.file("truncated.cube");
  std::ofstream(corrupt, std::ios::binary) << replaced(good, "SrcName", 0, "SrcNam]");
  std::ofstream(truncated, std::ios::binary) << good.substr(0, 4);
  test_support::LoopbackHttpServer server([](const std::string& path, test_support::LoopbackHttpServer::Reply& reply) {
    if (path != "/slow") return reply.send("404 Not Found", "no such cube");
    reply.raw("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\nConnection: close\r\n\r\n");
    while (!reply.stopping() && reply.raw("x")) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  });
  struct Case {
    const char* what;
    std::string path;
    std::string error;  // a part of the reported error; empty: stopped, nothing reported
  };
  const Case cases[] = {
      {"corrupt file", corrupt, "No source field/fact is defined for the fact 'A'."},
      {"first 4 bytes", truncated, "VXOLAP::storage_error"},
      {"missing path", dir.file("missing.cube"), "Error on loading " + dir.file("missing.cube") + "."},
      {"HTTP 404", server.url("/none.cube"), "Error on loading " + server.url("/none.cube") + "."},
      {"stopped download", server.url("/slow"), ""},
  };
  const std::string dump = dir.file("view.lst");
  const std::string edited = "Edited while loading";
  Before before;
  {
    Form f;
    define_own_form_with_series(f);
    f.grid->SetTitle(edited);
    before.active = definitions(f, false) + "\n" + shown(f, dump);
    f.cube->set_active(false);
    before.inactive = definitions(f, false);
  }
  for (const Case& c : cases) {
    Form f;
    define_own_form_with_series(f);
    auto* line = f.form->FindComponent("OwnLine");
    auto* points = f.form->FindComponent("OwnPoints");
    vcl::TDataSource* source = f.cube->DataSource();
    std::vector<std::string> errors;
    int loaded = 0;
    f.cube->OnErrorLoadingCube = [&](vcl::TObject*, std::unique_ptr<vcl::Exception>& e, bool& throw_it) {
      errors.push_back(e->Message());
      throw_it = false;
    };
    f.cube->OnCubeLoaded = [&](vcl::TObject*) { ++loaded; };
    f.cube->LoadCube(c.path);
    ASSERT_TRUE(f.cube->loading()) << c.what;
    f.grid->SetTitle(edited);  // the user goes on working while the file comes
    if (c.error.empty()) {
      vcl::Application->RunUntil([] { return false; }, 100);
      f.cube->StopLoadingCube();
      EXPECT_TRUE(errors.empty()) << c.what;
      EXPECT_EQ(loaded, 0) << c.what;
    } else {
      f.cube->Wait4LoadingCube();
      ASSERT_EQ(errors.size(), 1u) << c.what;
      EXPECT_NE(errors[0].find(c.error), std::string::npos) << c.what << ": " << errors[0];
      EXPECT_EQ(loaded, 1) << c.what;
    }
    EXPECT_FALSE(f.cube->loading()) << c.what;
    // The very objects, in their places.
    EXPECT_EQ(f.form->FindComponent("OwnLine"), line) << c.what;
    EXPECT_EQ(f.form->FindComponent("OwnPoints"), points) << c.what;
    EXPECT_EQ(f.chart->get_src_series(), points) << c.what;
    ASSERT_EQ(f.chart->get_d_facts()->Count(), 2) << c.what;
    EXPECT_EQ(f.chart->get_d_facts()->Items(0)->Series(), line) << c.what;
    EXPECT_EQ(f.cube->DataSource(), source) << c.what;
    EXPECT_EQ(f.grid->Title(), edited) << c.what;
    expect_as_before(f, before, dump, c.what);
    // Drawn on the form's own series, the second fact on a copy of the source series.
    std::vector<std::string> drawn;
    for (int i = 0; i < f.chart->SeriesCount(); ++i) {
      vcl::TChartSeries* series = f.chart->Series(i);
      drawn.push_back(series == line ? "own line" : series == points ? "own points" : series->ClassName());
    }
    EXPECT_EQ(drawn, (std::vector<std::string>{"own line", "own points", "TPointSeries"})) << c.what;
  }
  // A stopped download ends by itself, unseen.
  vcl::Application->RunUntil([] { return TLoadingThread::Instances() == 0; }, 20000);
  EXPECT_EQ(TLoadingThread::Instances(), 0);
}

// A load that goes through takes the file's chart: the form's series that the chart showed are freed as reading
// the chart block frees them, and the chart draws the file's series.
TEST(RefusedCubeFile, ALoadThatGoesThroughFreesTheSeriesItsChartBlockReplaces) {
  const test_support::TempDir dir("taken_load");
  const std::string file = dir.file("good.cube");
  std::ofstream(file, std::ios::binary) << file_from_other_form();
  Form f;
  define_own_form_with_series(f);
  f.cube->LoadCube(file);
  f.cube->Wait4LoadingCube();
  ASSERT_TRUE(f.cube->Active());
  EXPECT_EQ(f.cube->DataPath(), file);
  EXPECT_EQ(f.form->FindComponent("OwnLine"), nullptr);
  EXPECT_EQ(f.form->FindComponent("OwnPoints"), nullptr);
  // The one series of the form is the file's source series, read nameless into it, on the chart.
  std::vector<vcl::TComponent*> series;
  for (int i = 0; i < f.form->ComponentCount(); ++i)
    if (dynamic_cast<vcl::TChartSeries*>(f.form->Components(i))) series.push_back(f.form->Components(i));
  ASSERT_EQ(series.size(), 1u);
  EXPECT_EQ(series[0], f.chart->get_src_series());
  EXPECT_EQ(series[0]->ClassName(), "TBarSeries");
  EXPECT_EQ(series[0]->Name(), "");
  ASSERT_EQ(f.chart->SeriesCount(), 1);
  EXPECT_EQ(f.chart->Series(0), series[0]);
}

// A source series the chart has not drawn since it was set stays off the chart, and reading a file's chart block
// whose source series has its name and class gives it the file's settings. A refusal gives it back its own.
TEST(RefusedCubeFile, ASourceSeriesOffTheChartGetsItsOwnSettingsBack) {
  std::string file;
  {
    Form g;
    define_file_form(g);
    g.chart->set_active(false);
    auto* points = new vcl::TPointSeries(g.form);
    points->SetName("Points");
    points->Pointer()->Style = vcl::psCircle;
    points->SetValueFormat("#.##");
    g.chart->set_src_series(points);
    g.chart->set_active(true);
    vcl::TMemoryStream m;
    g.cube->SaveCube(&m);
    file = replaced(std::string(reinterpret_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size())), "SrcName", 0,
                    "SrcNam]");
  }
  Form f;
  define_own_form(f);
  f.chart->set_active(false);
  auto* points = new vcl::TPointSeries(f.form);
  points->SetName("Points");
  points->Pointer()->Style = vcl::psTriangle;
  points->SetShowInLegend(false);
  f.chart->set_src_series(points);
  ASSERT_EQ(points->ParentChart(), nullptr);
  f.cube->set_active(false);
  const std::string before = definitions(f, false);
  EXPECT_EQ(load_refused_form(f, file), "No source field/fact is defined for the fact 'A'.");
  EXPECT_EQ(f.chart->get_src_series(), points);
  EXPECT_EQ(f.form->FindComponent("Points"), points);
  EXPECT_EQ(difference(definitions(f, false), before), "");
}

}  // namespace
