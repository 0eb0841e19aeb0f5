// A stored form whose cube, slice, grid and chart name a handler for every event they publish.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "chart/quorin_chart.h"
#include "components/cube/quorin_cube.h"
#include "components/grid/quorin_grid.h"
#include "components/slice/quorin_slice.h"
#include "support/fpc_oracle.h"
#include "support/oracle.h"
#include "vcl/classes/object_text.h"
#include "vcl/classes/streams.h"
#include "vcl/controls/forms.h"

namespace stored_events_test {
namespace {

using namespace Quorincube;

// Publishes one handler for each event type of those components, named after the type ("MouseEventHandler" for
// a TMouseEvent); each records the type it heard.
class TfrmEvents : public vcl::TForm {
  VCL_CLASS(TfrmEvents, vcl::TForm)
  explicit TfrmEvents(vcl::TComponent* owner) : vcl::TForm(owner) {}
  // Filled in call order, one entry per handler run on this instance. Each form keeps its own
  // list, so it shows which form was called.
  std::vector<std::string> heard;

  // E supplies only the recorded name and A... only the signature, so one body fits every event.
  // Two event types with equal parameters still get separate handlers, because E differs.
  template <class E, class... A>
  void Heard(A...) {
    heard.push_back(vcl::TypeInfo<E>()->Name);
  }

  // Must cover each event type that the four components publish. A component event of a type
  // absent here makes the lookup in the test return null and stops it with the property's name.
  static void PublishedMethods(vcl::TMethodList& m) {
    publish<vcl::TNotifyEvent>(m);
    publish<vcl::TMouseEvent>(m);
    publish<vcl::TMouseMoveEvent>(m);
    publish<vcl::TKeyEvent>(m);
    publish<vcl::TKeyPressEvent>(m);
    publish<vcl::TDragOverEvent>(m);
    publish<vcl::TDragDropEvent>(m);
    publish<vcl::TStartDragEvent>(m);
    publish<vcl::TCanResizeEvent>(m);
    publish<vcl::TConstrainedResizeEvent>(m);
    publish<vcl::TContextPopupEvent>(m);
    publish<vcl::TStartDockEvent>(m);
    publish<vcl::TDockOverEvent>(m);
    publish<vcl::TDockDropEvent>(m);
    publish<vcl::TUnDockEvent>(m);
    publish<TQuorinGrid::TMoveDimensionEvent>(m);
    publish<TQuorinGrid::TDimTitleClickEvent>(m);
    publish<TQuorinGrid::TDimValueClickEvent>(m);
    publish<TQuorinGrid::TFactHeadingClickEvent>(m);
    publish<TQuorinGrid::TFactValueClickEvent>(m);
    publish<TActionWaitEvent>(m);
    publish<TErrorLoadingEvent>(m);
    publish<TDimMappingEvent>(m);
    publish<TFilterDimEvent>(m);
  }

  // Swaps the leading letter for a suffix: "TNotifyEvent" becomes "NotifyEventHandler".
  // Registration and lookup both go through here, so the two spellings cannot drift apart.
  static std::string handler_of(const vcl::TTypeInfo* event_type) { return event_type->Name.substr(1) + "Handler"; }

 private:
  template <class E>
  static void publish(vcl::TMethodList& m) {
    // The null pointer carries only a type: publish_as deduces A... from the closure behind E and
    // leaves its pointer parameter unnamed and unread.
    publish_as<E>(m, static_cast<E*>(nullptr));
  }
  template <class E, class... A>
  static void publish_as(vcl::TMethodList& m, vcl::TClosure<void(A...)>*) {
    m.Add<TfrmEvents>(handler_of(vcl::TypeInfo<E>()).c_str(), &TfrmEvents::Heard<E, A...>);
  }
};

// Gives two upper-case digits per byte, high half first, with no separators: 0x4F becomes "4F". An
// empty stream gives an empty string.
std::string hex_of(vcl::TMemoryStream& m) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (int64_t i = 0; i < m.Size(); ++i) out += {digits[m.Memory()[i] >> 4], digits[m.Memory()[i] & 15]};
  return out;
}

std::string write_form(vcl::TComponent* form) {
  vcl::TMemoryStream m;
  vcl::TWriter w(&m);
  w.WriteRootComponent(form);
  return hex_of(m);
}

// Keeps the properties whose type is a method, in the order GetPropList returns them.
std::vector<const vcl::TPropInfo*> events_of(vcl::TComponent* c) {
  std::vector<const vcl::TPropInfo*> events;
  for (const vcl::TPropInfo* p : vcl::GetPropList(c->ClassType()))
    if (p->PropType->Kind == vcl::tkMethod) events.push_back(p);
  return events;
}

TEST(StoredEvents, EveryEventOfTheCubeSliceGridAndChartNamedReadAndWrittenBack) {
  // The reader creates components from the class names in the stream, so the classes have to be
  // registered before the form is read back.
  vcl::RegisterClasses({TQuorinCube::StaticClass(), TQuorinSlice::StaticClass(), TQuorinGrid::StaticClass(),
                        TQuorinChart::StaticClass()});
  vcl::TOwned<TfrmEvents> form(new TfrmEvents(nullptr));
  form->SetName("frmEvents");
  auto* cube = new TQuorinCube(form.get());
  cube->SetName("Cube1");
  auto* slice = new TQuorinSlice(form.get());
  slice->SetName("Slice1");
  auto* grid = new TQuorinGrid(form.get());
  grid->SetName("Grid1");
  grid->SetParent(form.get());
  auto* chart = new TQuorinChart(form.get());
  chart->SetName("Chart1");
  chart->SetParent(form.get());
  const std::vector<vcl::TComponent*> parts = {cube, slice, grid, chart};

  // Every event bound to the form's handler of its type: the form must publish one for each.
  std::map<std::string, std::string> expected;  // "Grid1.OnClick" -> "NotifyEventHandler"
  for (vcl::TComponent* c : parts) {
    // Without this check a component listing no events would skip the inner loop and pass
    // untested.
    ASSERT_FALSE(events_of(c).empty()) << c->Name();
    for (const vcl::TPropInfo* p : events_of(c)) {
      const vcl::TMethodInfo* m = form->MethodAddress(TfrmEvents::handler_of(p->PropType));
      ASSERT_NE(m, nullptr) << c->Name() << "." << p->Name << " is a " << p->PropType->Name;
      vcl::SetMethodProp(c, p, form.get(), m);
      // The component name is part of the key because several components can publish an event of
      // the same name.
      expected[c->Name() + "." + p->Name] = m->Name;
    }
  }
  // The reference bytes: both the text conversion and the second form's output are compared with
  // this string.
  const std::string stored = write_form(form.get());

  // The text form names each handler once per event, and turns back into the same bytes.
  const std::string text =
      test_support::run_oracle("'" + vcl_test::FpcOracle("filer_oracle") + "' totext", stored + "\n");
  for (const auto& [event, handler] : expected) {
    // Drops the component, so "Grid1.OnClick" yields "OnClick = NotifyEventHandler". Which
    // component holds the binding is checked after reading.
    const std::string line = event.substr(event.find('.') + 1) + " = " + handler + "\n";
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  vcl::TStringStream text_stream(text);
  vcl::TMemoryStream from_text;
  vcl::ObjectTextToBinary(&text_stream, &from_text);
  EXPECT_EQ(hex_of(from_text), stored);

  // Read into a fresh form: every event bound to that form's handler, which hears it; written back unchanged.
  vcl::TOwned<TfrmEvents> read(new TfrmEvents(nullptr));
  read->SetName("frmEvents");
  // The conversion wrote into this stream, so it is rewound for the reader to start at the first
  // byte.
  from_text.SetPosition(0);
  {
    vcl::TReader reader(&from_text);
    reader.ReadRootComponent(read.get());
  }
  size_t bound = 0;
  for (const auto& [event, handler] : expected) {
    const size_t dot = event.find('.');
    vcl::TComponent* c = read->FindComponent(event.substr(0, dot));
    ASSERT_NE(c, nullptr) << event;
    const vcl::TPropInfo* p = vcl::GetPropInfo(c, event.substr(dot + 1));
    EXPECT_EQ(read->MethodName(vcl::GetMethodProp(c, p)), handler) << event;
    // Both forms share one class and thus the same handler code. Only the instance in the closure
    // differs, so the first form must not recognise the method as its own.
    EXPECT_EQ(form->MethodName(vcl::GetMethodProp(c, p)), "") << event << " is bound to the form read";
    ++bound;
  }
  EXPECT_EQ(bound, expected.size());
  auto* read_grid = dynamic_cast<TQuorinGrid*>(read->FindComponent("Grid1"));
  auto* read_cube = dynamic_cast<TQuorinCube*>(read->FindComponent("Cube1"));
  ASSERT_TRUE(read_grid && read_cube);
  read_grid->OnClick(read_grid);
  read_cube->OnActionWait(read_cube, wat_open, true);
  // The exact list also shows that reading the form fired none of its handlers.
  EXPECT_EQ(read->heard, (std::vector<std::string>{"TNotifyEvent", "TActionWaitEvent"}));
  EXPECT_EQ(write_form(read.get()), stored);
}

}  // namespace
}  // namespace stored_events_test
