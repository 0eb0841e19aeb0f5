// The members the grid takes over from the class library's control and publishes: the whole published list in the
// component's order, a stored form that sets each of them read and written back unchanged (the filer's bytes, and
// its text form through the reference filer), each inherited event fired once by input given as a user gives it,
// an anchored grid following its form, AutoSize, and the pop-up menu on a right click.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "components/grid/quorin_grid.h"
#include "support/fpc_oracle.h"
#include "support/grid_form.h"
#include "support/oracle.h"
#include "vcl/classes/filer.h"
#include "vcl/classes/object_text.h"
#include "vcl/classes/streams.h"
#include "vcl/classes/typinfo.h"
#include "vcl/controls/drag.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/input_driver.h"
#include "vcl/controls/menus.h"
#include "vcl/controls/stdctrls.h"
#include "vcl/controls/window.h"

namespace slice_test {
namespace {

using vcl::TPoint;

// The grid's own published members, in declaration order.
const std::vector<std::string> kOwnMembers = {"Active",
                                              "ViewSettings",
                                              "BorderStyle",
                                              "AllowDimOutside",
                                              "AllowFilter",
                                              "AllowExpand",
                                              "AllowPivot",
                                              "AllowTitle",
                                              "AllowFactFilter",
                                              "PercentState",
                                              "TotalsString",
                                              "Title",
                                              "TitleAlign",
                                              "FactsCaption",
                                              "ShowFactsBitmap",
                                              "Footer",
                                              "Header",
                                              "TitleBkColor",
                                              "DimBkColor",
                                              "DimTitleBkColor",
                                              "DimTitleInactiveBkColor",
                                              "DimTitleDragBkColor",
                                              "DimFilterBkColor",
                                              "DimOutsideBkColor",
                                              "HeadingBkColor",
                                              "DataGridColor",
                                              "DataBkColor",
                                              "UnusedDataAreaColor",
                                              "TotalBkColor",
                                              "GrandTotalBkColor",
                                              "TitleFont",
                                              "DimFont",
                                              "DimTitleFont",
                                              "DimFilterFont",
                                              "HeadingFont",
                                              "DataFont",
                                              "TotalFont",
                                              "GrandTotalFont",
                                              "OnMoveDimension",
                                              "OnLayoutChanged",
                                              "OnTitleClick",
                                              "OnTitleDblClick",
                                              "OnDimTitleClick",
                                              "OnDimTitleDblClick",
                                              "OnDimValueClick",
                                              "OnDimValueDblClick",
                                              "OnFactHeadingClick",
                                              "OnFactHeadingDblClick",
                                              "OnFactValueClick",
                                              "OnFactValueDblClick",
                                              "OnFactFiltered"};

// The inherited members it publishes, in their order.
const std::vector<std::string> kInheritedMembers = {
    "Align",          "Anchors",     "AutoSize",    "Color",
    "Constraints",    "Enabled",     "ParentColor", "ParentFont",
    "PopupMenu",      "ShowHint",    "TabOrder",    "TabStop",
    "Visible",        "OnCanResize", "OnClick",     "OnConstrainedResize",
    "OnContextPopup", "OnDockDrop",  "OnDockOver",  "OnDblClick",
    "OnDragDrop",     "OnDragOver",  "OnEndDock",   "OnEndDrag",
    "OnEnter",        "OnExit",      "OnMouseDown", "OnMouseMove",
    "OnMouseUp",      "OnKeyDown",   "OnKeyPress",  "OnKeyUp",
    "OnResize",       "OnStartDock", "OnStartDrag", "OnUnDock"};

TEST(GridMembers, PublishedListInTheComponentsOrder) {
  ASSERT_EQ(kInheritedMembers.size(), 36u);
  // First what every component and control publishes here: the component's name and tag, the control's bounds
  // and hint, and what this controls layer publishes for every control besides (Caption, Font, ParentShowHint).
  std::vector<std::string> expected = {"Name",   "Tag",     "Left", "Top",  "Width",
                                       "Height", "Caption", "Font", "Hint", "ParentShowHint"};
  expected.insert(expected.end(), kOwnMembers.begin(), kOwnMembers.end());
  expected.insert(expected.end(), kInheritedMembers.begin(), kInheritedMembers.end());
  std::vector<std::string> published;
  for (const vcl::TPropInfo* p : vcl::GetPropList(TQuorinGrid::StaticClass())) published.push_back(p->Name);
  EXPECT_EQ(published, expected);

  const struct {
    const char* name;
    vcl::TTypeKind kind;
    int32_t default_value;
  } kinds[] = {
      {"Align", vcl::tkEnumeration, vcl::alNone},    {"Anchors", vcl::tkSet, 3},  // [akLeft, akTop]
      {"AutoSize", vcl::tkEnumeration, 0},           {"Color", vcl::tkInteger, static_cast<int32_t>(vcl::clWindow)},
      {"Constraints", vcl::tkClass, vcl::NoDefault}, {"Enabled", vcl::tkEnumeration, 1},
      {"PopupMenu", vcl::tkClass, vcl::NoDefault},   {"Visible", vcl::tkEnumeration, 1}};
  for (const auto& k : kinds) {
    const vcl::TPropInfo* p = vcl::GetPropInfo(TQuorinGrid::StaticClass(), k.name);
    ASSERT_NE(p, nullptr) << k.name;
    EXPECT_EQ(p->PropType->Kind, k.kind) << k.name;
    EXPECT_EQ(p->Default, k.default_value) << k.name;
  }
  EXPECT_EQ(vcl::GetPropInfo(TQuorinGrid::StaticClass(), "PopupMenu")->PropType->ClassType,
            vcl::TPopupMenu::StaticClass());
  EXPECT_EQ(vcl::GetEnumName(vcl::GetPropInfo(TQuorinGrid::StaticClass(), "Anchors")->PropType->CompType, 2),
            "akRight");
  for (size_t i = 13; i < kInheritedMembers.size(); ++i)
    EXPECT_EQ(vcl::GetPropInfo(TQuorinGrid::StaticClass(), kInheritedMembers[i])->PropType->Kind, vcl::tkMethod)
        << kInheritedMembers[i];
}

// ---- a stored form ----

std::string hex_of(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

std::string stream_bytes(vcl::TMemoryStream& m) {
  std::string bytes(static_cast<size_t>(m.Size()), '\0');
  m.SetPosition(0);
  m.Read(bytes.data(), m.Size());
  return bytes;
}

// A form as the writer stores it, whose grid sets every inherited member a form can store (its handlers are bound
// in code below, so the stored form names none): aligned to the bottom with anchors of its own, a
// reference to a pop-up menu read after it, and a second grid anchored to every side of the form.
const char* const kStoredForm =
    "object Host: TForm\n"
    "  Left = 0\n"
    "  Top = 0\n"
    "  Width = 640\n"
    "  Height = 480\n"
    "  Color = clBtnFace\n"
    "  Font.Charset = DEFAULT_CHARSET\n"
    "  Font.Color = clWindowText\n"
    "  Font.Height = -11\n"
    "  Font.Name = 'MS Sans Serif'\n"
    "  Font.Style = []\n"
    "  ParentColor = False\n"
    "  Visible = False\n"
    "  TabOrder = -1\n"
    "  TabStop = False\n"
    "  object Anchored: TQuorinGrid\n"
    "    Left = 10\n"
    "    Top = 10\n"
    "    Width = 300\n"
    "    Height = 150\n"
    "    Font.Charset = DEFAULT_CHARSET\n"
    "    Font.Color = clWindowText\n"
    "    Font.Height = -11\n"
    "    Font.Name = 'MS Sans Serif'\n"
    "    Font.Style = []\n"
    "    ViewSettings.Dims = <>\n"
    "    ViewSettings.Facts = <>\n"
    "    ViewSettings.FPErrString = 'FPErr'\n"
    "    Anchors = [akLeft, akTop, akRight, akBottom]\n"
    "    ParentColor = False\n"
    "    TabOrder = 0\n"
    "    TabStop = True\n"
    "  end\n"
    "  object Grid: TQuorinGrid\n"
    "    Left = 0\n"
    "    Top = 153\n"
    "    Width = 632\n"
    "    Height = 300\n"
    "    Font.Charset = DEFAULT_CHARSET\n"
    "    Font.Color = clWindowText\n"
    "    Font.Height = -11\n"
    "    Font.Name = 'MS Sans Serif'\n"
    "    Font.Style = []\n"
    "    Hint = 'Sales by region'\n"
    "    ParentShowHint = False\n"
    "    ViewSettings.Dims = <>\n"
    "    ViewSettings.Facts = <>\n"
    "    ViewSettings.FPErrString = 'FPErr'\n"
    "    Title = 'Sales'\n"
    "    UnusedDataAreaColor = clWindow\n"
    "    Align = alBottom\n"
    "    Anchors = [akLeft, akTop, akRight]\n"
    "    AutoSize = True\n"
    "    Color = clInfoBk\n"
    "    Constraints.MaxHeight = 400\n"
    "    Constraints.MinWidth = 200\n"
    "    Enabled = False\n"
    "    ParentColor = False\n"
    "    ParentFont = False\n"
    "    PopupMenu = GridMenu\n"
    "    ShowHint = True\n"
    "    TabOrder = 1\n"
    "    TabStop = False\n"
    "    Visible = False\n"
    "  end\n"
    "  object GridMenu: TPopupMenu\n"
    "  end\n"
    "end\n";

TEST(GridMembers, StoredFormReadAndWrittenBackUnchanged) {
  vcl::RegisterClasses({TQuorinGrid::StaticClass(), vcl::TPopupMenu::StaticClass()});
  vcl::TStringStream text(kStoredForm);
  vcl::TMemoryStream stored;
  vcl::ObjectTextToBinary(&text, &stored);
  const std::string stored_bytes = stream_bytes(stored);

  vcl::TOwned<vcl::TForm> form(new vcl::TForm(nullptr));
  form->SetName("Host");
  stored.SetPosition(0);
  {
    vcl::TReader reader(&stored);
    reader.ReadRootComponent(form.get());
  }
  auto* grid = dynamic_cast<TQuorinGrid*>(form->FindComponent("Grid"));
  auto* anchored = dynamic_cast<TQuorinGrid*>(form->FindComponent("Anchored"));
  auto* menu = dynamic_cast<vcl::TPopupMenu*>(form->FindComponent("GridMenu"));
  ASSERT_TRUE(grid && anchored && menu);
  EXPECT_EQ(grid->Align(), vcl::alBottom);
  EXPECT_EQ(grid->Anchors(), (vcl::TAnchors{vcl::akLeft, vcl::akTop, vcl::akRight}));
  EXPECT_TRUE(grid->AutoSize());
  EXPECT_EQ(grid->Color(), vcl::clInfoBk);
  EXPECT_EQ(grid->Constraints()->MaxHeight(), 400);
  EXPECT_EQ(grid->Constraints()->MinWidth(), 200);
  EXPECT_FALSE(grid->Enabled());
  EXPECT_FALSE(grid->ParentFont());
  EXPECT_EQ(grid->PopupMenu(), menu) << "a reference to a component read after the grid";
  EXPECT_TRUE(grid->ShowHint());
  EXPECT_EQ(grid->TabOrder(), 1);
  EXPECT_FALSE(grid->TabStop());
  EXPECT_FALSE(grid->Visible());
  EXPECT_EQ(anchored->Anchors(), (vcl::TAnchors{vcl::akLeft, vcl::akTop, vcl::akRight, vcl::akBottom}));

  // Handlers bound in code are not written: the stored form stays as it was read.
  grid->OnClick = [](vcl::TObject*) {};
  grid->OnResize = [](vcl::TObject*) {};
  vcl::TMemoryStream written;
  {
    vcl::TWriter writer(&written);
    writer.WriteRootComponent(form.get());
  }
  const std::string written_bytes = stream_bytes(written);
  EXPECT_EQ(hex_of(written_bytes), hex_of(stored_bytes));
  // The text form, by the reference filer: our bytes read as the description, which turns into the same bytes.
  const std::string oracle = vcl_test::FpcOracle("filer_oracle");
  const std::string as_text = test_support::run_oracle("'" + oracle + "' totext", hex_of(written_bytes) + "\n");
  EXPECT_EQ(as_text, kStoredForm);
  EXPECT_EQ(test_support::run_oracle("'" + oracle + "' tobinary", kStoredForm), hex_of(stored_bytes) + "\n");
  // An aligned grid takes its alignment's anchors and stores none of its own.
  const vcl::TPropInfo* anchors = vcl::GetPropInfo(anchored, "Anchors");
  EXPECT_TRUE(vcl::IsStoredProp(anchored, anchors));
  anchored->SetAlign(vcl::alTop);
  EXPECT_EQ(anchored->Anchors(), (vcl::TAnchors{vcl::akLeft, vcl::akTop, vcl::akRight}));
  EXPECT_FALSE(vcl::IsStoredProp(anchored, anchors));
}

// ---- the inherited events ----

// The grid over the small cube beside a button (somewhere else for the focus, a drag source and a drop target).
struct EventWorld : GridForm<> {
  vcl::TButton* other;
  std::map<std::string, int> fired;

  EventWorld() : GridForm({.height = 220, .activate = true}) {
    other = new vcl::TButton(form);
    other->SetBounds(10, 225, 80, 25);
    other->SetParent(form);
    form->SetBounds(0, 0, 470, 300);
    auto count = [this](const char* name) { return [this, name](auto&&...) { ++fired[name]; }; };
    using vcl::TObject;
    grid->OnClick = count("OnClick");
    grid->OnDblClick = count("OnDblClick");
    grid->OnDragDrop = count("OnDragDrop");
    grid->OnDragOver = [this](TObject*, TObject*, int, int, vcl::TDragState, bool& accept) {
      ++fired["OnDragOver"];
      accept = true;
    };
    grid->OnEndDrag = count("OnEndDrag");
    grid->OnEnter = count("OnEnter");
    grid->OnExit = count("OnExit");
    grid->OnMouseDown = count("OnMouseDown");
    grid->OnMouseMove = count("OnMouseMove");
    grid->OnMouseUp = count("OnMouseUp");
    grid->OnKeyDown = count("OnKeyDown");
    grid->OnKeyPress = count("OnKeyPress");
    grid->OnKeyUp = count("OnKeyUp");
    grid->OnResize = count("OnResize");
    grid->OnStartDrag = count("OnStartDrag");
    ui::input_driver::Pump();
  }
  // A point of the grid's own area that no title, heading or button covers: the right end of the outside bar.
  TPoint empty_point() const {
    const vcl::TRect bar = grid->frames().r[cf_OutsideBar];
    return TPoint{bar.right - 4, (bar.top + bar.bottom) / 2};
  }
};

TEST(GridMembers, EachInheritedEventFiredOnceByInput) {
  EventWorld w;
  ASSERT_TRUE(w.grid->data_grid()->Visible());
  const TPoint empty = w.empty_point();
  ASSERT_EQ(w.grid->ControlAtPos(empty, true, true), nullptr) << "the point is the grid's own";
  using ui::input_driver::Center;
  const struct {
    const char* event;
    std::function<void()> gesture;
  } cases[] = {
      {"OnEnter",
       [&] {
         ui::input_driver::Click(w.grid->data_grid(), TPoint{20, 10});
       }},
      {"OnExit", [&] { ui::input_driver::Click(w.other); }},
      {"OnClick", [&] { ui::input_driver::Click(w.grid, empty); }},
      {"OnDblClick", [&] { ui::input_driver::DblClick(w.grid, empty); }},
      {"OnMouseDown", [&] { ui::input_driver::MouseDown(w.grid, empty); }},
      {"OnMouseUp", [&] { ui::input_driver::MouseUp(w.grid, empty); }},
      {"OnMouseMove",
       [&] {
         ui::input_driver::MoveTo(w.grid, TPoint{empty.x - 2, empty.y});
       }},
      {"OnKeyDown", [&] { ui::input_driver::KeyDown(VK_DOWN); }},
      {"OnKeyUp", [&] { ui::input_driver::KeyUp(VK_DOWN); }},
      {"OnKeyPress", [&] { ui::input_driver::Type("x"); }},
      {"OnResize",
       [&] {
         w.grid->SetAnchors({vcl::akLeft, vcl::akTop, vcl::akRight});
         w.form->SetBounds(0, 0, 520, 300);  // the person widens the window
       }},
      {"OnDragDrop",
       [&] {
         w.other->SetDragMode(vcl::dmAutomatic);
         ui::input_driver::Drag(w.other, Center(w.other), w.grid, empty, 1);
         w.other->SetDragMode(vcl::dmManual);
       }},
      {"OnStartDrag",
       [&] {
         w.grid->SetDragMode(vcl::dmAutomatic);
         ui::input_driver::Drag(w.grid, empty, w.other, Center(w.other), 2);
         w.grid->SetDragMode(vcl::dmManual);
       }},
  };
  for (const auto& c : cases) {
    w.fired.clear();
    c.gesture();
    ui::input_driver::Pump();
    std::string all;
    for (const auto& [name, n] : w.fired) all += name + "=" + std::to_string(n) + " ";
    SCOPED_TRACE(all);
    EXPECT_EQ(w.fired[c.event], 1) << c.event;
    if (std::string(c.event) == "OnDragDrop") {
      EXPECT_GE(w.fired["OnDragOver"], 1) << "over the grid before the drop";
    }
    if (std::string(c.event) == "OnStartDrag") {
      EXPECT_EQ(w.fired["OnEndDrag"], 1) << "the drag ends on the button";
    }
  }
}

// ---- anchors, auto size and the pop-up menu ----

// The form grows by (100, 60): each anchor keeps its side's distance to the form's edge.
TEST(GridMembers, AnchoredGridFollowsItsForm) {
  using vcl::akBottom;
  using vcl::akLeft;
  using vcl::akRight;
  using vcl::akTop;
  const struct {
    vcl::TAnchors anchors;
    vcl::TRect after;  // from (0, 0, 300, 200)
  } cases[] = {
      {{akLeft, akTop}, vcl::Rect(0, 0, 300, 200)},
      {{akLeft, akTop, akRight}, vcl::Rect(0, 0, 400, 200)},
      {{akLeft, akTop, akRight, akBottom}, vcl::Rect(0, 0, 400, 260)},
      {{akRight, akBottom}, vcl::Rect(100, 60, 400, 260)},
      {{akLeft, akTop, akBottom}, vcl::Rect(0, 0, 300, 260)},
  };
  for (const auto& c : cases) {
    GridForm<> w({.width = 300, .height = 200, .activate = true});
    vcl::SetOrdProp(w.grid, "Anchors", c.anchors.ToInt());
    int resized = 0;
    w.grid->OnResize = [&](vcl::TObject*) { ++resized; };
    const int data_width = w.grid->data_grid()->Width();
    w.form->SetBounds(0, 0, w.form->Width() + 100, w.form->Height() + 60);
    ui::input_driver::Pump();
    EXPECT_EQ(w.grid->BoundsRect(), c.after) << c.anchors.ToInt();
    const bool stretched = c.after.Width() != 300 || c.after.Height() != 200;
    EXPECT_EQ(resized, stretched ? 1 : 0) << c.anchors.ToInt();
    if (c.after.Width() != 300) {
      EXPECT_GT(w.grid->data_grid()->Width(), data_width) << "the layout follows";
    }
    if (c.anchors.ToInt() == 15) ui::input_driver::SavePNG(w.form, grid_artifact("anchored_stretched"));
  }
}

// The published AutoSize is the grid's own auto size: set through the type information, the grid takes the
// width of its contents, as SetAutoSize does.
TEST(GridMembers, AutoSizeThroughThePublishedProperty) {
  GridForm<> w({.width = 600, .activate = true});
  EXPECT_EQ(vcl::GetOrdProp(w.grid, "AutoSize"), 0);
  vcl::SetOrdProp(w.grid, "AutoSize", 1);
  EXPECT_TRUE(w.grid->AutoSize());
  ui::input_driver::Pump();
  const int sized = w.grid->Width();
  EXPECT_NE(sized, 600);
  GridForm<> direct({.width = 600, .activate = true});
  direct.grid->SetAutoSize(true);
  EXPECT_EQ(sized, direct.grid->Width());
}

// A right click on the grid's own area or on its data cells opens the grid's pop-up menu at the pointer; the
// chosen item is clicked. OnContextPopup may take the click first.
TEST(GridMembers, PopupMenuOnARightClick) {
  EventWorld w;
  auto* menu = new vcl::TPopupMenu(w.form);
  auto* item = new vcl::TMenuItem(menu);
  item->SetCaption("Refresh");
  menu->Items()->Add(item);
  int clicked = 0;
  item->OnClick = [&](vcl::TObject*) { ++clicked; };
  vcl::SetObjectProp(w.grid, vcl::GetPropInfo(w.grid, "PopupMenu"), menu);
  ASSERT_EQ(w.grid->PopupMenu(), menu);
  std::vector<TPoint> shown;
  std::vector<vcl::TComponent*> from;
  vcl::SetPopupHandler([&](vcl::TPopupMenu* m, int x, int y) -> vcl::TMenuItem* {
    EXPECT_EQ(m, menu);
    from.push_back(m->PopupComponent());
    shown.push_back(TPoint{x, y});
    return item;
  });
  const TPoint empty = w.empty_point();
  ui::input_driver::RightClick(w.grid, empty);
  ui::input_driver::RightClick(w.grid->data_grid(), TPoint{20, 10});
  bool take = true;
  w.grid->OnContextPopup = [&](vcl::TObject*, TPoint, bool& handled) { handled = take; };
  ui::input_driver::RightClick(w.grid, empty);
  vcl::SetPopupHandler(nullptr);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], w.grid->ClientToScreen(empty));
  EXPECT_EQ(shown[1], w.grid->data_grid()->ClientToScreen(TPoint{20, 10}));
  // The control clicked opened it, as the class library records it.
  EXPECT_EQ(from, (std::vector<vcl::TComponent*>{w.grid, w.grid->data_grid()}));
  EXPECT_EQ(clicked, 2);
  // The menu freed: the grid forgets it.
  menu->Free();
  EXPECT_EQ(w.grid->PopupMenu(), nullptr);
}

}  // namespace
}  // namespace slice_test
