/*
 * Drives a custom grid with keys, mouse and scroll messages and checks which cells it paints, when
 * it scrolls and how pixels map to cells. A grid subclass counts paints and scrolls and writes its
 * clicks to the fixture's log, where mouse handlers add their own entries, so one list shows the
 * order of events. The tests clear the log or the counters after showing the form, so that set-up
 * leaves no trace in the results.
 */
#include "fixture.h"
#include "vcl/controls/grids.h"

namespace qtest {
namespace {

class LogGrid : public TCustomGrid {
 public:
  explicit LogGrid(TComponent* owner) : TCustomGrid(owner) {}
  int cells_drawn = 0;
  int top_left_changes = 0;
  // Not owned; while it is null, clicks go unrecorded.
  std::vector<std::string>* log = nullptr;
  using TCustomGrid::VisibleRowCount;

 protected:
  // The text is "col:row", so a test can look up a single cell in the recorded drawing, such as
  // "5:9".
  void DrawCell(int col, int row, TRect rect, TGridDrawState state) override {
    ++cells_drawn;
    Canvas()->TextOut(rect.left + 2, rect.top + 2, std::to_string(col) + ":" + std::to_string(row));
    if (state.Contains(gdSelected)) {
      Canvas()->Brush()->SetColor(clHighlight);
      Canvas()->FrameRect(rect);
    }
  }
  void TopLeftChanged() override {
    ++top_left_changes;
    TCustomGrid::TopLeftChanged();
  }
  // Col and Row already hold the new cell here: moving down from row 9 logs "Click 0,10".
  void Click() override {
    if (log) log->push_back("Click " + std::to_string(Col()) + "," + std::to_string(Row()));
    TCustomGrid::Click();
  }
};

class GridTest : public FormTest {
 protected:
  // Without border, fixed cells or scroll bars the whole 300x200 is cell area, which gives 300 /
  // 50 = 6 columns and 200 / 20 = 10 rows.
  LogGrid* MakeGrid(int cols, int rows) {
    auto* g = Add<LogGrid>(form, 0, 0, 300, 200, "grid");
    g->SetFixedCols(0);
    g->SetFixedRows(0);
    g->SetScrollBars(ssNone);
    g->SetBorderStyle(bsNone);
    g->SetDefaultColWidth(49);   // 50 with the line
    g->SetDefaultRowHeight(19);  // 20 with the line
    g->SetColCount(cols);
    g->SetRowCount(rows);
    g->log = &log;
    return g;
  }
};

TEST_F(GridTest, AMillionRowsPaintOnlyTheVisibleCells) {
  LogGrid* g = MakeGrid(20, 1000000);
  TDrawList list;
  ui::input_driver::Record(form, &list);
  form->Show();
  ui::input_driver::Pump();
  // 300x200 shows 6 columns and 10 rows.
  EXPECT_EQ(g->cells_drawn, 6 * 10);
  EXPECT_EQ(list.WithText("5:9").size(), 1u);
  EXPECT_TRUE(list.WithText("6:0").empty());
  g->cells_drawn = 0;
  list.Clear();
  // Rows 999995 to 999999 take 5 * 20 = 100 pixels, so the pixel checked at y = 150 lies below the
  // last row.
  g->SetTopRow(999995);  // no clamping to a last full page: five rows, then the grid's colour
  ui::input_driver::Pump();
  EXPECT_EQ(g->cells_drawn, 6 * 5);
  EXPECT_EQ(list.WithText("0:999999").size(), 1u);
  EXPECT_EQ(ui::input_driver::PixelAt(g, Point(10, 150)), 0xFFFFFFu);
  ui::input_driver::SavePNG(form, ArtifactPath());
  ui::input_driver::Record(form, nullptr);
}

TEST_F(GridTest, KeysAndScrollMessagesChangeTopLeftOncePerChange) {
  LogGrid* g = MakeGrid(20, 100);
  form->Show();
  g->SetFocus();
  log.clear();
  for (int i = 0; i < 9; ++i) ui::input_driver::Press(VK_DOWN);
  EXPECT_EQ(g->top_left_changes, 0);  // row 9 is still the last whole row
  // Row 10 does not fit under top row 0, so the grid scrolls by one and shows rows 1 to 10. A page
  // down from there adds the 10 visible rows and gives top row 11.
  ui::input_driver::Press(VK_DOWN);
  EXPECT_EQ(g->TopRow(), 1);
  EXPECT_EQ(g->top_left_changes, 1);
  EXPECT_EQ(log.size(), 10u);  // every keyboard move clicks
  EXPECT_EQ(log.back(), "Click 0,10");
  ui::input_driver::Press(VK_UP);  // no scroll while the row is visible
  EXPECT_EQ(g->top_left_changes, 1);
  HWND h = g->Handle();
  SendMessage(h, WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(g->TopRow(), 11);
  EXPECT_EQ(g->top_left_changes, 2);
  SendMessage(h, WM_VSCROLL, SB_TOP, 0);
  SendMessage(h, WM_VSCROLL, SB_TOP, 0);  // no change, no call
  EXPECT_EQ(g->top_left_changes, 3);
  // The bottom is the last row itself, 99, and not 90, which would fill the page.
  SendMessage(h, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(g->TopRow(), 99);
  // The thumb position comes from the scroll info's 32-bit track position.
  g->SetRowCount(200000);
  // The message carries only 16 bits, 70000 & 0xFFFF = 4464, so the full position has to be in the
  // scroll info before the message is sent.
  g->ScrollInfo(SB_VERT).nTrackPos = 70000;
  SendMessage(h, WM_VSCROLL, MakeLParam(SB_THUMBPOSITION, 70000 & 0xFFFF), 0);
  EXPECT_EQ(g->TopRow(), 70000);
  log.clear();
  ui::input_driver::Press(VK_HOME);  // already in the first column: no move, no click
  EXPECT_EQ(log, (std::vector<std::string>{}));
}

TEST_F(GridTest, MouseClickFocusesTheCellAndClicksBeforeMouseUp) {
  LogGrid* g = MakeGrid(20, 100);
  g->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { log.push_back("Up"); };
  g->OnDblClick = [&](TObject*) { log.push_back("DblClick"); };
  form->Show();
  log.clear();
  // 125 / 50 and 45 / 20 both round down to 2, hence cell 2,2.
  ui::input_driver::Click(g, Point(125, 45));
  EXPECT_EQ(log, (std::vector<std::string>{"Click 2,2", "Up"}));
  EXPECT_TRUE(g->Focused());
  log.clear();
  // The second press gives DblClick in place of another Click, but its release still reports Up.
  ui::input_driver::DblClick(g, Point(125, 45));
  EXPECT_EQ(log, (std::vector<std::string>{"Click 2,2", "Up", "DblClick", "Up"}));
}

TEST_F(GridTest, MouseCoordAtTheEdges) {
  LogGrid* g = MakeGrid(3, 3);
  form->Show();
  struct Case {
    int x, y;
    TGridCoord cell;
  };
  const Case cases[] = {
      {0, 0, {0, 0}},    {48, 18, {0, 0}},   {49, 19, {0, 0}},     // the line belongs to the cell before it
      {50, 20, {1, 1}},  {149, 59, {2, 2}},  {150, 10, {-1, -1}},  // past the last column
      {-1, 5, {-1, -1}}, {10, 60, {-1, -1}},
  };
  for (const Case& c : cases) {
    TGridCoord got = g->MouseCoord(c.x, c.y);
    EXPECT_EQ(got, c.cell) << c.x << "," << c.y;
  }
  // The rectangle leaves out the grid line: it ends at 99 and 59, although MouseCoord counts those
  // pixels as part of the cell.
  EXPECT_EQ(g->CellRect(1, 2), Rect(50, 40, 99, 59));
  g->SetTopRow(1);
  // A row scrolled off above the top has an empty rectangle, and row 1 moves up to y = 0.
  EXPECT_TRUE(g->CellRect(1, 0).IsEmpty());
  EXPECT_EQ(g->CellRect(1, 1), Rect(50, 0, 99, 19));
}

}  // namespace
}  // namespace qtest
