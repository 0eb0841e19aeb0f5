// Colours, their names, and font and colour streaming byte for byte against Free Pascal's filer.
#include <gtest/gtest.h>

#include "support/oracle.h"

#include <cstdio>

#include "support/fpc_oracle.h"
#include "vcl/classes/filer.h"
#include "vcl/classes/streams.h"
#include "vcl/graphics/graphics.h"

using namespace vcl;

namespace {

TEST(Color, SystemColoursComeFromTheClassicTable) {
  struct {
    TColor c;
    // Written as 0x00BBGGRR, so clRed is 0x0000FF and 0x800000 is a dark blue. Values that are not
    // negative, clNone and clDefault among them, come back unchanged.
    int32_t rgb;
  } table[] = {
      {clBtnFace, 0xC0C0C0},    {clBtnShadow, 0x808080},  {clBtnHighlight, 0xFFFFFF}, {clActiveCaption, 0x800000},
      {clWindow, 0xFFFFFF},     {clWindowText, 0x000000}, {clInfoBk, 0xE1FFFF},       {clAppWorkSpace, 0x808080},
      {clHighlight, 0x800000},  {clGrayText, 0x808080},   {clScrollBar, 0xC0C0C0},    {clRed, 0x0000FF},
      {0x00DFFEFF, 0x00DFFEFF}, {clNone, 0x1FFFFFFF},     {clDefault, 0x20000000},
  };
  for (auto t : table) EXPECT_EQ(ColorToRGB(t.c), t.rgb) << ColorToString(t.c);
  EXPECT_LT(clBtnFace.value, 0) << "system colours are negative";
  EXPECT_EQ(clGreen.value, 0x008000);
  // Index 99 lies outside the system colours; both the GDI call and the TColor route must answer 0
  // for it.
  EXPECT_EQ(GetSysColor(99), 0u);
  EXPECT_EQ(ColorToRGB(SysColor(99)), 0) << "an unknown system colour is black, not a read past the table";
}

TEST(Color, NamesBothWays) {
  EXPECT_EQ(ColorToString(clBtnFace), "clBtnFace");
  // A colour without a name is written as $ and eight hex digits, the same form StringToColor
  // reads below.
  EXPECT_EQ(ColorToString(0x00DFFEFF), "$00DFFEFF");
  EXPECT_EQ(ColorToString(clScrollBar), "clScrollBar");
  // Names are matched without regard to case.
  EXPECT_EQ(StringToColor("CLRED").value, clRed.value);
  EXPECT_EQ(StringToColor("$00DFFEFF").value, 0x00DFFEFF);
  // A decimal number is accepted too: -2147483633 is 0x8000000F, the system colour flag with index
  // 15.
  EXPECT_EQ(StringToColor("-2147483633").value, clBtnFace.value);
  EXPECT_THROW(StringToColor("clNoSuch"), EConvertError);
  int n = 0;
  GetColorValues([&](const std::string&) { ++n; });
  EXPECT_EQ(n, 50);
  std::string ident;
  EXPECT_TRUE(CharsetToIdent(DEFAULT_CHARSET, ident));
  EXPECT_EQ(ident, "DEFAULT_CHARSET");
  // Charset 200 has no identifier, so the result is false; the streaming test below uses it for
  // that reason.
  EXPECT_FALSE(CharsetToIdent(200, ident));
}

// A persistent with a colour and a font, as the grid's layout block stores them.
class THolder : public TPersistent {
  VCL_CLASS(THolder, TPersistent)
  THolder() : font_(std::make_unique<TFont>()) {}
  TColor Color = clWindow;
  TFont* Font() const { return font_.get(); }
  // Copies the values into the font the holder owns, so the pointer passed in stays the caller's
  // and font_ is not replaced.
  void SetFont(TFont* f) { font_->Assign(f); }
  static void Published(TPropList& p) {
    // The default has to equal the initial value of Color: a value that is left out of the stream
    // is only right if a new holder already starts with it.
    p.Add<THolder>("Color", &THolder::Color, &THolder::Color).Default(clWindow);
    p.Add<THolder>("Font", &THolder::Font, &THolder::SetFont);
  }

 private:
  std::unique_ptr<TFont> font_;
};

std::string Hex(TMemoryStream& m) {
  std::string s;
  // Room for two hex digits and the terminating zero.
  char buf[3];
  for (int64_t i = 0; i < m.Size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02X", m.Memory()[i]);
    s += buf;
  }
  return s;
}

// Streams only the property list, without a component header. The list end is written by hand,
// since ReadProperties needs it to know where to stop.
std::string Write(THolder& h) {
  TMemoryStream m;
  TWriter w(&m);
  w.WriteProperties(&h);
  w.WriteListEnd();
  return Hex(m);
}

TEST(FontStreaming, ByteForByteAgainstFreePascal) {
  std::string oracle = vcl_test::FpcOracle("graphics_oracle");
  // The oracle program prints one line of hex for each case, in the order in which the cases are
  // built below.
  std::string out = test_support::run_oracle("'" + oracle + "' fonts");
  std::vector<std::string> theirs;
  size_t i = 0;
  // Splits at newlines. A last line without one is still taken, because substr cuts its count at
  // the end of the string, and a final newline adds no empty entry.
  while (i < out.size()) {
    size_t nl = out.find('\n', i);
    theirs.push_back(out.substr(i, nl - i));
    i = nl == std::string::npos ? out.size() : nl + 1;
  }
  ASSERT_EQ(theirs.size(), 4u);

  std::vector<std::unique_ptr<THolder>> cases;
  for (int k = 0; k < 4; ++k) cases.push_back(std::make_unique<THolder>());
  // Each case sets only some properties, so the bytes also show what is left out at its default.
  // Between them they cover named and unnamed colours, known and unknown charsets, and heights of
  // both signs.
  cases[0]->Color = clBtnFace;
  TFont* f = cases[1]->Font();
  f->SetName("Arial");
  f->SetSize(10);
  f->SetColor(0x00DFFEFF);
  f->SetCharset(SYMBOL_CHARSET);
  f->SetStyle({fsBold, fsItalic});
  f->SetPitch(fpFixed);
  cases[2]->Color = 0x00DFFEFF;
  f = cases[2]->Font();
  f->SetName("Marlett");
  f->SetHeight(20);
  f->SetColor(clNone);
  f->SetCharset(static_cast<TFontCharset>(200));
  f->SetStyle({fsUnderline, fsStrikeOut});
  f->SetPitch(fpVariable);
  cases[3]->Color = clScrollBar;
  f = cases[3]->Font();
  f->SetColor(clDefault);
  f->SetCharset(OEM_CHARSET);
  f->SetHeight(-300);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(Write(*cases[k]), theirs[k]) << "case " << k;

  // Their bytes read back into the same values.
  for (int k = 0; k < 4; ++k) {
    TMemoryStream m;
    // Two hex digits make one byte; the j + 1 bound keeps a stray last digit from being read as a
    // pair.
    for (size_t j = 0; j + 1 < theirs[k].size(); j += 2) {
      uint8_t b = static_cast<uint8_t>(std::stoi(theirs[k].substr(j, 2), nullptr, 16));
      m.WriteBuffer(&b, 1);
    }
    // Writing left the position at the end, so it goes back to the start before the reader begins.
    m.SetPosition(0);
    THolder back;
    TReader r(&m);
    r.ReadProperties(&back);
    EXPECT_EQ(back.Color.value, cases[k]->Color.value) << k;
    EXPECT_EQ(back.Font()->Name(), cases[k]->Font()->Name()) << k;
    EXPECT_EQ(back.Font()->Height(), cases[k]->Font()->Height()) << k;
    EXPECT_EQ(back.Font()->Color().value, cases[k]->Font()->Color().value) << k;
    EXPECT_EQ(back.Font()->Charset(), cases[k]->Font()->Charset()) << k;
    EXPECT_EQ(back.Font()->Style(), cases[k]->Font()->Style()) << k;
    EXPECT_EQ(back.Font()->Pitch(), cases[k]->Font()->Pitch()) << k;
  }
}

TEST(FontStreaming, AnUnknownColourNameIsAReadError) {
  // "Color" = ident "clNoSuch": refused, the value left alone.
  TMemoryStream m;
  TWriter w(&m);
  // The stream is put together by hand because a THolder could not produce a colour name that does
  // not exist.
  w.WritePropName("Color");
  w.WriteIdent("clNoSuch");
  w.WriteListEnd();
  m.SetPosition(0);
  THolder h;
  TReader r(&m);
  EXPECT_THROW(r.ReadProperties(&h), EReadError);
  EXPECT_EQ(h.Color.value, clWindow.value);
}

}  // namespace
