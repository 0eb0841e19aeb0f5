// Menus dropped down as windows, as the program shows them on a desktop: the menu bar's menus and the pop-up menus
// of the tool buttons open a window of rows under the press, a release on a row chooses it, an item with items of
// its own opens them beside it, and a press anywhere else closes the menu without a choice.
#include <gtest/gtest.h>

#include <functional>

#include "vcl/controls/menus.h"
#include "demo_fixture.h"
#include "vcl/controls/window.h"
#include "vcl/graphics/draw_list.h"

namespace demo_test {
namespace {

// The dropped-down windows shown now, front first.
std::vector<vcl::TWinControl*> drop_downs() {
  std::vector<vcl::TWinControl*> out;
  for (vcl::TWinControl* w : vcl::TopLevelWindows())
    if (!dynamic_cast<vcl::TCustomForm*>(w) && w->Showing()) out.push_back(w);
  return out;
}

struct DropDownWorld : DemoWorld {
  DropDownWorld() {
    vcl::SetPopupHandler(nullptr);
    vcl::SetMenuBarHandler(nullptr);
    vcl::SetMenuWindows(true);
  }
  ~DropDownWorld() { vcl::SetMenuWindows(false); }
  // Runs `user` while the menu is open (the menu waits in its own message loop), after `open` opened it.
  void while_open(const std::function<void()>& open, const std::function<void()>& user) {
    vcl::PostCall(user);
    open();
    ui::input_driver::Pump();
  }
  void press_menu_bar(const std::string& caption) {
    const vcl::TRect r = form->MenuItemRect(form->MainMenu->Items()->Find(caption));
    ui::input_driver::Click(form.get(),
                            form->ScreenToClient(vcl::TPoint{form->Left() + r.left + 4, form->Top() + r.top + 4}));
  }
};

// The middle of the row showing `caption` in a drop-down window, found in what it drew.
vcl::TPoint row_of(vcl::TWinControl* window, const std::string& caption) {
  vcl::TDrawList list;
  ui::input_driver::Record(window, &list);
  window->Invalidate();
  ui::input_driver::Pump();
  ui::input_driver::Record(window, nullptr);
  auto found = list.WithText(caption);
  EXPECT_FALSE(found.empty()) << caption << "\n" << list.Dump();
  if (found.empty()) return {};
  return vcl::TPoint{found[0]->Rect.left + 2, (found[0]->Rect.top + found[0]->Rect.bottom) / 2};
}

TEST(DropDownMenus, TheMenuBarsMenuOpensUnderItsItemAndARowChoosesItsItem) {
  DropDownWorld w;
  vcl::TRect shown{};
  w.while_open([&] { w.press_menu_bar("File"); },
               [&] {
                 std::vector<vcl::TWinControl*> open = drop_downs();
                 ASSERT_EQ(open.size(), 1u);
                 shown = open[0]->BoundsRect();
                 ui::input_driver::SavePNG(open[0], artifact("file-menu"));
                 ui::input_driver::Click(open[0], row_of(open[0], "Marketing"));
               });
  const vcl::TRect file = w->MenuItemRect(w->MainMenu->Items()->Find("File"));
  EXPECT_EQ(shown.left, w->Left() + file.left);
  EXPECT_EQ(shown.top, w->Top() + file.bottom);
  EXPECT_TRUE(drop_downs().empty()) << "the menu closed";
  EXPECT_EQ(w->QuorinGrid1->Title(), "Marketing");
}

TEST(DropDownMenus, ASubMenuOpensBesideItsRowAndAPressElsewhereClosesBoth) {
  DropDownWorld w;
  size_t open_at_once = 0;
  std::vector<std::string> texts;
  w.while_open([&] { w.press_menu_bar("File"); },
               [&] {
                 vcl::TWinControl* file = drop_downs()[0];
                 const vcl::TPoint web = row_of(file, "Microcube from Web");
                 // What the user does once the sub-menu is open too.
                 vcl::PostCall([&] {
                   std::vector<vcl::TWinControl*> open = drop_downs();
                   open_at_once = open.size();
                   vcl::TDrawList list;
                   ui::input_driver::Record(open[0], &list);
                   open[0]->Invalidate();
                   ui::input_driver::Pump();
                   ui::input_driver::Record(open[0], nullptr);
                   texts = list.Texts();
                   EXPECT_GT(open[0]->Left(), file->Left()) << "beside the File menu";
                   // A press outside every menu.
                   ui::input_driver::Click(w.form.get(), vcl::TPoint{600, 400});
                 });
                 ui::input_driver::Click(file, web);
               });
  EXPECT_EQ(open_at_once, 2u);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "http://127.0.0.1:9/Cubes/Budget.cube"), texts.end())
      << ::testing::PrintToString(texts);
  EXPECT_TRUE(drop_downs().empty());
  EXPECT_FALSE(w->MainPanel->Visible()) << "nothing was chosen";
  EXPECT_FALSE(w->QuorinCube1->loading());
}

// A disabled row (nothing is open, so the view commands are off) chooses nothing and leaves the menu open; Esc
// closes it.
TEST(DropDownMenus, ADisabledRowChoosesNothingEscClosesAndChecksAreShown) {
  DropDownWorld w;
  w->OpenTable("Sales.dbf");
  press(w->tbClose);
  w.while_open([&] { w.press_menu_bar("View"); },
               [&] {
                 vcl::TWinControl* view = drop_downs()[0];
                 ui::input_driver::Click(view, row_of(view, "Grid"));
                 EXPECT_EQ(drop_downs().size(), 1u) << "still open";
                 ui::input_driver::Click(w.form.get(), vcl::TPoint{600, 400});
               });
  EXPECT_FALSE(w->Grid.Checked());
  // Esc closes a menu without a choice.
  w.while_open([&] { w.press_menu_bar("File"); }, [] { ui::input_driver::KeyDown(VK_ESCAPE); });
  ui::input_driver::KeyUp(VK_ESCAPE);
  EXPECT_TRUE(drop_downs().empty());
  EXPECT_FALSE(w->MainPanel->Visible());
  // With data open the drop-down of a tool button shows its actions' checks.
  w->OpenTable("Sales.dbf");
  ASSERT_TRUE(w->Axis.Enabled());
  std::string chosen_caption;
  w.while_open(
      [&] {
        ui::input_driver::Click(w->tbAxis, vcl::TPoint{w->tbAxis->Width() - 4, 5});
      },
      [&] {
        vcl::TWinControl* axis = drop_downs()[0];
        ui::input_driver::SavePNG(axis, artifact("axis-menu"));
        ui::input_driver::Click(axis, row_of(axis, "Labels at 90 degrees"));
      });
  EXPECT_TRUE(w->AxisLabels90.Checked());
  EXPECT_EQ(w->QuorinChart1->BottomAxis()->LabelsAngle, 90);
}

// The keyboard way through a dropped-down menu: Alt+F opens File, the arrows walk its rows, Right opens the web
// cubes beside it and Esc comes back, Enter chooses; an item's letter chooses it at once.
TEST(DropDownMenus, KeysWalkChooseAndBackOutOfSubMenus) {
  DropDownWorld w;
  size_t open_in_sub_menu = 0;
  w.while_open([&] { ui::input_driver::Press('F', {vcl::ssAlt}); },
               [&] {
                 for (int i = 0; i < 5; ++i) ui::input_driver::Press(VK_DOWN);  // to "Microcube from Web"
                 vcl::PostCall([&] {
                   open_in_sub_menu = drop_downs().size();
                   ui::input_driver::Press(VK_ESCAPE);
                 });
                 ui::input_driver::Press(VK_RIGHT);
                 ui::input_driver::Press(VK_DOWN);  // "500'000 records!"
                 ui::input_driver::Press(VK_RETURN);
               });
  EXPECT_EQ(open_in_sub_menu, 2u);
  EXPECT_TRUE(drop_downs().empty());
  ASSERT_EQ(w.boxes.size(), 1u) << "the large cube's message";
  EXPECT_NE(w.boxes[0].Text.find("500000.cube' is not a part of the distribution"), std::string::npos);
  // F10 opens File; "C" is the letter of Close, disabled while nothing is open.
  w.while_open([&] { ui::input_driver::Press(VK_F10); },
               [&] {
                 ui::input_driver::Press('C');
                 ui::input_driver::Press(VK_ESCAPE);
               });
  EXPECT_TRUE(w->Image1->Visible()) << "a disabled item's letter does nothing";
  EXPECT_TRUE(drop_downs().empty());
}

// Left and Right walk the menu bar's menus, wrapping round the bar; in a sub-menu Left only closes it, and Right on
// a row without items goes on to the next menu of the bar.
TEST(DropDownMenus, LeftAndRightWalkTheMenuBar) {
  DropDownWorld w;
  struct Step {
    const char* open;  // the bar's menu that must show before the key is pressed
    size_t windows;    // and the drop-down windows showing then
    uint16_t key;
  };
  const Step steps[] = {
      {"&File", 1, VK_RIGHT},  {"&View", 1, VK_RIGHT}, {"?", 1, VK_RIGHT},    {"&File", 1, VK_LEFT},  // wraps both ways
      {"?", 1, VK_RIGHT},      {"&File", 1, VK_DOWN},  {"&File", 1, VK_DOWN}, {"&File", 1, VK_DOWN},
      {"&File", 1, VK_DOWN},   {"&File", 1, VK_DOWN},   // to "Microcube from Web"
      {"&File", 1, VK_RIGHT},                           // its sub-menu opens
      {"&File", 2, VK_LEFT},                            // and closes; File stays
      {"&File", 1, VK_RIGHT},  {"&File", 2, VK_RIGHT},  // a row without items: on to View
      {"&View", 1, VK_ESCAPE},
  };
  const size_t n = sizeof(steps) / sizeof(steps[0]);
  size_t next = 0;
  int waits = 0;
  // A menu's loop runs every queued call before it looks whether the menu closed, so each key waits for the state
  // its step names. The runner is queued before the key: a key that opens a sub-menu returns only when it closes.
  std::function<void()> run = [&] {
    if (next == n) return;
    vcl::TMenuItem* top = w->MainMenu->OpenedItem();
    if (!top || top->Caption() != steps[next].open || drop_downs().size() != steps[next].windows) {
      if (++waits < 1000000) {
        vcl::PostCall(run);
      } else if (!drop_downs().empty()) {
        ui::input_driver::Press(VK_ESCAPE);  // the state never came: close what is open so the test ends
        vcl::PostCall(run);
      }
      return;
    }
    vcl::PostCall(run);
    ui::input_driver::Press(steps[next++].key);
  };
  w.while_open([&] { ui::input_driver::Press('F', {vcl::ssAlt}); }, run);
  EXPECT_EQ(next, n) << "stuck before step " << next;
  EXPECT_TRUE(drop_downs().empty());
  EXPECT_EQ(w->MainMenu->OpenedItem(), nullptr);
  EXPECT_TRUE(w.boxes.empty()) << "nothing was chosen";

  // A pop-up menu has no neighbours: Right and Left leave it open.
  std::vector<size_t> popup_windows;
  w.while_open([&] { w->ScalePopupMenu->Popup(40, 40); },
               [&] {
                 ui::input_driver::Press(VK_RIGHT);
                 vcl::PostCall([&] {
                   popup_windows.push_back(drop_downs().size());
                   ui::input_driver::Press(VK_LEFT);
                   vcl::PostCall([&] {
                     popup_windows.push_back(drop_downs().size());
                     ui::input_driver::Press(VK_ESCAPE);
                   });
                 });
               });
  EXPECT_EQ(popup_windows, (std::vector<size_t>{1, 1}));
  EXPECT_TRUE(drop_downs().empty());
}

}  // namespace
}  // namespace demo_test
