// Page formatting on a real device context, checked on the draw list: what was drawn, where, in which font and
// colour, inside which clip; and how far each page got.
#include "vcl/richedit/rich_render.h"

#include <gtest/gtest.h>

#include <string>

#include "rich_test_util.h"
#include "vcl/graphics/draw_list.h"
#include "vcl/graphics/text_backend.h"

namespace vcl::rich {
namespace {

std::string ArtifactPath() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(Q_BINARY_DIR) + "/test-artifacts/richedit/" + info->test_suite_name() + "/" + info->name() +
         ".png";
}

// The white is painted through a short-lived cairo context before the list is attached, so a test
// starts with an empty list. Constructing a Page also selects the fixed text backend, so a test
// that wants another one must choose it afterwards.
struct Page {
  Page(int w, int h) {
    SetTextBackend(TextBackendKind::Fixed);
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    AttachDrawList(surface, &list);
    dc = CreateSurfaceDC(surface);
  }
  // The list is a member and dies after this body runs, so the surface is detached from it before
  // being released.
  ~Page() {
    DeleteDC(dc);
    AttachDrawList(surface, nullptr);
    cairo_surface_destroy(surface);
  }
  cairo_surface_t* surface;
  HDC dc;
  TDrawList list;
};

// Takes pixels and gives twips, the unit FormatRange expects for its rectangle: 1440 / 96 = 15 to
// the pixel.
TRect Twips(int l, int t, int r, int b) {
  return TRect(l * 15, t * 15, r * 15, b * 15);
}  // 96 dpi

// Formats one document over two pages, with the first call's result as the second call's start. An
// end of -1 means up to the end of the document. The area goes in as twips, but the records hold
// pixels.
TEST(RichFormatRange, DrawsTheLinesThatFitInsideItsRectangleAndTellsWhereItStopped) {
  Page page(220, 120);
  ParaFormat centre;
  centre.alignment = Alignment::Center;
  Document doc = DocBuilder(Fmt("Arial", 20))
                     .Para(centre)
                     .Text("one ")
                     .Text("bold", Fmt("Arial", 20, kBold, 0x0000FF))
                     .Para()
                     .Text("two")
                     .Para()
                     .Text("three")
                     .Build();
  // 40 pixels high: two lines of 17.
  int32_t next = FormatRange(doc, page.dc, Twips(10, 5, 210, 45), 0, -1, true, false, 0x000000);
  EXPECT_EQ(next, 13);  // "one bold", its break, "two" and its break
  ASSERT_EQ(page.list.Texts(), (std::vector<std::string>{"one", "bold", "two"})) << page.list.Dump();
  // Indexing is fine here because the assert above has shown that the text is in the list. Colours
  // have red in the low byte, so 0x0000FF is red.
  const DrawRecord* bold = page.list.WithText("bold")[0];
  EXPECT_TRUE(bold->Bold);
  EXPECT_EQ(bold->Color, 0x0000FFu);
  EXPECT_EQ(bold->FontHeight, 13);
  // Centred in 200 pixels: "one " 28 + "bold" 32 = 60 wide, so it starts at 10 + 70.
  EXPECT_EQ(page.list.WithText("one")[0]->Rect.left, 80);
  EXPECT_EQ(page.list.WithText("one")[0]->Rect.top, 5);
  EXPECT_EQ(page.list.WithText("two")[0]->Rect.top, 22);
  // Each record must carry a clip no larger than the area, which keeps the drawing off the rest of
  // the page.
  for (const DrawRecord& r : page.list.Records) {
    EXPECT_TRUE(r.Clipped);
    EXPECT_GE(r.ClipBox.left, 10);
    EXPECT_GE(r.ClipBox.top, 5);
    EXPECT_LE(r.ClipBox.right, 210);
    EXPECT_LE(r.ClipBox.bottom, 45);
  }
  // The next page starts where this one stopped.
  page.list.Clear();
  // The line starts at the new area's top, 60, and not at its offset of 34 in the whole document.
  EXPECT_EQ(FormatRange(doc, page.dc, Twips(10, 60, 210, 100), next, -1, true, false, 0), doc.Length());
  EXPECT_EQ(page.list.Texts(), (std::vector<std::string>{"three"}));
  EXPECT_EQ(page.list.WithText("three")[0]->Rect.top, 60);
  SaveSurfaceToPNG(page.surface, ArtifactPath());
}

// A line is taken whole or not at all: 17 pixels hold the first with its break, 16 hold nothing.
// Getting the start position back means no progress, so a loop over pages has to stop there.
// cp_max, though, can end the range inside a line, here after "on".
TEST(RichFormatRange, MeasuringDrawsNothingAndTooSmallAnAreaTakesNothing) {
  Page page(100, 100);
  Document doc = DocBuilder(Fmt("Arial", 20)).Para().Text("one").Para().Text("two").Build();
  EXPECT_EQ(FormatRange(doc, page.dc, Twips(0, 0, 100, 17), 0, -1, false, false, 0), 4);
  EXPECT_EQ(FormatRange(doc, page.dc, Twips(0, 0, 100, 16), 0, -1, false, false, 0), 0);
  EXPECT_EQ(FormatRange(doc, page.dc, Twips(0, 0, 0, 50), 0, -1, false, false, 0), 0);
  EXPECT_EQ(FormatRange(doc, page.dc, Twips(0, 0, 100, 100), 0, 2, false, false, 0), 2);  // cp_max cuts
  EXPECT_EQ(page.list.Count(), 0u);
}

// The run has no colour of its own, so it takes the last argument. The bullet is recorded as a
// text, U+2022, ahead of the item, which the 360 twips put at 24 pixels.
TEST(RichFormatRange, AutomaticColourAndBullets) {
  Page page(120, 40);
  ParaFormat bullet;
  bullet.numbering = Numbering::Bullet;
  bullet.left_indent = 360;
  bullet.first_indent = -360;
  Document doc = DocBuilder(Fmt("Arial", 20)).Para(bullet).Text("item").Build();
  FormatRange(doc, page.dc, Twips(0, 0, 120, 40), 0, -1, true, false, 0x00808080);
  ASSERT_EQ(page.list.Texts(), (std::vector<std::string>{"\xE2\x80\xA2", "item"}));
  EXPECT_EQ(page.list.Records[0].Rect.left, 0);
  EXPECT_EQ(page.list.Records[1].Rect.left, 24);
  EXPECT_EQ(page.list.Records[1].Color, 0x00808080u);
  SaveSurfaceToPNG(page.surface, ArtifactPath());
}

// With pango, for a person to look at: every piece of text is drawn once, in its own font, within the area.
TEST(RichFormatRange, PangoPicture) {
  Page page(320, 110);
  SetTextBackend(TextBackendKind::Pango);
  ParaFormat centre, bullet;
  centre.alignment = Alignment::Center;
  bullet.numbering = Numbering::Bullet;
  bullet.left_indent = 360;
  bullet.first_indent = -360;
  Document doc = DocBuilder(Fmt("Arial", 20))
                     .Para(centre)
                     .Text("Sales ", Fmt("Arial", 32, kBold))
                     .Text("2026", Fmt("Arial", 32, kBold | kItalic, 0x00800000))
                     .Para()
                     .Text("Region: ")
                     .Text("North", Fmt("Times New Roman", 24, kUnderline, 0x000080))
                     .Text(" \xE2\x80\x94 caf\xC3\xA9 \xCE\xA9", Fmt("Arial", 20))
                     .Para(bullet)
                     .Text("first point")
                     .Para(bullet)
                     .Text("second point", Fmt("Arial", 20, kStrikeOut))
                     .Build();
  int32_t next = FormatRange(doc, page.dc, Twips(5, 5, 315, 105), 0, -1, true, false, 0);
  // The backend choice outlives the Page, so it is put back for the tests that follow.
  SetTextBackend(TextBackendKind::Fixed);
  EXPECT_EQ(next, doc.Length());
  // The closing blank of "Sales " is not drawn, but the opening blank of the run after "North" is
  // kept.
  EXPECT_EQ(page.list.Texts(),
            (std::vector<std::string>{"Sales", "2026", "Region:", "North", " \xE2\x80\x94 caf\xC3\xA9 \xCE\xA9",
                                      "\xE2\x80\xA2", "first point", "\xE2\x80\xA2", "second point"}));
  EXPECT_TRUE(page.list.WithText("second point")[0]->StrikeOut);
  EXPECT_TRUE(page.list.WithText("North")[0]->Underline);
  EXPECT_EQ(page.list.WithText("North")[0]->FontName, "Times New Roman");
  // Pango's widths depend on the fonts of the machine, so the sides of the area are checked and
  // not exact places.
  for (const DrawRecord& r : page.list.Records) {
    EXPECT_GE(r.Rect.left, 5) << r.Describe();
    EXPECT_LE(r.Rect.right, 315) << r.Describe();
  }
  SaveSurfaceToPNG(page.surface, ArtifactPath());
}

}  // namespace
}  // namespace vcl::rich
