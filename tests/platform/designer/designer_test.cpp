/*
 * Works a form designer through a TDesignerHost the way a user would: it fetches property editors,
 * runs component verbs, adds classes from the palette, clicks on a shown form and binds events by
 * handler name. A change is made through an editor or a verb and then checked on two sides, in the
 * component's own fields and in the designer's ModifiedCount. Editors, palette pages, the package
 * folder and the modal handler are set through global calls, so the tests count on starting
 * without leftover registrations, and they put back the handler and the folder they change. The
 * last group writes the designed form to a stream and reads it into a second form to show that the
 * bindings survive.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "designer/host.h"
#include "vcl/classes/dialogs.h"
#include "vcl/classes/filer.h"
#include "vcl/classes/streams.h"
#include "vcl/controls/stdctrls.h"
#include "vcl/controls/input_driver.h"

using namespace vcl;

namespace {

// The order here is not alphabetical, so a test can tell that the editor sorts its value list: it
// expects wkFancy, wkOdd, wkPlain. The strings below must keep the order of the enumerators.
enum TWidgetKind { wkPlain, wkFancy, wkOdd };
VCL_ENUM(TWidgetKind, "wkPlain", "wkFancy", "wkOdd")

class TWidgetItem : public TCollectionItem {
  VCL_CLASS(TWidgetItem, TCollectionItem)
 public:
  explicit TWidgetItem(TCollection* c) : TCollectionItem(c) {}
  std::string FieldName;
  static void Published(TPropList& p) {
    // The field serves as both getter and setter, so an editor reads and writes it directly.
    p.Add<TWidgetItem>("FieldName", &TWidgetItem::FieldName, &TWidgetItem::FieldName);
  }
};

// A persistent object that is not a component. The inspector reaches its Title either by expanding
// the owner's Settings property or by being handed the object itself.
class TWidgetSettings : public TPersistent {
  VCL_CLASS(TWidgetSettings, TPersistent)
 public:
  std::string Title;
  static void Published(TPropList& p) {
    p.Add<TWidgetSettings>("Title", &TWidgetSettings::Title, &TWidgetSettings::Title);
  }
};

// Publishes a property for each default editor the tests ask for: string, ordinal, enum, float,
// collection and object. Version is the string that cannot be written.
class TWidget : public TComponent {
  VCL_CLASS(TWidget, TComponent)
 public:
  using CreateArg = TComponent;
  // The collection is told its item class here, so Items()->Add() yields a TWidgetItem; a test
  // casts the result on that basis.
  explicit TWidget(TComponent* owner) : TComponent(owner), items_(TWidgetItem::StaticClass()) {}
  std::string Caption;
  std::string Version = "1.0";
  int Count = 0;
  TWidgetKind Kind = wkPlain;
  double Ratio = 0.5;
  // Items and Settings hand out the address of a member. The widget keeps ownership, and the
  // pointers are good only as long as the widget lives.
  TCollection* Items() { return &items_; }
  TWidgetSettings* Settings() { return &settings_; }
  static void Published(TPropList& p) {
    p.Add<TWidget>("Caption", &TWidget::Caption, &TWidget::Caption);
    // A null setter makes the property read-only: SetValue("2.0") must throw EPropertyError and
    // leave "1.0" in place.
    p.Add<TWidget>("Version", &TWidget::Version, nullptr);
    p.Add<TWidget>("Count", &TWidget::Count, &TWidget::Count);
    p.Add<TWidget>("Kind", &TWidget::Kind, &TWidget::Kind);
    p.Add<TWidget>("Ratio", &TWidget::Ratio, &TWidget::Ratio);
    // Items and Settings have no setter because the objects themselves are never replaced; edits
    // go into their contents.
    p.Add<TWidget>("Items", &TWidget::Items, nullptr);
    p.Add<TWidget>("Settings", &TWidget::Settings, nullptr);
  }

 private:
  TCollection items_;
  TWidgetSettings settings_;
};

// Adds nothing to TWidget. It exists so that class filters and the choice of component editor can
// be tried on a derived class.
class TSpecialWidget : public TWidget {
  VCL_CLASS(TSpecialWidget, TWidget)
 public:
  explicit TSpecialWidget(TComponent* owner) : TWidget(owner) {}
};

// Only Caption in common with TWidget.
class TLabelThing : public TComponent {
  VCL_CLASS(TLabelThing, TComponent)
 public:
  using CreateArg = TComponent;
  explicit TLabelThing(TComponent* owner) : TComponent(owner) {}
  std::string Caption;
  static void Published(TPropList& p) { p.Add<TLabelThing>("Caption", &TLabelThing::Caption, &TLabelThing::Caption); }
};

// TEditorA and TEditorB behave exactly like TStringProperty. Only their type differs, which lets
// is<> tell which registration supplied the editor.
class TEditorA : public TStringProperty {
 public:
  using TStringProperty::TStringProperty;
};
class TEditorB : public TStringProperty {
 public:
  using TStringProperty::TStringProperty;
};
// The same kind of marker for object properties.
class TSettingsEditor : public TClassProperty {
 public:
  using TClassProperty::TClassProperty;
};

// Verbs: "Rename" sets the caption and tells the designer; "Dialog..." runs a modal form and counts a change only
// when it ends with OK.
class TWidgetEditor : public TComponentEditor {
 public:
  using TComponentEditor::TComponentEditor;
  int GetVerbCount() override { return 2; }
  // An index past the last verb gives an empty string.
  std::string GetVerb(int index) override { return index == 0 ? "Rename" : index == 1 ? "Dialog..." : ""; }
  // The cast is unchecked, so this editor may be registered only for TWidget and classes derived
  // from it. An index other than 0 or 1 does nothing.
  void ExecuteVerb(int index) override {
    auto* w = static_cast<TWidget*>(Component());
    if (index == 0) {
      w->Caption = "renamed";
      Designer()->Modified();
    } else if (index == 1) {
      // The dialog has no owner and lives on the stack, so leaving this block destroys it whatever
      // the result was.
      TForm dialog(nullptr);
      last_result = dialog.ShowModal();
      if (last_result == mrOk) Designer()->Modified();
    }
  }
  // Static because a test runs verbs through the host and never holds the editor object. The value
  // stays until the next dialog verb, so read it right after running one.
  static inline TModalResult last_result = mrNone;
};
// Only its verb list is checked, so it leaves ExecuteVerb alone.
class TSpecialEditor : public TComponentEditor {
 public:
  using TComponentEditor::TComponentEditor;
  int GetVerbCount() override { return 1; }
  std::string GetVerb(int) override { return "Special"; }
};

// Tells whether a property's editor is an E or derived from E. A null property gives false, so a
// property that was not found does not match any editor class.
template <class E>
bool is(const IProperty& p) {
  return p && dynamic_cast<E*>(p.get()) != nullptr;
}

class DesignerTest : public ::testing::Test {
 protected:
  // The host must stay declared before the widget: members are initialized in declaration order,
  // and the widget's initializer calls the host. Each test gets a fresh pair, with the
  // modification count at 0.
  TDesignerHost host;
  TWidget* widget = host.Add<TWidget>("Widget1");
};

TEST_F(DesignerTest, DefaultEditorsFollowThePropertyKind) {
  struct Case {
    const char* name;
    std::function<bool(const IProperty&)> check;
  } cases[] = {
      {"Caption", is<TStringProperty>}, {"Count", is<TOrdinalProperty>},    {"Kind", is<TEnumProperty>},
      {"Ratio", is<TFloatProperty>},    {"Items", is<TCollectionProperty>}, {"Settings", is<TClassProperty>},
  };
  for (const Case& c : cases) {
    IProperty p = host.Property(widget, c.name);
    // A fatal assertion, since the lines after it dereference p.
    ASSERT_TRUE(p) << c.name;
    EXPECT_TRUE(c.check(p)) << c.name;
    EXPECT_EQ(p->GetName(), c.name);
    EXPECT_EQ(p->GetComponent(0), widget);
  }
  // Both Settings and Items are object properties, so this checks that the collection editor is
  // kept for real collections.
  EXPECT_FALSE(is<TCollectionProperty>(host.Property(widget, "Settings")));
  EXPECT_TRUE(is<TComponentNameProperty>(host.Property(widget, "Name"))) << "inherited properties are offered too";
  EXPECT_TRUE(is<TStringProperty>(host.Property(widget->Settings(), "Title")));
}

TEST_F(DesignerTest, LastRegisteredMatchingPropertyEditorWins) {
  auto* special = host.Add<TSpecialWidget>("Special1");
  // A specific entry first, then a general one: the general one, registered last, wins.
  RegisterPropertyEditor(TypeInfo<std::string>(), TWidget::StaticClass(), "caption", PropertyEditorClass<TEditorA>());
  EXPECT_TRUE(is<TEditorA>(host.Property(widget, "Caption"))) << "names compare in any letter case";
  EXPECT_TRUE(is<TEditorA>(host.Property(special, "Caption"))) << "the class filter matches derived classes";
  EXPECT_FALSE(is<TEditorA>(host.Property(widget, "Version"))) << "another name";
  // A null class and an empty name act as wildcards, so this entry covers every string property,
  // Version included.
  RegisterPropertyEditor(TypeInfo<std::string>(), nullptr, "", PropertyEditorClass<TEditorB>());
  EXPECT_TRUE(is<TEditorB>(host.Property(widget, "Caption")));
  EXPECT_TRUE(is<TEditorB>(host.Property(widget, "Version")));
  // A filter on the derived class does not reach the base.
  RegisterPropertyEditor(TypeInfo<std::string>(), TSpecialWidget::StaticClass(), "", PropertyEditorClass<TEditorA>());
  // The third entry is the newest one that fits the special widget, so it beats TEditorB there.
  // The plain widget falls outside its class filter and stays with TEditorB.
  EXPECT_TRUE(is<TEditorA>(host.Property(special, "Caption")));
  EXPECT_TRUE(is<TEditorB>(host.Property(widget, "Caption")));
  // A class type matches its derived classes; another type never matches.
  RegisterPropertyEditor(TypeInfo<TPersistent*>(), nullptr, "", PropertyEditorClass<TSettingsEditor>());
  // TWidgetSettings and TCollection both descend from TPersistent, so one entry takes over both
  // properties, even the built-in collection editor of Items. The int property Count keeps its
  // default.
  EXPECT_TRUE(is<TSettingsEditor>(host.Property(widget, "Settings")));
  EXPECT_TRUE(is<TSettingsEditor>(host.Property(widget, "Items")));
  EXPECT_TRUE(is<TOrdinalProperty>(host.Property(widget, "Count")));
  // Unlike the class and the name, the type has no wildcard: null is refused.
  EXPECT_THROW(RegisterPropertyEditor(nullptr, nullptr, "", PropertyEditorClass<TEditorA>()), EDesignError);
}

TEST_F(DesignerTest, ValuesAreReadWrittenAndCountedAsModifications) {
  // Direct assignments bypass the editors and are not counted. The four SetValue calls that follow
  // (caption, count, kind, ratio) bring the count from 0 to 4.
  widget->Count = 5;
  widget->Kind = wkFancy;
  IProperty caption = host.Property(widget, "Caption");
  caption->SetValue("Hello");
  EXPECT_EQ(widget->Caption, "Hello");
  EXPECT_EQ(caption->GetValue(), "Hello");
  EXPECT_EQ(host.Designer().ModifiedCount(), 1);

  IProperty count = host.Property(widget, "Count");
  EXPECT_EQ(count->GetValue(), "5");
  count->SetValue("-12");
  EXPECT_EQ(widget->Count, -12);

  IProperty kind = host.Property(widget, "Kind");
  EXPECT_EQ(kind->GetValue(), "wkFancy");
  EXPECT_TRUE(kind->GetAttributes().Contains(paValueList));
  EXPECT_EQ(kind->ValueList(), (std::vector<std::string>{"wkFancy", "wkOdd", "wkPlain"}));
  kind->SetValue("wkOdd");
  EXPECT_EQ(widget->Kind, wkOdd);

  IProperty ratio = host.Property(widget, "Ratio");
  ratio->SetValue("0.25");
  EXPECT_DOUBLE_EQ(widget->Ratio, 0.25);
  EXPECT_EQ(host.Designer().ModifiedCount(), 4);

  // Refusals leave the value and the count alone.
  EXPECT_THROW(count->SetValue("12x"), EPropertyError);
  // The whole text has to be a number: neither "12x", which starts with one, nor an empty string
  // is taken as a value.
  EXPECT_THROW(count->SetValue(""), EPropertyError);
  EXPECT_THROW(kind->SetValue("wkNone"), EPropertyError);
  EXPECT_THROW(ratio->SetValue("half"), EPropertyError);
  EXPECT_THROW(host.Property(widget, "Version")->SetValue("2.0"), EPropertyError);
  EXPECT_EQ(widget->Count, -12);
  EXPECT_EQ(widget->Kind, wkOdd);
  EXPECT_EQ(widget->Version, "1.0");
  EXPECT_EQ(host.Designer().ModifiedCount(), 4);
}

TEST_F(DesignerTest, KindFilterAndMultipleSelection) {
  std::vector<std::string> names;
  // The filter keeps string properties only, so Count, Kind, Ratio, Items and Settings drop out.
  // The inherited Name comes first, then the widget's own in the order they were published.
  for (const IProperty& p : host.Properties(widget, TTypeKinds{tkLString, tkString})) names.push_back(p->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "Caption", "Version"}));

  auto* second = host.Add<TWidget>("Widget2");
  auto* label = host.Add<TLabelThing>("Label1");
  host.Select({widget, second});
  names.clear();
  for (const IProperty& p : host.Properties()) names.push_back(p->GetName());
  // A name belongs to one component, and the collection editor opens on one component: both drop out.
  EXPECT_EQ(std::count(names.begin(), names.end(), "Name"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Items"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Kind"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Caption"), 1);

  host.Select({widget, second, label});
  // Keeps the editor beyond the loop, when the list returned by Properties() is already gone.
  IProperty shared;
  names.clear();
  for (const IProperty& p : host.Properties()) {
    names.push_back(p->GetName());
    if (p->GetName() == "Caption") shared = p;
  }
  EXPECT_EQ(std::count(names.begin(), names.end(), "Count"), 0) << "only what all selected components have";
  ASSERT_TRUE(shared);
  // One editor stands for the Caption of all three components, although TLabelThing is not related
  // to TWidget beyond TComponent: the property is matched across classes.
  EXPECT_EQ(shared->PropCount(), 3);
  shared->SetValue("same");
  EXPECT_EQ(widget->Caption, "same");
  EXPECT_EQ(second->Caption, "same");
  EXPECT_EQ(label->Caption, "same");
  EXPECT_EQ(host.Designer().ModifiedCount(), 1) << "one change of three components is one modification";
  // An empty set of kinds selects nothing; it does not mean "no filter".
  EXPECT_TRUE(host.Properties(TTypeKinds{}).empty());
}

TEST_F(DesignerTest, ObjectPropertiesExpandAndCollectionsOpenTheCollectionEditor) {
  IProperty settings = host.Property(widget, "Settings");
  // An object property shows its class name in parentheses, not its contents.
  EXPECT_EQ(settings->GetValue(), "(TWidgetSettings)");
  EXPECT_TRUE(settings->GetAttributes().Contains(paSubProperties));
  std::vector<IProperty> subs;
  // Sub-properties arrive one by one through the callback, so they are collected here for use
  // after the call.
  settings->GetProperties([&](const IProperty& p) { subs.push_back(p); });
  ASSERT_EQ(subs.size(), 1u);
  EXPECT_EQ(subs[0]->GetName(), "Title");
  subs[0]->SetValue("Report");
  EXPECT_EQ(widget->Settings()->Title, "Report");
  EXPECT_EQ(host.Designer().ModifiedCount(), 1);

  IProperty items = host.Property(widget, "Items");
  EXPECT_TRUE(items->GetAttributes().Contains(paDialog));
  EXPECT_TRUE(host.CollectionEdits().empty());
  // Editing a collection reaches the host as a recorded request holding the component, the
  // collection and the property name, which the test can then inspect.
  items->Edit();
  ASSERT_EQ(host.CollectionEdits().size(), 1u);
  EXPECT_EQ(host.CollectionEdits()[0].component, widget);
  EXPECT_EQ(host.CollectionEdits()[0].collection, widget->Items());
  EXPECT_EQ(host.CollectionEdits()[0].name, "Items");

  // Items of a collection have their own editors, as the collection editor's inspector shows them.
  auto* item = static_cast<TWidgetItem*>(widget->Items()->Add());
  // The item is not a component either, yet the host finds its editors in the same way as for a
  // component.
  IProperty field = host.Property(item, "FieldName");
  ASSERT_TRUE(is<TStringProperty>(field));
  field->SetValue("Region");
  EXPECT_EQ(item->FieldName, "Region");
}

TEST_F(DesignerTest, ComponentEditorOfTheMostDerivedClassWins) {
  auto* special = host.Add<TSpecialWidget>("Special1");
  EXPECT_TRUE(host.Verbs(widget).empty()) << "no editor registered: no verbs";
  // The derived class is registered first on purpose. If the last registration won, as it does for
  // property editors, the special widget would show the verbs of TWidgetEditor.
  RegisterComponentEditor(TSpecialWidget::StaticClass(), ComponentEditorClass<TSpecialEditor>());
  RegisterComponentEditor(TWidget::StaticClass(), ComponentEditorClass<TWidgetEditor>());
  EXPECT_EQ(host.Verbs(widget), (std::vector<std::string>{"Rename", "Dialog..."}));
  EXPECT_EQ(host.Verbs(special), (std::vector<std::string>{"Special"})) << "registered earlier, but more derived";
  EXPECT_TRUE(host.Verbs(host.Root()).empty());

  host.ExecuteVerb(widget, 0);
  EXPECT_EQ(widget->Caption, "renamed");
  EXPECT_EQ(host.Designer().ModifiedCount(), 1);
  // Cleared so that the second "renamed" can only come from EditComponent.
  widget->Caption.clear();
  host.EditComponent(widget);  // the double click runs the first verb
  EXPECT_EQ(widget->Caption, "renamed");
  EXPECT_EQ(host.Designer().ModifiedCount(), 2);
}

TEST_F(DesignerTest, ModalDialogsCancelWithoutAHandlerAndAnswerThroughOne) {
  RegisterComponentEditor(TWidget::StaticClass(), ComponentEditorClass<TWidgetEditor>());
  // With no modal handler set, ShowModal comes back at once with mrCancel, so the verb leaves the
  // count at 0.
  host.ExecuteVerb(widget, 1);
  EXPECT_EQ(TWidgetEditor::last_result, mrCancel);
  EXPECT_EQ(host.Designer().ModifiedCount(), 0);

  // The handler plays the user and closes the dialog with OK. It is global, so the previous one is
  // kept and put back right after the verb; otherwise later dialogs would be answered with OK as
  // well.
  TModalHandler previous = SetModalHandler([](TCustomForm* form) { form->SetModalResult(mrOk); });
  host.ExecuteVerb(widget, 1);
  SetModalHandler(previous);
  EXPECT_EQ(TWidgetEditor::last_result, mrOk);
  EXPECT_EQ(host.Designer().ModifiedCount(), 1);
}

TEST_F(DesignerTest, TheFormBeingDesignedReportsToItsDesigner) {
  EXPECT_EQ(host.Root()->Designer(), &host.Designer());
  EXPECT_TRUE(host.Root()->ComponentState().Contains(csDesigning));
  EXPECT_TRUE(widget->ComponentState().Contains(csDesigning));
  host.Root()->Designer()->Modified();
  EXPECT_EQ(host.Designer().ModifiedCount(), 1);
}

TEST_F(DesignerTest, PaletteTakesTheClassLibraryRegistrations) {
  RegisterComponents("Widgets", {TWidget::StaticClass(), TLabelThing::StaticClass()});
  RegisterComponents("More", {TSpecialWidget::StaticClass()});
  // Repeating a page and a class adds neither: there are still two pages, and "Widgets" still
  // holds TWidget and TLabelThing in their first order.
  RegisterComponents("Widgets", {TWidget::StaticClass()});
  ASSERT_EQ(PalettePages().size(), 2u);
  EXPECT_EQ(PalettePages()[0].Name, "Widgets");
  EXPECT_EQ(PalettePages()[0].Classes, (std::vector<TClass>{TWidget::StaticClass(), TLabelThing::StaticClass()}));
  EXPECT_EQ(GetClass("TLabelThing"), TLabelThing::StaticClass()) << "palette classes can be streamed";
  EXPECT_THROW(RegisterComponents("", {TWidget::StaticClass()}), EComponentError);

  // Widget1 exists: the next free name is taken.
  TComponent* added = host.AddFromPalette("TWidget");
  EXPECT_EQ(added->Name(), "Widget2");
  EXPECT_EQ(added->Owner(), host.Root());
  EXPECT_TRUE(added->ComponentState().Contains(csDesigning));
  // Adding from the palette counts as a modification, while host.Add, which made Widget1, does
  // not.
  EXPECT_EQ(host.Designer().ModifiedCount(), 1);
  // TForm was not put on any palette page, so it cannot be added by name.
  EXPECT_THROW(host.AddFromPalette("TForm"), EDesignError);
}

// A host is created and destroyed first, so this shows that registration is refused again once the
// host is gone, not just before the first one.
TEST(DesignerHostLifetime, RegistrationWithoutADesignerIsRefused) {
  { TDesignerHost host; }
  EXPECT_THROW(RegisterComponents("Widgets", {TWidget::StaticClass()}), EComponentError);
}

// Adds a package folder to the designer fixture. SetUp runs after the host is built and TearDown
// before it is destroyed, so the folder is in place for the test body and emptied afterwards.
class PackageTest : public DesignerTest {
 protected:
  void SetUp() override { SetPackageFolder(Q_TEST_PACKAGE_DIR); }
  void TearDown() override { SetPackageFolder(""); }
};

TEST_F(PackageTest, InstallingAPackageRunsItsRegistration) {
  EXPECT_EQ(GetModuleHandle("TestPkg60.bpl"), nullptr);
  HMODULE module = host.InstallPackage("TestPkg60.bpl");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(GetModuleHandle("TestPkg60.bpl"), module);
  EXPECT_EQ(GetModuleHandle("testpkg60.BPL"), nullptr) << "file names compare exactly on this system";
  // Points the folder somewhere the file cannot be, so the lookup that follows can succeed only
  // through the already loaded module.
  SetPackageFolder("/nonexistent");
  EXPECT_EQ(GetModuleHandle("TestPkg60.bpl"), module) << "a loaded package is found by its library name too";
  SetPackageFolder(Q_TEST_PACKAGE_DIR);

  ASSERT_EQ(PalettePages().size(), 1u);
  EXPECT_EQ(PalettePages()[0].Name, "Gadgets");
  TComponent* gadget = host.AddFromPalette("TGadget");
  // The name is the class name without its leading T plus the first free number.
  EXPECT_EQ(gadget->Name(), "Gadget1");
  EXPECT_EQ(host.Verbs(gadget), (std::vector<std::string>{"Poke gadget"}));
  // The test has no C++ declaration of TGadget, so the verb's effect is read back through the
  // published Label property.
  host.ExecuteVerb(gadget, 0);
  EXPECT_EQ(host.Property(gadget, "Label")->GetValue(), "poked");

  // '@' names come from the export table, plain names from the dynamic linker.
  EXPECT_EQ(PackageExportNames(module), (std::vector<std::string>{"@Testpkg@Register$qqrv", "@Testpkg@Answer$qqrv"}));
  // GetProcAddress returns an untyped address. The cast has to match the exported function's real
  // signature, since the compiler cannot check it.
  auto answer = reinterpret_cast<int (*)()>(GetProcAddress(module, "@Testpkg@Answer$qqrv"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  auto plain = reinterpret_cast<int (*)()>(GetProcAddress(module, "testpkg_plain_answer"));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain(), 7);
  EXPECT_EQ(GetProcAddress(module, "@Testpkg@Missing$qqrv"), nullptr);
  // The error code is read straight after the failed lookup, before another call can replace it.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));

  // The gadget's destructor is code inside the package, so it must be deleted while the package is
  // still loaded.
  delete gadget;
  host.UninstallPackage(module);
  EXPECT_TRUE(PalettePages().empty()) << "an unloaded package's registrations go with it";
  EXPECT_EQ(GetClass("TGadget"), nullptr);
  EXPECT_THROW(host.UninstallPackage(module), EPackageError);
}

TEST_F(PackageTest, BadPackageNamesAndMissingFilesAreRefused) {
  // Written out instead of EXPECT_THROW because the message matters too. rfind with position 0
  // matches only at the start, so the text after the first line is left open.
  try {
    host.InstallPackage("Missing60.bpl");
    FAIL() << "a missing package loaded";
  } catch (const EPackageError& e) {
    EXPECT_EQ(e.Message().rfind("Can't load package Missing60.bpl.\n", 0), 0u) << e.Message();
  }
  // A package is given by bare name: an empty name, an extension alone and anything with a
  // directory part are refused.
  for (const char* name : {"", ".bpl", "../TestPkg60.bpl", "/tmp/TestPkg60.bpl", "sub/TestPkg60"})
    EXPECT_THROW(LoadPackage(name), EPackageError) << name;
  // A ".bpl" ending is dropped if present, then "lib" and ".so" are added, so both spellings lead
  // to the same file.
  EXPECT_EQ(PackageFileName("QCube60.bpl"), std::string(Q_TEST_PACKAGE_DIR) + "/libQCube60.so");
  EXPECT_EQ(PackageFileName("QCube60"), std::string(Q_TEST_PACKAGE_DIR) + "/libQCube60.so");
  // None of the failed loads left a palette page behind.
  EXPECT_TRUE(PalettePages().empty());
}

}  // namespace

namespace design_hit {

using namespace vcl;

// Takes the mouse in the designer when `claim` is set; counts the presses it gets.
template <class Base>
class THitProbe : public Base {
 public:
  explicit THitProbe(TComponent* owner) : Base(owner) {}
  bool claim = false;
  int presses = 0;
  // Answers the designer's question itself, without passing it to Base, so `claim` alone decides.
  // The answer goes back in the Result of the same message. Other messages, counted presses
  // included, go on to Base.
  void Dispatch(void* message) override {
    auto& m = *static_cast<TMessage*>(message);
    if (m.Msg == CM_DESIGNHITTEST) {
      m.Result = claim ? 1 : 0;
      return;
    }
    if (m.Msg == WM_LBUTTONDOWN) ++presses;
    Base::Dispatch(message);
  }
};

TEST(DesignHitTest, TheDesignerKeepsTheMouseUnlessTheControlClaimsIt) {
  TDesignerHost host;
  TForm* form = host.Root();
  form->SetBounds(0, 0, 300, 200);
  // Each control is 60 wide, so lefts of 10, 80 and 150 cover 10 to 70, 80 to 140 and 150 to 210.
  // They do not overlap, and a click reaches only the one intended.
  auto place = [&](TControl* c, int left) {
    c->SetParent(form);
    c->SetBounds(left, 10, 60, 40);
  };
  auto* kept = host.Add<THitProbe<TPanel>>("Kept");
  auto* claiming = host.Add<THitProbe<TPanel>>("Claiming");
  auto* graphic = host.Add<THitProbe<TGraphicControl>>("Graphic");
  place(kept, 10);
  place(claiming, 80);
  place(graphic, 150);
  claiming->claim = true;
  form->Show();

  // The presses and releases the designer kept, by control name (moves left out).
  auto kept_presses = [&] {
    std::vector<std::string> out;
    // A control that no longer exists is listed as "?". Whatever is neither a move nor a left
    // press is written as "up".
    for (const auto& k : host.Designer().KeptMouseMessages())
      if (k.msg != WM_MOUSEMOVE)
        out.push_back((k.control.Get() ? k.control.Get()->Name() : "?") + (k.msg == WM_LBUTTONDOWN ? " down" : " up"));
    return out;
  };
  ui::input_driver::Click(kept);
  EXPECT_EQ(kept->presses, 0) << "the designer kept the press";
  EXPECT_EQ(kept_presses(), (std::vector<std::string>{"Kept down", "Kept up"}));
  ASSERT_EQ(host.Selection()->Count(), 1);
  EXPECT_EQ(host.Selection()->Items(0), kept) << "a kept press selects the control";

  // Empties the record so that the next check covers only the two clicks that follow. The claimed
  // click leaves no entry, and just the graphic control's pair remains.
  host.Designer().ClearKeptMouseMessages();
  ui::input_driver::Click(claiming);
  EXPECT_EQ(claiming->presses, 1);
  ui::input_driver::Click(graphic);
  EXPECT_EQ(graphic->presses, 0) << "graphic children are asked too";
  EXPECT_EQ(host.Selection()->Items(0), graphic);
  EXPECT_EQ(kept_presses(), (std::vector<std::string>{"Graphic down", "Graphic up"}));

  // Outside design state the control has its mouse.
  graphic->SetDesigning(false);
  ui::input_driver::Click(graphic);
  EXPECT_EQ(graphic->presses, 1);
  form->Hide();
}

}  // namespace design_hit

// ---- the events page ----

namespace events_page {

// A control that publishes events of two types.
class TEventButton : public TPanel {
  // OnClick and OnDblClick take the same handler type and OnMouseDown another, which lets the
  // tests check that a handler is offered only where its type fits.
  VCL_CLASS(TEventButton, TPanel)
  explicit TEventButton(TComponent* owner) : TPanel(owner) {}
  static void Published(TPropList& p) {
    p.Add<TEventButton>("OnClick", &TEventButton::OnClick, &TEventButton::OnClick);
    p.Add<TEventButton>("OnDblClick", &TEventButton::OnDblClick, &TEventButton::OnDblClick);
    p.Add<TEventButton>("OnMouseDown", &TEventButton::OnMouseDown, &TEventButton::OnMouseDown);
  }
};

// The form being designed, with its handlers.
class TfrmDesigned : public TForm {
  VCL_CLASS(TfrmDesigned, TForm)
  explicit TfrmDesigned(TComponent* owner) : TForm(owner) {}
  // Each form keeps its own log, which later shows which of two forms a handler ran on.
  std::vector<std::string> heard;
  void ButtonClick(TObject* sender) { heard.push_back("click " + As<TComponent>(sender)->Name()); }
  void FormShow(TObject*) { heard.push_back("show"); }
  void ButtonMouseDown(TObject*, TMouseButton, TShiftState, int, int) { heard.push_back("down"); }
  // Only methods listed here can be chosen or stored by name. FormShow comes before ButtonClick,
  // yet the value list is expected in alphabetical order.
  static void PublishedMethods(TMethodList& m) {
    m.Add<TfrmDesigned>("FormShow", &TfrmDesigned::FormShow);
    m.Add<TfrmDesigned>("ButtonMouseDown", &TfrmDesigned::ButtonMouseDown);
    m.Add<TfrmDesigned>("ButtonClick", &TfrmDesigned::ButtonClick);
  }
};

// Looks in the events of the current selection, so select first. Returns null when no event has
// that exact name.
IProperty page_entry(TDesignerHost& host, const std::string& name) {
  for (const IProperty& p : host.Events())
    if (p->GetName() == name) return p;
  return nullptr;
}

// Streams the whole form in binary and returns the bytes as a string, so that a test can search
// them. The size is passed along because the data may contain zero bytes.
std::string stored(TComponent* root) {
  TMemoryStream m;
  TWriter w(&m);
  w.WriteRootComponent(root);
  return std::string(reinterpret_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size()));
}

// "OnClick = ButtonClick" as the stored form has it: the name, then the identifier.
std::string named(const std::string& event, const std::string& handler) {
  // Both names are preceded by a length byte, and 0x07 marks an identifier. For OnClick and
  // ButtonClick the bytes are 7, "OnClick", 0x07, 11, "ButtonClick"; the first 7 is a length, the
  // second the mark.
  return char(event.size()) + event + char(0x07) + char(handler.size()) + handler;
}

TEST(EventsPage, ChoosingAHandlerBindsItAndTheStoredFormNamesIt) {
  // The reader creates the buttons from the class name in the stream, so the class must be
  // registered before the form is read back.
  RegisterClass(TEventButton::StaticClass());
  TDesignerHost host(TfrmDesigned::StaticClass());
  auto* form = dynamic_cast<TfrmDesigned*>(host.Root());
  ASSERT_NE(form, nullptr);
  form->SetBounds(0, 0, 300, 200);
  auto* b1 = host.Add<TEventButton>("Button1");
  auto* b2 = host.Add<TEventButton>("Button2");
  b1->SetParent(form);
  b1->SetBounds(10, 10, 80, 30);
  b2->SetParent(form);
  b2->SetBounds(100, 10, 80, 30);
  form->Show();

  // Clicking the button on the designed form selects it; its page lists its events (the panel's own first) and
  // nothing else.
  ui::input_driver::Click(b1);
  ASSERT_EQ(host.Selection()->Count(), 1);
  std::vector<std::string> names;
  for (const IProperty& p : host.Events()) names.push_back(p->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"OnResize", "OnClick", "OnDblClick", "OnMouseDown"}));
  IProperty on_click = page_entry(host, "OnClick");
  ASSERT_TRUE(on_click);
  EXPECT_EQ(on_click->GetValue(), "");
  EXPECT_TRUE(on_click->GetAttributes().Contains(paValueList));
  EXPECT_EQ(on_click->ValueList(), (std::vector<std::string>{"ButtonClick", "FormShow"})) << "its type only";
  EXPECT_EQ(page_entry(host, "OnMouseDown")->ValueList(), std::vector<std::string>{"ButtonMouseDown"});

  on_click->SetValue("ButtonClick");
  EXPECT_EQ(on_click->GetValue(), "ButtonClick");
  EXPECT_EQ(host.Designer().ModifiedCount(), 1);
  EXPECT_NE(stored(form).find(named("OnClick", "ButtonClick")), std::string::npos);

  // A method of another type, or one the form does not publish, is refused and changes nothing.
  EXPECT_THROW(on_click->SetValue("ButtonMouseDown"), EPropertyError);
  EXPECT_THROW(on_click->SetValue("ButtonClik"), EPropertyError);
  EXPECT_EQ(on_click->GetValue(), "ButtonClick");
  EXPECT_EQ(host.Designer().ModifiedCount(), 1);

  // Both buttons selected: one choice binds both.
  host.Select({b1, b2});
  // Handler names are accepted in any letter case, but the value read back has the published
  // spelling, "FormShow".
  page_entry(host, "OnDblClick")->SetValue("formshow");
  EXPECT_EQ(page_entry(host, "OnDblClick")->GetValue(), "FormShow");
  // Asks the second button directly, to show that the choice reached more than the first one
  // selected.
  EXPECT_EQ(form->MethodName(b2->OnDblClick.Method()), "FormShow");

  // The stored form reads back into a fresh form bound to its own handlers, which the clicks reach.
  const std::string bytes = stored(form);
  EXPECT_NE(bytes.find(named("OnDblClick", "FormShow")), std::string::npos);
  TMemoryStream in;
  in.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // Writing leaves the position at the end, so it is moved back to the start before reading.
  in.SetPosition(0);
  // This form is made outside the designer, so a click runs the handler instead of selecting the
  // button.
  TfrmDesigned fresh(nullptr);
  TReader(&in).ReadRootComponent(&fresh);
  auto* read = dynamic_cast<TEventButton*>(fresh.FindComponent("Button1"));
  ASSERT_NE(read, nullptr);
  fresh.SetBounds(0, 0, 300, 200);
  fresh.Show();
  ui::input_driver::Click(read);
  EXPECT_EQ(fresh.heard, std::vector<std::string>{"click Button1"});
  // Had the stream kept the old form's handlers, the click would have been logged here instead.
  EXPECT_TRUE(form->heard.empty());
  fresh.Hide();

  // Clearing unbinds, and the stored form no longer names it.
  host.Select({b1});
  page_entry(host, "OnClick")->SetValue("");
  EXPECT_FALSE(b1->OnClick);
  EXPECT_EQ(page_entry(host, "OnClick")->GetValue(), "");
  // Only the first button ever had ButtonClick on its OnClick, so clearing that one binding
  // removes the pair from the stored form.
  EXPECT_EQ(stored(form).find(named("OnClick", "ButtonClick")), std::string::npos);
  // A handler bound in code has no name to show.
  b1->OnClick = [](TObject*) {};
  EXPECT_EQ(page_entry(host, "OnClick")->GetValue(), "");
  form->Hide();
}

}  // namespace events_page
