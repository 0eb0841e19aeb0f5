/*
 * Runs mouse drags and a right click through the simulated input driver and compares the text log
 * written by the controls' handlers. The source asks for a drag from its own mouse-down handler,
 * so a drag test needs only to press and move. Drag-over and drop handlers on the target and its
 * child then add lines in the order they fire, with the point they were given, and the source's
 * end handler closes the sequence.
 */
#include "fixture.h"
#include "vcl/controls/drag.h"
#include "vcl/controls/menus.h"

namespace qtest {
namespace {

using Log = std::vector<std::string>;

class DragTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    source = Add<GraphicProbe>(form, 10, 10, 50, 20, "source");
    target = Add<WinProbe>(form, 100, 10, 200, 100, "target");
    inner = Add<GraphicProbe>(target, 20, 30, 40, 20, "inner");
    source->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState, int, int) {
      // Not an immediate drag: the press stays a possible click until the pointer has moved 2
      // pixels.
      if (b == mbLeft) source->BeginDrag(false, 2);
    };
    source->OnStartDrag = [this](TObject*, TDragObject*&) { log.push_back("start"); };
    source->OnEndDrag = [this](TObject*, TObject* t, int x, int y) {
      // A null target means that the drag was cancelled or nothing accepted the drop; it is logged
      // as "nil".
      log.push_back("end " + (t ? static_cast<TComponent*>(t)->Name() : std::string("nil")) + " " + std::to_string(x) +
                    "," + std::to_string(y));
    };
    // The casts give the list one element type, which two different probe classes would not.
    for (TControl* t : {static_cast<TControl*>(target), static_cast<TControl*>(inner)}) {
      t->OnDragOver = [this, t](TObject*, TObject* src, int x, int y, TDragState s, bool& accept) {
        accept = src == source;
        // Indexed by TDragState, so the order must follow the enum: enter, leave, move.
        const char* names[] = {"enter", "leave", "move"};
        log.push_back(t->Name() + " " + names[s] + " " + std::to_string(x) + "," + std::to_string(y));
      };
      t->OnDragDrop = [this, t](TObject*, TObject*, int x, int y) {
        log.push_back(t->Name() + " drop " + std::to_string(x) + "," + std::to_string(y));
      };
    }
    form->Show();
  }
  GraphicProbe* source = nullptr;
  WinProbe* target = nullptr;
  GraphicProbe* inner = nullptr;
};

TEST_F(DragTest, ThresholdOfTwoPixels) {
  int clicks = 0;
  source->OnClick = [&](TObject*) { ++clicks; };
  ui::input_driver::MouseDown(source, Point(5, 5));
  ui::input_driver::MoveTo(source, Point(6, 5));  // one pixel: still a press
  EXPECT_TRUE(log.empty());
  ui::input_driver::MouseUp(source, Point(6, 5));
  EXPECT_EQ(clicks, 1);  // released before the drag began: an ordinary click
  EXPECT_TRUE(log.empty());
  ui::input_driver::MouseDown(source, Point(5, 5));
  ui::input_driver::MoveTo(source, Point(5, 7));  // two pixels: the drag starts
  EXPECT_EQ(log, (Log{"start"}));
  EXPECT_EQ(ui::input_driver::CurrentCursor(), crNoDrop);  // over the source, which accepts nothing
  // Esc arrives while the mouse button is still down.
  input::Key(VK_ESCAPE, true);
  input::Key(VK_ESCAPE, false);
  EXPECT_EQ(log, (Log{"start", "end nil 0,0"}));
  // The release left over from the cancelled drag must not count as a second click.
  ui::input_driver::MouseUp(source, Point(5, 7));
  EXPECT_EQ(clicks, 1);
}

TEST_F(DragTest, TargetIsTheDeepestControlAndPointsAreItsClientCoordinates) {
  ui::input_driver::Drag(source, Point(5, 5), inner, Point(3, 4), 3);
  // The last step lands on the inner graphic control, in its own coordinates; the drop goes there.
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log.front(), "start");
  // Counted from the end, as earlier steps may log lines of their own; the size check above keeps
  // the unsigned subtraction from wrapping.
  EXPECT_EQ(log[log.size() - 3], "inner enter 3,4");
  EXPECT_EQ(log[log.size() - 2], "inner drop 3,4");
  EXPECT_EQ(log.back(), "end inner 3,4");
  log.clear();
  // Dropped where nothing accepts: the source hears nil.
  ui::input_driver::Drag(source, Point(5, 5), form, Point(380, 250), 2);
  // The target ends at 300,110 on the form, so 380,250 is over the form itself, which has no
  // drag-over handler.
  EXPECT_EQ(log.back(), "end nil 0,0");
}

TEST_F(DragTest, SourceFreedByItsOwnEndDragIsSafe) {
  // Replaces the logging handler. It destroys the control that holds it, so it captures nothing
  // and does nothing after Free.
  source->OnEndDrag = [](TObject* s, TObject*, int, int) { static_cast<TControl*>(s)->Free(); };
  ui::input_driver::Drag(source, Point(5, 5), target, Point(10, 10), 2);
  // The target is left; inner is the target's child and is not counted here.
  EXPECT_EQ(form->ControlCount(), 1);
  EXPECT_EQ(DragSourceControl(), nullptr);
}

TEST_F(FormTest, RightClickOnAGraphicChildPopsItsMenu) {
  auto* panel = Add<WinProbe>(form, 10, 10, 200, 100, "panel");
  auto* g = Add<GraphicProbe>(panel, 10, 10, 50, 20, "g");
  auto* menu = new TPopupMenu(form);
  auto* item = new TMenuItem(form);
  item->SetCaption("&Remove");
  menu->Items()->Add(item);
  g->SetPopupMenu(menu);
  menu->OnPopup = [&](TObject*) {
    log.push_back("popup " + (menu->PopupComponent() ? menu->PopupComponent()->Name() : std::string("nil")));
  };
  item->OnClick = [&](TObject*) { log.push_back("click"); };
  g->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { log.push_back("up"); };
  TPoint asked;
  // Stands in for the user: it notes where the menu would open and returns the item to choose.
  SetPopupHandler([&](TPopupMenu* m, int x, int y) -> TMenuItem* {
    asked = Point(x, y);
    log.push_back("shown");
    // Found without the "&" of the caption "&Remove".
    return m->Items()->Find("Remove");
  });
  form->Show();
  ui::input_driver::RightClick(g, Point(4, 5));
  EXPECT_EQ(log, (Log{"up", "popup g", "shown", "click"}));
  EXPECT_EQ(asked, g->ClientToScreen(Point(4, 5)));
  // Without a menu of its own, the control's parent chain is asked; none here: nothing pops.
  log.clear();
  // The graphic child covers 10,10 to 60,30 of the panel, so this point hits the panel itself.
  ui::input_driver::RightClick(panel, Point(150, 80));
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace qtest
