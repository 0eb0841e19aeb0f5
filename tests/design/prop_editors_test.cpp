// The property editors as the Object Inspector uses them: value lists built from a live cube, the main-axis names,
// the dialogs behind the ellipsis buttons, refusals, and the designer hearing of every accepted change.
#include <typeinfo>

#include "components/cube/cube_facts.h"
#include "components/grid/grid_header.h"
#include "components/view/quorin_view.h"
#include "design/prop_editors.h"
#include "design/re_editor.h"
#include "design/registration.h"
#include "design_fixture.h"
#include "vcl/controls/input_driver.h"

namespace design_test {
namespace {

// A component with a plain string holding rich text, and a string named MainAxisDim.
class TTextHolder : public vcl::TComponent {
  VCL_CLASS(TTextHolder, vcl::TComponent)
 public:
  explicit TTextHolder(vcl::TComponent* owner) : vcl::TComponent(owner) {}
  std::string Rich;
  std::string Axis;
  // The string field Axis is published under the name MainAxisDim, so a property lookup by that
  // name succeeds on an object that is not a slice.
  static void Published(vcl::TPropList& p) {
    p.Add<TTextHolder>("Rich", &TTextHolder::Rich, &TTextHolder::Rich);
    p.Add<TTextHolder>("MainAxisDim", &TTextHolder::Axis, &TTextHolder::Axis);
  }
};

class PropEditorsTest : public DesignTest {
 protected:
  PropEditorsTest() {
    install();
    make_cube();
    // make_cube() has already copied the cube's dimensions to the slice, so YEAR exists on the
    // cube alone. That gap is what the slice's FieldName list has to offer. YEAR takes REGION as
    // its source, which makes it the one dimension here with a modifier.
    year = cube->Dims()->Add("YEAR", oft_None, "REGION", mt_y_split);
    // make_cube() reset the count before YEAR was added; resetting again lets the tests compare
    // against exact counts.
    host.Designer().ResetModifiedCount();
  }
  std::vector<std::string> values(vcl::TPersistent* item, const std::string& name) {
    vcl::IProperty p = host.Property(item, name);
    // An empty list is a valid result in several cases, so a missing editor has to be reported
    // here or it would pass for one. ADD_FAILURE is used because the ASSERT macros cannot return
    // from a function with a result.
    if (!p) {
      ADD_FAILURE() << "no editor for " << name;
      return {};
    }
    return p->ValueList();
  }
  TCubeDim* year = nullptr;
};

using list = std::vector<std::string>;

TEST_F(PropEditorsTest, FieldNameListsFromALiveCube) {
  auto* grid = host.Add<TQuorinGrid>("QuorinGrid1");
  grid->view()->set_slice(slice);
  // The view needs its slice first, since the facts come from the cube behind it. Without this
  // call Facts()->Items(0) in the table below would have nothing to return.
  grid->view()->CreateFactsFromCube(0);
  TCubeDim* region = cube->Dims()->Items(0);
  TCubeFact* amount = cube->Facts()->Items(0);
  TCubeFact* count = cube->Facts()->Items(1);
  struct Case {
    vcl::TPersistent* item;
    const char* name;
    list expected;
    const char* why;
  } cases[] = {
      {region, "FieldName", {"AMOUNT", "PRICE", "STORE"}, "dataset fields the dims do not use yet, sorted"},
      {region, "SrcName", {}, "a dimension without modifier has no source"},
      {year, "SrcName", {"COUNTRY", "REGION"}, "a split dimension: the plain dimensions"},
      {amount, "FieldName", {}, "facts take no dataset field names"},
      {amount, "SrcName", {"AMOUNT", "PRICE", "STORE"}, "a plain fact: the numeric fields"},
      {count, "SrcName", {"AMOUNT"}, "a modifier fact: the plain facts"},
      {slice->Dims()->Items(0), "FieldName", {"YEAR"}, "the cube dimensions the slice does not have yet"},
      {grid->view()->Facts()->Items(0), "FieldName", {"AMOUNT", "AMOUNT_COUNT"}, "view facts are not filtered"},
      {slice, "MainAxisDim", {"COUNTRY", "REGION"}, "the slice's dimensions"},
  };
  // For region's FieldName, the dataset has REGION, COUNTRY, STORE, AMOUNT and PRICE; the
  // dimensions use the first two, which leaves AMOUNT, PRICE and STORE once sorted. EXPECT_EQ lets
  // the remaining cases run after a mismatch.
  for (const Case& c : cases) EXPECT_EQ(values(c.item, c.name), c.expected) << c.name << ": " << c.why;

  // A new cube dimension becomes a choice for the slice's items.
  cube->Dims()->Add("STORE", oft_None);
  EXPECT_EQ(values(slice->Dims()->Items(0), "FieldName"), (list{"STORE", "YEAR"}));
  vcl::IProperty p = host.Property(region, "FieldName");
  EXPECT_EQ(p->GetAttributes(), (vcl::TPropertyAttributes{vcl::paValueList, vcl::paMultiSelect, vcl::paSortList}));
  p->SetValue("PRICE");
  EXPECT_EQ(region->FieldName(), "PRICE");
  // The count runs from the constructor's reset, so exactly 1 also shows that adding STORE and
  // building the view's facts were not counted, only the value set through the editor.
  EXPECT_EQ(host.Designer().ModifiedCount(), 1);
}

TEST_F(PropEditorsTest, ListsOnTheWrongKindOfObject) {
  // MainAxisDim of anything but a slice lists nothing.
  TTextHolder holder(host.Root());
  TMainAxisDimProperty axis(&host.Designer(), 1);
  // The entry is filled by hand, in slot 0 of an editor made for one object, so the editor meets a
  // class that the normal lookup need not pair it with.
  axis.SetPropEntry(0, &holder, vcl::GetPropInfo(&holder, "MainAxisDim"));
  EXPECT_TRUE(axis.ValueList().empty());
  // A field-name list of something that is no field item: the cast fails.
  TQOLAPAllFieldNames names(&host.Designer(), 1);
  names.SetPropEntry(0, &holder, vcl::GetPropInfo(&holder, "Rich"));
  EXPECT_VCL_ERROR(names.ValueList(), vcl::EInvalidCast, "Invalid class typecast");
}

TEST_F(PropEditorsTest, SingleFactListsTheChartViewsFacts) {
  // The chart class is reached through a function exported by the package, looked up by its
  // exported name. The cast must match that function's real signature, as the compiler cannot
  // check it.
  auto chart_class = reinterpret_cast<vcl::TClass (*)()>(package_export("QChart60.bpl", "@QChartClass$qqrv"))();
  ASSERT_NE(chart_class, nullptr);
  auto* chart = dynamic_cast<vcl::TComponent*>(chart_class->Create(host.Root()));  // owned by the form
  ASSERT_NE(chart, nullptr);
  auto* settings =
      dynamic_cast<TQuorinViewSettings*>(vcl::GetObjectProp(chart, vcl::GetPropInfo(chart, "ViewSettings")));
  ASSERT_NE(settings, nullptr);
  EXPECT_TRUE(values(chart, "SingleFact").empty()) << "no facts yet";
  // Same order as for the grid: slice first, then the facts taken from its cube. The list, empty a
  // moment ago, then holds both of the cube's facts.
  settings->view()->set_slice(slice);
  settings->view()->CreateFactsFromCube(0);
  EXPECT_EQ(values(chart, "SingleFact"), (list{"AMOUNT", "AMOUNT_COUNT"}));
}

TEST_F(PropEditorsTest, MainAxisNamesCompareExactly) {
  vcl::IProperty p = host.Property(slice, "MainAxis");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->GetAttributes(), (vcl::TPropertyAttributes{vcl::paValueList, vcl::paMultiSelect, vcl::paRevertable}));
  EXPECT_EQ(p->GetValue(), "ma_vertical");
  EXPECT_EQ(p->ValueList(), (list{"ma_vertical", "ma_horizontal"}));
  p->SetValue("ma_horizontal");
  EXPECT_EQ(slice->MainAxis(), ma_horizontal);
  EXPECT_EQ(p->GetValue(), "ma_horizontal");
  EXPECT_EQ(host.Designer().ModifiedCount(), 1);
  // The four values differ from a valid name by letter case, a trailing blank, being empty, and a
  // missing prefix; none is trimmed or matched loosely.
  for (const char* wrong : {"MA_VERTICAL", "ma_vertical ", "", "vertical"})
    EXPECT_VCL_ERROR(p->SetValue(wrong), OLAPException, "Invalid property value '" + std::string(wrong) + "'.");
  EXPECT_EQ(slice->MainAxis(), ma_horizontal);
  // Still 1 from the accepted change: a refused value raises before the designer is told.
  EXPECT_EQ(host.Designer().ModifiedCount(), 1);
}

TEST_F(PropEditorsTest, DimAggrsOfADerivedFactAreRefused) {
  TCubeFact* amount = cube->Facts()->Items(0);
  TCubeFact* count = cube->Facts()->Items(1);
  TCubeFact* formula = cube->Facts()->AddFormula("DOUBLE", "AMOUNT * 2");
  host.Property(amount, "DimAggrs")->Edit();
  ASSERT_EQ(host.CollectionEdits().size(), 1u);
  EXPECT_EQ(host.CollectionEdits()[0].component, amount);
  EXPECT_EQ(host.CollectionEdits()[0].collection, amount->DimAggrs());
  EXPECT_EQ(host.CollectionEdits()[0].name, "DimAggrs");
  EXPECT_TRUE(boxes.empty());
  // One fact is derived by a count modifier, the other by a formula. Each attempt shows the same
  // message, and the number of collection edits stays at the one opened for the plain fact.
  for (TCubeFact* derived : {count, formula}) host.Property(derived, "DimAggrs")->Edit();
  EXPECT_EQ(boxes, (list{get_resource_text(501), get_resource_text(501)}));
  EXPECT_EQ(host.CollectionEdits().size(), 1u);
}

TEST_F(PropEditorsTest, VersionShowsTheAboutBox) {
  vcl::IProperty p = host.Property(cube, "Version");
  EXPECT_EQ(p->GetAttributes(), (vcl::TPropertyAttributes{vcl::paDialog, vcl::paReadOnly}));
  EXPECT_EQ(p->GetValue(), cube->Version());
  p->Edit();
  EXPECT_EQ(modal_forms.size(), 1u);
  EXPECT_EQ(host.Designer().ModifiedCount(), 0);
}

// The grid's header text: OK replaces the text and tells the designer; Cancel leaves everything alone.
TEST_F(PropEditorsTest, HeaderTextGoesThroughTheRichTextDialog) {
  auto* grid = host.Add<TQuorinGrid>("QuorinGrid1");
  grid->SetParent(host.Root());
  grid->Header()->Text()->SetText("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\b bold\\b0  plain\\par}");
  // Taken from the property instead of the literal above, because a string list's Text can add a
  // line break the literal does not have.
  const std::string before = grid->Header()->Text()->Text();
  host.Designer().ResetModifiedCount();
  vcl::IProperty p = host.Property(grid->Header(), "Text");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->GetAttributes(), (vcl::TPropertyAttributes{vcl::paDialog, vcl::paReadOnly}));

  bool ok = false;
  std::string shown;
  // The handler runs inside Edit(), while the dialog is open. It captures ok by reference, so the
  // same handler presses Cancel on the first call and OK after ok is set. An ASSERT failing in it
  // leaves only the handler, not the test.
  on_modal = [&](vcl::TCustomForm* form) {
    auto* editor = dynamic_cast<Quorinutils::TREEditor*>(form);
    ASSERT_NE(editor, nullptr);
    shown = editor->frame()->RichEdit1->GetText();
    ui::input_driver::Click(ok ? editor->frame()->btnOK : editor->frame()->btnCancel);
  };
  p->Edit();
  EXPECT_EQ(modal_forms, list{"Rich Edit"});
  EXPECT_EQ(shown, "bold plain") << "the RTF opened formatted";
  EXPECT_EQ(grid->Header()->Text()->Text(), before);
  EXPECT_EQ(host.Designer().ModifiedCount(), 0);

  ok = true;
  p->Edit();
  EXPECT_EQ(host.Designer().ModifiedCount(), 1);
  vcl::TRichEdit check(nullptr);  // reads the stored text back
  check.SetParent(host.Root());
  check.LoadFromString(grid->Header()->Text()->Text());
  EXPECT_EQ(check.GetText(), "bold plain");
  // Characters 0 to 3 are the word "bold", the only part of the text that was formatted bold.
  check.SetSelection(0, 4);
  EXPECT_TRUE(check.SelAttributes()->Style().Contains(vcl::fsBold)) << "the formatting survived the round trip";

  // Plain text opens as plain text (the line's break included) and comes back as the rich edit's lines: RTF. A
  // plain string property is edited the same way.
  vcl::RegisterPropertyEditor(vcl::TypeInfo<std::string>(), TTextHolder::StaticClass(), "Rich",
                              vcl::PropertyEditorClass<TFooterTextProperty>());
  auto* holder = host.Add<TTextHolder>("Holder1");
  holder->Rich = "just text";
  host.Property(holder, "Rich")->Edit();
  EXPECT_EQ(shown, "just text\r\n");
  // One change from the header and one from this string; ok is still true, so the handler pressed
  // OK again.
  EXPECT_EQ(host.Designer().ModifiedCount(), 2);
  // Searching backwards from position 0 can match only at the start, so 0 means the string begins
  // with the RTF signature.
  EXPECT_EQ(holder->Rich.rfind("{\\rtf1", 0), 0u) << holder->Rich;
  check.LoadFromString(holder->Rich);
  EXPECT_EQ(check.GetText(), "just text\r\n");
}

}  // namespace
}  // namespace design_test
