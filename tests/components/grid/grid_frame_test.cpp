// The pivot grid as a component: header and footer (frames, painting through the rich edit, their settings), the
// layout block it keeps in a cube file (round trip, defaults, names it refuses, broken blocks), the update
// guard, the notices, the click events driven through the input router, the statistics window, the about box,
// the z-order helpers, the scroll box and the palette registration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "components/grid/about_box.h"
#include "components/base/control_order.h"
#include "components/grid/grid_frame.h"
#include "components/cube/quorin_cube.h"
#include "components/export/export_model.h"
#include "components/grid/quorin_grid.h"
#include "components/base/resource_store.h"
#include "components/grid/statistic_form.h"
#include "components/export/view_dump.h"
#include "components/package.h"
#include "nucla/version.h"
#include "olap/query/slice.h"
#include "olap/query/view.h"
#include "olap/store/version.h"
#include "support/stored_form.h"
#include "support/grid_form.h"
#include "support/oracle.h"
#include "support/temp_dir.h"
#include "support/fpc_oracle.h"
#include "tekvar/record_source.h"
#include "tekvar/value_ops.h"
#include "vcl/classes/application.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/messages.h"
#include "vcl/controls/input_driver.h"
#include "vcl/graphics/draw_list.h"
#include "vcl/graphics/gdi.h"
#include "vcl/graphics/text_backend.h"

namespace slice_test {
namespace {

using vcl::TRect;

// A shown form with a 450 x 250 grid (no client edge) over two row and two column dimensions and two facts.
struct FrameWorld : GridForm<> {
  int layouts = 0;

  explicit FrameWorld(vcl::TextBackendKind backend = vcl::TextBackendKind::Fixed, int width = 450, int height = 250,
                      bool columns = true)
      : GridForm({.axes = grid_axes(da_vertical, columns ? da_horizontal : da_outside),
                  .width = width,
                  .height = height,
                  .client_edge = false,
                  .text = backend}) {
    grid->OnLayoutChanged = [this](vcl::TObject*) { ++layouts; };
  }
  vcl::TDrawList paint() {
    vcl::TDrawList list;
    ui::input_driver::Record(form, &list);
    grid->Invalidate();
    grid->data_grid()->Invalidate();
    ui::input_driver::Pump();
    ui::input_driver::Record(form, nullptr);
    return list;
  }
};

void expect_rect(const TRect& got, const TRect& want, const std::string& what) {
  EXPECT_EQ(got.left, want.left) << what;
  EXPECT_EQ(got.top, want.top) << what;
  EXPECT_EQ(got.right, want.right) << what;
  EXPECT_EQ(got.bottom, want.bottom) << what;
}
const TRect kEmpty(-1, -1, -1, -1);

std::vector<const vcl::DrawRecord*> texts_in(const vcl::TDrawList& list, const void* control, const TRect& r) {
  std::vector<const vcl::DrawRecord*> out;
  for (const auto& d : list.Records)
    if (d.Op == vcl::DrawOp::Text && d.Control == control && d.Rect.top >= r.top && d.Rect.bottom <= r.bottom &&
        d.Rect.left >= r.left && d.Rect.right <= r.right)
      out.push_back(&d);
  return out;
}

std::string layout_block(TQuorinGrid* grid) {
  vcl::TMemoryStream m;
  {
    vcl::TWriter w(&m);
    grid->write_layout(&w);
    w.FlushBuffer();
  }
  return std::string(reinterpret_cast<const char*>(m.Memory()), size_t(m.Size()));
}

void read_block(TQuorinGrid* grid, const std::string& bytes) {
  vcl::TMemoryStream m;
  m.Write(bytes.data(), int64_t(bytes.size()));
  m.SetPosition(0);
  vcl::TReader r(&m);
  grid->read_layout(&r);
}

// ---- header and footer ----

// The frames with a header and a footer: the header at the top with the title below it, or after the title;
// the footer at the bottom with the headings ending above it. Heights come from the rich edit's layout.
TEST(GridHeader, FramesFollowTheHeaderAndFooter) {
  FrameWorld w;
  w.activate();
  THeaderSettings* h = w.grid->Header();
  TFooterSettings* f = w.grid->Footer();
  h->Text()->Add("Quarterly report");
  h->Text()->Add("second line");
  f->Text()->Add("Footer note");
  h->SetVisible(true);
  f->SetVisible(true);
  ui::input_driver::Pump();
  const int hh = h->GetHeight(w.grid->richedit());
  const int fh = f->GetHeight(w.grid->richedit());
  EXPECT_GT(hh, fh) << "two lines are higher than one";
  EXPECT_GT(fh, 5);
  const int TH = 11 + 8;
  FramesRect fr = w.grid->frames();
  expect_rect(fr.r[cf_Header], TRect(0, 0, 450, hh + 1), "header at the top");
  expect_rect(fr.r[cf_Title], TRect(0, hh + 2, 450, hh + 2 + TH + 1), "title below the header");
  expect_rect(fr.r[cf_Footer], TRect(0, 250 - (fh + 2), 450, 250), "footer at the bottom");
  EXPECT_EQ(fr.r[cf_RowHeadings].bottom, 250 - (fh + 2)) << "row headings end above the footer";
  EXPECT_EQ(fr.r[cf_OutsideBar].top, fr.r[cf_Title].bottom + 1);

  h->setAboveTitle(true);
  fr = w.grid->frames();
  expect_rect(fr.r[cf_Title], TRect(0, 0, 450, TH + 1), "title first");
  expect_rect(fr.r[cf_Header], TRect(0, TH + 2, 450, TH + 2 + hh + 1), "header after the title");
  EXPECT_EQ(fr.r[cf_OutsideBar].top, fr.r[cf_Header].bottom + 1);

  // An explicit height is taken as it is; hiding brings the frames back.
  h->SetHeight(30);
  EXPECT_EQ(w.grid->frames().r[cf_Header].Height(), 31);
  h->SetVisible(false);
  f->SetVisible(false);
  fr = w.grid->frames();
  expect_rect(fr.r[cf_Header], kEmpty, "no header");
  expect_rect(fr.r[cf_Footer], kEmpty, "no footer");
  expect_rect(fr.r[cf_Title], TRect(0, 0, 450, TH + 1), "title at the top");
}

// A grid too short for its header, headings and footer: the frames never overlap. The footer keeps below the
// column headings, one data row and the scroll bar, and what does not fit is cut at the grid's bottom; nothing
// else paints inside the footer, and the data grid keeps a row. Over a header of no or many lines, above or below
// the title, with and without the title, and a footer of one or many lines, at three heights.
TEST(GridHeader, FramesNeverOverlapInAShortGrid) {
  FrameWorld w;
  w.activate();
  const int RH = w.grid->GetDataRowHeight();
  auto lines = [](int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t += "line " + std::to_string(i) + "\n";
    return t;
  };
  for (int header : {0, 8})
    for (bool above : {false, true})
      for (bool title : {true, false})
        for (int footer : {1, 8})
          for (int height : {250, 140, 60}) {
            const std::string what = "header " + std::to_string(header) + (above ? " above" : " below") +
                                     (title ? ", title" : "") + ", footer " + std::to_string(footer) + ", height " +
                                     std::to_string(height);
            w.grid->SetAllow(ga_dim_outside, title);
            w.grid->Header()->Text()->SetText(lines(header));
            w.grid->Header()->SetVisible(header > 0);
            w.grid->Header()->setAboveTitle(above);
            w.grid->Footer()->Text()->SetText(lines(footer));
            w.grid->Footer()->SetVisible(true);
            w.grid->SetBounds(0, 0, 450, height);
            ui::input_driver::Pump();
            const FramesRect fr = w.grid->frames();
            const TRect& foot = fr.r[cf_Footer];
            ASSERT_FALSE(foot.IsEmpty()) << what;
            EXPECT_EQ(foot.Height(), w.grid->Footer()->GetHeight(w.grid->richedit()) + 2) << what;
            EXPECT_GE(foot.bottom, height) << what << ": at the foot, or cut by it";
            for (int i : {cf_Title, cf_OutsideBar, cf_ColumnHeadings, cf_ColumnCells, cf_FactTitles, cf_Header})
              if (!fr.r[i].IsEmpty()) {
                EXPECT_LT(fr.r[i].bottom, foot.top) << what << ": frame " << i;
              }
            EXPECT_LE(fr.r[cf_RowHeadings].bottom, foot.top) << what;
            EXPECT_GE(fr.r[cf_DataArea].Height(), RH) << what << ": one data row";
            EXPECT_LE(fr.r[cf_DataArea].bottom + w.grid->bottom_reserve(), foot.top) << what;
            EXPECT_GE(w.grid->data_grid()->Height(), RH) << what;
            EXPECT_LE(w.grid->data_grid()->Top() + w.grid->data_grid()->Height(), foot.top) << what;
            // Inside the footer the grid paints only the footer's lines.
            const vcl::TDrawList list = w.paint();
            for (const vcl::DrawRecord* d : texts_in(list, w.grid, foot))
              EXPECT_EQ(d->Text.rfind("line ", 0), 0u) << what << ": \"" << d->Text << "\" in the footer";
          }
  ui::input_driver::SavePNG(w.form, grid_artifact("short_grid"));
}

// An auto-sized grid whose height is its own counts its header and footer: asked to be lower, it keeps the room
// for them, the headings and one data row. Aligned left, the parent gives the height.
TEST(GridHeader, AutoSizeCountsHeaderAndFooter) {
  FrameWorld w;
  w.activate();
  w.grid->Header()->Text()->SetText("a\nb\nc\nd\n");
  w.grid->Header()->SetVisible(true);
  w.grid->Footer()->Text()->SetText("e\nf\ng\nh\n");
  w.grid->Footer()->SetVisible(true);
  w.grid->SetAutoSize(true);
  w.grid->SetBounds(0, 0, 450, 60);
  ui::input_driver::Pump();
  const FramesRect fr = w.grid->frames();
  const int needed = fr.r[cf_DataArea].top + w.grid->GetDataRowHeight() + w.grid->bottom_reserve() +
                     w.grid->Footer()->GetHeight(w.grid->richedit()) + 2;
  EXPECT_EQ(w.grid->Height(), needed);
  EXPECT_EQ(fr.r[cf_Footer].bottom, w.grid->ClientHeight()) << "the footer at the foot, whole";
  // A taller grid keeps its height.
  w.grid->SetBounds(0, 0, 450, needed + 100);
  EXPECT_EQ(w.grid->Height(), needed + 100);
  w.grid->SetAlign(vcl::alLeft);
  ui::input_driver::Pump();
  EXPECT_EQ(w.grid->Height(), w.form->ClientHeight());
}

// Painting: the header and footer backgrounds, separators and texts inside their frames; plain text is drawn
// literally (backslashes and braces included), RTF is formatted.
TEST(GridHeader, PaintsRichAndPlainText) {
  FrameWorld w;
  w.grid->SetTitle("Sales");
  w.activate();
  THeaderSettings* h = w.grid->Header();
  TFooterSettings* f = w.grid->Footer();
  h->Text()->SetText("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard\\qc\\b\\fs24 Bold report\\par}");
  h->SetBkColor(vcl::clInfoBk);
  f->Text()->SetText("C:\\data {x}");
  h->SetVisible(true);
  f->SetVisible(true);
  ui::input_driver::Pump();
  const vcl::TDrawList list = w.paint();
  const FramesRect fr = w.grid->frames();

  std::string head, foot;
  bool bold = false;
  for (const auto* d : texts_in(list, w.grid, fr.r[cf_Header])) {
    head += d->Text;
    bold = bold || d->Bold;
  }
  for (const auto* d : texts_in(list, w.grid, fr.r[cf_Footer])) foot += d->Text;
  EXPECT_NE(head.find("Bold"), std::string::npos) << list.Dump();
  EXPECT_EQ(head.find("rtf"), std::string::npos) << "RTF is formatted, not shown";
  EXPECT_TRUE(bold);
  EXPECT_NE(foot.find("C:\\data"), std::string::npos) << list.Dump();
  EXPECT_NE(foot.find("{x}"), std::string::npos);
  // The header frame is filled with its own colour, the footer with the title colour it follows.
  EXPECT_EQ(ui::input_driver::PixelAt(w.grid, {fr.r[cf_Header].right - 3, fr.r[cf_Header].top + 1}),
            vcl::ColorToRGB(vcl::clInfoBk));
  EXPECT_EQ(ui::input_driver::PixelAt(w.grid, {fr.r[cf_Footer].right - 3, fr.r[cf_Footer].bottom - 2}),
            vcl::ColorToRGB(w.grid->GetElementColor(ge_Title)));
  // The RTF text is centred: it starts well right of the frame's left edge.
  const auto heads = texts_in(list, w.grid, fr.r[cf_Header]);
  ASSERT_FALSE(heads.empty());
  EXPECT_GT(heads.front()->Rect.left, 100);
}

// A band whose RTF the rich edit refuses is an empty band wherever it is shown: on the screen, in a picture
// of the grid and on a page the bands are drawn on (as a print preview draws them), and in the HTML export.
// The grid measures and draws both bands through one hidden rich edit, so the refused band must never show
// what the other band loaded.
TEST(GridHeader, ARefusedBandShowsNoOtherText) {
  struct Case {
    const char* name;
    const char* header;
    const char* footer;
    bool header_broken;
    const char* shown;  // the words of the good band
  } cases[] = {
      {"broken header, plain footer", "{\\rtf1\\ansi\\b Broken report", "Footer note", true, "Footer note"},
      {"broken header, rich footer", "{\\rtf1\\ansi\\b Broken report", "{\\rtf1\\ansi\\i Footer note\\par}", true,
       "Footer note"},
      {"rich header, broken footer", "{\\rtf1\\ansi\\b Header note\\par}", "{\\rtf1\\ansi\\i Broken footer{", false,
       "Header note"},
      {"plain header, broken footer", "Header note", "{\\rtf1 Broken \\'4", false, "Header note"},
  };
  test_support::TempDir dir("grid_band");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameWorld w(vcl::TextBackendKind::Pango);
    w.grid->SetTitle("Sales");
    w.activate();
    w.grid->Header()->Text()->SetText(c.header);
    w.grid->Footer()->Text()->SetText(c.footer);
    w.grid->Header()->SetVisible(true);
    w.grid->Footer()->SetVisible(true);
    ui::input_driver::Pump();
    const FramesRect fr = w.grid->frames();
    auto band_texts = [&](const vcl::TDrawList& list, const TRect& frame) {
      std::string text;
      for (const auto* d : texts_in(list, w.grid, frame)) text += (text.empty() ? "" : " ") + d->Text;
      return text;
    };
    const std::string good = c.shown, empty;
    // On the screen.
    const vcl::TDrawList screen = w.paint();
    EXPECT_EQ(band_texts(screen, fr.r[cf_Header]), c.header_broken ? empty : good) << screen.Dump();
    EXPECT_EQ(band_texts(screen, fr.r[cf_Footer]), c.header_broken ? good : empty) << screen.Dump();
    // A picture of the grid, painted off the screen.
    {
      vcl::TDrawList picture;
      cairo_surface_t* surface = vcl::CreateImageSurface(w.grid->Width(), w.grid->Height(), 0xFFFFFF);
      vcl::AttachDrawList(surface, &picture);
      HDC dc = vcl::CreateSurfaceDC(surface);
      w.grid->PaintTo(dc, 0, 0);
      DeleteDC(dc);
      if (std::string(c.name) == "broken header, plain footer") {
        vcl::SaveSurfaceToPNG(surface, grid_artifact("refused_header"));
      }
      cairo_surface_destroy(surface);
      EXPECT_EQ(band_texts(picture, fr.r[cf_Header]), c.header_broken ? empty : good) << picture.Dump();
      EXPECT_EQ(band_texts(picture, fr.r[cf_Footer]), c.header_broken ? good : empty) << picture.Dump();
    }
    // A page with the bands drawn one after the other, the good one first, then the refused one.
    {
      vcl::TDrawList page;
      cairo_surface_t* surface = vcl::CreateImageSurface(400, 200, 0xFFFFFF);
      vcl::AttachDrawList(surface, &page);
      HDC dc = vcl::CreateSurfaceDC(surface);
      vcl::TCanvas canvas;
      canvas.SetHandle(dc);
      TFooterSettings* broken = c.header_broken ? static_cast<TFooterSettings*>(w.grid->Header()) : w.grid->Footer();
      TFooterSettings* shown = c.header_broken ? w.grid->Footer() : static_cast<TFooterSettings*>(w.grid->Header());
      shown->Draw(w.grid->richedit(), &canvas, TRect(0, 0, 400, 100));
      broken->Draw(w.grid->richedit(), &canvas, TRect(0, 100, 400, 200));
      canvas.SetHandle(nullptr);
      DeleteDC(dc);
      cairo_surface_destroy(surface);
      std::string top, bottom;
      for (const auto& d : page.Records) {
        if (d.Op != vcl::DrawOp::Text) continue;
        std::string& band = d.Rect.top < 100 ? top : bottom;
        band += (band.empty() ? "" : " ") + d.Text;
      }
      EXPECT_EQ(top, good) << page.Dump();
      EXPECT_EQ(bottom, empty) << page.Dump();
    }
    // The HTML export: the converter cannot balance the refused band's braces, so the export says so and no page
    // is written.
    const std::string path = dir.file("bands.html");
    try {
      w.grid->ExportToFile(path, "", Quorincube::oet_HTML);
      ADD_FAILURE() << "no exception";
    } catch (const vcl::Exception& e) {
      EXPECT_EQ(e.Message(), "Error processing rtf: UnmatchedBrace");
    }
    EXPECT_TRUE(dir.entries().empty());
  }
}

// Which texts load as RTF: a first line that opens an RTF group; anything else is literal.
TEST(GridHeader, RtfDetection) {
  struct Case {
    const char* first_line;
    bool rtf;
  } cases[] = {{"{\\rtf1 x}", true}, {"{\\rtf", true},    {"{\\rt", false},   {"rtf", false},
               {"", false},          {" {\\rtf1", false}, {"{\\RTF1", false}, {"ab rtf", false}};
  for (const Case& c : cases) {
    TFooterSettings f;
    f.Text()->Add(c.first_line);
    EXPECT_EQ(f.is_rtf(), c.rtf) << c.first_line;
  }
  TFooterSettings empty;
  EXPECT_FALSE(empty.is_rtf());
}

TEST(GridHeader, HeightWithoutMeasuring) {
  FrameWorld w;
  TFooterSettings* f = w.grid->Footer();
  EXPECT_EQ(f->GetHeight(nullptr), -1) << "automatic height without a rich edit";
  EXPECT_EQ(f->GetHeight(w.grid->richedit()), 0) << "no text";
  f->SetHeight(0);
  f->Text()->Add("text");
  EXPECT_EQ(f->GetHeight(w.grid->richedit()), 0) << "an explicit height, even 0";
  f->SetHeight(-1);
  const int one = f->GetHeight(w.grid->richedit());
  EXPECT_GT(one, 5);
  f->Text()->Add("more");
  EXPECT_GT(f->GetHeight(w.grid->richedit()), one) << "a text change clears the cached height";
}

// ParentColor and BkColor, the change notices, Assign.
TEST(GridHeader, SettingsColourNoticesAndAssign) {
  FrameWorld w;
  w.activate();
  TFooterSettings* f = w.grid->Footer();
  const vcl::TPropInfo* bk = vcl::GetPropInfo(f, "BkColor");
  ASSERT_NE(bk, nullptr);
  EXPECT_EQ(f->BkColor(), vcl::clBtnFace);
  w.grid->SetElementColor(ge_Title, vcl::clYellow);
  EXPECT_EQ(f->BkColor(), vcl::clYellow) << "follows the title colour";
  EXPECT_FALSE(vcl::IsStoredProp(f, bk));
  f->SetBkColor(vcl::clRed);
  EXPECT_FALSE(f->ParentColor());
  w.grid->SetElementColor(ge_Title, vcl::clLime);
  EXPECT_EQ(f->BkColor(), vcl::clRed);
  EXPECT_TRUE(vcl::IsStoredProp(f, bk));

  // An invisible footer's text and height changes lay nothing out; Visible always does. The data grid's height
  // shows the layout (the view is unchanged, so no OnLayoutChanged fires).
  vcl::TControl* dg = w.grid->data_grid();
  const int free_height = dg->Height();
  f->Text()->Add("x");
  f->SetHeight(40);
  EXPECT_EQ(dg->Height(), free_height);
  f->SetVisible(true);
  EXPECT_LE(dg->Height(), free_height - 40) << "the footer and its separator";
  f->SetHeight(-1);
  const int one_line = dg->Height();
  EXPECT_LT(one_line, free_height) << "a measured line";
  f->Text()->Add("y");
  EXPECT_LT(dg->Height(), one_line) << "a visible footer's text change lays the grid out";

  // Assign copies everything but the height.
  THeaderSettings src(w.grid);
  src.SetVisible(true);
  src.SetBkColor(vcl::clAqua);
  src.Text()->Add("copied");
  src.SetUseOnExport(false);
  src.SetHeight(77);
  src.setAboveTitle(true);
  THeaderSettings* h = w.grid->Header();
  h->Assign(&src);
  EXPECT_TRUE(h->Visible());
  EXPECT_EQ(h->BkColor(), vcl::clAqua);
  EXPECT_FALSE(h->ParentColor());
  EXPECT_EQ(h->Text()->Text(), src.Text()->Text());
  EXPECT_FALSE(h->UseOnExport());
  EXPECT_TRUE(h->AboveTitle());
  EXPECT_EQ(h->Height(), -1);
  vcl::TStringList not_settings;
  EXPECT_THROW(h->Assign(&not_settings), vcl::Exception);
}

// ---- the layout block ----

TEST(GridLayoutBlock, EmptyWhileInactive) {
  FrameWorld w;
  w.grid->SetTitle("not stored");
  EXPECT_TRUE(layout_block(w.grid).empty());
}

// Header, footer, title, switches, colours and fonts go through the block into a fresh grid.
TEST(GridLayoutBlock, RoundTripIntoAFreshGrid) {
  FrameWorld a;
  a.view->set_hsize(1);
  a.activate();
  a.grid->SetTitle("Revenue");
  a.grid->SetTitleAlign(vcl::taCenter);
  a.grid->SetAllow(ga_pivot, false);
  a.grid->SetTotalsString("Sum");
  a.grid->SetPercentState(psByRow);
  a.grid->SetElementColor(ge_Total, vcl::clYellow);
  a.grid->GetElementFont(ge_Data)->SetStyle(vcl::TFontStyles{vcl::fsItalic});
  a.grid->Header()->Text()->SetText("{\\rtf1\\ansi\\b Header\\par}");
  a.grid->Header()->SetVisible(true);
  a.grid->Header()->setAboveTitle(true);
  a.grid->Footer()->Text()->SetText("line one\nline two");
  a.grid->Footer()->SetVisible(true);
  a.grid->Footer()->SetBkColor(vcl::clInfoBk);
  a.grid->Footer()->SetUseOnExport(false);
  const std::string block = layout_block(a.grid);
  ASSERT_FALSE(block.empty());

  FrameWorld b;
  // Values the block does not hold go back to their defaults.
  b.grid->SetAllow(ga_dim_outside, false);
  b.grid->SetTitle("stale");
  b.grid->Header()->Text()->Add("stale");
  b.grid->SetElementColor(ge_Dim, vcl::clRed);
  read_block(b.grid, block);
  EXPECT_EQ(b.grid->update_count(), 0);
  EXPECT_EQ(b.grid->Title(), "Revenue");
  EXPECT_EQ(b.grid->TitleAlign(), vcl::taCenter);
  EXPECT_FALSE(b.grid->AllowPivot());
  EXPECT_TRUE(b.grid->AllowDimOutside());
  EXPECT_EQ(b.grid->TotalsString(), "Sum");
  EXPECT_EQ(b.grid->PercentState(), psByRow);
  EXPECT_EQ(b.grid->GetElementColor(ge_Total), vcl::clYellow);
  EXPECT_EQ(b.grid->GetElementColor(ge_Dim), vcl::clBtnFace);
  EXPECT_TRUE(b.grid->GetElementFont(ge_Data)->Style().Contains(vcl::fsItalic));
  EXPECT_EQ(b.grid->Header()->Text()->Text(), a.grid->Header()->Text()->Text());
  EXPECT_TRUE(b.grid->Header()->Visible());
  EXPECT_TRUE(b.grid->Header()->AboveTitle());
  EXPECT_TRUE(b.grid->Header()->ParentColor());
  EXPECT_EQ(b.grid->Footer()->Text()->Count(), 2);
  EXPECT_EQ(b.grid->Footer()->Text()->Get(1), "line two");
  EXPECT_EQ(b.grid->Footer()->BkColor(), vcl::clInfoBk);
  EXPECT_FALSE(b.grid->Footer()->UseOnExport());
  EXPECT_EQ(b.view->HSize(), 1);
  EXPECT_EQ(b.view->Facts()->Count(), 2);
  // Written again, the restored grid gives the same bytes.
  b.activate();
  EXPECT_EQ(layout_block(b.grid), block);
  b.grid->SetBounds(0, 0, 450, 330);
  ui::input_driver::Pump();
  ui::input_driver::SavePNG(b.form, grid_artifact("restored"));
}

// The block holds the drill-down levels as they are set, not the depth the active view shows: "All levels" (-1)
// comes back as -1, a level below the axis' width as that level.
TEST(GridLayoutBlock, DrillDownLevelsAsSet) {
  struct Case {
    int h, v;
  };
  for (const Case c : {Case{-1, -1}, Case{1, 1}, Case{-1, 1}, Case{2, -1}, Case{1, 2}}) {
    FrameWorld a;
    a.view->set_drilldown_level(1, c.h);
    a.view->set_drilldown_level(0, c.v);
    a.activate();
    const std::string block = layout_block(a.grid);
    // Writing leaves the view as it was: active, at its depth.
    EXPECT_FALSE(a.view->ComponentState().Contains(vcl::csWriting));
    EXPECT_EQ(a.view->get_drilldown_level(1), c.h < 0 ? 2 : c.h);
    FrameWorld b;
    b.view->set_drilldown_level(1, 1);
    b.view->set_drilldown_level(0, 1);
    read_block(b.grid, block);
    EXPECT_EQ(b.view->get_drilldown_level(1), c.h) << c.h << " " << c.v;
    EXPECT_EQ(b.view->get_drilldown_level(0), c.v) << c.h << " " << c.v;
  }
}

// The reference filer reads the block's two property lists as well-formed component data: the version integer,
// then list A with nested header and footer values and fonts, then list B with the view's collections.
TEST(GridLayoutBlock, ReferenceFilerReadsTheLists) {
  const std::string oracle = vcl_test::FpcOracle("filer_oracle");
  FrameWorld a;
  a.activate();
  a.grid->SetTitle("Revenue");
  a.grid->SetAllow(ga_pivot, false);
  a.grid->SetElementColor(ge_Total, vcl::clYellow);
  a.grid->GetElementFont(ge_Title)->SetSize(12);
  a.grid->Header()->Text()->SetText("first\nsecond");
  a.grid->Header()->SetVisible(true);
  a.grid->Footer()->SetBkColor(0x123456);
  const std::string block = layout_block(a.grid);
  ASSERT_EQ(block.substr(0, 3), std::string("\x03\xD0\x07", 3)) << "the version, 2000";
  // Each list as the properties of an object of a component stream.
  auto as_component = [](const std::string& props, const char* cls) {
    std::string s = "TPF0";
    s += char(std::strlen(cls));
    s += cls;
    s += char(5);
    s += "Item1";
    s += props;  // ends with the list's end marker
    s += '\0';   // no children
    return s;
  };
  // Split the lists: the first end marker at the top level ends list A; find it by reading with our filer.
  vcl::TMemoryStream m;
  m.Write(block.data(), int64_t(block.size()));
  m.SetPosition(0);
  vcl::TReader r(&m);
  r.ReadInteger();
  const int64_t a_start = r.Position();
  while (!r.EndOfList()) {
    r.ReadStr();
    r.SkipValue();
  }
  r.ReadListEnd();
  const int64_t b_start = r.Position();
  auto hex = [](const std::string& bytes) {
    static const char* d = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) out += {d[c >> 4], d[c & 15]};
    return out;
  };
  const std::string list_a = block.substr(size_t(a_start), size_t(b_start - a_start));
  const std::string list_b = block.substr(size_t(b_start));
  const std::string text_a =
      test_support::run_oracle("'" + oracle + "' totext", hex(as_component(list_a, "TQuorinGrid")) + "\n");
  // Values at their declared defaults stay out; element colours and fonts are written whole, as the filer
  // writes a named property whatever its stored test says.
  for (const char* piece :
       {"object Item1: TQuorinGrid", "BorderStyle = cbsNone", "AllowPivot = False", "Title = 'Revenue'",
        "TotalBkColor = clYellow", "TitleFont.Height = -16", "TitleFont.Style = [fsBold]", "Header.Visible = True",
        "Header.Text.Strings = (", "'first'", "'second'", "Footer.BkColor = 1193046", "Footer.ParentColor = False",
        "DimBkColor = clBtnFace"})
    EXPECT_NE(text_a.find(piece), std::string::npos) << piece << "\n" << text_a;
  for (const char* absent : {"AllowFilter", "\n  Color = ", "Header.Height", "Footer.Visible", "PercentState"})
    EXPECT_EQ(text_a.find(absent), std::string::npos) << absent << "\n" << text_a;
  const std::string text_b =
      test_support::run_oracle("'" + oracle + "' totext", hex(as_component(list_b, "TGridSettings")) + "\n");
  for (const char* piece : {"Dims = <", "Facts = <", "FieldName = 'Sales'", "VDrillDownLevel = -1"})
    EXPECT_NE(text_b.find(piece), std::string::npos) << piece << "\n" << text_b;
}

// A stored block sets only the properties a grid writes: anything else is skipped, whatever it names.
TEST(GridLayoutBlock, OnlyTheGridsOwnNamesAreRead) {
  FrameWorld w;
  vcl::TMemoryStream m;
  {
    vcl::TWriter wr(&m);
    wr.WriteInteger(2000);
    Quorinutils::names_t a = {"Width", "Title", "Name", "Visible"};
    w.grid->SetTitle("from block");
    Quorinutils::prop_writer_t(&wr).write_properties(w.grid, &a);
    Quorinutils::names_t b = {"VSize"};
    w.view->set_vsize(1);
    Quorinutils::prop_writer_t(&wr).write_properties(w.grid->ViewSettings(), &b);
    wr.FlushBuffer();
  }
  const std::string bytes(reinterpret_cast<const char*>(m.Memory()), size_t(m.Size()));
  // Change the values the block holds so that reading them would show.
  std::string patched = bytes;
  w.grid->SetTitle("x");
  w.view->set_vsize(-1);
  FrameWorld other;
  other.grid->SetBounds(0, 0, 300, 200);
  read_block(other.grid, patched);
  EXPECT_EQ(other.grid->Title(), "from block");
  EXPECT_EQ(other.view->VSize(), 1);
  EXPECT_EQ(other.grid->Width(), 300) << "Width is not a layout property";
  EXPECT_TRUE(other.grid->Visible());
  EXPECT_EQ(other.grid->Name(), "");
}

// Broken blocks: every cut of a valid block fails cleanly or reads, and the grid's update ends either way.
TEST(GridLayoutBlock, TruncatedAndLyingBlocksFailCleanly) {
  FrameWorld a;
  a.activate();
  a.grid->SetTitle("A title long enough to cut");
  a.grid->Footer()->Text()->Add("footer");
  const std::string block = layout_block(a.grid);
  FrameWorld b;
  int failed = 0;
  for (size_t cut = 0; cut < block.size(); cut += 3) {
    try {
      read_block(b.grid, block.substr(0, cut));
    } catch (const vcl::Exception&) {
      ++failed;
    }
    ASSERT_EQ(b.grid->update_count(), 0) << cut;
  }
  EXPECT_GT(failed, 0);
  // A string that claims more bytes than the block holds.
  const size_t at = block.find("A title");
  ASSERT_NE(at, std::string::npos);
  std::string lying = block;
  lying[at - 1] = char(0x7f);  // the length byte of the short string before the text
  lying.resize(at + 10);
  EXPECT_THROW(read_block(b.grid, lying), vcl::Exception);
  EXPECT_EQ(b.grid->update_count(), 0);
  // The grid still works afterwards.
  read_block(b.grid, block);
  EXPECT_EQ(b.grid->Title(), "A title long enough to cut");
}

// ---- update guard and notices ----

TEST(GridUpdate, GuardCollectsLayoutBits) {
  // An inactive view: every layout change is effective, so OnLayoutChanged counts them.
  FrameWorld w;
  w.layouts = 0;
  {
    TUpdating outer(w.grid);
    w.grid->LayoutChanged(lb_outside_bar, false);
    {
      TUpdating inner(w.grid);
      w.grid->LayoutChanged(lb_row_headings, false);
    }
    EXPECT_EQ(w.layouts, 0) << "the inner guard's end is not the last";
    w.grid->LayoutChanged(lb_data_cells, false);
    EXPECT_EQ(w.grid->pending_layout_bits(), 0x29u);
    EXPECT_EQ(w.grid->update_count(), 1);
  }
  EXPECT_EQ(w.layouts, 1);
  EXPECT_EQ(w.grid->pending_layout_bits(), 0u);
  {
    TUpdating idle(w.grid, false);  // never started
  }
  EXPECT_EQ(w.layouts, 1);
  EXPECT_EQ(w.grid->update_count(), 0);
  // A view notice inside an update is collected too.
  {
    TUpdating guard(w.grid);
    w.grid->comp_changed(w.view, 0x100);
    EXPECT_EQ(w.layouts, 0 + 1);
  }
  EXPECT_EQ(w.layouts, 2);
}

TEST(GridUpdate, NoticesFromTheViewAndTheirForwarding) {
  FrameWorld w;
  w.activate();
  struct listener_t : notify_item_t {
    std::vector<uint32_t> bits;
    void changed(vcl::TComponent*, uint32_t b) override { bits.push_back(b); }
  } listener;
  w.grid->chain().add(&listener);
  w.layouts = 0;
  w.grid->comp_changed(w.view, 0x10);
  EXPECT_EQ(w.layouts, 1) << "a field notice forces a layout change";
  w.grid->comp_changed(&w.root, 0x10);  // not the grid's view: ignored
  EXPECT_EQ(w.layouts, 1);
  w.grid->comp_changed(w.view, 0x200);
  EXPECT_EQ(w.layouts, 1) << "a row notice on an unchanged view repaints nothing";
  ASSERT_EQ(listener.bits.size(), 2u);
  EXPECT_EQ(listener.bits[0] & 0x10u, 0x10u) << "forwarded on the grid's own chain";
  EXPECT_EQ(listener.bits[1] & 0x200u, 0x200u);
  // A fact that leaves the view is no longer an entry after the notice.
  w.view->Facts()->Items(1)->set_visible(false);
  ui::input_driver::Pump();
  EXPECT_EQ(w.grid->fact_entries(), 1);
  w.grid->chain().remove_item(&listener);
  // The view's fact notice reaches OnFactFiltered.
  int filtered = 0;
  w.grid->OnFactFiltered = [&](vcl::TObject* s) {
    EXPECT_EQ(s, w.grid);
    ++filtered;
  };
  w.view->fact_filtered_handler(w.view);
  EXPECT_EQ(filtered, 1);
  EXPECT_EQ(w.grid->active_view(false), w.view->view(false));
  w.grid->SetActive(false);
  EXPECT_EQ(w.grid->active_view(false), nullptr);
  EXPECT_THROW(w.grid->active_view(true), EOLAPResError);
}

// ---- clicks ----

struct ClickLog {
  std::vector<std::string> events;
  void attach(TQuorinGrid* g) {
    g->OnClick = [this](vcl::TObject*) { events.push_back("Click"); };
    g->OnDblClick = [this](vcl::TObject*) { events.push_back("DblClick"); };
    g->OnTitleClick = [this](vcl::TObject*) { events.push_back("Title"); };
    g->OnTitleDblClick = [this](vcl::TObject*) { events.push_back("TitleDbl"); };
    g->OnDimValueClick = [this](vcl::TObject*, TSliceDim* d, TDimAxis axis, int val, int level, const std::string& text,
                                bool totals) {
      events.push_back(vcl::Format("Value %s %d %d %d %s %d", {d ? d->FieldName() : std::string("nil"), int(axis), val,
                                                               level, text, int(totals)}));
    };
    g->OnFactHeadingClick = [this](vcl::TObject*, TViewFact* f, int col) {
      events.push_back(vcl::Format("Heading %s %d", {f->FieldName(), col}));
    };
    g->OnFactValueClick = [this](vcl::TObject*, TViewFact* f, int col, int row, const std::string& text) {
      events.push_back(vcl::Format("Fact %s %d %d %s", {f->FieldName(), col, row, text}));
    };
    g->OnFactValueDblClick = [this](vcl::TObject*, TViewFact* f, int col, int row, const std::string&) {
      events.push_back(vcl::Format("FactDbl %s %d %d", {f->FieldName(), col, row}));
    };
  }
};

TEST(GridClicks, RoutedByWhereTheUserClicks) {
  FrameWorld w;
  w.grid->SetTitle("Sales");
  w.activate();
  ClickLog log;
  log.attach(w.grid);
  const FramesRect fr = w.grid->frames();
  const vcl::TDrawList list = w.paint();
  auto centre = [](const TRect& r) { return vcl::TPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; };
  auto cell_of = [&](const std::string& text, const TRect& frame) {
    for (const auto* d : texts_in(list, w.grid, frame))
      if (d->Text == text) return centre(d->Rect);
    ADD_FAILURE() << text << "\n" << list.Dump();
    return vcl::TPoint{0, 0};
  };
  TCellType type;
  TViewDim* year = w.view->Dims()->Find(da_horizontal, 0, false);
  TViewDim* product = w.view->Dims()->Find(da_vertical, 1, false);

  struct Step {
    const char* what;
    vcl::TPoint at;
    bool dbl;
    std::string want;
  };
  const TRect col_heads = fr.r[cf_ColumnCells],
              row_heads(0, fr.r[cf_DataArea].top, fr.r[cf_RowHeadings].right, fr.r[cf_DataArea].bottom);
  const vcl::TPoint year0 = cell_of("0", TRect(col_heads.left, col_heads.top, col_heads.right, col_heads.top + 19));
  const vcl::TPoint totals = cell_of("Totals", col_heads);
  std::vector<Step> steps = {
      {"title", centre(fr.r[cf_Title]), false, "Title"},
      {"title twice", centre(fr.r[cf_Title]), true, "TitleDbl"},
      {"the empty outside bar", centre(fr.r[cf_OutsideBar]), false, "Click"},
      {"a year heading", year0, false, vcl::Format("Value Year 1 0 0 %s 0", {w.view->DimStrValue(year, 0, type)})},
      {"the year's total", totals, false, "Value Quarter 1 2 1 Totals 1"},
      {"the second fact title",
       vcl::TPoint{fr.r[cf_FactTitles].left + w.grid->GetDataCellWidth(0) + 5, fr.r[cf_FactTitles].top + 5}, false,
       "Heading Qty 1"},
      {"a product heading", vcl::TPoint{row_heads.right - 10, row_heads.top + 5}, false,
       vcl::Format("Value Product 0 0 1 %s 0", {w.view->DimStrValue(product, 0, type)})},
  };
  for (const Step& s : steps) {
    log.events.clear();
    if (s.dbl) {
      ui::input_driver::DblClick(w.grid, s.at);
    } else {
      ui::input_driver::Click(w.grid, s.at);
    }
    ASSERT_FALSE(log.events.empty()) << s.what;
    EXPECT_EQ(log.events.back(), s.want) << s.what;
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "Click"), s.want == "Click" ? 1 : 0) << s.what;
  }

  // Data cells: the fact of the column, the grid's column and row, the text the grid paints.
  vcl::TCustomGrid* dg = w.grid->data_grid();
  const TRect cell = dg->CellRect(3, 1);
  log.events.clear();
  ui::input_driver::Click(dg, centre(cell));
  ASSERT_EQ(log.events.size(), 1u);
  EXPECT_EQ(log.events[0],
            vcl::Format("Fact Qty 3 1 %s", {w.view->FactStrValue(w.grid->fact_entry(1), 1, 1, type, psNone)}));
  log.events.clear();
  ui::input_driver::DblClick(dg, centre(dg->CellRect(0, 2)));
  ASSERT_FALSE(log.events.empty());
  EXPECT_EQ(log.events.back(), "FactDbl Sales 0 2");

  // Without handlers the grid's own OnClick runs; nothing fires while an update is open.
  w.grid->OnTitleClick = nullptr;
  log.events.clear();
  ui::input_driver::Click(w.grid, centre(fr.r[cf_Title]));
  EXPECT_EQ(log.events, std::vector<std::string>{"Click"});
  w.grid->OnTitleClick = [&](vcl::TObject*) { log.events.push_back("Title"); };
  {
    TUpdating guard(w.grid);
    log.events.clear();
    ui::input_driver::Click(w.grid, centre(fr.r[cf_Title]));
    EXPECT_EQ(log.events, std::vector<std::string>{"Click"});
  }
}

// The current cell in the data grid's and in the view's coordinates, and the fact of a column.
TEST(GridClicks, CurrentCellAndFactOfAColumn) {
  FrameWorld w;
  EXPECT_EQ(w.grid->GridCurrentCell().x, -1) << "inactive";
  EXPECT_EQ(w.grid->CubeCurrentCell().y, -1);
  EXPECT_EQ(w.grid->Fact(-1), nullptr);
  w.activate();
  vcl::TCustomGrid* dg = w.grid->data_grid();
  ui::input_driver::Click(dg, vcl::TPoint{dg->CellRect(0, 2).left + 3, dg->CellRect(0, 2).top + 3});
  EXPECT_EQ(w.grid->GridCurrentCell().x, 0);
  EXPECT_EQ(w.grid->GridCurrentCell().y, 2);
  EXPECT_EQ(w.grid->CubeCurrentCell().x, 0);
  EXPECT_EQ(w.grid->CubeCurrentCell().y, 2);
  ui::input_driver::Click(dg, vcl::TPoint{dg->CellRect(3, 1).left + 3, dg->CellRect(3, 1).top + 3});
  EXPECT_EQ(w.grid->CubeCurrentCell().x, 1) << "two facts a view column";
  EXPECT_EQ(w.grid->Fact(-1)->FieldName(), "Qty");
  EXPECT_EQ(w.grid->Fact(2)->FieldName(), "Sales");
  EXPECT_EQ(w.grid->Fact(dg->ColCount()), nullptr);
}

// With no fact entries the fact title row names no fact (no division by zero).
TEST(GridClicks, NoFactEntriesNoFactEvent) {
  // No column dimensions, so the fact title row is asked for; without entries it names nothing (an active view
  // always has a visible fact, so this is the inactive grid).
  FrameWorld w(vcl::TextBackendKind::Fixed, 450, 250, false);
  w.view->Facts()->Items(0)->set_visible(false);
  w.view->Facts()->Items(1)->set_visible(false);
  ui::input_driver::Pump();
  ASSERT_EQ(w.grid->fact_entries(), 0);
  int headings = 0;
  w.grid->OnFactHeadingClick = [&](vcl::TObject*, TViewFact*, int) { ++headings; };
  w.grid->OnFactValueClick = [&](vcl::TObject*, TViewFact*, int, int, const std::string&) { ++headings; };
  const FramesRect fr = w.grid->frames();
  ui::input_driver::Click(w.grid, vcl::TPoint{fr.r[cf_ColumnHeadings].left + 3, fr.r[cf_ColumnHeadings].bottom - 3});
  EXPECT_FALSE(w.grid->do_datacell_click({0, 0}, false));
  EXPECT_EQ(headings, 0);
}

// ---- statistics window ----

std::string version_lines() {
  std::string s = "Component version: " + TQuorinCube::version_str() + "\nlibrary versions: \n";
  for (const nucla::version_info_t* v : {&VXOLAP::engine_version(), &nucla::utility_library_version(),
                                         &tekvar::type_library_version(), &::dataset_library_version()}) {
    std::ostringstream os;
    os << "  " << v->name << " " << v->version_text << " (0x" << std::hex << v->version << ") " << v->description
       << "\n";
    s += os.str();
  }
  return s;
}

// The grid's "Out view": the dump of its active view in "_view_out.lst" of the current directory; an inactive
// view raises 112 and writes nothing.
TEST(StatisticsWindow, PrintViewDataWritesTheDumpInTheCurrentDirectory) {
  FrameWorld w;
  test_support::TempDir dir;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  struct back_t {
    std::filesystem::path to;
    ~back_t() { std::filesystem::current_path(to); }
  } back{before};
  expect_res_error([&] { w.grid->PrintViewData(nullptr); }, 112);
  EXPECT_TRUE(dir.entries().empty());
  w.activate();
  w.grid->PrintViewData(nullptr);
  std::ostringstream want;
  dump_view_text(want, *w.grid->active_view(true));
  std::ifstream in(dir.file("_view_out.lst"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), want.str());
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"_view_out.lst"});
}

TEST(StatisticsWindow, TextKeysAndRememberedPlace) {
  FrameWorld w;
  set_statistics_window_rect(TRect(0, 0, 0, 0));
  int shown = 0;
  std::string memo_text;
  vcl::TPosition position = vcl::poDefault;
  TRect bounds;
  uint16_t key = VK_ESCAPE;
  vcl::TModalResult result = vcl::mrNone;
  std::function<void(vcl::TCustomForm*)> also;
  auto old = vcl::SetModalHandler([&](vcl::TCustomForm* f) {
    ++shown;
    EXPECT_EQ(f->Caption(), "QuorinCube components information");
    EXPECT_FALSE(f->BorderIcons().Contains(vcl::biMaximize));
    EXPECT_FALSE(f->BorderIcons().Contains(vcl::biMinimize));
    auto* memo = dynamic_cast<vcl::TMemo*>(f->FindComponent("memo"));
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->ReadOnly());
    memo_text = memo->GetText();
    position = f->Position();
    bounds = f->BoundsRect();
    if (also) also(f);
    ui::input_driver::Press(key);
    result = f->ModalResult();
  });
  // Inactive: only the version lines.
  w.grid->ShowStatistic();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(result, vcl::mrOk) << "Escape closes";
  EXPECT_EQ(memo_text, version_lines());
  EXPECT_EQ(position, vcl::poDesktopCenter);

  // Active: the view's and the slice's dumps follow; moved and closed with Enter, the next opening keeps the place.
  w.activate();
  key = VK_RETURN;
  also = [&](vcl::TCustomForm* f) {
    f->SetBounds(30, 40, 500, 300);
    ui::input_driver::Pump();
    ui::input_driver::SavePNG(f, grid_artifact("statistics"));
  };
  w.grid->ShowStatistic();
  EXPECT_EQ(result, vcl::mrOk) << "Enter closes";
  std::ostringstream dumps;
  dumps << "View: " << std::endl
        << *w.view->view(false) << std::endl
        << "Slice: " << std::endl
        << *w.slice->slice(false) << std::endl;
  EXPECT_EQ(memo_text, version_lines() + "\n" + dumps.str());
  also = nullptr;
  w.grid->ShowStatistic();
  EXPECT_EQ(position, vcl::poDesigned);
  EXPECT_EQ(bounds.left, 30);
  EXPECT_EQ(bounds.top, 40);
  EXPECT_EQ(bounds.Width(), 500);
  EXPECT_EQ(bounds.Height(), 300);

  // The hidden key: Alt + left Windows key + F12 in the data cells opens it; F12 with only one of them does not.
  const int before = shown;
  w.grid->data_grid()->SetFocus();
  ui::input_driver::KeyDown(VK_LWIN);
  ui::input_driver::Press(VK_F12);
  EXPECT_EQ(shown, before) << "no Alt";
  ui::input_driver::Press(VK_F12, vcl::TShiftState{vcl::ssAlt});
  EXPECT_EQ(shown, before + 1);
  ui::input_driver::KeyUp(VK_LWIN);
  ui::input_driver::Press(VK_F12, vcl::TShiftState{vcl::ssAlt});
  EXPECT_EQ(shown, before + 1) << "no left Windows key";
  w.grid->SetActive(false);
  ui::input_driver::KeyDown(VK_LWIN);
  ui::input_driver::Press(VK_F12, vcl::TShiftState{vcl::ssAlt});
  ui::input_driver::KeyUp(VK_LWIN);
  EXPECT_EQ(shown, before + 1) << "nothing without an active view";
  vcl::SetModalHandler(old);
}

// The statistics window shown as a person sees it (pango text).
TEST(StatisticsWindow, Picture) {
  FrameWorld w(vcl::TextBackendKind::Pango);
  w.activate();
  set_statistics_window_rect(TRect(0, 0, 0, 0));
  auto old = vcl::SetModalHandler([&](vcl::TCustomForm* f) {
    ui::input_driver::Pump();
    ui::input_driver::SavePNG(f, grid_artifact("statistics_pango"));
    auto* out = dynamic_cast<vcl::TButton*>(f->FindComponent("btnOutView"));
    auto* csv = dynamic_cast<vcl::TButton*>(f->FindComponent("btnSaveCSV"));
    ASSERT_NE(out, nullptr);
    ASSERT_NE(csv, nullptr);
    EXPECT_EQ(out->Left(), 5);
    EXPECT_EQ(csv->Left(), out->Left() + out->Width() + 5);
    EXPECT_EQ(csv->Top(), out->Top());
    EXPECT_EQ(out->Parent()->Height(), out->Height() + 10);
    EXPECT_EQ(out->Parent()->Top() + out->Parent()->Height(), f->ClientHeight());
  });
  w.grid->ShowStatistic();
  vcl::SetModalHandler(old);
}

// ---- the about box ----

TEST(AboutBox, LoadsBindsAndOpensOnlyWebAddresses) {
  vcl::SetTextBackend(vcl::TextBackendKind::Pango);
  ui::input_driver::Reset();
  ASSERT_NE(Quorinutils::find_storage("tfrmqcabout"), nullptr);
  std::vector<std::string> opened;
  auto old_hook = SetShellOpenHook([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  int shown = 0;
  auto old = vcl::SetModalHandler([&](vcl::TCustomForm* f) {
    ++shown;
    auto* about = dynamic_cast<TfrmQCAbout*>(f);
    ASSERT_NE(about, nullptr);
    ASSERT_NE(about->pnlBottom, nullptr);
    ASSERT_NE(about->btnOK, nullptr);
    ASSERT_NE(about->lblURL, nullptr);
    EXPECT_EQ(about->btnOK->Parent(), about->pnlBottom);
    stored_form_test::ExpectBound(about,
                                  {{"pnlBottom", "OnResize", "pnlBottomResize"}, {"lblURL", "OnClick", "lblURLClick"}});
    EXPECT_EQ(about->btnOK->Left(), (about->pnlBottom->Width() - about->btnOK->Width()) / 2);
    f->SetBounds(f->Left(), f->Top(), 420, f->Height());
    ui::input_driver::Pump();
    EXPECT_EQ(about->btnOK->Left(), (about->pnlBottom->Width() - about->btnOK->Width()) / 2) << "re-centred";
    ui::input_driver::SavePNG(f, grid_artifact("about"));
    ui::input_driver::Click(about->lblURL);
    about->lblURL->SetCaption("file:///etc/passwd");
    ui::input_driver::Click(about->lblURL);
    ui::input_driver::Press(VK_RETURN);
  });
  ShowQAbout();
  EXPECT_EQ(shown, 1);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].rfind("https://", 0), 0u);

  // What the opener accepts.
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {{"http://example.com/", true}, {"HTTPS://example.com/a?b=c", true},
               {"https://", false},           {"ftp://example.com/", false},
               {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
               {"/usr/bin/xterm", false},     {"http://a b", false},
               {"http://a\nb", false},        {"", false}};
  for (const Case& c : cases) {
    opened.clear();
    EXPECT_EQ(shell_open_url(c.url), c.ok) << c.url;
    EXPECT_EQ(opened.size(), c.ok ? 1u : 0u) << c.url;
  }
  // An exception inside the modal run stays inside.
  vcl::SetModalHandler([](vcl::TCustomForm*) { throw vcl::Exception("broken"); });
  EXPECT_NO_THROW(ShowQAbout());
  vcl::SetModalHandler(old);
  SetShellOpenHook(old_hook);
  vcl::SetTextBackend(vcl::TextBackendKind::Fixed);
}

// The about box's description reads back and writes again byte for byte, handler names included.
TEST(AboutBox, DescriptionRoundTrips) {
  vcl::TOwned<TfrmQCAbout> empty(new TfrmQCAbout(nullptr, vcl::CreateNew));
  stored_form_test::ExpectRoundTrip("TfrmQCAbout", empty.get());
  EXPECT_EQ(empty->Name(), "frmQCAbout");
}

// ---- z-order helpers and the broadcast ----

class counting_label_t : public vcl::TLabel {
 public:
  using vcl::TLabel::TLabel;
  int broadcasts = 0;
  void Dispatch(void* message) override {
    if (static_cast<vcl::TMessage*>(message)->Msg == WM_BROADCAST_GRAPHIC) ++broadcasts;
    vcl::TLabel::Dispatch(message);
  }
};
class counting_panel_t : public vcl::TPanel {
 public:
  using vcl::TPanel::TPanel;
  int broadcasts = 0;
  void Dispatch(void* message) override {
    if (static_cast<vcl::TMessage*>(message)->Msg == WM_BROADCAST_GRAPHIC) ++broadcasts;
    vcl::TPanel::Dispatch(message);
  }
};

TEST(ZOrder, MovesAndBroadcast) {
  ui::input_driver::Reset();
  vcl::TOwned<vcl::TForm> form(new vcl::TForm(nullptr));
  std::vector<counting_label_t*> labels;
  for (const char* n : {"a", "b", "c"}) {
    auto* l = new counting_label_t(form.get());
    l->SetName(n);
    l->SetParent(form.get());
    labels.push_back(l);
  }
  auto* panel = new counting_panel_t(form.get());
  panel->SetParent(form.get());
  auto order = [&] {
    std::string s;
    for (int i = 0; i < form->ControlCount(); ++i)
      if (auto* l = dynamic_cast<counting_label_t*>(form->Controls(i))) s += l->Name();
    return s;
  };
  using Quorinutils::move_control_z_order;
  ASSERT_EQ(order(), "abc");
  move_control_z_order(labels[2], 0);
  EXPECT_EQ(order(), "cab");
  move_control_z_order(labels[2], 99);
  EXPECT_EQ(order(), "abc");
  move_control_z_order(labels[0], -5);
  EXPECT_EQ(order(), "abc");
  Quorinutils::control_to_front_or_back(labels[0], true);
  EXPECT_EQ(order(), "bca");
  Quorinutils::control_to_front_or_back(labels[0], false);
  EXPECT_EQ(order(), "abc");
  EXPECT_EQ(Quorinutils::control_z_order(panel), 0);
  vcl::TLabel orphan(nullptr);
  move_control_z_order(&orphan, 0);  // no parent: nothing
  EXPECT_EQ(Quorinutils::control_z_order(&orphan), -1);

  EXPECT_EQ(Quorinutils::broadcast_to_graphic_children(form.get()), 3);
  for (auto* l : labels) EXPECT_EQ(l->broadcasts, 1);
  EXPECT_EQ(panel->broadcasts, 0) << "windowed children are not told";
}

// ---- scroll box and registration ----

TEST(QuorinScrollBox, FocusDoesNotScroll) {
  ui::input_driver::Reset();
  vcl::TOwned<vcl::TForm> form(new vcl::TForm(nullptr));
  form->SetBounds(0, 0, 300, 300);
  auto* plain = new vcl::TScrollBox(form.get());
  auto* ours = new TQuorinScrollBox(form.get());
  for (vcl::TScrollBox* box : {plain, static_cast<vcl::TScrollBox*>(ours)}) {
    box->SetParent(form.get());
    box->SetBounds(box == plain ? 0 : 150, 0, 120, 120);
  }
  auto* b1 = new vcl::TButton(form.get());
  b1->SetParent(plain);
  b1->SetBounds(10, 400, 60, 25);
  auto* b2 = new vcl::TButton(form.get());
  b2->SetParent(ours);
  b2->SetBounds(10, 400, 60, 25);
  form->Show();
  ui::input_driver::Pump();
  b1->SetFocus();
  ui::input_driver::Pump();
  EXPECT_GT(plain->VertScrollBar()->Position(), 0) << "the class library's box scrolls the child into view";
  b2->SetFocus();
  ui::input_driver::Pump();
  EXPECT_EQ(ours->VertScrollBar()->Position(), 0);
  EXPECT_EQ(b2->Top(), 400);
}

TEST(Registration, PalettePageAndClasses) {
  std::string page;
  std::vector<std::string> names;
  auto old = vcl::RegisterComponentsProc;
  vcl::RegisterComponentsProc = [&](const std::string& p, const std::vector<vcl::TClass>& classes) {
    page = p;
    for (vcl::TClass c : classes) names.push_back(c->ClassName());
  };
  Register();
  vcl::RegisterComponentsProc = old;
  EXPECT_EQ(page, "Quorin Cube");
  EXPECT_EQ(names, (std::vector<std::string>{"TQuorinCube", "TQuorinSlice", "TQuorinGrid", "TQuorinScrollBox"}));
}

// ---- pictures ----

// The pivot grid with a rich header above the title and a plain footer, as a person sees it.
TEST(GridHeader, Picture) {
  FrameWorld w(vcl::TextBackendKind::Pango, 560, 330);
  w.grid->SetTitle("Sales by region and quarter");
  w.grid->SetTitleAlign(vcl::taCenter);
  w.grid->Header()->Text()->SetText(
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl ;\\red0\\green0\\blue160;}"
      "\\pard\\qc\\cf1\\b\\fs28 Quarterly report\\par\\pard\\qc\\cf0\\b0\\i\\fs18 all regions, all products\\par}");
  w.grid->Header()->SetVisible(true);
  w.grid->Footer()->Text()->SetText("Figures in thousands; C:\\data\\sales.cube");
  w.grid->Footer()->SetVisible(true);
  w.activate();
  ui::input_driver::SavePNG(w.form, grid_artifact("header_footer"));
  const FramesRect fr = w.grid->frames();
  EXPECT_LT(fr.r[cf_Header].bottom, fr.r[cf_Title].top);
  EXPECT_GT(fr.r[cf_Footer].top, fr.r[cf_DataArea].bottom);
}

}  // namespace
}  // namespace slice_test

namespace slice_test {
namespace {

// Measured widths are kept per font and text: the same text in another font or under another text backend is
// measured afresh.
TEST(GridMeasuring, CachedWidthsFollowFontAndBackend) {
  FrameWorld w;
  vcl::TFont regular, bold;
  regular.SetName("MS Sans Serif");
  regular.SetSize(8);
  bold.Assign(&regular);
  bold.SetStyle(vcl::TFontStyles{vcl::fsBold});
  const std::vector<std::string> texts = {"Totals", "W"};
  const int r1 = w.grid->max_text_width(&regular, texts);
  EXPECT_EQ(r1, 6 * 6) << "fixed metrics: 6 pixels a character";
  EXPECT_EQ(w.grid->max_text_width(&bold, texts), 6 * 7) << "bold adds a pixel a character";
  EXPECT_EQ(w.grid->max_text_width(&regular, texts), r1);
  int calls = 0;
  EXPECT_EQ(TQuorinGrid::cached_text_width(TQuorinGrid::cached_widths(&regular), "Totals", [&] { return ++calls, 0; }),
            36);
  EXPECT_EQ(calls, 0) << "measured once";
  vcl::SetTextBackend(vcl::TextBackendKind::Pango);
  EXPECT_EQ(TQuorinGrid::cached_text_width(TQuorinGrid::cached_widths(&regular), "Totals", [&] { return ++calls, 41; }),
            41);
  EXPECT_EQ(calls, 1) << "another backend measures again";
  vcl::SetTextBackend(vcl::TextBackendKind::Fixed);
}

}  // namespace
}  // namespace slice_test
