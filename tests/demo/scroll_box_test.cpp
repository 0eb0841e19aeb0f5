// The grid in its scroll box (View > Grid ScrollBar), as a person sees it at several window sizes: the box shows
// the bar that scrolls the wide grid, the grid keeps its title and its vertical bar in the part that shows, and
// turning the mode off gives the grid its own bars back at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "components/grid/grid_pivot.h"
#include "demo_fixture.h"
#include "vcl/controls/input.h"
#include "vcl/graphics/draw_list.h"

namespace demo_test {
namespace {

using Quorincube::TQuorinGrid;

// A control's rectangle on the screen.
vcl::TRect screen_rect(const vcl::TControl* c) {
  const vcl::TPoint p = c->ClientToScreen(vcl::TPoint{0, 0});
  return vcl::TRect(p.x, p.y, p.x + c->ClientWidth(), p.y + c->ClientHeight());
}

bool inside(const vcl::TRect& inner, const vcl::TRect& outer) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom;
}

// Where the grid's title was drawn, on the screen (empty when it was not).
vcl::TRect drawn_title(const vcl::TDrawList& list, const demo::TMainForm* form, const std::string& title) {
  const auto records = list.WithText(title);
  if (records.empty()) return {};
  const vcl::DrawRecord* r = records.back();
  const vcl::TPoint store = form->ClientToScreen(vcl::TPoint{0, 0});
  const vcl::TPoint origin = vcl::BackingOrigin(form);
  // Surface coordinates to screen ones: the form's client area sits at its backing origin.
  const int dx = store.x - origin.x + r->Origin.x, dy = store.y - origin.y + r->Origin.y;
  return vcl::TRect(r->Rect.left + dx, r->Rect.top + dy, r->Rect.right + dx, r->Rect.bottom + dy);
}

// What one pass of the pump draws on the form, recorded.
template <class F>
vcl::TDrawList record(demo::TMainForm* form, F&& act) {
  vcl::TDrawList list;
  ui::input_driver::Record(form, &list);
  act();
  ui::input_driver::Pump();
  ui::input_driver::Record(form, nullptr);
  return list;
}

TEST(ScrollBox, GridScrollBarModeShowsTheBarsAUserNeedsAtEverySize) {
  for (const auto& [width, height] : {std::pair{640, 480}, std::pair{801, 600}, std::pair{1400, 900}}) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    SCOPED_TRACE(size);
    DemoWorld w(test_settings(), vcl::TextBackendKind::Pango);
    w->SetBounds(w->Left(), w->Top(), width, height);
    w->OpenTable("Sales.dbf");
    ui::input_driver::Pump();
    vcl::TScrollBox* box = w->QuorinScrollBox1;
    TQuorinGrid* grid = w->QuorinGrid1;
    const vcl::TDrawList on =
        record(w.form.get(), [&] { choose_from_menu_bar(w.form.get(), "View", "Grid ScrollBar"); });
    ASSERT_TRUE(w->Scrolling.Checked());
    ASSERT_TRUE(grid->AutoSize());
    ASSERT_GT(grid->Width(), box->ClientWidth()) << "every column of the year: wider than any window";
    // The box scrolls the grid across; the grid is as tall as the room the bar leaves and scrolls its rows itself.
    EXPECT_TRUE(box->HorzScrollBar()->IsScrollBarVisible());
    EXPECT_EQ(box->HorzScrollBar()->Range(), grid->Width());
    EXPECT_FALSE(box->VertScrollBar()->IsScrollBarVisible());
    EXPECT_EQ(grid->Height(), box->ClientHeight());
    const vcl::TRect view = screen_rect(box);
    EXPECT_TRUE(grid->VertScrollBar()->Visible());
    EXPECT_TRUE(inside(screen_rect(grid->VertScrollBar()), view)) << "the rows' bar in the part that shows";
    EXPECT_GE(screen_rect(grid->VertScrollBar()).right, view.right - 2) << "at the right edge of the box";
    // The title is drawn centred in the part that shows.
    vcl::TRect title = drawn_title(on, w.form.get(), "Sales");
    ASSERT_FALSE(title.IsEmpty()) << on.Dump();
    EXPECT_TRUE(inside(title, view));
    EXPECT_NEAR((title.left + title.right) / 2, (view.left + view.right) / 2, 6);
    ui::input_driver::SavePNG(w.form.get(), artifact("scroll-box-" + size));

    // The rows are reached with the mouse: the lower arrow of the grid's bar.
    vcl::TScrollBar* rows_bar = grid->VertScrollBar();
    ui::input_driver::Click(rows_bar, vcl::TPoint{rows_bar->Width() / 2, rows_bar->Height() - 4});
    EXPECT_EQ(grid->data_grid()->TopRow(), 1);

    // A press on the box's bar, right of its thumb, pages the grid across; title and bar stay in view.
    const vcl::TPoint track{view.left + view.Width() * 3 / 4, view.bottom + GetSystemMetrics(SM_CYHSCROLL) / 2};
    const vcl::TDrawList paged = record(w.form.get(), [&] {
      vcl::input::MouseButton(vcl::mbLeft, true, track.x, track.y);
      vcl::input::MouseButton(vcl::mbLeft, false, track.x, track.y);
    });
    EXPECT_EQ(box->HorzScrollBar()->Position(), box->ClientWidth());
    EXPECT_EQ(grid->Left(), -box->ClientWidth());
    EXPECT_TRUE(inside(screen_rect(grid->VertScrollBar()), view));
    title = drawn_title(paged, w.form.get(), "Sales");
    ASSERT_FALSE(title.IsEmpty());
    EXPECT_NEAR((title.left + title.right) / 2, (view.left + view.right) / 2, 6);
    ui::input_driver::SavePNG(w.form.get(), artifact("scroll-box-paged-" + size));

    // Off again: the grid fills the box, which shows no bar, and the grid's own bars are back at once.
    const vcl::TDrawList off =
        record(w.form.get(), [&] { choose_from_menu_bar(w.form.get(), "View", "Grid ScrollBar"); });
    EXPECT_FALSE(grid->AutoSize());
    EXPECT_FALSE(box->HorzScrollBar()->IsScrollBarVisible());
    EXPECT_EQ(box->HorzScrollBar()->Position(), 0);
    EXPECT_EQ(grid->BoundsRect(), box->ClientRect());
    EXPECT_TRUE(grid->VertScrollBar()->Visible());
    EXPECT_TRUE(inside(screen_rect(grid->VertScrollBar()), screen_rect(grid)));
    EXPECT_GE(grid->VertScrollBar()->Height(), 3 * grid->GetDataRowHeight());
    EXPECT_TRUE(std::any_of(off.Records.begin(), off.Records.end(), [&](const vcl::DrawRecord& r) {
      return r.Control == grid->VertScrollBar();
    })) << "the bar is painted";
    title = drawn_title(off, w.form.get(), "Sales");
    ASSERT_FALSE(title.IsEmpty());
    EXPECT_NEAR((title.left + title.right) / 2, (view.left + view.right) / 2, 6);
    ui::input_driver::SavePNG(w.form.get(), artifact("scroll-box-off-" + size));
  }
}

}  // namespace
}  // namespace demo_test
