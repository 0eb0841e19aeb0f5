// The component editors as the form designer drives them: the verb menus, what each verb does (about box,
// collection editors, rebuilding fields after a confirmation), refusals, and the designer hearing of changes.
#include "components/view/quorin_view.h"
#include "design/comp_editors.h"
#include "design_fixture.h"

namespace design_test {
namespace {

class CompEditorsTest : public DesignTest {
 protected:
  CompEditorsTest() {
    install();
    make_cube();
  }
  std::vector<std::string> edits() {
    std::vector<std::string> out;
    for (const auto& e : host.CollectionEdits()) {
      auto* component = dynamic_cast<vcl::TComponent*>(e.component);
      out.push_back((component ? component->Name() : std::string("?")) + "." + e.name);
    }
    return out;
  }
};

const std::vector<std::string> kAbout = {kProductVerb, kCopyrightVerb, "-"};

std::vector<std::string> with_about(std::vector<std::string> own) {
  std::vector<std::string> all = kAbout;
  all.insert(all.end(), own.begin(), own.end());
  return all;
}

TEST_F(CompEditorsTest, VerbMenus) {
  auto* grid = host.Add<TQuorinGrid>("QuorinGrid1");
  EXPECT_EQ(host.Verbs(cube),
            with_about({"Dims editor...", "Facts editor...", "-", "Add dims and facts from DataSet"}));
  EXPECT_EQ(host.Verbs(slice), with_about({"Dims editor...", "-", "Add dims from QuorinCube"}));
  EXPECT_EQ(host.Verbs(grid), with_about({"Facts editor...", "-", "Add facts from QuorinCube"}));
  auto editor = vcl::GetComponentEditor(cube, &host.Designer());
  EXPECT_EQ(editor->GetVerb(7), "") << "past the list: the environment's answer";
  EXPECT_EQ(editor->GetVerb(-1), "");
}

TEST_F(CompEditorsTest, AboutVerbsSeparatorsAndUnknownIndexes) {
  host.ExecuteVerb(cube, 0);
  host.ExecuteVerb(slice, 1);
  EXPECT_EQ(modal_forms.size(), 2u) << "both about verbs show the about box";
  // Separators do nothing, in the common part and in the editor's own part.
  host.ExecuteVerb(cube, 2);
  host.ExecuteVerb(cube, 5);
  host.ExecuteVerb(slice, 4);
  EXPECT_EQ(modal_forms.size(), 2u);
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(host.CollectionEdits().empty());
  for (int index : {-1, 7, 100})
    EXPECT_VCL_ERROR(host.ExecuteVerb(cube, index), vcl::Exception,
                     "Unknown menu command (" + std::to_string(index) + ").");
  EXPECT_EQ(host.Designer().ModifiedCount(), 0);
}

TEST_F(CompEditorsTest, PropertyVerbsOpenTheCollectionEditors) {
  host.ExecuteVerb(cube, 3);
  host.ExecuteVerb(cube, 4);
  host.ExecuteVerb(slice, 3);
  EXPECT_EQ(edits(), (std::vector<std::string>{"QuorinCube1.Dims", "QuorinCube1.Facts", "QuorinSlice1.Dims"}));
  ASSERT_EQ(host.CollectionEdits().size(), 3u);
  EXPECT_EQ(host.CollectionEdits()[1].collection, cube->Facts());
  EXPECT_EQ(host.CollectionEdits()[2].collection, slice->Dims());
  // The double click runs the first verb: the about box.
  host.EditComponent(cube);
  EXPECT_EQ(modal_forms.size(), 1u);
}

TEST_F(CompEditorsTest, AddDimsAndFactsFromTheDatasetAsksFirst) {
  box_answer = vcl::mrCancel;
  host.ExecuteVerb(cube, 6);
  EXPECT_EQ(boxes, std::vector<std::string>{get_resource_text(311)});
  EXPECT_TRUE(host.CollectionEdits().empty()) << "refused: nothing rebuilt, no editor";
  EXPECT_EQ(cube->Dims()->Count(), 2);

  box_answer = vcl::mrYes;
  host.ExecuteVerb(cube, 6);
  EXPECT_EQ(edits(), (std::vector<std::string>{"QuorinCube1.Dims", "QuorinCube1.Facts"}));
  // Rebuilt from the dataset: text fields became dimensions, numeric ones facts.
  EXPECT_EQ(strings_of_fields(cube->Dims()), (std::vector<std::string>{"REGION", "COUNTRY"}));
  EXPECT_EQ(strings_of_fields(cube->Facts()), (std::vector<std::string>{"STORE", "AMOUNT", "PRICE"}));
}

TEST_F(CompEditorsTest, AddDimsFromTheCubeTellsTheDesigner) {
  // Keeping the slice's dimensions leaves nothing to add: no editor.
  box_answer = vcl::mrNo;
  host.ExecuteVerb(slice, 5);
  EXPECT_EQ(boxes, std::vector<std::string>{get_resource_text(331)});
  EXPECT_TRUE(host.CollectionEdits().empty());
  host.Designer().ResetModifiedCount();

  cube->Dims()->Add("STORE", oft_None);
  box_answer = vcl::mrYes;
  host.ExecuteVerb(slice, 5);
  EXPECT_EQ(edits(), std::vector<std::string>{"QuorinSlice1.Dims"});
  EXPECT_EQ(slice->Dims()->Count(), 3);
  EXPECT_GE(host.Designer().ModifiedCount(), 1) << "the slice's dimensions changed on a designed form";

  // Not being designed: the designer hears nothing.
  host.Designer().ResetModifiedCount();
  slice->SetDesigning(false);
  TSliceDim* moved = slice->Dims()->Items(0);
  const TDimAxis axis = moved->get_axis();
  moved->set_axis(axis == da_outside ? da_vertical : da_outside);
  EXPECT_EQ(host.Designer().ModifiedCount(), 0);
  // Read from a form description: not a change the designer has to hear of.
  slice->SetDesigning(true);
  slice->Loading();
  moved->set_axis(axis);
  EXPECT_EQ(host.Designer().ModifiedCount(), 0);
  slice->Loaded();
  moved->set_axis(axis == da_outside ? da_vertical : da_outside);
  EXPECT_GE(host.Designer().ModifiedCount(), 1);
}

// The grid keeps its facts in its view settings: the Facts editor opens there.
TEST_F(CompEditorsTest, AddFactsFromTheCubeOpensTheEditorOnlyWhenRebuilt) {
  auto* grid = host.Add<TQuorinGrid>("QuorinGrid1");
  grid->view()->set_slice(slice);
  grid->view()->CreateFactsFromCube(0);
  ASSERT_EQ(host.Verbs(grid)[5], "Add facts from QuorinCube");

  box_answer = vcl::mrNo;  // keep the facts: nothing new to add
  host.ExecuteVerb(grid, 5);
  EXPECT_EQ(boxes, std::vector<std::string>{get_resource_text(352)});
  EXPECT_TRUE(host.CollectionEdits().empty());

  box_answer = vcl::mrYes;
  host.ExecuteVerb(grid, 5);
  ASSERT_EQ(host.CollectionEdits().size(), 1u);
  EXPECT_EQ(host.CollectionEdits()[0].collection, grid->view()->Facts());
  EXPECT_EQ(host.CollectionEdits()[0].name, "Facts");
  EXPECT_EQ(host.CollectionEdits()[0].component, grid->ViewSettings());

  host.ExecuteVerb(grid, 3);  // "Facts editor..."
  EXPECT_EQ(host.CollectionEdits().size(), 2u);
  EXPECT_VCL_ERROR(host.ExecuteVerb(grid, 6), vcl::Exception, "Unknown menu command (6).");
}

// A property of a kind the Object Inspector has no editor for.
class TVariantHolder : public vcl::TPersistent {
  VCL_CLASS(TVariantHolder, vcl::TPersistent)
  vcl::Variant Value;
  static void Published(vcl::TPropList& p) {
    p.Add<TVariantHolder>("Value", &TVariantHolder::Value, &TVariantHolder::Value);
  }
};

// A verb naming a property that has no editor, or no property at all, and a menu without entries of its own.
class TBrokenEditor : public TQuorinLoadCompEditor {
 public:
  using TQuorinLoadCompEditor::TQuorinLoadCompEditor;
  TVariantHolder holder;

 protected:
  void fill_menu_items() override {
    add_verb("Value", "Value");
    add_verb("Nothing", "NoSuchProperty");
    add_verb("Mine", "");
  }
  vcl::TPersistent* property_owner(const std::string& command) override {
    if (command == "Value") return &holder;
    return Component();
  }
};

TEST_F(CompEditorsTest, Refusals) {
  TBrokenEditor broken(cube, &host.Designer());
  EXPECT_VCL_ERROR(broken.ExecuteVerb(3), OLAPException,
                   "Property editor for 'Value' can not be found. Use Object Inspector.");
  EXPECT_VCL_ERROR(broken.ExecuteVerb(4), vcl::Exception, "Property \"NoSuchProperty\" not found!");
  EXPECT_VCL_ERROR(broken.ExecuteVerb(5), vcl::Exception, "Unknown menu command (5).");

  TQuorinLoadCompEditor base(cube, &host.Designer());
  EXPECT_VCL_ERROR(base.GetVerbCount(), vcl::Exception, "fill_menu_items cannot be called.");

  // The lookup itself: the property's name in any letter case; an event has the events page's editor.
  vcl::IProperty dims = get_prop_editor(cube, &host.Designer(), "dims");
  ASSERT_TRUE(dims);
  EXPECT_EQ(dims->GetName(), "Dims");
  vcl::IProperty after_open = get_prop_editor(cube, &host.Designer(), "afteropen");
  EXPECT_TRUE(dynamic_cast<vcl::TMethodProperty*>(after_open.get()));
}

}  // namespace
}  // namespace design_test
