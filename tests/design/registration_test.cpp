// The package's registration, reached the way the environment reaches it: the package is loaded from the plug-in
// folder by name and its exported registration runs. Which editor every property and component gets, what the
// chart package contributes, and which packages registration loads (and so unloads again).
#include <cctype>
#include <filesystem>
#include <set>
#include <typeinfo>

#include "components/grid/grid_frame.h"
#include "components/grid/grid_header.h"
#include "design/comp_editors.h"
#include "design/prop_editors.h"
#include "design/registration.h"
#include "design_fixture.h"
#include "designer/palette.h"
#include "support/temp_dir.h"
#include "vcl/controls/input_driver.h"
#include "vcl/controls/menus.h"
#include "vcl/graphics/draw_list.h"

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

// The package's resources: its description, and a palette bitmap (24 x 24, 16 colours) for each of the four
// classes by its name in capitals, the chart's too; the palette shows them, and a letter where there is none.
TEST_F(RegistrationTest, PackageResourcesShowOnThePalette) {
  HMODULE module = host.InstallPackage("QCubeDsn60.bpl");
  EXPECT_EQ(vcl::GetPackageDescription(module), "QuorinCube Components DesignTime");
  // The chart package registers the chart class on the same page, and describes itself.
  HMODULE chart_package = host.InstallPackage("QChart60.bpl");
  EXPECT_EQ(vcl::GetPackageDescription(chart_package), "QuorinChart Components");
  vcl::TClass chart = vcl::FindClass("TQuorinChart");
  ASSERT_NE(chart, nullptr);
  const std::vector<vcl::TClass> with_bitmaps{TQuorinCube::StaticClass(), TQuorinSlice::StaticClass(),
                                              TQuorinGrid::StaticClass(), chart};
  // The sixteen colours of the classic palette.
  const std::set<vcl::TColor> classic{0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
                                      0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  for (vcl::TClass cls : with_bitmaps) {
    std::string name = cls->ClassName();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const vcl::QPackageResource* r = vcl::FindPackageResource(module, "BITMAP", name);
    ASSERT_NE(r, nullptr) << name;
    // The stored file: a BMP of 4 bits a pixel with a 16-entry colour table.
    ASSERT_GE(r->size, 54u);
    EXPECT_EQ(r->data[0], 'B');
    EXPECT_EQ(r->data[28], 4) << name;
    vcl::TBitmap* b = host.PaletteBitmap(cls);
    ASSERT_NE(b, nullptr) << name;
    EXPECT_EQ(b->Width(), 24);
    EXPECT_EQ(b->Height(), 24);
    std::set<vcl::TColor> used;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) used.insert(b->Canvas()->Pixels(x, y));
    for (vcl::TColor c : used) EXPECT_TRUE(classic.count(c)) << name << " uses " << std::hex << c;
    EXPECT_GE(used.size(), 4u) << name << " is drawn, not blank";
  }
  EXPECT_EQ(host.PaletteBitmap(TQuorinScrollBox::StaticClass()), nullptr);

  // The palette on a form: the page's buttons with their bitmaps; a press chooses a class.
  auto* form = new vcl::TForm(nullptr);
  form->SetBounds(0, 0, 300, 90);
  auto* palette = new vcl::TComponentPalette(form, &host);
  palette->SetParent(form);
  palette->SetAlign(vcl::alTop);
  form->Show();
  vcl::TDrawList list;
  ui::input_driver::Record(form, &list);
  palette->Invalidate();
  ui::input_driver::Pump();
  ui::input_driver::Record(form, nullptr);
  EXPECT_EQ(list.Of(vcl::DrawOp::BitBlt).size(), with_bitmaps.size()) << list.Dump();
  EXPECT_EQ(list.WithText("Quorin Cube").size(), 1u);
  EXPECT_EQ(list.WithText("Q").size(), 1u);  // the scroll box has no bitmap of its own
  // The grid's button shows the grid's bitmap, pixel for pixel.
  const vcl::TRect grid_button = palette->ButtonRect(2);
  vcl::TBitmap* grid_bitmap = host.PaletteBitmap(TQuorinGrid::StaticClass());
  for (vcl::TPoint p : {vcl::TPoint(3, 3), vcl::TPoint(12, 12), vcl::TPoint(20, 6)})
    EXPECT_EQ(ui::input_driver::PixelAt(palette, vcl::TPoint(grid_button.left + 2 + p.x, grid_button.top + 2 + p.y)),
              static_cast<uint32_t>(grid_bitmap->Canvas()->Pixels(p.x, p.y)));
  ui::input_driver::SavePNG(form, std::string(Q_BINARY_DIR) + "/test-artifacts/design/palette.png");
  int chosen = 0;
  palette->OnSelect = [&](vcl::TObject*) { ++chosen; };
  ui::input_driver::Click(
      palette, vcl::TPoint((grid_button.left + grid_button.right) / 2, (grid_button.top + grid_button.bottom) / 2));
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(palette->SelectedClass(), TQuorinGrid::StaticClass());
  form->Free();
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

// The Object Inspector lists the grid's inherited members with the class library's editors: Anchors as a set,
// AutoSize as a boolean, PopupMenu as a reference chosen among the form's pop-up menus; a designed grid keeps
// the mouse for the designer, so its OnClick stays quiet.
TEST_F(RegistrationTest, GridPropertyListShowsTheInheritedMembers) {
  install();
  auto* grid = host.Add<TQuorinGrid>("QuorinGrid1");
  grid->SetParent(host.Root());
  auto* menu = host.Add<vcl::TPopupMenu>("GridMenu");
  host.Add<vcl::TPopupMenu>("OtherMenu");
  std::vector<std::string> names;
  for (const vcl::IProperty& p : host.Properties(grid)) names.push_back(p->GetName());
  std::vector<std::string> inherited;
  const std::set<std::string> wanted = {"Align",    "Anchors",     "AutoSize",   "Color",     "Constraints",
                                        "Enabled",  "ParentColor", "ParentFont", "PopupMenu", "ShowHint",
                                        "TabOrder", "TabStop",     "Visible"};
  for (const std::string& n : names)
    if (wanted.count(n)) inherited.push_back(n);
  EXPECT_EQ(inherited,
            (std::vector<std::string>{"Align", "Anchors", "AutoSize", "Color", "Constraints", "Enabled", "ParentColor",
                                      "ParentFont", "PopupMenu", "ShowHint", "TabOrder", "TabStop", "Visible"}));

  vcl::IProperty anchors = host.Property(grid, "Anchors");
  ASSERT_TRUE(exactly<vcl::TSetProperty>(anchors));
  EXPECT_EQ(anchors->GetValue(), "[akLeft,akTop]");
  anchors->SetValue("[akLeft, akTop, akRight]");
  EXPECT_EQ(grid->Anchors(), (vcl::TAnchors{vcl::akLeft, vcl::akTop, vcl::akRight}));
  EXPECT_EQ(anchors->GetValue(), "[akLeft,akTop,akRight]");
  EXPECT_VCL_ERROR(anchors->SetValue("[akLeft, akSideways]"), vcl::EPropertyError, "Invalid property value");
  EXPECT_VCL_ERROR(anchors->SetValue("akLeft"), vcl::EPropertyError, "Invalid property value");
  EXPECT_EQ(grid->Anchors(), (vcl::TAnchors{vcl::akLeft, vcl::akTop, vcl::akRight}))
      << "a refused value changes nothing";

  vcl::IProperty auto_size = host.Property(grid, "AutoSize");
  ASSERT_TRUE(exactly<vcl::TEnumProperty>(auto_size));
  EXPECT_EQ(auto_size->ValueList(), (std::vector<std::string>{"False", "True"}));

  vcl::IProperty popup = host.Property(grid, "PopupMenu");
  ASSERT_TRUE(exactly<vcl::TComponentProperty>(popup));
  EXPECT_EQ(popup->GetValue(), "");
  EXPECT_EQ(popup->ValueList(), (std::vector<std::string>{"GridMenu", "OtherMenu"})) << "menus only";
  const int modified = host.Designer().ModifiedCount();
  popup->SetValue("GridMenu");
  EXPECT_EQ(grid->PopupMenu(), menu);
  EXPECT_EQ(popup->GetValue(), "GridMenu");
  EXPECT_GT(host.Designer().ModifiedCount(), modified);
  EXPECT_VCL_ERROR(popup->SetValue("QuorinGrid1"), vcl::EPropertyError, "Invalid property value");
  popup->SetValue("");
  EXPECT_EQ(grid->PopupMenu(), nullptr);

  int clicked = 0;
  grid->OnClick = [&](vcl::TObject*) { ++clicked; };
  host.Root()->Show();
  ui::input_driver::Click(grid, vcl::TPoint{grid->ClientWidth() - 10, grid->ClientHeight() - 10});
  EXPECT_EQ(clicked, 0) << "the designer has the mouse of a designed grid";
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
