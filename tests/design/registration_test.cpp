// The package's registration, reached the way the environment reaches it: the package is loaded from the plug-in
// folder by name and its exported registration runs. Which editor every property and component gets, what the
// chart package contributes, and which packages registration loads (and so unloads again).
#include <filesystem>
#include <typeinfo>

#include "components/grid/grid_frame.h"
#include "components/grid/grid_header.h"
#include "design/comp_editors.h"
#include "design/prop_editors.h"
#include "design/registration.h"
#include "design_fixture.h"
#include "support/temp_dir.h"

namespace design_test {
namespace {

template <class E>
bool exactly(const vcl::IProperty& p) {
  return p && typeid(*p) == typeid(E);
}

class RegistrationTest : public DesignTest {};

// Not a chart, but it publishes a string SingleFact.
class TAnyChart : public vcl::TComponent {
  VCL_CLASS(TAnyChart, vcl::TComponent)
 public:
  explicit TAnyChart(vcl::TComponent* owner) : vcl::TComponent(owner) {}
  std::string fact;
  static void Published(vcl::TPropList& p) { p.Add<TAnyChart>("SingleFact", &TAnyChart::fact, &TAnyChart::fact); }
};

TEST_F(RegistrationTest, PaletteAndComponentEditors) {
  install();
  const auto& pages = vcl::PalettePages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].Name, "Quorin Cube");
  EXPECT_EQ(pages[0].Classes, (std::vector<vcl::TClass>{TQuorinCube::StaticClass(), TQuorinSlice::StaticClass(),
                                                        TQuorinGrid::StaticClass(), TQuorinScrollBox::StaticClass()}));
  make_cube();
  auto* grid = host.Add<TQuorinGrid>("QuorinGrid1");
  auto editor_of = [&](vcl::TComponent* c) -> const std::type_info& {
    auto e = vcl::GetComponentEditor(c, &host.Designer());
    return typeid(*e);
  };
  EXPECT_EQ(editor_of(cube), typeid(TQuorinCubeEditor));
  EXPECT_EQ(editor_of(slice), typeid(TQuorinSliceEditor));
  EXPECT_EQ(editor_of(grid), typeid(TQuorinGridEditor));
  EXPECT_EQ(editor_of(ds), typeid(vcl::TComponentEditor));
}

// Which editor the Object Inspector offers for each property. TViewFact's FieldName matches two entries (the
// field items' and the view facts'); the view facts' entry, registered later, wins.
TEST_F(RegistrationTest, PropertyEditorTable) {
  install();
  make_cube();
  auto* grid = host.Add<TQuorinGrid>("QuorinGrid1");
  grid->view()->set_slice(slice);
  grid->view()->CreateFactsFromCube(0);
  TCubeDim* year = cube->Dims()->Add("YEAR", oft_None, "REGION", mt_y_split);
  struct Case {
    vcl::TPersistent* item;
    const char* name;
    std::function<bool(const vcl::IProperty&)> check;
    const char* expected;
  } cases[] = {
      {cube, "Version", exactly<TVersionProperty>, "TVersionProperty"},
      {cube, "Dims", exactly<vcl::TCollectionProperty>, "TCollectionProperty"},
      {cube->Dims()->Items(0), "FieldName", exactly<TQOLAPFieldNames>, "TQOLAPFieldNames"},
      {year, "SrcName", exactly<TQOLAPAllFieldNames>, "TQOLAPAllFieldNames"},
      {year, "Format", exactly<vcl::TStringProperty>, "TStringProperty"},
      {cube->Facts()->Items(0), "FieldName", exactly<TQOLAPFieldNames>, "TQOLAPFieldNames"},
      {cube->Facts()->Items(0), "SrcName", exactly<TQOLAPAllFieldNames>, "TQOLAPAllFieldNames"},
      {cube->Facts()->Items(0), "DimAggrs", exactly<TDimAggrsProperty>, "TDimAggrsProperty"},
      {slice, "MainAxisDim", exactly<TMainAxisDimProperty>, "TMainAxisDimProperty"},
      {slice, "MainAxis", exactly<mainaxis_prop_t>, "mainaxis_prop_t"},
      {slice->Dims()->Items(0), "FieldName", exactly<TQOLAPFieldNames>, "TQOLAPFieldNames"},
      {grid->view()->Facts()->Items(0), "FieldName", exactly<TQOLAPAllFieldNames>, "TQOLAPAllFieldNames"},
      {grid, "ViewSettings", exactly<vcl::TClassProperty>, "TClassProperty"},
      {grid->Header(), "Text", exactly<TFooterTextProperty>, "TFooterTextProperty"},
      {grid->Footer(), "Text", exactly<TFooterTextProperty>, "TFooterTextProperty"},
  };
  for (const Case& c : cases) {
    vcl::IProperty p = host.Property(c.item, c.name);
    EXPECT_TRUE(c.check(p)) << c.name << " should get " << c.expected << ", got "
                            << (p ? typeid(*p).name() : "nothing");
  }
}

TEST_F(RegistrationTest, ChartPackageIsLoadedOnceAndListedForUnloading) {
  if (vcl::GetModuleHandle("QChart60.bpl")) GTEST_SKIP() << "the chart package is loaded already in this process";
  install();
  HMODULE chart_package = vcl::GetModuleHandle("QChart60.bpl");
  ASSERT_NE(chart_package, nullptr) << "registration loads the chart package";
  // The runtime package was loaded already (this package links it): found, not loaded, never unloaded here.
  ASSERT_NE(vcl::GetModuleHandle("QCube60.bpl"), nullptr);
  EXPECT_EQ(Qcubedsn::loaded_packages(), std::vector<HMODULE>{chart_package});
  // A second registration finds both loaded.
  Qcubedsn::Register();
  EXPECT_EQ(Qcubedsn::loaded_packages(), std::vector<HMODULE>{chart_package});

  // The chart's SingleFact gets its editor only on the chart class.
  auto chart_class = reinterpret_cast<vcl::TClass (*)()>(package_export("QChart60.bpl", "@QChartClass$qqrv"))();
  ASSERT_NE(chart_class, nullptr);
  auto* chart = dynamic_cast<vcl::TComponent*>(chart_class->Create(host.Root()));
  ASSERT_NE(chart, nullptr);
  EXPECT_TRUE(exactly<TSingleFactProperty>(host.Property(chart, "SingleFact")));
  EXPECT_TRUE(exactly<vcl::TClassProperty>(host.Property(chart, "ViewSettings")));
  delete chart;
}

TEST_F(RegistrationTest, ChartPackageWithoutTheExportLeavesSingleFactForAnyClass) {
  if (vcl::GetModuleHandle("QChart60.bpl")) GTEST_SKIP() << "the chart package is loaded already in this process";
  test_support::TempDir dir("design_bare");
  std::filesystem::copy_file(Q_BARE_PACKAGE, dir.file("libQChart60.so"));
  vcl::SetPackageFolder(dir.path());
  Qcubedsn::Register();
  EXPECT_EQ(Qcubedsn::loaded_packages().size(), 1u);

  // Any component's string property named SingleFact gets the editor.
  TAnyChart any(host.Root());
  EXPECT_TRUE(exactly<TSingleFactProperty>(host.Property(&any, "SingleFact")));
  EXPECT_TRUE(host.Property(&any, "SingleFact")->ValueList().empty()) << "no ViewSettings: nothing to list";
}

TEST_F(RegistrationTest, AChartPackageThatCannotBeLoadedStopsRegistration) {
  if (vcl::GetModuleHandle("QChart60.bpl")) GTEST_SKIP() << "the chart package is loaded already in this process";
  test_support::TempDir dir("design_none");
  vcl::SetPackageFolder(dir.path());
  EXPECT_THROW(Qcubedsn::Register(), vcl::EPackageError);
  EXPECT_TRUE(Qcubedsn::loaded_packages().empty());
  TQuorinCube other(host.Root());
  EXPECT_EQ(typeid(*vcl::GetComponentEditor(&other, &host.Designer())), typeid(vcl::TComponentEditor))
      << "no editor is registered after the failure";
}

TEST(PackageList, UnloadsTheLastLoadedFirstAndGoesOnAfterAFailure) {
  int a = 0, b = 0, c = 0;
  package_list_t list;
  for (int* h : {&a, &b, &c}) list.add(h);
  std::vector<HMODULE> order;
  list.unload_all([&](HMODULE m) {
    order.push_back(m);
    if (m == &b) throw vcl::EPackageError("Invalid package handle");
  });
  EXPECT_EQ(order, (std::vector<HMODULE>{&c, &b, &a}));
  EXPECT_TRUE(list.items().empty());
}

}  // namespace
}  // namespace design_test
