/*
 * Tests methods that a class publishes by name and the events they can be bound to. Each class's
 * table merges its own entries into those of its parent, and lookups return an entry holding the
 * name, the declaring class and the event type. SetMethodProp uses such an entry to bind an event
 * property to an object, after checking type and class. MethodName goes the other way, from a
 * bound method back to its published name. The forms log their calls in a shared list, so the
 * tests can see which method ran.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcl/classes/component.h"
#include "vcl/classes/timer.h"
#include "vcl/classes/typinfo.h"

namespace published_methods_test {

using namespace vcl;

using TCountEvent = TClosure<void(TObject* Sender, int& Count)>;
// Ties the closure type to its declared name, which TypeInfo reports and the first test checks.
VCL_EVENT(TCountEvent)

class TButtonish : public TComponent {
  VCL_CLASS(TButtonish, TComponent)
  using CreateArg = TComponent;
  explicit TButtonish(TComponent* owner) : TComponent(owner) {}
  TNotifyEvent OnClick;
  TCountEvent OnCount;
  static void Published(TPropList& p) {
    p.Add<TButtonish>("OnClick", &TButtonish::OnClick, &TButtonish::OnClick);
    p.Add<TButtonish>("OnCount", &TButtonish::OnCount, &TButtonish::OnCount);
  }
};

class TBaseForm : public TComponent {
  VCL_CLASS(TBaseForm, TComponent)
  using CreateArg = TComponent;
  explicit TBaseForm(TComponent* owner) : TComponent(owner) {}
  // Filled by the handlers of this class and its descendants, in the order they were called.
  std::vector<std::string> heard;
  void FormShow(TObject*) { heard.push_back("base show"); }
  // Changes count through the reference, so the caller can see that the argument was not copied on
  // its way through the event.
  void Tally(TObject*, int& count) { count += 1; }
  static void PublishedMethods(TMethodList& m) {
    m.Add<TBaseForm>("FormShow", &TBaseForm::FormShow);
    m.Add<TBaseForm>("Tally", &TBaseForm::Tally);
  }
};

// Publishes a method of its own and one more under a base's name; a class that publishes none inherits the table.
class TMyForm : public TBaseForm {
  VCL_CLASS(TMyForm, TBaseForm)
  using CreateArg = TComponent;
  explicit TMyForm(TComponent* owner) : TBaseForm(owner) {}
  void ButtonClick(TObject*) { heard.push_back("click"); }
  void MyShow(TObject*) { heard.push_back("my show"); }
  static void PublishedMethods(TMethodList& m) {
    m.Add<TMyForm>("ButtonClick", &TMyForm::ButtonClick);
    // Differs from the base's "FormShow" only in case, so it replaces that entry, and it leads to
    // a method with another C++ name. This shows that the published name decides, not the
    // identifier.
    m.Add<TMyForm>("FORMSHOW", &TMyForm::MyShow);
  }
};

// Publishes nothing itself, so its table must equal the one of TMyForm.
class TPlainForm : public TMyForm {
  VCL_CLASS(TPlainForm, TMyForm)
  using CreateArg = TComponent;
  explicit TPlainForm(TComponent* owner) : TMyForm(owner) {}
};

TEST(PublishedMethods, TablesInheritAndLookupsIgnoreCase) {
  const auto& methods = TMyForm::StaticClass()->Methods();
  // Two entries from the base plus two here make three, because FORMSHOW reuses slot 0 and only
  // ButtonClick is appended.
  ASSERT_EQ(methods.size(), 3u);
  EXPECT_EQ(methods[0]->Name, "FORMSHOW");  // takes the base's place
  EXPECT_EQ(methods[1]->Name, "Tally");
  EXPECT_EQ(methods[2]->Name, "ButtonClick");
  EXPECT_EQ(TPlainForm::StaticClass()->Methods(), methods);
  EXPECT_EQ(TBaseForm::StaticClass()->Methods().size(), 2u);
  EXPECT_TRUE(TComponent::StaticClass()->Methods().empty());

  TPlainForm form(nullptr);
  ASSERT_NE(form.MethodAddress("buttonclick"), nullptr);
  EXPECT_EQ(form.MethodAddress("buttonclick")->Name, "ButtonClick");
  // Owner is the class that published the entry, not the class of the object asked, which is
  // TPlainForm here.
  EXPECT_EQ(form.MethodAddress("formshow")->Owner, TMyForm::StaticClass());
  EXPECT_EQ(form.MethodAddress("Missing"), nullptr);

  // Event types come from the signatures and carry their declared names.
  EXPECT_EQ(form.MethodAddress("ButtonClick")->EventType, TypeInfo<TNotifyEvent>());
  EXPECT_EQ(form.MethodAddress("Tally")->EventType, TypeInfo<TCountEvent>());
  EXPECT_EQ(TypeInfo<TNotifyEvent>()->Name, "TNotifyEvent");
  EXPECT_EQ(TypeInfo<TCountEvent>()->Name, "TCountEvent");
  EXPECT_EQ(TypeInfo<TCountEvent>()->Kind, tkMethod);
  EXPECT_EQ(GetPropInfo(TButtonish::StaticClass(), "OnCount")->PropType, TypeInfo<TCountEvent>());
}

TEST(PublishedMethods, BindsAndNamesOnlyTheObjectsOwnMethods) {
  TMyForm form(nullptr);
  TMyForm other(nullptr);
  TButtonish button(&form);
  // The property records are looked up once and serve both for setting the events and for reading
  // them back.
  const TPropInfo* on_click = GetPropInfo(&button, "OnClick");
  const TPropInfo* on_count = GetPropInfo(&button, "OnCount");

  // Binding needs both parts: the object to call and the table entry that says which method.
  SetMethodProp(&button, on_click, &form, form.MethodAddress("ButtonClick"));
  ASSERT_TRUE(button.OnClick.Assigned());
  button.OnClick(&button);
  EXPECT_EQ(form.heard, std::vector<std::string>{"click"});
  EXPECT_EQ(form.MethodName(GetMethodProp(&button, on_click)), "ButtonClick");
  // The same as bound in code to that very method.
  EXPECT_EQ(form.MethodName(TNotifyEvent(&form, &TMyForm::ButtonClick).Method()), "ButtonClick");
  // The result is the spelling used when publishing, not the C++ name MyShow.
  EXPECT_EQ(form.MethodName(TNotifyEvent(&form, &TMyForm::MyShow).Method()), "FORMSHOW");
  EXPECT_EQ(form.MethodName(TNotifyEvent(static_cast<TBaseForm*>(&form), &TBaseForm::FormShow).Method()),
            "");                                                      // hidden by FORMSHOW
  EXPECT_EQ(other.MethodName(GetMethodProp(&button, on_click)), "");  // another form's method
  // A lambda belongs to no published method, so it has no name to report. The same goes for an
  // empty method on the next line.
  EXPECT_EQ(form.MethodName(TNotifyEvent([](TObject*) {}).Method()), "");
  EXPECT_EQ(form.MethodName(TMethod{}), "");

  int count = 5;
  SetMethodProp(&button, on_count, &form, form.MethodAddress("Tally"));
  // Tally adds 1 to the caller's variable, so 5 becomes 6.
  button.OnCount(&button, count);
  EXPECT_EQ(count, 6);

  // A method of another event type, or of a class `data` is not, is refused and leaves the event as it was.
  EXPECT_THROW(SetMethodProp(&button, on_click, &form, form.MethodAddress("Tally")), EPropertyError);
  TBaseForm base(nullptr);
  // ButtonClick is declared in TMyForm, and base is only a TBaseForm, so calling it there would
  // use an object of the wrong class.
  EXPECT_THROW(SetMethodProp(&button, on_click, &base, form.MethodAddress("ButtonClick")), EPropertyError);
  EXPECT_EQ(form.MethodName(GetMethodProp(&button, on_click)), "ButtonClick");

  // A null entry clears the event, even though an object is passed along.
  SetMethodProp(&button, on_click, &form, nullptr);
  EXPECT_FALSE(button.OnClick.Assigned());
}

}  // namespace published_methods_test
