/*
 * Checks the conversion of textual form descriptions to the binary form format. Valid texts are
 * converted both here and by an external reference program, and the two results are compared as
 * hex strings. Malformed texts must raise a parser error and leave the output stream empty. The
 * last test follows a form all the way: text to binary, format detection, a resource header in
 * front, and finally a live component built by the reader.
 */
#include "vcl/classes/object_text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fpc_oracle.h"
#include "stream_hex.h"
#include "support/oracle.h"
#include "vcl/classes/component.h"
#include "vcl/classes/filer.h"
#include "vcl/classes/typinfo.h"

namespace object_text_test {

using namespace vcl;

using vcl_test::Hex;

// A conversion error is recorded as a test failure instead of escaping, and whatever reached the
// stream is still returned, so the caller's comparison runs as well.
std::string ToBinaryHex(const std::string& text) {
  TStringStream in(text);
  TMemoryStream out;
  try {
    ObjectTextToBinary(&in, &out);
  } catch (const Exception& e) {
    ADD_FAILURE() << ExceptionClassName(e) << ": " << e.Message();
  }
  return Hex(out);
}

// One form covering many value syntaxes: integers of different sizes (5000000000 does not fit 32
// bits), floats, quoted strings joined with character codes, sets, item collections, lists, hex
// data and identifiers. The second item is empty on purpose, and the children use object,
// inherited and inline, one with an explicit position.
const char* const kForm =
    "object Form1: TRootComp\n"
    "  A = 1.5\n  B = -70000\n  C = 'it''s' + #233 + 'x'\n  D = [k_none, k_two]\n"
    "  E = <\n    item\n      F = 1\n    end\n    item\n    end>\n"
    "  G = (\n    'a'\n    2)\n  H = {\n    0102FF}\n  I = True\n  J = nil\n  K = Ident\n"
    "  L = 5000000000\n  M = 1.5E300\n  N = -0.25\n  P.Q = 3\n  R = $FF\n  S = []\n  T = 'plain'#13#10'two'\n"
    "  U = 'caf\xc3\xa9'\n"
    "  object Part1: TPart [2]\n  end\n  inherited Part2: TPart\n  end\n  inline Part3: TPart\n  end\nend\n";

TEST(ObjectText, ConvertsLikeTheReference) {
  std::string exe = vcl_test::FpcOracle("filer_oracle");
  // The reference's output ends in a line break that Hex() never produces, so trailing breaks are
  // stripped before comparing.
  std::string theirs = test_support::run_oracle("'" + exe + "' tobinary", kForm);
  while (!theirs.empty() && (theirs.back() == '\n' || theirs.back() == '\r')) theirs.pop_back();
  EXPECT_EQ(ToBinaryHex(kForm), theirs);
}

// The magnitude 9223372036854775808 is one more than the largest Int64, so it is valid only
// together with its minus sign. The floats check that a point may be followed directly by the end
// of the number or by an exponent.
TEST(ObjectText, TheSmallestInt64AndFloatsWithoutDigitsAfterThePoint) {
  // What the reference's binary-to-text conversion writes for Low(Int64) must read back.
  const char* text = "object Form1: TRootComp\n  A = -9223372036854775808\n  C = 5.\n  D = 1.e5\nend\n";
  std::string exe = vcl_test::FpcOracle("filer_oracle");
  std::string theirs = test_support::run_oracle("'" + exe + "' tobinary", text);
  while (!theirs.empty() && (theirs.back() == '\n' || theirs.back() == '\r')) theirs.pop_back();
  EXPECT_EQ(ToBinaryHex(text), theirs);
}

TEST(ObjectText, SyntaxErrorsNameTheLineAndWriteNothing) {
  // Each text breaks one rule: a missing value, an open string, a set without a comma, a missing
  // end, an unknown opening word, a non-hex digit. The rest are malformed numbers.
  const char* bad[] = {
      "object Form1: TForm\n  A = \nend\n",
      "object Form1: TForm\n  A = 'open\nend\n",
      "object Form1: TForm\n  A = [x y]\nend\n",
      "object Form1: TForm\n  A = 1\n",
      "thing Form1: TForm\nend\n",
      "object Form1: TForm\n  A = {0G}\nend\n",
      // Malformed numbers: the reference refuses each of them too.
      "object Form1: TForm\n  A = 1.5.5\nend\n",
      "object Form1: TForm\n  A = 1e5e5\nend\n",
      "object Form1: TForm\n  A = 1e\nend\n",
      "object Form1: TForm\n  A = -1.5e+\nend\n",
      "object Form1: TForm\n  A = (1.5.5)\nend\n",
  };
  for (const char* text : bad) {
    TStringStream in(text);
    TMemoryStream out;
    EXPECT_THROW(ObjectTextToBinary(&in, &out), EParserError) << text;
    // The stream must still be empty after the error, so a caller never finds half a form in it.
    EXPECT_EQ(out.Size(), 0) << text;
  }
  // The stray second equals sign is on the third line of the text, and that is the number the
  // message has to carry.
  TStringStream in("object Form1: TForm\n  A = 1\n  B = =\nend\n");
  TMemoryStream out;
  try {
    ObjectTextToBinary(&in, &out);
  } catch (const EParserError& e) {
    EXPECT_NE(e.Message().find("line 3"), std::string::npos) << e.Message();
  }
  // A class name's length byte of 240 or more would read back as a prefix: refused, while 239 reads back.
  for (const size_t length : {size_t(239), size_t(240), size_t(255)}) {
    // The leading T counts towards the length, hence length - 1 fill characters: 239 gives T plus
    // 238 x.
    TStringStream long_class("object Form1: T" + std::string(length - 1, 'x') + "\nend\n");
    TMemoryStream converted;
    if (length >= 240) {
      EXPECT_THROW(ObjectTextToBinary(&long_class, &converted), EParserError) << length;
      EXPECT_EQ(converted.Size(), 0) << length;
      continue;
    }
    ObjectTextToBinary(&long_class, &converted);
    converted.SetPosition(0);
    TReader reader(&converted);
    // The reads must follow the order in the binary form: signature, prefix, class name, object
    // name. With no flags set the prefix takes no byte of its own, so a length byte mistaken for
    // one would upset both names.
    reader.ReadSignature();
    int flags = 0, child_pos = 0;
    reader.ReadPrefix(flags, child_pos);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(reader.ReadStr().size(), length);
    EXPECT_EQ(reader.ReadStr(), "Form1");
  }
  std::string deep = "object A: T\n  X = ";
  // Five hundred lists are opened and none closed. Such nesting has to end in a parser error, not
  // in exhausted stack space.
  for (int i = 0; i < 500; ++i) deep += "(";
  TStringStream d(deep);
  EXPECT_THROW(ObjectTextToBinary(&d, &out), EParserError);
}

// A minimal component with one published string, enough to show that a property value survives the
// trip from text to object.
class TLabelLike : public TComponent {
  VCL_CLASS(TLabelLike, TComponent)
  explicit TLabelLike(TComponent* owner) : TComponent(owner) {}
  std::string Caption;
  // The member pointer is given twice, once for reading the property and once for writing it.
  static void Published(TPropList& p) { p.Add<TLabelLike>("Caption", &TLabelLike::Caption, &TLabelLike::Caption); }
};

TEST(ObjectText, FormatTestAndResourceHeaderThenReadable) {
  // The reader finds the class by the name stored in the form, so it has to be registered before
  // ReadRootComponent runs.
  RegisterClass(TLabelLike::StaticClass());
  TStringStream text("  object Lbl: TLabelLike\n    Caption = 'www'\n  end\n");
  // The leading blanks in the text must not hide its format, and detection has to put the position
  // back to 0 so that the conversion below sees the whole text.
  EXPECT_EQ(TestStreamFormat(&text), sofText);
  EXPECT_EQ(text.Position(), 0);
  TMemoryStream bin;
  ObjectTextToBinary(&text, &bin);
  // Writing left the position at the end, so the stream is rewound before it is examined.
  bin.SetPosition(0);
  EXPECT_EQ(TestStreamFormat(&bin), sofBinary);

  // The same form behind a resource header.
  TMemoryStream res;
  const uint8_t header[] = {0xFF, 0x0A, 0x00, 'L', 'B', 'L', 0x00, 0x30, 0x10, 0, 0, 0, 0};
  res.WriteBuffer(header, sizeof header);
  // A count of 0 copies the whole source from its start, whatever bin's current position is.
  res.CopyFrom(&bin, 0);
  res.SetPosition(0);
  EXPECT_EQ(TestStreamFormat(&res), sofBinary);
  // Moves past the header, which leaves the stream at the form itself for the reader.
  ReadResHeader(&res);
  TReader r(&res);
  // With no existing root passed in, the reader creates the component and the caller owns it.
  TOwned<TComponent> c(r.ReadRootComponent(nullptr));
  EXPECT_EQ(static_cast<TLabelLike*>(c.get())->Caption, "www");

  TStringStream junk("hello");
  EXPECT_EQ(TestStreamFormat(&junk), sofUnknown);
  EXPECT_THROW(ReadResHeader(&junk), EInvalidImage);
}

}  // namespace object_text_test
