#include "fixture.h"
#include "vcl/controls/paint_util.h"

namespace qtest {
namespace {

// A graphic control that fills itself with one colour.
class Swatch : public TGraphicControl {
 public:
  explicit Swatch(TComponent* owner) : TGraphicControl(owner) {}
  void SetFill(TColor c, bool opaque) {
    fill = c;
    if (opaque) control_style_ << csOpaque;
    Invalidate();
  }
  TColor fill = clRed;
  int paints = 0;

 protected:
  void Paint() override {
    ++paints;
    Canvas()->Brush()->SetColor(fill);
    Canvas()->FillRect(Rect(0, 0, Width(), Height()));
  }
};

class Pane : public TCustomControl {
 public:
  explicit Pane(TComponent* owner) : TCustomControl(owner) {}
  int paints = 0;
  TRect clip;

 protected:
  void Paint() override {
    ++paints;
    clip = Canvas()->ClipRect();
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(ClientRect());
  }
};

TEST_F(FormTest, PaintOrderAndGraphicChildrenInListOrder) {
  form->SetColor(clBtnFace);
  auto* pane = Add<Pane>(form, 10, 10, 200, 120, "pane");
  pane->SetColor(clWhite);
  auto* a = Add<Swatch>(pane, 10, 10, 60, 40, "a");
  auto* b = Add<Swatch>(pane, 40, 20, 60, 40, "b");
  a->SetFill(clRed, false);
  b->SetFill(clBlue, true);
  TDrawList list;
  ui::input_driver::Record(form, &list);
  form->Show();
  ui::input_driver::Pump();
  std::vector<std::string> order;
  for (const auto& r : list.Records)
    if (order.empty() || order.back() != r.ControlName) order.push_back(r.ControlName);
  // The form erases, then the pane paints, then its graphic children in list order.
  EXPECT_EQ(order, (std::vector<std::string>{"Form1", "pane", "a", "b"})) << list.Dump();
  // b is opaque: the pane's own painting leaves out its rectangle.
  for (const auto& r : list.Records) {
    if (r.ControlName == "pane") {
      EXPECT_TRUE(r.Clipped);
    }
  }
  EXPECT_EQ(ui::input_driver::PixelAt(a, Point(5, 5)), 0x0000FFu);  // red
  EXPECT_EQ(ui::input_driver::PixelAt(b, Point(5, 5)), 0xFF0000u);  // blue over red
  EXPECT_EQ(ui::input_driver::PixelAt(pane, Point(150, 100)), 0xFFFFFFu);
  EXPECT_EQ(ui::input_driver::PixelAt(form, Point(300, 200)), 0xC0C0C0u);  // clBtnFace
  // Moving b to the bottom of the list paints it below a.
  b->SendToBack();
  EXPECT_EQ(ui::input_driver::PixelAt(b, Point(5, 5)), 0x0000FFu);
  ui::input_driver::SavePNG(form, ArtifactPath());
  ui::input_driver::Record(form, nullptr);
}

TEST_F(FormTest, InvalidationRepaintsOnlyWhatChanged) {
  auto* left = Add<Pane>(form, 10, 10, 100, 100, "left");
  auto* right = Add<Pane>(form, 150, 10, 100, 100, "right");
  auto* g = Add<Swatch>(right, 10, 10, 20, 20, "g");
  form->Show();
  ui::input_driver::Pump();
  int l = left->paints, r = right->paints, gp = g->paints;
  g->SetFill(clGreen, false);  // a graphic child invalidates its rectangle of the parent
  ui::input_driver::Pump();
  EXPECT_EQ(left->paints, l);
  EXPECT_EQ(right->paints, r + 1);
  EXPECT_EQ(g->paints, gp + 1);
  EXPECT_EQ(right->clip, Rect(10, 10, 30, 30));
  EXPECT_EQ(ui::input_driver::PixelAt(g, Point(0, 0)), 0x008000u);
  left->Invalidate();
  left->Invalidate();  // two invalidations, one paint
  ui::input_driver::Pump();
  EXPECT_EQ(left->paints, l + 1);
  EXPECT_FALSE(MessagesPending());
}

TEST_F(FormTest, SiblingAboveIsClippedOutOfTheWindowBelow) {
  auto* below = Add<Pane>(form, 10, 10, 100, 100, "below");
  auto* above = Add<Pane>(form, 50, 50, 100, 100, "above");
  below->SetColor(clRed);
  above->SetColor(clBlue);
  form->Show();
  ui::input_driver::Pump();
  below->Invalidate();
  ui::input_driver::Pump();  // the window below repaints, but never over the one above
  EXPECT_EQ(ui::input_driver::PixelAt(below, Point(60, 60)), 0xFF0000u);
  EXPECT_EQ(ui::input_driver::PixelAt(below, Point(20, 20)), 0x0000FFu);
  // Hiding the upper window uncovers the lower one.
  above->Hide();
  EXPECT_EQ(ui::input_driver::PixelAt(below, Point(60, 60)), 0x0000FFu);
  ui::input_driver::SavePNG(form, ArtifactPath());
}

TEST_F(FormTest, ShowingAFormGivesEveryVisibleWindowItsHandle) {
  // The pane's handle is made before the form shows (its client area was asked for), and the inner pane joins
  // it afterwards: showing the form must still make and paint the inner one.
  auto* outer = Add<Pane>(form, 10, 10, 200, 100);
  ASSERT_EQ(outer->ClientWidth(), 200);
  ASSERT_TRUE(outer->HandleAllocated());
  auto* inner = Add<Pane>(outer, 20, 20, 50, 40);
  auto* hidden = Add<Pane>(outer, 100, 20, 50, 40);
  hidden->Hide();
  inner->SetColor(clRed);
  form->Show();
  ui::input_driver::Pump();
  EXPECT_TRUE(inner->HandleAllocated());
  EXPECT_FALSE(hidden->HandleAllocated());
  EXPECT_EQ(ui::input_driver::PixelAt(inner, Point(5, 5)), 0x0000FFu);
}

TEST_F(FormTest, PaintToRendersAControlThatIsNotShown) {
  auto* pane = new Pane(nullptr);
  pane->SetParentWindow(reinterpret_cast<HWND>(0));  // no window at all: still paints into a picture
  pane->SetBounds(0, 0, 40, 30);
  pane->SetColor(clYellow);
  auto* s = new Swatch(pane);
  s->SetBounds(5, 5, 10, 10);
  s->SetParent(pane);
  form->Show();
  pane->SetParent(form);
  cairo_surface_t* img = RenderControl(pane);
  cairo_surface_flush(img);
  auto px = [&](int x, int y) {
    const uint32_t* row =
        reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(img) + y * cairo_image_surface_get_stride(img));
    return row[x] & 0xFFFFFF;
  };
  EXPECT_EQ(px(1, 1), 0xFFFF00u);  // yellow, in cairo's 0xRRGGBB
  EXPECT_EQ(px(7, 7), 0xFF0000u);  // the swatch's red
  cairo_surface_destroy(img);
  pane->Free();
}

}  // namespace
}  // namespace qtest
