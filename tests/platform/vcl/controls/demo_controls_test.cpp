#include "fixture.h"
#include <algorithm>
#include <functional>

#include "vcl/classes/application.h"
#include "support/temp_dir.h"
#include "vcl/controls/actnlist.h"
#include "vcl/controls/extctrls.h"
#include "vcl/controls/menus.h"
#include "vcl/controls/pagectrl.h"
#include "vcl/controls/statusbar.h"
#include "vcl/controls/toolbar.h"
#include "vcl/graphics/jpeg.h"

namespace qtest {
namespace {

class MenuTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    menu = new TMainMenu(form);
    file = Item(menu->Items(), "&File");
    open = Item(file, "&Open");
    open->SetShortCut(scCtrl | 'O');
    view = Item(menu->Items(), "&View");
    grid = Item(view, "Grid");
    actions = new TActionList(form);
    act = new TAction(form);
    act->SetActionList(actions);
    act->SetCaption("Grid");
    act->SetShortCut(scCtrl | 'G');
    act->OnExecute = [this](TObject*) { log.push_back("grid executed"); };
    grid->SetAction(act);
    open->OnClick = [this](TObject*) { log.push_back("open"); };
  }
  TMenuItem* Item(TMenuItem* parent, const std::string& caption) {
    auto* i = new TMenuItem(form);
    i->SetCaption(caption);
    parent->Add(i);
    return i;
  }
  TMainMenu* menu = nullptr;
  TMenuItem *file = nullptr, *open = nullptr, *view = nullptr, *grid = nullptr;
  TActionList* actions = nullptr;
  TAction* act = nullptr;
};

TEST_F(MenuTest, BarTakesRoomAndOpensByClickAndKeys) {
  form->Show();
  int client_before = form->ClientHeight();
  form->SetMenu(menu);
  EXPECT_EQ(form->ClientHeight(), client_before - GetSystemMetrics(SM_CYMENU));
  std::vector<std::string> opened;
  auto old = SetMenuBarHandler([&](TMainMenu* m, TMenuItem* top, int, int) -> TMenuItem* {
    opened.push_back(top->Caption());
    EXPECT_EQ(m->OpenedItem(), top);
    if (top == file) {
      ui::input_driver::SavePNG(form, ArtifactPath("_open"));
      return open;
    }
    return top->Items(0);
  });
  // A click on "View" in the bar: the bar lies under the caption, right of "File".
  TRect r = form->MenuItemRect(view);
  ASSERT_FALSE(r.IsEmpty());
  EXPECT_GT(r.left, form->MenuItemRect(file).left);
  ui::input_driver::Click(form, form->ScreenToClient(Point(form->Left() + r.left + 3, form->Top() + r.top + 3)));
  EXPECT_TRUE(log.empty());
  ui::input_driver::Pump();
  EXPECT_EQ(opened, (std::vector<std::string>{"&View"}));
  EXPECT_EQ(log, (std::vector<std::string>{"grid executed"})) << "the chosen item clicks once the menu closed";
  EXPECT_EQ(menu->OpenedItem(), nullptr);
  // Alt+F opens File by its accelerator, F10 the first item; shortcuts click without opening anything.
  log.clear();
  ui::input_driver::Press('F', {ssAlt});
  ui::input_driver::Pump();
  ui::input_driver::Press(VK_F10);
  ui::input_driver::Pump();
  ui::input_driver::Press('O', {ssCtrl});
  EXPECT_EQ(opened, (std::vector<std::string>{"&View", "&File", "&File"}));
  EXPECT_EQ(log, (std::vector<std::string>{"open", "open", "open"}));
  // A disabled item is never clicked, by its shortcut or from the menu.
  open->SetEnabled(false);
  ui::input_driver::Press('O', {ssCtrl});
  ui::input_driver::Press('F', {ssAlt});
  ui::input_driver::Pump();
  EXPECT_EQ(log.size(), 3u);
  SetMenuBarHandler(old);
  // Without a handler the menu closes without a choice.
  ui::input_driver::Press(VK_F10);
  ui::input_driver::Pump();
  EXPECT_EQ(log.size(), 3u);
  ui::input_driver::SavePNG(form, ArtifactPath());
}

TEST_F(MenuTest, ActionsDriveTheirMenuItemsAndToolButtons) {
  form->SetMenu(menu);
  auto* bar = Add<TToolBar>(form, 0, 0, 200, 29, "bar");
  auto* button = new TToolButton(form);
  button->SetStyle(tbsCheck);
  button->SetParent(bar);
  button->SetAction(act);
  form->Show();
  EXPECT_EQ(button->Caption(), "Grid");
  act->SetChecked(true);
  act->SetEnabled(false);
  EXPECT_TRUE(grid->Checked());
  EXPECT_TRUE(button->Down());
  EXPECT_FALSE(grid->Enabled());
  EXPECT_FALSE(button->Enabled());
  // Shortcut of a disabled action: nothing runs.
  ui::input_driver::Press('G', {ssCtrl});
  EXPECT_TRUE(log.empty());
  // OnUpdate runs when the pump goes idle: the handler enables it again.
  act->OnUpdate = [this](TObject*) { act->SetEnabled(true); };
  ui::input_driver::Pump();
  EXPECT_TRUE(button->Enabled());
  ui::input_driver::Press('G', {ssCtrl});
  ui::input_driver::Click(button);
  EXPECT_EQ(log, (std::vector<std::string>{"grid executed", "grid executed"}));
  // AutoCheck actions flip their check on execution; every client follows.
  act->SetAutoCheck(true);
  ui::input_driver::Click(button);
  EXPECT_FALSE(act->Checked());
  EXPECT_FALSE(button->Down());
  EXPECT_FALSE(grid->Checked());
  // Grouped actions check exclusively.
  auto* other = new TAction(form);
  other->SetActionList(actions);
  act->SetGroupIndex(1);
  other->SetGroupIndex(1);
  act->SetChecked(true);
  other->SetChecked(true);
  EXPECT_FALSE(act->Checked());
  // A freed action leaves its clients alone.
  act->Free();
  EXPECT_EQ(grid->Action(), nullptr);
  EXPECT_EQ(button->Action(), nullptr);
  ui::input_driver::Click(button);
}

TEST_F(FormTest, StatusBarPanelsAndAutoHint) {
  auto* status = Add<TStatusBar>(form, 0, 0, 100, 19, "status");
  status->SetSimplePanel(true);
  status->SetAutoHint(true);
  auto* pane = Add<WinProbe>(form, 10, 10, 100, 50);
  pane->SetHint("Swap|Swap the axes");
  pane->SetShowHint(true);
  form->Show();
  EXPECT_EQ(status->BoundsRect(), Rect(0, form->ClientHeight() - 19, form->ClientWidth(), form->ClientHeight()));
  ui::input_driver::MoveTo(pane);
  EXPECT_EQ(status->SimpleText(), "Swap the axes");
  ui::input_driver::MoveTo(form, Point(300, 100));
  EXPECT_EQ(status->SimpleText(), "");
  // With panels and SimplePanel off the hint goes to the first panel.
  status->SetSimplePanel(false);
  status->Panels()->Add()->SetWidth(120);
  status->Panels()->Add()->SetText("ready");
  ui::input_driver::MoveTo(pane);
  EXPECT_EQ(status->Panels()->Items(0)->Text(), "Swap the axes");
  EXPECT_EQ(status->PanelRect(1).right, status->ClientWidth());
  TDrawList list;
  ui::input_driver::Record(form, &list);
  status->Invalidate();
  ui::input_driver::Pump();
  EXPECT_EQ(list.WithText("ready").size(), 1u);
  ui::input_driver::Record(form, nullptr);
  // An application hint handler of its own takes the hints instead.
  Application->OnHint = [](TObject*) {};
  ui::input_driver::MoveTo(form, Point(300, 100));
  EXPECT_EQ(status->Panels()->Items(0)->Text(), "Swap the axes");
  Application->OnHint = nullptr;
  // So does the bar's own OnHint handler: the bar leaves the panel to it.
  std::vector<std::string> heard;
  status->OnHint = [&](TObject*) { heard.push_back(Application->Hint()); };
  ui::input_driver::MoveTo(pane);
  EXPECT_EQ(heard, std::vector<std::string>{"Swap|Swap the axes"});
  ui::input_driver::MoveTo(form, Point(300, 100));
  EXPECT_EQ(heard.size(), 2u);
  EXPECT_EQ(status->Panels()->Items(0)->Text(), "Swap the axes") << "left to the handler";
  status->OnHint = nullptr;
  ui::input_driver::SavePNG(form, ArtifactPath());
}

// A lit tool button and its hint in the status bar clear when the pointer leaves the form, however it leaves: a
// move reported outside the form, a crossing out of the window (the desktop's leave event: no move comes from
// outside), or a crossing onto another program's window lying over the form. From one button to the next the
// first goes dark as the second lights.
TEST_F(FormTest, PointerLeavingTheFormClearsTheLitButtonAndItsHint) {
  auto* status = Add<TStatusBar>(form, 0, 0, 100, 19, "status");
  status->SetSimplePanel(true);
  status->SetAutoHint(true);
  auto* bar = Add<TToolBar>(form, 0, 0, 200, 29, "bar");
  bar->SetFlat(true);
  TToolButton* buttons[2];
  const char* hints[] = {"Swap|Swap the axes", "Zero|Hide empty rows"};
  for (int i = 0; i < 2; ++i) {
    buttons[i] = new TToolButton(form);
    buttons[i]->SetName(i == 0 ? "swap" : "zero");
    buttons[i]->SetParent(bar);
    buttons[i]->SetHint(hints[i]);
    buttons[i]->SetShowHint(true);
  }
  form->Show();
  TToolButton* swap = buttons[0];
  const TRect bounds = form->BoundsRect();
  const TPoint outside{bounds.right + 40, bounds.top + 10};
  const TPoint covered = form->ClientToScreen(Point(150, 100));  // inside the form's bounds
  struct Case {
    const char* how;
    std::function<void()> leave;
  } cases[] = {
      {"a move outside", [&] { input::MouseMove(outside.x, outside.y); }},
      {"a crossing out of the window", [&] { input::PointerCrossed(outside.x, outside.y); }},
      {"another program's window over the form", [&] { input::PointerLeft(covered.x, covered.y); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    ui::input_driver::MoveTo(swap);
    ui::input_driver::Pump();
    ASSERT_TRUE(swap->MouseInControl());
    ASSERT_EQ(status->SimpleText(), "Swap the axes");
    TDrawList list;
    ui::input_driver::Record(form, &list);
    c.leave();
    ui::input_driver::Pump();
    ui::input_driver::Record(form, nullptr);
    EXPECT_FALSE(swap->MouseInControl());
    EXPECT_EQ(CurrentHint(), "");
    EXPECT_EQ(status->SimpleText(), "");
    EXPECT_EQ(HoverControl(), nullptr);
    // The button's place on the bar is painted again, without its edge.
    EXPECT_TRUE(std::any_of(list.Records.begin(), list.Records.end(), [&](const DrawRecord& r) {
      return r.ControlName == "bar" && r.ClipBox.Width() == swap->Width() && r.ClipBox.Height() == swap->Height();
    })) << list.Dump();
  }
  // Crossing back in over the button lights it; moving on to the next hands over.
  const TPoint on_swap = swap->ClientToScreen(Point(5, 5));
  input::PointerCrossed(on_swap.x, on_swap.y);
  EXPECT_TRUE(swap->MouseInControl());
  ui::input_driver::MoveTo(buttons[1]);
  EXPECT_FALSE(swap->MouseInControl());
  EXPECT_TRUE(buttons[1]->MouseInControl());
  EXPECT_EQ(status->SimpleText(), "Hide empty rows");
}

TEST_F(FormTest, PageControlTabsRefusalsAndKeys) {
  auto* pages = Add<TPageControl>(form, 10, 10, 300, 200, "pages");
  TTabSheet* sheet[3];
  const char* names[] = {"Line", "Bar", "Pie"};
  for (int i = 0; i < 3; ++i) {
    sheet[i] = new TTabSheet(form);
    sheet[i]->SetCaption(names[i]);
    sheet[i]->SetPageControl(pages);
  }
  int changes = 0;
  bool allow = true;
  pages->OnChange = [&](TObject*) { ++changes; };
  pages->OnChanging = [&](TObject*, bool& a) { a = allow; };
  form->Show();
  EXPECT_EQ(pages->ActivePage(), sheet[0]);
  EXPECT_TRUE(sheet[0]->Visible());
  EXPECT_FALSE(sheet[1]->Visible());
  TRect tab = pages->TabRect(sheet[2]);
  ui::input_driver::Click(pages, Point(tab.left + 3, tab.top + 3));
  EXPECT_EQ(pages->ActivePage(), sheet[2]);
  EXPECT_EQ(changes, 1);
  allow = false;  // the chart-type window refuses changes by its tabs
  ui::input_driver::Click(pages, Point(pages->TabRect(sheet[1]).left + 3, 5));
  EXPECT_EQ(pages->ActivePage(), sheet[2]);
  pages->SetActivePage(sheet[1]);  // code changes are not asked and not announced
  EXPECT_EQ(pages->ActivePageIndex(), 1);
  EXPECT_EQ(changes, 1);
  allow = true;
  pages->SetFocus();
  ui::input_driver::Press(VK_TAB, {ssCtrl});
  EXPECT_EQ(pages->ActivePage(), sheet[2]);
  sheet[1]->SetTabVisible(false);
  ui::input_driver::Press(VK_TAB, {ssCtrl, ssShift});
  EXPECT_EQ(pages->ActivePage(), sheet[0]);
  EXPECT_TRUE(pages->TabRect(sheet[1]).IsEmpty());
  // A sheet fills the page control below the tabs.
  EXPECT_EQ(sheet[0]->Top(), pages->TabHeight() + 4);
  sheet[0]->Free();
  EXPECT_EQ(pages->ActivePage(), sheet[2]);
  ui::input_driver::SavePNG(form, ArtifactPath());
}

TEST_F(FormTest, SplitterResizesItsNeighbour) {
  auto* top = Add<WinProbe>(form, 0, 0, 100, 100, "top");
  top->SetAlign(alTop);
  auto* split = new TSplitter(form);
  split->SetAlign(alTop);  // splitters are left-aligned until told otherwise
  split->SetBounds(0, 100, 100, 3);
  split->SetParent(form);
  auto* rest = Add<WinProbe>(form, 0, 200, 100, 100, "rest");
  rest->SetAlign(alClient);
  split->SetMinSize(40);
  int moved = 0;
  split->OnMoved = [&](TObject*) { ++moved; };
  form->Show();
  EXPECT_EQ(split->FindControl(), top);
  EXPECT_EQ(rest->BoundsRect(), Rect(0, 103, form->ClientWidth(), form->ClientHeight()));
  ui::input_driver::MoveTo(split, Point(50, 1));
  EXPECT_EQ(ui::input_driver::CurrentCursor(), crVSplit);
  ui::input_driver::Drag(split, Point(50, 1), split, Point(50, 31));
  EXPECT_EQ(top->Height(), 130);
  EXPECT_EQ(split->Top(), 130);
  EXPECT_EQ(moved, 1);
  // Limits: the neighbour keeps MinSize, the rest keeps MinSize.
  ui::input_driver::Drag(split, Point(50, 1), form, Point(50, 2));
  EXPECT_EQ(top->Height(), 40);
  ui::input_driver::Drag(split, Point(50, 1), form, Point(50, 1000));
  EXPECT_EQ(top->Height(), form->ClientHeight() - 3 - 40);
}

TEST_F(FormTest, ImageShowsBitmapsAndJpegs) {
  test_support::TempDir dir;
  TBitmap bmp;
  bmp.SetSize(40, 20);
  bmp.Canvas()->Brush()->SetColor(clRed);
  bmp.Canvas()->FillRect(Rect(0, 0, 40, 20));
  TJPEGImage jpeg;
  jpeg.Assign(&bmp);
  jpeg.SaveToFile(dir.file("splash.jpg"));
  auto* image = Add<TImage>(form, 10, 10, 100, 100, "image");
  image->SetAutoSize(true);
  image->Picture()->LoadFromFile(dir.file("splash.jpg"));
  EXPECT_EQ(image->Width(), 40);
  EXPECT_EQ(image->Height(), 20);
  form->Show();
  ui::input_driver::Pump();
  uint32_t px = ui::input_driver::PixelAt(image, Point(20, 10));
  EXPECT_GT(px & 0xFF, 0xF0u) << std::hex << px;  // red, give or take the JPEG's rounding
  EXPECT_LT((px >> 8) & 0xFF, 0x10u);
  // Stretch with Proportional keeps the aspect; Center centres.
  image->SetAutoSize(false);
  image->SetBounds(10, 10, 100, 100);
  image->SetStretch(true);
  image->SetProportional(true);
  image->SetCenter(true);
  EXPECT_EQ(image->DestRect(), Rect(0, 25, 100, 75));
  EXPECT_THROW(image->Picture()->LoadFromFile(dir.file("x.gif")), EInvalidGraphic);
  EXPECT_EQ(image->Picture()->Width(), 40);
  image->Picture()->SetGraphic(&bmp);
  EXPECT_NE(dynamic_cast<TBitmap*>(image->Picture()->Graphic()), nullptr);
  ui::input_driver::SavePNG(form, ArtifactPath());
}

TEST_F(FormTest, CoolBarBandsHoldTheirToolBars) {
  auto* cool = Add<TCoolBar>(form, 0, 0, 400, 60, "cool");
  cool->SetAutoSize(true);
  auto* grid_bar = Add<TToolBar>(cool, 0, 0, 150, 22, "grid_bar");
  auto* chart_bar = Add<TToolBar>(cool, 0, 0, 100, 22, "chart_bar");
  form->Show();
  ASSERT_EQ(cool->Bands()->Count(), 2);
  TCoolBand* first = cool->Bands()->FindBand(grid_bar);
  TCoolBand* second = cool->Bands()->FindBand(chart_bar);
  ASSERT_TRUE(first && second);
  // Both on one row once the second does not break; the control sits after the 10-pixel grip.
  second->SetBreak(false);
  first->SetMinWidth(150);
  EXPECT_EQ(grid_bar->Left(), 10);
  EXPECT_EQ(chart_bar->Top(), grid_bar->Top());
  EXPECT_EQ(chart_bar->Left(), second->Bounds().left + 10);
  EXPECT_EQ(second->Bounds().right, cool->ClientWidth());
  EXPECT_EQ(cool->Height(), 29);  // one row of MinHeight 25 + 4
  second->SetBreak(true);
  EXPECT_EQ(cool->Height(), 58);
  ui::input_driver::SavePNG(form, ArtifactPath());
}

}  // namespace
}  // namespace qtest
