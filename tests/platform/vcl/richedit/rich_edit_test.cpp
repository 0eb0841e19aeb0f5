// TRichEdit through the messages the grid sends to its hidden header and footer control, and through the
// properties the rich-text editor uses.
#include "vcl/classes/timer.h"
#include "vcl/controls/clipbrd.h"
#include "vcl/richedit/rich_edit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "rich_test_util.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"
#include "vcl/classes/streams.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/input_driver.h"
#include "vcl/graphics/draw_list.h"
#include "vcl/graphics/text_backend.h"
#include "vcl/richedit/code_page.h"
#include "vcl/richedit/rtf_reader.h"

namespace vcl {
namespace {

// A source of bytes for EM_STREAMIN that hands out at most `chunk` bytes a call (never more than cb - 1, as the
// grid's callback does), or fails with `error` on call number `fail_at`.
struct Source {
  std::string data;
  size_t pos = 0;
  int32_t chunk = 1 << 30;
  int fail_at = -1;
  uint32_t error = 0;
  int calls = 0;
  int32_t claim = 0;  // when set, claims this many bytes whatever it wrote
};

uint32_t Feed(uintptr_t cookie, uint8_t* buffer, int32_t cb, int32_t* pcb) {
  Source* s = reinterpret_cast<Source*>(cookie);
  if (s->calls++ == s->fail_at) return s->error;
  int32_t n = static_cast<int32_t>(std::min<size_t>(s->data.size() - s->pos, std::min(s->chunk, cb - 1)));
  std::memcpy(buffer, s->data.data() + s->pos, static_cast<size_t>(n));
  s->pos += static_cast<size_t>(n);
  *pcb = s->claim ? s->claim : n;
  return 0;
}

struct Sink {
  std::string data;
  int fail_at = -1;
  int calls = 0;
};

uint32_t Drain(uintptr_t cookie, uint8_t* buffer, int32_t cb, int32_t* pcb) {
  Sink* s = reinterpret_cast<Sink*>(cookie);
  if (s->calls++ == s->fail_at) return 9;
  s->data.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(cb));
  *pcb = cb;
  return 0;
}

const char* kTwoLines =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\\viewkind4\\uc1\\pard\\qc\\f0\\fs20 "
    "Header\\par\\pard\\b second\\b0\\par}";

class RichEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTextBackend(TextBackendKind::Fixed);
    ui::input_driver::Reset();
    form = new TForm(nullptr);
    form->SetBounds(100, 50, 400, 300);
    form->Handle();
  }
  void TearDown() override {
    form->Free();
    ui::input_driver::Reset();
  }
  // The grid's hidden control: 5 pixels high, both scroll bars kept, no word wrap, no undo.
  TRichEdit* Hidden() {
    auto* r = new TRichEdit(form);
    r->SetVisible(false);
    r->SetParent(form);
    r->SetHeight(5);
    r->SetHideScrollBars(false);
    r->SetScrollBars(ssBoth);
    r->SetWordWrap(false);
    SendMessage(r->Handle(), EM_SETWORDWRAPMODE, 0, 0);
    SendMessage(r->Handle(), EM_SETUNDOLIMIT, 0, 0);
    return r;
  }
  LRESULT StreamIn(TRichEdit* r, WPARAM format, Source& s, EDITSTREAM* out = nullptr) {
    EDITSTREAM es;
    es.dwCookie = reinterpret_cast<uintptr_t>(&s);
    es.pfnCallback = Feed;
    LRESULT result = SendMessage(r->Handle(), EM_STREAMIN, format, reinterpret_cast<LPARAM>(&es));
    if (out) *out = es;
    return result;
  }
  // The grid's GetHeight: formatting rectangle and vertical scroll information.
  int GridHeight(TRichEdit* r) {
    RECT rc{};
    SendMessage(r->Handle(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rc));
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
    if (!GetScrollInfo(r->Handle(), SB_VERT, &si)) si.nPage = 0;
    if (si.nPage == 0) {
      si.nMin = 0;
      si.nMax = 1;
      si.nPage = 1;
    }
    return (rc.bottom - rc.top) * (si.nMax - si.nMin) / static_cast<int>(si.nPage) + 5;
  }
  std::string GetText(TRichEdit* r, int size = 1000) {
    std::vector<char> buffer(static_cast<size_t>(size) + 1, 'X');
    LRESULT n = SendMessage(r->Handle(), WM_GETTEXT, size, reinterpret_cast<LPARAM>(buffer.data()));
    EXPECT_EQ(buffer[static_cast<size_t>(n)], '\0');
    return std::string(buffer.data(), static_cast<size_t>(n));
  }
  TForm* form = nullptr;
};

TEST_F(RichEditTest, HiddenGridControlMeasuresContentHeightPlusFour) {
  TRichEdit* r = Hidden();
  for (int32_t chunk : {1 << 30, 7, 1}) {  // whole, in small pieces, byte by byte
    Source s;
    s.data = kTwoLines;
    s.chunk = chunk;
    EXPECT_GT(StreamIn(r, SF_RTF, s), 0);
    EXPECT_EQ(GetText(r), "Header\r\nsecond");
    RECT rc{};
    SendMessage(r->Handle(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rc));
    EXPECT_EQ(rc.bottom - rc.top, 1);      // one pixel of client inside the 2-pixel edges
    EXPECT_EQ(GridHeight(r), 2 * 17 + 4);  // two 10-point lines of 17 pixels, + 4
  }
  // A larger control gives the same height: the formula only scales the range by the page.
  r->SetHeight(200);
  EXPECT_EQ(GridHeight(r), 2 * 17 + 4);
}

TEST_F(RichEditTest, ScrollInformationFollowsTheContentAndTheRectangle) {
  TRichEdit* r = Hidden();
  Source s;
  s.data = kTwoLines;
  StreamIn(r, SF_RTF, s);
  RECT rc{0, 0, 50, 20};
  SendMessage(r->Handle(), EM_SETRECT, 0, reinterpret_cast<LPARAM>(&rc));
  SCROLLINFO v, h;
  v.fMask = h.fMask = SIF_ALL;
  GetScrollInfo(r->Handle(), SB_VERT, &v);
  GetScrollInfo(r->Handle(), SB_HORZ, &h);
  EXPECT_EQ(v.nMin, 0);
  EXPECT_EQ(v.nMax, 33);
  EXPECT_EQ(v.nPage, 20u);
  EXPECT_EQ(h.nMax, 6 * 8 - 1);  // "second" in bold: 6 x 8 pixels is the widest line
  EXPECT_EQ(h.nPage, 50u);
  SendMessage(r->Handle(), EM_SETRECT, 0, 0);  // back to the client rectangle
  RECT back{};
  SendMessage(r->Handle(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&back));
  EXPECT_EQ(back.bottom - back.top, 1);
}

TEST_F(RichEditTest, PlainTextModeAfterClearing) {
  TRichEdit* r = Hidden();
  SendMessage(r->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x"));
  EXPECT_EQ(SendMessage(r->Handle(), EM_SETTEXTMODE, TM_PLAINTEXT, 0), 1);  // refused while there is text
  SendMessage(r->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
  EXPECT_EQ(SendMessage(r->Handle(), EM_SETTEXTMODE, TM_PLAINTEXT, 0), 0);
  Source s;
  s.data = "line one\r\n{\\rtf1 not rtf here}\r\nthree";
  s.chunk = 3;
  EXPECT_EQ(StreamIn(r, SF_TEXT, s), static_cast<LRESULT>(rich::CountCodePoints(s.data) - 2));
  EXPECT_EQ(GetText(r), s.data);
  // Plain text typed or set in this mode takes the control's one format.
  SendMessage(r->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kTwoLines));
  EXPECT_EQ(GetText(r), kTwoLines);
  // The grid measures an RTF header after a plain footer with the same control: the header keeps its looks.
  SendMessage(r->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
  Source rtf;
  rtf.data = kTwoLines;
  StreamIn(r, SF_RTF, rtf);
  EXPECT_EQ(GetText(r), "Header\r\nsecond");
  EXPECT_EQ(r->Document().Paragraphs()[0].format.alignment, rich::Alignment::Center);
  EXPECT_EQ(r->Document().Paragraphs()[1].runs[0].format.style, rich::kBold);
  EXPECT_EQ(r->Document().Paragraphs()[1].runs[0].format.face, "Arial");
}

// A stream replaces the whole text: one that fails reports it and leaves the control empty, never with the text
// it held before (which a caller would take for the new one).
TEST_F(RichEditTest, FailedStreamsReportAndLeaveTheControlEmpty) {
  TRichEdit* r = Hidden();
  struct Case {
    std::string data;
    int fail_at;
    int32_t claim;
    uint32_t error;
  };
  const Case cases[] = {
      {kTwoLines, 0, 0, 5},   // the first call fails
      {kTwoLines, 2, 0, 77},  // a later one
      {"{\\rtf1 {unbalanced", -1, 0, kStreamFormatError},
      {"{\\rtf1 \\bin999 }", -1, 0, kStreamFormatError},
  };
  for (WPARAM format : {SF_RTF, SF_TEXT}) {
    for (const Case& c : cases) {
      if (format == SF_TEXT && c.error == kStreamFormatError) continue;  // plain text has no format to break
      Source before;
      before.data = kTwoLines;
      StreamIn(r, SF_RTF, before);
      ASSERT_EQ(GetText(r), "Header\r\nsecond");
      Source s;
      s.data = c.data;
      s.chunk = 10;
      s.fail_at = c.fail_at;
      s.error = c.error;
      EDITSTREAM es;
      EXPECT_EQ(StreamIn(r, format, s, &es), 0) << c.data;
      EXPECT_EQ(es.dwError, c.error) << c.data;
      EXPECT_EQ(GetText(r), "") << c.data;
      EXPECT_EQ(r->Document(), rich::Document(r->DefaultFormat())) << c.data;
    }
  }
  // A callback that claims more than the buffer holds is not believed past the buffer.
  Source liar;
  liar.data = "abc";
  liar.claim = 1 << 30;
  liar.chunk = 3;
  EDITSTREAM es;
  StreamIn(r, SF_TEXT, liar, &es);
  EXPECT_EQ(es.dwError, kStreamFormatError);  // it never ends, so it grows past the limit
}

TEST_F(RichEditTest, GetTextCutsOnCharacterBoundaries) {
  TRichEdit* r = Hidden();
  SendMessage(r->Handle(), WM_SETTEXT, 0,
              reinterpret_cast<LPARAM>("ab\xC3\xA9"
                                       "cd"));
  EXPECT_EQ(SendMessage(r->Handle(), WM_GETTEXTLENGTH, 0, 0), 6);
  EXPECT_EQ(GetText(r, 4), "ab");  // room for 3 bytes: the two-byte character does not fit whole
  EXPECT_EQ(GetText(r, 5), "ab\xC3\xA9");
  EXPECT_EQ(SendMessage(r->Handle(), WM_GETTEXT, 0, 0), 0);
}

TEST_F(RichEditTest, StreamOutRtfAndTextInChunks) {
  TRichEdit* r = Hidden();
  Source s;
  s.data = kTwoLines;
  StreamIn(r, SF_RTF, s);
  Sink rtf;
  EDITSTREAM es;
  es.dwCookie = reinterpret_cast<uintptr_t>(&rtf);
  es.pfnCallback = Drain;
  LRESULT n = SendMessage(r->Handle(), EM_STREAMOUT, SF_RTF, reinterpret_cast<LPARAM>(&es));
  EXPECT_EQ(static_cast<size_t>(n), rtf.data.size());
  EXPECT_EQ(rich::ReadRtf(rtf.data), r->Document());
  Sink text;
  es.dwCookie = reinterpret_cast<uintptr_t>(&text);
  SendMessage(r->Handle(), EM_STREAMOUT, SF_TEXT, reinterpret_cast<LPARAM>(&es));
  EXPECT_EQ(text.data, "Header\r\nsecond");
  // A long text goes out in pieces; a failing callback stops it with its code.
  std::string long_text(10000, 'x');
  SendMessage(r->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(long_text.c_str()));
  Sink failing;
  failing.fail_at = 1;
  es.dwCookie = reinterpret_cast<uintptr_t>(&failing);
  EXPECT_EQ(SendMessage(r->Handle(), EM_STREAMOUT, SF_TEXT, reinterpret_cast<LPARAM>(&es)), 4096);
  EXPECT_EQ(es.dwError, 9u);
  EXPECT_EQ(failing.calls, 2);
}

TEST_F(RichEditTest, UndoLimitAndMessages) {
  auto* r = new TRichEdit(form);
  r->SetParent(form);
  SendMessage(r->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("first"));
  SendMessage(r->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("second"));
  EXPECT_EQ(SendMessage(r->Handle(), EM_CANUNDO, 0, 0), 1);
  EXPECT_EQ(SendMessage(r->Handle(), EM_CANREDO, 0, 0), 0);
  EXPECT_EQ(SendMessage(r->Handle(), EM_UNDO, 0, 0), 1);
  EXPECT_EQ(r->GetText(), "first");
  EXPECT_EQ(SendMessage(r->Handle(), EM_UNDO, 0, 0), 1);  // each text set in code is a step
  EXPECT_EQ(r->GetText(), "");
  EXPECT_EQ(SendMessage(r->Handle(), EM_UNDO, 0, 0), 0);
  EXPECT_EQ(SendMessage(r->Handle(), EM_REDO, 0, 0), 1);
  EXPECT_EQ(r->GetText(), "first");
  // A new edit forgets what Redo could put back.
  SendMessage(r->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("other"));
  EXPECT_EQ(SendMessage(r->Handle(), EM_REDO, 0, 0), 0);
  // The limit keeps the newest steps.
  EXPECT_EQ(SendMessage(r->Handle(), EM_SETUNDOLIMIT, 2, 0), 2);
  for (const char* text : {"a", "b", "c"}) SendMessage(r->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(SendMessage(r->Handle(), EM_UNDO, 0, 0), 1);
  EXPECT_EQ(SendMessage(r->Handle(), EM_UNDO, 0, 0), 1);
  EXPECT_EQ(r->GetText(), "a");
  EXPECT_EQ(SendMessage(r->Handle(), EM_UNDO, 0, 0), 0);
  EXPECT_EQ(SendMessage(r->Handle(), EM_SETUNDOLIMIT, 0, 0), 0);
  EXPECT_EQ(SendMessage(r->Handle(), EM_UNDO, 0, 0), 0);
  EXPECT_EQ(SendMessage(r->Handle(), EM_REDO, 0, 0), 0) << "no undo, no redo either";
  SendMessage(r->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("third"));
  EXPECT_EQ(SendMessage(r->Handle(), EM_UNDO, 0, 0), 0);
  EXPECT_EQ(r->GetText(), "third");
  EXPECT_EQ(SendMessage(r->Handle(), EM_SETWORDWRAPMODE, 3, 0), 0);
  EXPECT_EQ(SendMessage(r->Handle(), EM_SETWORDWRAPMODE, 0, 0), 3);
}

// What one Undo takes back, as a user edits: each case starts from a loaded text (nothing to undo), runs the
// user's edits, and then Undo (Ctrl+Z) step by step must show each text in turn, with the selection as it was
// before the step; after the last there is nothing left to undo.
TEST_F(RichEditTest, UndoTakesBackWhatTheUserDidAtOnce) {
  auto* r = new TRichEdit(form);
  r->SetParent(form);
  r->SetBounds(0, 0, 380, 200);
  form->Show();
  using namespace ui::input_driver;
  auto press = [](uint16_t vk, int times = 1, TShiftState shift = {}) {
    for (int i = 0; i < times; ++i) Press(vk, shift);
  };
  auto bold = [r] {
    TFontStyles style = r->SelAttributes()->Style();
    r->SelAttributes()->SetStyle(style.Contains(fsBold) ? TFontStyles{} : TFontStyles{fsBold});
  };
  struct Step {
    std::string text;
    int32_t sel_start, sel_length;
  };
  struct Case {
    const char* name;
    std::string start;
    int32_t caret;
    std::function<void()> edit;
    std::vector<Step> undo;  // the text after each Undo, the last the start again
  };
  const Case cases[] = {
      {"a run of typing is one step", "", 0, [] { Type("Hello world"); }, {{"", 0, 0}}},
      {"Enter within the run", "", 0, [] { Type("ab\rcd"); }, {{"", 0, 0}}},
      {"typing after the caret moved is a new run",
       "",
       0,
       [&] {
         Type("abc");
         press(VK_LEFT);
         Type("X");
       },
       {{"abc", 2, 0}, {"", 0, 0}}},
      {"the caret moved away and back still ends the run",
       "",
       0,
       [&] {
         Type("ab");
         press(VK_LEFT);
         press(VK_RIGHT);
         Type("c");
       },
       {{"ab", 2, 0}, {"", 0, 0}}},
      {"a run of Backspace is one step", "Hello world", 11, [&] { press(VK_BACK, 6); }, {{"Hello world", 11, 0}}},
      {"typing then Backspace then typing: three steps",
       "Hello",
       5,
       [&] {
         Type(" wordl");
         press(VK_BACK, 2);
         Type("ld");
       },
       {{"Hello wor", 9, 0}, {"Hello wordl", 11, 0}, {"Hello", 5, 0}}},
      {"a run of Delete is one step", "abcdef", 0, [&] { press(VK_DELETE, 3); }, {{"abcdef", 0, 0}}},
      {"Backspace at the start changes nothing and adds no step", "abc", 0, [&] { press(VK_BACK, 2); }, {}},
      {"typing over a selection comes back with the selection",
       "Hello",
       1,
       [&] {
         press(VK_RIGHT, 3, {ssShift});
         Type("ipp");
       },
       {{"Hello", 1, 3}}},
      {"a paste is a step of its own",
       "abc",
       3,
       [&] {
         Type("d");
         Clipboard()->SetAsText("XYZ");
         press('V', 1, {ssCtrl});
         Type("e");
       },
       {{"abcdXYZ", 7, 0}, {"abcd", 4, 0}, {"abc", 3, 0}}},
      {"a cut is a step",
       "one two",
       0,
       [&] {
         press(VK_RIGHT, 4, {ssShift});
         press('X', 1, {ssCtrl});
       },
       {{"one two", 0, 4}}},
      {"a format change is a step; typing after a format chosen at the caret starts a new one",
       "Hello",
       5,
       [&] {
         press(VK_HOME, 1, {ssShift});
         bold();
         press(VK_END);
         Type("ab");
         bold();
         Type("cd");
       },
       {{"Helloab", 7, 0}, {"Hello", 5, 0}, {"Hello", 0, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    r->LoadFromString(c.start);
    r->SetFocus();
    r->SetSelection(c.caret, 0);
    const rich::Document start = r->Document();
    c.edit();
    const rich::Document edited = r->Document();
    for (const Step& step : c.undo) {
      press('Z', 1, {ssCtrl});
      EXPECT_EQ(r->GetText(), step.text);
      EXPECT_EQ(r->SelStart(), step.sel_start);
      EXPECT_EQ(r->SelLength(), step.sel_length);
    }
    EXPECT_FALSE(r->CanUndo());
    EXPECT_EQ(r->Document(), start) << "formats too";
    // Redo (Ctrl+Y) puts every step back.
    for (size_t i = 0; i < c.undo.size(); ++i) press('Y', 1, {ssCtrl});
    EXPECT_EQ(r->Document(), edited);
  }
}

struct Canvas {
  explicit Canvas(int w, int h) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    AttachDrawList(surface, &list);
    dc = CreateSurfaceDC(surface);
  }
  ~Canvas() {
    DeleteDC(dc);
    AttachDrawList(surface, nullptr);
    cairo_surface_destroy(surface);
  }
  void Save() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    SaveSurfaceToPNG(surface, std::string(Q_BINARY_DIR) + "/test-artifacts/richedit/" + info->test_suite_name() + "/" +
                                  info->name() + ".png");
  }
  cairo_surface_t* surface;
  HDC dc;
  TDrawList list;
};

TEST_F(RichEditTest, FormatRangeRendersTheGridsHeaderIntoItsRectangle) {
  TRichEdit* r = Hidden();
  Source s;
  s.data = kTwoLines;
  StreamIn(r, SF_RTF, s);
  Canvas canvas(300, 60);
  // As the grid draws: the rectangle's edges times twips per pixel, all text, render, then release.
  int tpp = 1440 / GetDeviceCaps(canvas.dc, LOGPIXELSY);
  FORMATRANGE fr;
  fr.hdc = fr.hdcTarget = canvas.dc;
  fr.rc = RECT{20 * tpp, 10 * tpp, 220 * tpp, 50 * tpp};
  fr.chrg = CHARRANGE{0, -1};
  EXPECT_EQ(SendMessage(r->Handle(), EM_FORMATRANGE, 1, reinterpret_cast<LPARAM>(&fr)), r->Document().Length());
  EXPECT_EQ(SendMessage(r->Handle(), EM_FORMATRANGE, 0, 0), 0);
  ASSERT_EQ(canvas.list.Texts(), (std::vector<std::string>{"Header", "second"}));
  const DrawRecord* header = canvas.list.WithText("Header")[0];
  EXPECT_EQ(header->Rect.left, 20 + (200 - 42) / 2);  // centred
  EXPECT_EQ(header->Rect.top, 10);
  EXPECT_EQ(canvas.list.WithText("second")[0]->Rect.top, 27);
  for (const DrawRecord& d : canvas.list.Records) {
    EXPECT_GE(d.ClipBox.left, 20);
    EXPECT_LE(d.ClipBox.bottom, 50);
  }
  // A stale DC draws nothing and takes nothing.
  HDC stale = CreateSurfaceDC(canvas.surface);
  DeleteDC(stale);
  fr.hdc = stale;
  canvas.list.Clear();
  EXPECT_EQ(SendMessage(r->Handle(), EM_FORMATRANGE, 1, reinterpret_cast<LPARAM>(&fr)), 0);
  EXPECT_EQ(canvas.list.Count(), 0u);
}

TEST_F(RichEditTest, SelectionAttributesParagraphsAndEvents) {
  auto* r = new TRichEdit(form);
  r->SetParent(form);
  r->SetBounds(10, 10, 300, 120);
  int changes = 0, selections = 0;
  r->OnChange = [&](TObject*) { ++changes; };
  r->OnSelectionChange = [&](TObject*) { ++selections; };
  r->LoadFromString("Total sales\r\nby region");
  r->SetSelection(0, 5);
  EXPECT_EQ(r->SelText(), "Total");
  EXPECT_EQ(selections, 1);
  r->SelAttributes()->SetStyle(TFontStyles() << fsBold);
  r->SelAttributes()->SetSize(14);
  r->SelAttributes()->SetColor(clRed);
  r->Paragraph()->SetAlignment(taCenter);
  r->Paragraph()->SetLeftIndent(36);
  EXPECT_TRUE(r->SelAttributes()->Style().Contains(fsBold));
  EXPECT_EQ(r->SelAttributes()->Size(), 14);
  EXPECT_EQ(r->SelAttributes()->Color(), clRed);
  EXPECT_EQ(r->Paragraph()->Alignment(), taCenter);
  EXPECT_EQ(r->Paragraph()->LeftIndent(), 36);
  const auto& p = r->Document().Paragraphs();
  EXPECT_EQ(p[0].runs[0].text, "Total");
  EXPECT_EQ(p[0].runs[0].format.size, 28);
  EXPECT_EQ(p[0].runs[1].format.style, 0);
  EXPECT_EQ(p[0].format.left_indent, 720);
  EXPECT_EQ(p[1].format.alignment, rich::Alignment::Left);
  EXPECT_GE(changes, 6);
  // RTF keeps it all through the lines' text; plain text keeps the words.
  std::string rtf = r->SaveToString();
  auto* copy = new TRichEdit(form);
  copy->LoadFromString(rtf);
  EXPECT_EQ(copy->Document(), r->Document());
  r->SetPlainText(true);
  EXPECT_EQ(r->SaveToString(), "Total sales\r\nby region");
  // Typing over the selection continues its format.
  r->SetSelection(0, 5);
  r->SetSelText("Net");
  EXPECT_EQ(r->GetText(), "Net sales\r\nby region");
  EXPECT_EQ(r->Document().Paragraphs()[0].runs[0].format.style, rich::kBold);
  EXPECT_EQ(r->SelStart(), 3);
  EXPECT_TRUE(r->Undo());
  EXPECT_EQ(r->GetText(), "Total sales\r\nby region");
  // A malformed RTF text is refused whole.
  EXPECT_THROW(r->LoadFromString("{\\rtf1 {"), rich::ERtfError);
  EXPECT_EQ(r->GetText(), "Total sales\r\nby region");
}

TEST_F(RichEditTest, PaintsBackgroundAndTextIntoTheDCItIsGiven) {
  auto* r = new TRichEdit(form);
  r->SetParent(form);
  r->SetBounds(0, 0, 200, 60);
  r->LoadFromString(kTwoLines);
  TRect client = r->ClientRect();
  Canvas canvas(client.Width(), client.Height());
  r->Perform(WM_PAINT, reinterpret_cast<WPARAM>(canvas.dc), 0);
  ASSERT_EQ(canvas.list.Of(DrawOp::FillRect).size(), 1u);
  EXPECT_EQ(canvas.list.Of(DrawOp::FillRect)[0]->Color, 0xFFFFFFu);  // clWindow of the classic scheme
  EXPECT_EQ(canvas.list.Texts(), (std::vector<std::string>{"Header", "second"}));
  EXPECT_TRUE(canvas.list.WithText("second")[0]->Bold);
  canvas.Save();
}

TEST_F(RichEditTest, LinesAreParagraphsAndFilesKeepTheirFormat) {
  auto* r = new TRichEdit(form);
  TRichEditStrings* lines = r->Lines();
  EXPECT_EQ(lines->Count(), 0);
  lines->Add("one");
  lines->Add("three");
  lines->Insert(1, "two");
  EXPECT_EQ(lines->Count(), 3);
  EXPECT_EQ(lines->Get(1), "two");
  lines->Put(2, "THREE");
  EXPECT_EQ(r->GetText(), "one\r\ntwo\r\nTHREE");
  lines->Delete(2);
  lines->Delete(0);
  EXPECT_EQ(r->GetText(), "two");
  EXPECT_THROW(lines->Get(5), EStringListError);
  lines->Clear();
  EXPECT_EQ(lines->Count(), 0);

  // An RTF file comes back formatted; a text file comes back as text.
  r->LoadFromString(kTwoLines);
  test_support::TempDir dir("richedit_lines");
  const std::string path = dir.file("lines.rtf");
  lines->SaveToFile(path);
  auto* other = new TRichEdit(form);
  other->Lines()->LoadFromFile(path);
  EXPECT_EQ(other->Document(), r->Document());
  // A disk that fills up while the lines are saved keeps the file that was there.
  auto* longer = new TRichEdit(form);
  for (int i = 0; i < 400; ++i) longer->Lines()->Add("a line long enough to pass the limit soon " + std::to_string(i));
  {
    test_support::FileSizeLimit limit(256);
    EXPECT_THROW(longer->Lines()->SaveToFile(path), Exception);
  }
  other->Lines()->LoadFromFile(path);
  EXPECT_EQ(other->Document(), r->Document()) << "the old file, whole";
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"lines.rtf"});
  {
    TFileStream text(path, fmCreate);
    text.WriteBuffer("plain\nlines", 11);
  }
  other->Lines()->LoadFromFile(path);
  EXPECT_EQ(other->GetText(), "plain\r\nlines");
}

// On a shown form the control paints through the window system's own pipeline.
TEST_F(RichEditTest, ShownOnAFormItPaintsItsText) {
  form->Show();
  auto* r = new TRichEdit(form);
  r->SetName("Header");
  r->SetParent(form);
  r->SetBounds(20, 20, 250, 80);
  r->LoadFromString(kTwoLines);
  TDrawList list;
  ui::input_driver::Record(form, &list);
  r->Invalidate();
  ui::input_driver::Pump();
  ui::input_driver::Record(form, nullptr);
  auto header = list.WithText("Header");
  ASSERT_EQ(header.size(), 1u) << list.Dump();
  EXPECT_EQ(header[0]->Control, static_cast<const void*>(r));
  EXPECT_EQ(list.WithText("second").size(), 1u);
  // The background is the window colour; the first line's text sits in its top 17 pixels.
  EXPECT_EQ(ui::input_driver::PixelAt(r, TPoint{2, 60}), 0xFFFFFFu);
  ui::input_driver::SavePNG(r, std::string(Q_BINARY_DIR) + "/test-artifacts/richedit/RichEditTest/ShownOnAForm.png");
}

// Editing as a user does it, through the input router only.
TEST_F(RichEditTest, TypingSelectingAndDeletingByKeyboardAndMouse) {
  form->Show();
  auto* r = new TRichEdit(form);
  r->SetParent(form);
  r->SetBounds(10, 10, 300, 120);
  int changes = 0;
  r->OnChange = [&](TObject*) { ++changes; };
  ui::input_driver::Click(r, TPoint{5, 5});
  ASSERT_TRUE(r->Focused());
  ui::input_driver::Type("caf\xC3\xA9");  // the two bytes of the accented letter arrive one at a time
  ui::input_driver::Press(VK_RETURN);
  ui::input_driver::Type("second");
  EXPECT_EQ(r->GetText(), "caf\xC3\xA9\r\nsecond");
  EXPECT_EQ(r->SelStart(), 11);
  // Shift+Home selects back to the start of the line; typing replaces the selection.
  ui::input_driver::Press(VK_HOME, TShiftState() << ssShift);
  EXPECT_EQ(r->SelText(), "second");
  ui::input_driver::Type("2");
  EXPECT_EQ(r->GetText(), "caf\xC3\xA9\r\n2");
  ui::input_driver::Press(VK_BACK);
  ui::input_driver::Press(VK_BACK);  // joins the two paragraphs
  EXPECT_EQ(r->GetText(), "caf\xC3\xA9");
  ui::input_driver::Press(VK_HOME);
  ui::input_driver::Press(VK_DELETE);
  EXPECT_EQ(r->GetText(), "af\xC3\xA9");
  ui::input_driver::Press('Z', TShiftState() << ssCtrl);
  EXPECT_EQ(r->GetText(), "caf\xC3\xA9");
  EXPECT_GT(changes, 0);
  // A press places the caret between the characters nearest to it: "caf" is 3 x 6 pixels in 8-point text.
  int left = r->FormatRect().left;
  ui::input_driver::Click(r, TPoint{left + 13, 5});
  EXPECT_EQ(r->SelStart(), 2);
  EXPECT_EQ(r->SelLength(), 0);
  ui::input_driver::Press(VK_RIGHT, TShiftState() << ssShift);
  ui::input_driver::Press(VK_RIGHT, TShiftState() << ssShift);
  EXPECT_EQ(r->SelText(), "f\xC3\xA9");
  ui::input_driver::Press('A', TShiftState() << ssCtrl);
  EXPECT_EQ(r->SelLength(), 4);
  r->SetReadOnly(true);
  ui::input_driver::Type("x");
  ui::input_driver::Press(VK_DELETE);
  EXPECT_EQ(r->GetText(), "caf\xC3\xA9");
}

// Selecting with the mouse and the keys, the highlight and the caret drawn, the clipboard keeping formats.
TEST_F(RichEditTest, MouseSelectionHighlightCaretAndClipboard) {
  form->Show();
  auto* r = new TRichEdit(form);
  r->SetParent(form);
  r->SetBounds(10, 10, 300, 60);
  r->SetHideSelection(false);
  r->LoadFromString("alpha beta gamma\r\nsecond line\r\nthird\r\nfourth\r\nfifth\r\nsixth\r\nseventh");
  const int left = r->FormatRect().left;  // 6 pixels a character in 8-point fixed text, lines 11 pixels high
  // A drag from inside "beta" to inside "gamma" selects between the nearest character edges.
  ui::input_driver::Drag(r, TPoint{left + 7 * 6 + 1, 4}, r, TPoint{left + 13 * 6 + 1, 4});
  EXPECT_EQ(r->SelText(), "eta ga");
  // A double click selects the word with its blank.
  ui::input_driver::DblClick(r, TPoint{left + 7 * 6, 4});
  EXPECT_EQ(r->SelText(), "beta ");
  ui::input_driver::DblClick(r, TPoint{left + 30 * 6, 4});  // past the end of the line: its last word
  EXPECT_EQ(r->SelText(), "gamma");
  ui::input_driver::DblClick(r, TPoint{left + 7 * 6, 4});
  // Shift with the arrows moves the caret end only.
  ui::input_driver::Press(VK_RIGHT, TShiftState() << ssShift);
  EXPECT_EQ(r->SelText(), "beta g");
  ui::input_driver::Press(VK_DOWN, TShiftState() << ssShift);
  EXPECT_EQ(r->SelText(), "beta gamma\r\nsecond line");  // the column is past the second line's end
  // The highlight sits behind the selected text, which is drawn in the highlight text colour.
  TDrawList list;
  ui::input_driver::Record(form, &list);
  r->Invalidate();
  ui::input_driver::Pump();
  ui::input_driver::Record(form, nullptr);
  bool highlight = false, caret = false;
  for (const auto& rec : list.Records) {
    if (rec.Op == DrawOp::FillRect && rec.Color == static_cast<COLORREF>(ColorToRGB(clHighlight))) highlight = true;
    if (rec.Op == DrawOp::FillRect && rec.Rect.Width() == 1) caret = true;
  }
  EXPECT_TRUE(highlight) << list.Dump();
  EXPECT_TRUE(caret);
  bool selected_text_in_highlight_colour = false;
  for (const auto* t : list.WithText("second line"))
    selected_text_in_highlight_colour |= t->Color == static_cast<COLORREF>(ColorToRGB(clHighlightText));
  EXPECT_TRUE(selected_text_in_highlight_colour);
  ui::input_driver::SavePNG(r, std::string(Q_BINARY_DIR) + "/test-artifacts/richedit/RichEditTest/Selection.png");

  // Copy with bold text; paste elsewhere keeps the bold and replaces what is selected there.
  r->SetSelection(0, 5);
  r->SelAttributes()->SetStyle(TFontStyles() << fsBold);
  ui::input_driver::Press('C', TShiftState() << ssCtrl);
  EXPECT_EQ(Clipboard()->AsText(), "alpha");
  ui::input_driver::Press(VK_END, TShiftState() << ssCtrl);
  ui::input_driver::Press('V', TShiftState() << ssCtrl);
  EXPECT_EQ(r->GetText().substr(r->GetText().size() - 12), "seventhalpha");
  r->SetSelection(r->Document().Length() - 3, 3);
  EXPECT_TRUE(r->SelAttributes()->Style().Contains(fsBold));
  // Cut takes the text away; Shift+Ins puts it back.
  ui::input_driver::Press(VK_DELETE, TShiftState() << ssShift);
  EXPECT_EQ(Clipboard()->AsText(), "pha");
  EXPECT_EQ(r->GetText().substr(r->GetText().size() - 9), "seventhal");
  ui::input_driver::Press(VK_INSERT, TShiftState() << ssShift);
  EXPECT_EQ(r->GetText().substr(r->GetText().size() - 12), "seventhalpha");
  // Plain text from the clipboard takes the format at the caret.
  Clipboard()->SetAsText("!");
  ui::input_driver::Press(VK_HOME, TShiftState() << ssCtrl);
  ui::input_driver::Press('V', TShiftState() << ssCtrl);
  EXPECT_EQ(r->GetText().substr(0, 6), "!alpha");
}

TEST_F(RichEditTest, CaretBlinksOnlyWhileFocusedAndScrollsIntoView) {
  form->Show();
  auto* r = new TRichEdit(form);
  r->SetParent(form);
  r->SetBounds(10, 10, 200, 40);  // room for about two lines
  r->LoadFromString("one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix");
  EXPECT_FALSE(r->CaretShown());
  ui::input_driver::Click(r, TPoint{8, 4});
  EXPECT_TRUE(r->CaretShown());
  // The caret goes off and on with the blink time.
  std::this_thread::sleep_for(std::chrono::milliseconds(560));
  FireDueTimers();
  EXPECT_FALSE(r->CaretShown());
  std::this_thread::sleep_for(std::chrono::milliseconds(560));
  FireDueTimers();
  EXPECT_TRUE(r->CaretShown());
  // A key shows it at once; Ctrl+End scrolls the last line into view, Page Up goes back up by the lines that fit.
  ui::input_driver::Press(VK_END, TShiftState() << ssCtrl);
  EXPECT_TRUE(r->CaretShown());
  const TRect f = r->FormatRect();
  TRect caret = r->CaretRect();
  EXPECT_GE(caret.top, f.top);
  EXPECT_LE(caret.bottom, f.bottom);
  EXPECT_GT(r->ScrollInfo(SB_VERT).nPos, 0);
  ui::input_driver::Press(VK_PRIOR);
  EXPECT_LT(r->CaretPosition(), r->Document().Length() - 3);
  caret = r->CaretRect();
  EXPECT_GE(caret.top, f.top);
  ui::input_driver::Press(VK_HOME, TShiftState() << ssCtrl);
  EXPECT_EQ(r->ScrollInfo(SB_VERT).nPos, 0);
  // Losing the focus hides it.
  auto* other = new TRichEdit(form);
  other->SetParent(form);
  other->SetBounds(10, 100, 100, 40);
  ui::input_driver::Click(other, TPoint{5, 5});
  EXPECT_FALSE(r->CaretShown());
}

}  // namespace
}  // namespace vcl
