/*
 * Checks binary property and component streaming: what TWriter produces is compared as hex with
 * the output of a reference program, and TReader must turn bytes back into the same values. Small
 * classes list their streamed properties in Published, and the fill functions give them the values
 * the reference program is expected to hold too. A property stream is a run of names and values
 * closed by a 00 byte; WriteProperties leaves that byte out, so callers add it with WriteListEnd.
 * FilerOracle tests need the reference program, while the plain tests build their input by hand
 * with Prop, FromHex or TextToHex. Component tests register their classes before reading, since
 * the stream holds class names.
 */
#include "vcl/classes/filer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "support/fpc_oracle.h"
#include "stream_hex.h"
#include "support/oracle.h"
#include "vcl/classes/collection.h"
#include "vcl/classes/component.h"
#include "vcl/classes/extended.h"
#include "vcl/classes/lists.h"
#include "vcl/classes/object_text.h"
#include "vcl/classes/streams.h"
#include "vcl/classes/timer.h"

namespace filer_test {

enum class TKind : uint8_t { k_none, k_one, k_two };
// Streams carry enumeration values by these names, not by number: k_two is the identifier 07 05 6B
// 5F 74 77 6F. A name that is not listed, such as k_nine, is refused on reading.
VCL_ENUM(TKind, "k_none", "k_one", "k_two")
using TKinds = vcl::TSet<TKind>;

using namespace vcl;

// Mirrors of the oracle's Pascal classes, property for property in the same order.
class TItem : public TCollectionItem {
  VCL_CLASS(TItem, TCollectionItem)
  explicit TItem(TCollection* c) : TCollectionItem(c) {}
  std::string FieldName;
  TKind Kind = TKind::k_none;
  int32_t Order = 0;
  // The order of the Add calls is the order in the stream, so moving one breaks the byte
  // comparison. Default is compared with the current value on writing: an item whose Order is 0
  // stores no Order.
  static void Published(TPropList& p) {
    p.Add<TItem>("FieldName", &TItem::FieldName, &TItem::FieldName);
    p.Add<TItem>("Kind", &TItem::Kind, &TItem::Kind).Default(0);
    p.Add<TItem>("Order", &TItem::Order, &TItem::Order).Default(0);
  }
};

class TSub : public TPersistent {
  VCL_CLASS(TSub, TPersistent)
  int32_t Height = 0;
  TStringList Lines;
  static void Published(TPropList& p) {
    p.Add<TSub>("Height", &TSub::Height, &TSub::Height).Default(0);
    // The getter hands out the embedded list itself, and the setter copies into it with Assign.
    // Lines therefore stays owned by its TSub, and no pointer is ever swapped.
    p.Add<TSub>(
        "Lines", [](TSub* s) { return &s->Lines; }, [](TSub* s, TStringList* v) { s->Lines.Assign(v); });
  }
};

class TThing : public TPersistent {
  VCL_CLASS(TThing, TPersistent)
  TThing() : Items(this, TItem::StaticClass()) {}
  // D and D2 start at 5 to agree with the Default(5) given in Published. A member left at its
  // default is not stored, so a fresh object must begin with the same value for a round trip to
  // work.
  int32_t I = 0, D = 5, D2 = 5, Big = 0, Neg = 0;
  std::string S, S2, Long;
  bool B = true, B2 = false;
  TKind E = TKind::k_none;
  TKinds St;
  double F = 0, F0 = 0, X = 0, Dt = 0;
  Currency C;
  float Sg = 0;
  int64_t I64 = 0, I64s = 0;
  TOwnedCollection Items;
  TSub Sub;
  TStringList Extra;

  static void Published(TPropList& p) {
    p.Add<TThing>("I", &TThing::I, &TThing::I);
    p.Add<TThing>("D", &TThing::D, &TThing::D).Default(5);
    p.Add<TThing>("D2", &TThing::D2, &TThing::D2).Default(5);
    p.Add<TThing>("Big", &TThing::Big, &TThing::Big);
    p.Add<TThing>("Neg", &TThing::Neg, &TThing::Neg);
    p.Add<TThing>("S", &TThing::S, &TThing::S);
    p.Add<TThing>("S2", &TThing::S2, &TThing::S2);
    p.Add<TThing>("Long", &TThing::Long, &TThing::Long);
    p.Add<TThing>("B", &TThing::B, &TThing::B).Default(1);
    p.Add<TThing>("B2", &TThing::B2, &TThing::B2);
    p.Add<TThing>("E", &TThing::E, &TThing::E);
    p.Add<TThing>("St", &TThing::St, &TThing::St);
    p.Add<TThing>("F", &TThing::F, &TThing::F);
    p.Add<TThing>("F0", &TThing::F0, &TThing::F0);
    // The member is a C++ double, but it is published with the extended type so that it streams as
    // the reference's property does. Dt is likewise a double published as a date and time.
    p.Add<TThing>("X", &TThing::X, &TThing::X).Type(TypeInfoExtended());
    p.Add<TThing>("C", &TThing::C, &TThing::C);
    p.Add<TThing>("Dt", &TThing::Dt, &TThing::Dt).Type(TypeInfoDateTime());
    p.Add<TThing>("Sg", &TThing::Sg, &TThing::Sg);
    p.Add<TThing>("I64", &TThing::I64, &TThing::I64);
    p.Add<TThing>("I64s", &TThing::I64s, &TThing::I64s);
    p.Add<TThing>(
        "Items", [](TThing* t) { return &t->Items; }, [](TThing* t, TOwnedCollection* v) { t->Items.Assign(v); });
    p.Add<TThing>(
        "Sub", [](TThing* t) { return &t->Sub; }, [](TThing* t, TSub* v) { t->Sub.Assign(v); });
  }
  // Extra is not a published property; it is streamed through these two callbacks as a list of
  // strings. The last argument says whether there is anything to write, so an empty Extra leaves
  // no trace in the stream. The read callback appends without clearing, so strings already in
  // Extra would stay.
  void DefineProperties(TFiler* filer) override {
    filer->DefineProperty(
        "Extra",
        [this](TReader* r) {
          r->ReadListBegin();
          while (!r->EndOfList()) Extra.Add(r->ReadString());
          r->ReadListEnd();
        },
        [this](TWriter* w) {
          w->WriteListBegin();
          for (int i = 0; i < Extra.Count(); ++i) w->WriteString(Extra[i]);
          w->WriteListEnd();
        },
        Extra.Count() > 0);
  }
};

class TPart : public TComponent {
  VCL_CLASS(TPart, TComponent)
  explicit TPart(TComponent* owner) : TComponent(owner) {}
  TComponent* Link = nullptr;
  int32_t Size = 0;
  int loaded = 0;
  // Asks the target to announce its destruction, which is what lets Notification clear Link before
  // it dangles.
  void SetLink(TComponent* c) {
    Link = c;
    if (c) c->FreeNotification(this);
  }
  // The comparison with Link matters because a component is also told about the removal of others,
  // such as its siblings under the same owner.
  void Notification(TComponent* c, TOperation op) override {
    TComponent::Notification(c, op);
    if (op == opRemove && c == Link) Link = nullptr;
  }
  // Counts the calls, so a test can tell one Loaded from none or from a second one.
  void Loaded() override {
    TComponent::Loaded();
    ++loaded;
  }
  static void Published(TPropList& p) {
    // Reading goes through SetLink and not straight to the field, so a link restored from a stream
    // is also registered for the free notification. In the stream it appears as the other
    // component's name, as in Link = Part1.
    p.Add<TPart>("Link", &TPart::Link, &TPart::SetLink);
    p.Add<TPart>("Size", &TPart::Size, &TPart::Size).Default(0);
  }
};

class TRootComp : public TComponent {
  VCL_CLASS(TRootComp, TComponent)
  explicit TRootComp(TComponent* owner) : TComponent(owner) {}
  std::string Caption;
  static void Published(TPropList& p) { p.Add<TRootComp>("Caption", &TRootComp::Caption, &TRootComp::Caption); }
};

using vcl_test::Hex;

// Takes two digits per byte, so 0201 becomes the bytes 02 and 01; a single digit left at the end
// is dropped. The text must hold no blanks, because pairs are cut purely by position.
void FromHex(const std::string& h, TMemoryStream& m) {
  for (size_t i = 0; i + 1 < h.size(); i += 2) {
    uint8_t b = static_cast<uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16));
    m.WriteBuffer(&b, 1);
  }
  // Writing left the position at the end, and a reader starts from the current position.
  m.SetPosition(0);
}

// Strips line ends from the tail only, so line breaks inside a multi-line answer survive for
// comparison.
std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// The values sit on either side of the encoding limits: 70000 needs more than 16 bits, -129 is one
// below the 8-bit range, 300 characters exceed a one-byte length, and 5000000000000 exceeds 32
// bits while 1001 in an int64 field does not. D and B keep their defaults and so are left out.
// Changing a value here means changing the reference program as well.
void FillScalars(TThing& t) {
  t.I = 0;
  t.D2 = 7;
  t.Big = 70000;
  t.Neg = -129;
  t.S = "hi";
  t.Long = std::string(300, 'x');
  t.B2 = false;
  t.E = TKind::k_two;
  t.St = {TKind::k_none, TKind::k_two};
  t.F = 1.5;
  t.X = -2.25e-300;
  t.C = Currency::FromDouble(1.5);
  t.Dt = 45000.25;
  t.Sg = 0.5f;
  t.I64 = 5000000000000;
  t.I64s = 1001;
}

// The first item sets FieldName and Kind, the second only Order, so each leaves out what is at its
// default. B is false against a default of true and is therefore written. The blank line in
// Sub.Lines checks that an empty string keeps its place in the list.
void FillNested(TThing& t) {
  t.B = false;
  t.C = Currency::FromDouble(2.5);
  t.I64 = -1;
  t.I64s = 1;
  auto* a = static_cast<TItem*>(t.Items.Add());
  a->FieldName = "YEAR";
  a->Kind = TKind::k_one;
  static_cast<TItem*>(t.Items.Add())->Order = 1001;
  t.Sub.Height = 3;
  t.Sub.Lines.Add("a=b");
  t.Sub.Lines.Add("");
  t.Extra.Add("e1");
}

// Hex runs while the writer still exists, so the bytes have to be in the memory stream by then;
// nothing may wait for the writer's destructor.
std::string WriteThing(TThing& t) {
  TMemoryStream m;
  TWriter w(&m, 4096);
  w.WriteProperties(&t);
  w.WriteListEnd();
  return Hex(m);
}

// The path of the reference program is found once for the whole suite and kept in a static member.
// Run passes a mode word and optional input, and returns the output without its final line end.
class FilerOracle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { oracle_ = vcl_test::FpcOracle("filer_oracle"); }
  static std::string Run(const std::string& mode, const std::string& input = "") {
    // Single quotes keep a path with blanks together as one word of the command. The mode goes in
    // bare, so it must be a plain word.
    return Trimmed(test_support::run_oracle("'" + oracle_ + "' " + mode, input));
  }
  static std::string oracle_;
};
std::string FilerOracle::oracle_;

TEST_F(FilerOracle, ScalarPropertiesMatchByteForByte) {
  TThing t;
  FillScalars(t);
  std::string ours = WriteThing(t);
  std::string theirs = Run("scalars");
  EXPECT_EQ(ours, theirs);

  // And what the reference wrote, we read back to the same values.
  TMemoryStream m;
  FromHex(theirs, m);
  TThing back;
  // Set against the constructor's true, so that a reader which filled in defaults for missing
  // properties would show up.
  back.B = false;
  TReader r(&m);
  r.ReadProperties(&back);
  // Reaching the end shows that the closing 00 was taken as well as the last property.
  EXPECT_EQ(m.Position(), m.Size());
  EXPECT_EQ(back.D2, 7);
  EXPECT_EQ(back.Big, 70000);
  EXPECT_EQ(back.Neg, -129);
  EXPECT_EQ(back.Long, std::string(300, 'x'));
  EXPECT_EQ(back.B, false);  // left out by the writer as its default, so untouched here
  EXPECT_EQ(back.E, TKind::k_two);
  EXPECT_EQ(back.St, (TKinds{TKind::k_none, TKind::k_two}));
  EXPECT_EQ(back.X, -2.25e-300);
  // Currency counts ten-thousandths, so 1.5 is the raw count 15000. Comparing with FromRaw avoids
  // going through a double again.
  EXPECT_EQ(back.C, Currency::FromRaw(15000));
  EXPECT_EQ(back.Dt, 45000.25);
  EXPECT_EQ(back.Sg, 0.5f);
  EXPECT_EQ(back.I64, 5000000000000);
  EXPECT_EQ(back.I64s, 1001);
}

TEST_F(FilerOracle, CollectionsNestedObjectsAndDefinedProperties) {
  TThing t;
  FillNested(t);
  std::string theirs = Run("nested");
  EXPECT_EQ(WriteThing(t), theirs);

  TMemoryStream m;
  FromHex(theirs, m);
  TThing back;
  static_cast<TItem*>(back.Items.Add())->FieldName = "stale";  // reading a collection replaces its items
  TReader r(&m);
  r.ReadProperties(&back);
  ASSERT_EQ(back.Items.Count(), 2);
  auto* a = static_cast<TItem*>(back.Items.Items(0));
  EXPECT_EQ(a->FieldName, "YEAR");
  EXPECT_EQ(a->Kind, TKind::k_one);
  EXPECT_EQ(static_cast<TItem*>(back.Items.Items(1))->Order, 1001);
  EXPECT_EQ(back.Sub.Height, 3);
  // Two lines, the second one empty, each closed by a line feed.
  EXPECT_EQ(back.Sub.Lines.Text(), "a=b\n\n");
  EXPECT_EQ(back.Extra.CommaText(), "e1");
}

TEST_F(FilerOracle, ComponentStreamsBothWaysAndAsText) {
  // The reader creates Form1 and its parts from the class names TRootComp and TPart, so both have
  // to be registered before ReadRootComponent.
  RegisterClasses({TRootComp::StaticClass(), TPart::StaticClass()});
  TRootComp root(nullptr);
  root.SetName("Form1");
  root.Caption = "About";
  // The root owns the parts and frees them, so there is no delete in this test. The order of
  // creation is the order in the stream.
  auto* p1 = new TPart(&root);
  p1->SetName("Part1");
  p1->Size = 12;
  auto* p2 = new TPart(&root);
  p2->SetName("Part2");
  p2->SetLink(p1);
  TMemoryStream m;
  TWriter w(&m);
  w.WriteRootComponent(&root);
  std::string theirs = Run("components");
  EXPECT_EQ(Hex(m), theirs);
  EXPECT_EQ(Run("totext", Hex(m) + "\n"),
            "object Form1: TRootComp\n  Caption = 'About'\n  object Part1: TPart\n    Size = 12\n  end\n"
            "  object Part2: TPart\n    Link = Part1\n  end\nend");

  TMemoryStream in;
  FromHex(theirs, in);
  TReader r(&in);
  // With a null argument the reader creates the root from the class name in the stream. The result
  // belongs to the caller, and TOwned frees it along with its parts.
  TOwned<TComponent> read(r.ReadRootComponent(nullptr));
  auto* form = dynamic_cast<TRootComp*>(read.get());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Name(), "Form1");
  EXPECT_EQ(form->Caption, "About");
  ASSERT_EQ(form->ComponentCount(), 2);
  auto* q1 = dynamic_cast<TPart*>(form->FindComponent("Part1"));
  auto* q2 = dynamic_cast<TPart*>(form->FindComponent("Part2"));
  ASSERT_TRUE(q1 && q2);
  EXPECT_EQ(q1->Size, 12);
  // The name Part1 must resolve inside the form just read. Pointing at p1 of the form that was
  // written would be wrong even though both have the same name.
  EXPECT_EQ(q2->Link, q1);
  // Loaded runs once per component, after which the loading and reading states have to be gone.
  EXPECT_EQ(q2->loaded, 1);
  EXPECT_FALSE(q2->ComponentState().Contains(csLoading));
  EXPECT_FALSE(form->ComponentState().Contains(csReading));
}

class TVarThing : public TPersistent {
  VCL_CLASS(TVarThing, TPersistent)
  Variant V1, V2, V3, V4, V5, V6;
  static void Published(TPropList& p) {
    p.Add<TVarThing>("V1", &TVarThing::V1, &TVarThing::V1);
    p.Add<TVarThing>("V2", &TVarThing::V2, &TVarThing::V2);
    p.Add<TVarThing>("V3", &TVarThing::V3, &TVarThing::V3);
    p.Add<TVarThing>("V4", &TVarThing::V4, &TVarThing::V4);
    p.Add<TVarThing>("V5", &TVarThing::V5, &TVarThing::V5);
    p.Add<TVarThing>("V6", &TVarThing::V6, &TVarThing::V6);
  }
};

TEST_F(FilerOracle, VariantPropertiesBothWays) {
  TVarThing t;
  t.V1 = "text";
  t.V2 = 300;
  // Null is a value and is written, unlike the Unassigned that V6 holds.
  t.V3 = Variant::Null();
  t.V4 = 2.5;
  t.V5 = true;
  TMemoryStream m;
  TWriter w(&m);
  w.WriteProperties(&t);
  w.WriteListEnd();
  std::string theirs = Run("variants");
  // The reference writes a string variant as a wide string; the class library writes an 8-bit string variant
  // as a plain string, and so do we. Everything else matches byte for byte; Unassigned V6 is left out.
  const std::string wide_v1 =
      "025631"
      "120400000074006500780074 00";
  // Both strings start with the name V1 as 02 56 31. Here 06 marks a short string with the length
  // byte 04 before the letters of text; the wide form has the tag 12, a four-byte count and two
  // bytes per character.
  const std::string plain_v1 =
      "025631"
      "060474657874";
  std::string expected = theirs;
  std::string wide = wide_v1;
  wide.erase(std::remove(wide.begin(), wide.end(), ' '), wide.end());
  // Matches only at the very start. It has to hold before the replace below, which overwrites that
  // many characters whatever they are.
  ASSERT_EQ(expected.rfind(wide, 0), 0u);
  expected.replace(0, wide.size(), plain_v1);
  EXPECT_EQ(Hex(m), expected);

  TMemoryStream in;
  FromHex(theirs, in);
  TVarThing back;
  // V6 is absent from the stream, so this 1 must still be there after reading.
  back.V6 = 1;
  TReader r(&in);
  r.ReadProperties(&back);
  EXPECT_EQ(back.V1.AsString(), "text");
  EXPECT_EQ(back.V2.AsInteger(), 300);
  EXPECT_TRUE(back.V3.IsNull());
  EXPECT_EQ(back.V4.AsDouble(), 2.5);
  // The type is checked and not just the value, since a boolean could come back as a number that
  // also converts to true.
  EXPECT_EQ(back.V5.VarType(), varBoolean);
  EXPECT_EQ(back.V6.AsInteger(), 1);
}

class TCurrThing : public TPersistent {
  VCL_CLASS(TCurrThing, TPersistent)
  Currency C1, C2, C3, C4, C5;
  static void Published(TPropList& p) {
    p.Add<TCurrThing>("C1", &TCurrThing::C1, &TCurrThing::C1);
    p.Add<TCurrThing>("C2", &TCurrThing::C2, &TCurrThing::C2);
    p.Add<TCurrThing>("C3", &TCurrThing::C3, &TCurrThing::C3);
    p.Add<TCurrThing>("C4", &TCurrThing::C4, &TCurrThing::C4);
    p.Add<TCurrThing>("C5", &TCurrThing::C5, &TCurrThing::C5);
  }
};

TEST_F(FilerOracle, CurrencyPropertiesStreamExactlyBothWays) {
  // 0.0001, the largest and smallest values, one beyond 2^53, -0.0015: each as the extended nearest its value.
  const int64_t counts[] = {1, INT64_MAX, INT64_MIN, 1234567890123456789, -15};
  TCurrThing t;
  Currency* fields[] = {&t.C1, &t.C2, &t.C3, &t.C4, &t.C5};
  // FromRaw sets the count directly. Going through a double would already lose digits, as doubles
  // hold whole numbers exactly only up to 2^53 and 1234567890123456789 is far above that.
  for (int i = 0; i < 5; ++i) *fields[i] = Currency::FromRaw(counts[i]);
  TMemoryStream m;
  TWriter w(&m);
  w.WriteProperties(&t);
  w.WriteListEnd();
  std::string theirs = Run("currencies");
  EXPECT_EQ(Hex(m), theirs);

  TMemoryStream in;
  FromHex(theirs, in);
  TCurrThing back;
  TReader r(&in);
  r.ReadProperties(&back);
  const Currency read[] = {back.C1, back.C2, back.C3, back.C4, back.C5};
  // Compares raw counts, so being off by a single ten-thousandth fails. The message names the
  // property, C1 to C5.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(read[i].Val, counts[i]) << "C" << i + 1;
}

TEST(Reader, ACurrencyBeyondItsRangeIsRefused) {
  // C1 = 1e300 and C1 = 2^63 / 10000 (one count past the largest), both as extendeds; then an integer too large.
  for (double v : {1e300, 922337203685477.5808}) {
    TMemoryStream m;
    TWriter w(&m);
    w.WritePropName("C1");
    // Doubles lie 0.125 apart at the size of the second value, so what gets written is
    // 922337203685477.625. That is still above the largest Currency, 922337203685477.5807.
    w.WriteFloat(v);
    w.WriteListEnd();
    m.SetPosition(0);
    TCurrThing back;
    TReader r(&m);
    EXPECT_THROW(r.ReadProperties(&back), EReadError) << v;
  }
  TMemoryStream m;
  TWriter w(&m);
  w.WritePropName("C1");
  // An integer stands for whole units, so it is multiplied by 10000 on the way into a Currency.
  // 2^60 fits an int64 by itself, but the product is about 1.15e22 and does not.
  w.WriteInteger(int64_t{1} << 60);
  w.WriteListEnd();
  m.SetPosition(0);
  TCurrThing back;
  TReader r(&m);
  EXPECT_THROW(r.ReadProperties(&back), EReadError);
}

// The values surround the limits of the 8-bit and 16-bit forms: -128 and 127 still fit one byte,
// -129 needs two, -32768 is the last that fits two and -40000 needs four. A reader that took the
// bytes as unsigned would give 255 for -1.
TEST_F(FilerOracle, NegativeSmallIntegerVariantsKeepTheirSign) {
  TMemoryStream in;
  FromHex(Run("smallints"), in);
  TVarThing back;
  TReader r(&in);
  r.ReadProperties(&back);
  EXPECT_EQ(back.V1.AsInteger(), -1);
  EXPECT_EQ(back.V2.AsInteger(), -128);
  EXPECT_EQ(back.V3.AsInteger(), 127);
  EXPECT_EQ(back.V4.AsInteger(), -129);
  EXPECT_EQ(back.V5.AsInteger(), -32768);
  EXPECT_EQ(back.V6.AsInteger(), -40000);
}

// ---- value encoding -------------------------------------------------------------------------------------------

std::string Encode(const std::function<void(TWriter&)>& f) {
  TMemoryStream m;
  TWriter w(&m);
  // The stream is new for each call and no list end is added, so the result is exactly what f
  // wrote.
  f(w);
  return Hex(m);
}

TEST(Writer, ValueEncodings) {
  struct Case {
    std::function<void(TWriter&)> write;
    std::string hex;
  };
  // The first byte is the value's type, and numbers follow with the low byte first. Integers take
  // the narrowest form that holds them: 1001 is 03 E9 03, 70000 is 04 70 11 01 00, and 2^32 needs
  // the eight-byte form 13. The Currency 1.5 is the count 15000, hex 3A98, stored as 98 3A and
  // zeros. The identifiers TRUE and nil shrink to a type byte of their own, with no name after it.
  const Case cases[] = {
      {[](TWriter& w) { w.WriteInteger(1001); }, "03E903"},
      {[](TWriter& w) { w.WriteInteger(2001); }, "03D107"},
      {[](TWriter& w) { w.WriteInteger(70000); }, "0470110100"},
      {[](TWriter& w) { w.WriteInteger(-128); }, "0280"},
      {[](TWriter& w) { w.WriteInteger(int64_t{1} << 32); }, "130000000001000000"},
      {[](TWriter& w) { w.WriteFloat(1.5); }, "0500000000000000C0FF3F"},
      {[](TWriter& w) { w.WriteCurrency(Currency::FromDouble(1.5)); }, "10983A000000000000"},
      {[](TWriter& w) { w.WriteIdent("k_two"); }, "07056B5F74776F"},
      {[](TWriter& w) { w.WriteIdent("TRUE"); }, "09"},
      {[](TWriter& w) { w.WriteIdent("nil"); }, "0D"},
      {[](TWriter& w) { w.WriteBoolean(false); }, "08"},
      {[](TWriter& w) { w.WriteString("hi"); }, "06026869"},
      {[](TWriter& w) { w.WriteWideString(u"\u00e9"); }, "1201000000E900"},
      {[](TWriter& w) { w.WriteBinary("ab", 2); }, "0A020000006162"},
  };
  for (const Case& c : cases) EXPECT_EQ(Encode(c.write), c.hex);
  TMemoryStream m;
  TWriter w(&m);
  // WriteStr stores the length in one byte, so 255 characters is the most it can take and 256 the
  // first length refused.
  EXPECT_THROW(w.WriteStr(std::string(256, 'a')), EWriteError);
}

TEST(Extended, ConvertsEveryDoubleExactlyAndBack) {
  // Includes both zeros, the smallest denormal (4.9e-324), the smallest normal number and both
  // infinities, as these need their own treatment when the exponent is converted.
  const double values[] = {0.0,     -0.0,          1.0,      -2.5,     1e308, 4.9e-324, 2.2250738585072014e-308,
                           1.0 / 3, 123456789.123, INFINITY, -INFINITY};
  for (double v : values) {
    double back = ExtendedToDouble(DoubleToExtended(v));
    // Checked separately because -0.0 and 0.0 compare equal.
    EXPECT_EQ(std::signbit(back), std::signbit(v));
    EXPECT_EQ(back, v);
  }
  // NaN is unequal even to itself, so it cannot go through the loop above.
  EXPECT_TRUE(std::isnan(ExtendedToDouble(DoubleToExtended(NAN))));
  // Wider than a double: 1 + 2^-60 rounds to 1, a huge exponent to infinity, a tiny one to zero.
  TExtended80 e = DoubleToExtended(1.0);
  // The first eight bytes are the mantissa, low byte first, with bit 63 worth 1. Setting bit 3
  // therefore adds 2^-60.
  e[0] = 0x08;
  EXPECT_EQ(ExtendedToDouble(e), 1.0);
  TExtended80 big = DoubleToExtended(1.0);
  // The last two bytes hold the sign and exponent. 7FFE is the largest exponent of a finite
  // extended, far beyond what a double can reach.
  big[8] = 0xFE;
  big[9] = 0x7F;
  EXPECT_EQ(ExtendedToDouble(big), INFINITY);
  TExtended80 tiny = DoubleToExtended(1.0);
  // Exponent 1 means a number near 2^-16382, far below the smallest double.
  tiny[8] = 0x01;
  tiny[9] = 0x00;
  EXPECT_EQ(ExtendedToDouble(tiny), 0.0);
  // Ties go to even: 1 + 2^-53 is halfway between 1 and the next double.
  TExtended80 tie = DoubleToExtended(1.0);
  // Byte 1, bit 2 is bit 10 of the mantissa, worth 2^(10-63) = 2^-53.
  tie[1] = 0x04;
  EXPECT_EQ(ExtendedToDouble(tie), 1.0);
}

// ---- tolerant and hostile reading -----------------------------------------------------------------------------

// Reads `hex` into a fresh TThing with an error handler that records and handles every error.
struct Tolerant {
  TThing thing;
  std::vector<std::string> errors;
  // The stream is local to the constructor, so its size and final position are copied here. They
  // are equal when the reader stopped exactly at the end.
  int64_t end = 0;
  int64_t pos = 0;
  explicit Tolerant(const std::string& hex) {
    TMemoryStream m;
    FromHex(hex, m);
    TReader r(&m);
    r.OnError = [this](TReader*, const std::string& msg, bool& handled) {
      errors.push_back(msg);
      // Without this the reader would throw; with it, reading goes on at the next property.
      handled = true;
    };
    r.ReadProperties(&thing);
    pos = m.Position();
    end = m.Size();
  }
};

// Builds one property as hex: a length byte, the characters of the name, then the value as given.
// Prop("S", "0201") is 01530201. Names must stay within 255 characters, as the length gets two
// digits. The end of the property list is not added, so calls can be chained.
std::string Prop(const std::string& name, const std::string& value_hex) {
  std::string h;
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(name.size()));
  h += buf;
  for (unsigned char c : name) {
    std::snprintf(buf, sizeof buf, "%02X", c);
    h += buf;
  }
  return h + value_hex;
}

TEST(Reader, UnknownAndBadValuesAreSkippedWholeThenReported) {
  const std::string after = Prop("S", "06026F6B") + "00";  // S = 'ok', read only if the place was kept
  struct Case {
    std::string name;
    std::string value;
    std::string error;
  };
  // The values vary in how their end is found. The collection 0E 01 ... 00 00 has one 00 for its
  // item and one for itself; a reader stopping at the first would take the second as the end of
  // all properties and miss S. For dotted names the error gives the part that failed, so both
  // Sub.Nope and Nope.Height report Nope.
  const Case cases[] = {
      {"Gone", "0E01094669656C644E616D650601410000", "Property Gone does not exist"},  // a whole collection
      {"Gone", "0106016106016200", "Property Gone does not exist"},                    // a list
      {"Gone", "0C03000000616263", "Property Gone does not exist"},
      {"Sub.Nope", "0201", "Property Nope does not exist"},
      {"Nope.Height", "0201", "Property Nope does not exist"},
      {"E", "07066B5F6E696E65", "Invalid property value"},             // unknown enumeration name
      {"St", "0B056B5F6F6E6504626F677500", "Invalid property value"},  // unknown set element
      {"I", "06026869", "Invalid property value"},                     // a string for an integer
      {"S", "0201", "Invalid property value"},
      {"Items", "0201", "Invalid property value"},
  };
  for (const Case& c : cases) {
    Tolerant t(Prop(c.name, c.value) + after);
    // Exactly one error: a value that was skipped badly would make its leftover bytes show up as
    // further errors.
    ASSERT_EQ(t.errors.size(), 1u) << c.name << " " << c.value;
    EXPECT_EQ(t.errors[0], c.error) << c.name;
    EXPECT_EQ(t.thing.S, "ok") << c.name;
    EXPECT_EQ(t.pos, t.end) << c.name;
  }
  // A known set element before the unknown one is not half-applied.
  Tolerant t(Prop("St", "0B056B5F6F6E6504626F677500") + "00");
  EXPECT_TRUE(t.thing.St.Empty());
}

// With OnError unset, the same unknown property that was skippable above ends the read with an
// exception carrying the same message.
TEST(Reader, WithoutAHandlerTheErrorPropagates) {
  TMemoryStream m;
  FromHex(Prop("Gone", "0201") + "00", m);
  TReader r(&m);
  TThing t;
  try {
    r.ReadProperties(&t);
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), "Property Gone does not exist");
  }
}

class TStrict : public TPersistent {
  VCL_CLASS(TStrict, TPersistent)
  void DefineProperties(TFiler* filer) override {
    // Can be read but not written: there is no write callback, and the false says there is no
    // data. The read callback insists on an integer, so a test can make it fail by storing a
    // string.
    filer->DefineProperty(
        "Data", [](TReader* r) { r->ReadInteger(); }, nullptr, false);
  }
};

// Data holds the string 'a', so ReadInteger fails inside the callback. A callback may have stopped
// anywhere in its value, which leaves the reader no known place to go on from; the error must come
// out without OnError being asked.
TEST(Reader, ErrorsInsideADefinedPropertyCannotBeHandled) {
  TMemoryStream m;
  FromHex(Prop("Data", "06016100"), m);
  TReader r(&m);
  bool asked = false;
  r.OnError = [&](TReader*, const std::string&, bool& handled) {
    asked = true;
    handled = true;
  };
  TStrict s;
  EXPECT_THROW(r.ReadProperties(&s), EReadError);
  EXPECT_FALSE(asked);
}

TEST(Reader, HostileStreamsRaiseReadErrorsWithoutHugeAllocations) {
  // The counts are four bytes, low byte first, so FF FF FF 7F claims 2147483647 bytes where a
  // single one follows. The claim has to be checked against what the stream holds, and whatever
  // goes wrong must surface as EReadError, not as a failed allocation or a crash.
  const std::string cases[] = {
      Prop("S", "0CFFFFFF7F41"),     // a long string claiming 2 GiB
      Prop("S", "12FFFFFF7F4100"),   // a wide string claiming 4 GiB
      Prop("Gone", "0AFFFFFFFF00"),  // binary data past the end, skipped
      Prop("S", "060568"),           // a short string cut short
      "05",                          // a name cut short
      Prop("I", "03E9"),             // an integer cut short
      Prop("Gone", "FF"),            // no such value type
      Prop("Gone", std::string(2000, '0').replace(0, 2000,
                                                  [] {
                                                    std::string s;
                                                    // 01 opens a list, and no 00 closes any of them, so
                                                    // a thousand bytes ask for a thousand levels of
                                                    // nesting.
                                                    for (int i = 0; i < 1000; ++i) s += "01";
                                                    return s;
                                                  }())),  // lists nested a thousand deep
  };
  for (const std::string& hex : cases) {
    TMemoryStream m;
    FromHex(hex, m);
    TReader r(&m);
    TThing t;
    // The message is cut to 40 digits because the nested case is over 2000 digits long.
    EXPECT_THROW(r.ReadProperties(&t), EReadError) << hex.substr(0, 40);
  }
}

TEST(Reader, RejectsStreamsWithoutTheSignature) {
  TMemoryStream m;
  // The bytes spell TPF1, where a component stream must begin with TPF0, so just the last byte of
  // the signature is wrong.
  FromHex("545046310000", m);
  TReader r(&m);
  EXPECT_THROW(r.ReadRootComponent(nullptr), EReadError);
}

TEST(Reader, UnknownComponentClassIsReported) {
  TMemoryStream m;
  // After the signature come class name and component name, each with a length byte: TRootComp and
  // Form1, whose 00 ends an empty property list. The child TNonoe named Part1 follows with its own
  // empty lists, and the last 00 closes the root's children.
  FromHex(
      "54504630"
      "0954526F6F74436F6D7005466F726D31"
      "00"
      "06544E6F6E6F6505506172743100"
      "00"
      "00",
      m);
  // The root's class has to be known, so that the child's class is the one that cannot be found.
  RegisterClass(TRootComp::StaticClass());
  TReader r(&m);
  EXPECT_THROW(r.ReadRootComponent(nullptr), EClassNotFound);
}

class TRO : public TPersistent {
  VCL_CLASS(TRO, TPersistent)
  int32_t v = 1;
  std::string after;
  static void Published(TPropList& p) {
    // The null setter makes V read-only: it is published, but a stream cannot set it.
    p.Add<TRO>("V", &TRO::v, nullptr);
    p.Add<TRO>("After", &TRO::after, &TRO::after);
  }
};

TEST(Reader, ReadOnlyPropertiesAreSkipped) {
  TMemoryStream m;
  // The 5 stored for V must be skipped whole, or After would be read from the wrong place.
  FromHex(Prop("V", "0205") + Prop("After", "06017A") + "00", m);
  TReader r(&m);
  std::vector<std::string> errors;
  r.OnError = [&](TReader*, const std::string& msg, bool& handled) {
    errors.push_back(msg);
    handled = true;
  };
  TRO o;
  r.ReadProperties(&o);
  EXPECT_EQ(o.v, 1);
  EXPECT_EQ(o.after, "z");
  EXPECT_EQ(errors, std::vector<std::string>{"Property is read-only"});
}

// ---- events stored by the names of the root's published methods ---------------------------------------------

using TCountEvent = TClosure<void(TObject* Sender, int32_t& Count)>;
VCL_EVENT(TCountEvent)

class TEventPart : public TComponent {
  VCL_CLASS(TEventPart, TComponent)
  explicit TEventPart(TComponent* owner) : TComponent(owner) {}
  TNotifyEvent OnClick, OnDone;
  TCountEvent OnCount;
  int32_t Size = 0;
  // Size stands between the events on purpose for the stream order: a reader that lost its place
  // after OnClick would get Size wrong.
  static void Published(TPropList& p) {
    p.Add<TEventPart>("OnClick", &TEventPart::OnClick, &TEventPart::OnClick);
    p.Add<TEventPart>("Size", &TEventPart::Size, &TEventPart::Size).Default(0);
    p.Add<TEventPart>("OnCount", &TEventPart::OnCount, &TEventPart::OnCount);
    p.Add<TEventPart>("OnDone", &TEventPart::OnDone, &TEventPart::OnDone);
  }
};

class TEventRoot : public TRootComp {
  VCL_CLASS(TEventRoot, TRootComp)
  explicit TEventRoot(TComponent* owner) : TRootComp(owner) {}
  std::vector<std::string> heard;
  int loaded = 0;
  void PartClick(TObject* sender) { heard.push_back("click " + As<TComponent>(sender)->Name()); }
  // Takes other parameters than a TNotifyEvent, so its name is the one used to test binding a
  // method of the wrong type. Adding 10 makes a call through the bound event visible.
  void PartCount(TObject*, int32_t& count) { count += 10; }
  void Loaded() override {
    TRootComp::Loaded();
    ++loaded;
  }
  // Events are stored under these names and looked up here again on reading. A method left out of
  // this list can be assigned in code but cannot be streamed.
  static void PublishedMethods(TMethodList& m) {
    m.Add<TEventRoot>("PartClick", &TEventRoot::PartClick);
    m.Add<TEventRoot>("PartCount", &TEventRoot::PartCount);
  }
};

// An object other than the root with a fitting method, for an event that has no name in the root.
struct THelper {
  void Click(TObject*) {}
};

std::string TextToHex(const std::string& text) {
  TMemoryStream in, out;
  in.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  // The text was just written into this stream, so it has to be rewound before the conversion
  // reads it.
  in.SetPosition(0);
  ObjectTextToBinary(&in, &out);
  return Hex(out);
}

std::string WriteRoot(TComponent* root) {
  TMemoryStream m;
  TWriter w(&m);
  w.WriteRootComponent(root);
  return Hex(m);
}

TEST_F(FilerOracle, EventsAreStoredByTheNamesOfTheRootsMethods) {
  RegisterClasses({TEventRoot::StaticClass(), TEventPart::StaticClass()});
  THelper helper;
  TEventRoot root(nullptr);
  root.SetName("Form1");
  root.Caption = "Events";
  auto* p1 = new TEventPart(&root);
  p1->SetName("Part1");
  // An event is an object together with one of its methods. The writer can store this one because
  // the object is the root and the method is published.
  p1->OnClick = TNotifyEvent(&root, &TEventRoot::PartClick);
  p1->Size = 3;
  p1->OnCount = TCountEvent(&root, &TEventRoot::PartCount);
  p1->OnDone = TNotifyEvent(&helper, &THelper::Click);  // no method of the root: left out
  auto* p2 = new TEventPart(&root);
  p2->SetName("Part2");
  p2->OnClick = [](TObject*) {};  // bound in code: left out
  p2->OnDone = TNotifyEvent(&root, &TEventRoot::PartClick);
  std::string theirs = Run("events");
  EXPECT_EQ(WriteRoot(&root), theirs);
  std::string text = Run("totext", theirs + "\n");
  EXPECT_EQ(text,
            "object Form1: TEventRoot\n  Caption = 'Events'\n  object Part1: TEventPart\n    OnClick = PartClick\n"
            "    Size = 3\n    OnCount = PartCount\n  end\n  object Part2: TEventPart\n    OnDone = PartClick\n  end\n"
            "end");
  // Run stripped the final line end, so it is put back before the text is converted. Binary to
  // text and back must give the same bytes.
  EXPECT_EQ(TextToHex(text + "\n"), theirs);

  // Read back bound to the methods of the form read, and written again byte for byte.
  TMemoryStream in;
  FromHex(theirs, in);
  TReader r(&in);
  TOwned<TComponent> read(r.ReadRootComponent(nullptr));
  auto* form = dynamic_cast<TEventRoot*>(read.get());
  ASSERT_NE(form, nullptr);
  auto* q1 = dynamic_cast<TEventPart*>(form->FindComponent("Part1"));
  auto* q2 = dynamic_cast<TEventPart*>(form->FindComponent("Part2"));
  ASSERT_TRUE(q1 && q2);
  ASSERT_TRUE(q1->OnClick && q1->OnCount && q2->OnDone);
  EXPECT_FALSE(q1->OnDone || q2->OnClick);
  // The handlers are called and not merely tested for presence, since a wrongly bound event would
  // also count as set.
  q1->OnClick(q1);
  q2->OnDone(q2);
  int32_t count = 1;
  q1->OnCount(q1, count);
  EXPECT_EQ(form->heard, (std::vector<std::string>{"click Part1", "click Part2"}));
  EXPECT_EQ(count, 11);
  // The events must belong to the form that was read; a call reaching the original root would
  // leave its mark here.
  EXPECT_TRUE(root.heard.empty());
  EXPECT_EQ(WriteRoot(form), theirs);
}

// A form description whose Part1 carries `value` for OnClick, between properties and components that must
// still be read.
std::string EventForm(const std::string& value) {
  // The value goes into the text unchanged: PartClick is an identifier, 'PartClick' with its
  // quotes a string and 3 a number. Part0 is complete before the bad event, which lets a test see
  // what survives a failed read.
  return TextToHex(
      "object Form1: TEventRoot\n  Caption = 'Events'\n  object Part0: TEventPart\n    Size = 1\n  end\n"
      "  object Part1: TEventPart\n    OnClick = " +
      value +
      "\n    Size = 3\n    OnDone = PartClick\n  end\n  object Part2: TEventPart\n"
      "    OnDone = PartClick\n  end\nend\n");
}

TEST(Reader, EventNamesTheRootCannotBindAreReadErrors) {
  RegisterClasses({TEventRoot::StaticClass(), TEventPart::StaticClass()});
  struct Case {
    std::string value;
    std::string error;
  };
  // The cases are a misspelt name, a published method of the wrong event type, a name that is a
  // property and not a method, and two values that are not identifiers at all.
  const Case cases[] = {
      {"PartClik", "Property OnClick names method PartClik, which TEventRoot does not publish"},
      {"PartCount",
       "Property OnClick names method PartCount of TEventRoot, a TCountEvent where a TNotifyEvent is needed"},
      {"Caption", "Property OnClick names method Caption, which TEventRoot does not publish"},
      {"'PartClick'", "Invalid property value"},
      {"3", "Invalid property value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Through OnError, which handles it: the rest of the form is read, only that event is unbound.
    {
      TMemoryStream m;
      FromHex(EventForm(c.value), m);
      TReader r(&m);
      std::vector<std::string> errors;
      r.OnError = [&](TReader*, const std::string& msg, bool& handled) {
        errors.push_back(msg);
        handled = true;
      };
      TEventRoot form(nullptr);
      // Passing an existing form fills it instead of creating one, so the form can still be
      // examined after a failed read.
      r.ReadRootComponent(&form);
      EXPECT_EQ(errors, std::vector<std::string>{c.error});
      auto* p1 = dynamic_cast<TEventPart*>(form.FindComponent("Part1"));
      auto* p2 = dynamic_cast<TEventPart*>(form.FindComponent("Part2"));
      ASSERT_TRUE(p1 && p2);
      EXPECT_FALSE(p1->OnClick);
      EXPECT_EQ(p1->Size, 3);
      ASSERT_TRUE(p1->OnDone && p2->OnDone);
      p2->OnDone(p2);
      EXPECT_EQ(form.heard, std::vector<std::string>{"click Part2"});
      EXPECT_EQ(form.loaded, 1);
    }
    // Without a handler the error propagates, and the form keeps only the parts read whole before it, loaded.
    {
      TMemoryStream m;
      FromHex(EventForm(c.value), m);
      TReader r(&m);
      TEventRoot form(nullptr);
      try {
        r.ReadRootComponent(&form);
        ADD_FAILURE() << "no error";
      } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), c.error);
      }
      // Part1 was being read when the error came, so it is gone again, and Part2 was never
      // reached.
      EXPECT_EQ(form.ComponentCount(), 1);
      ASSERT_NE(form.FindComponent("Part0"), nullptr);
      EXPECT_EQ(form.Caption, "Events");
      EXPECT_FALSE(form.ComponentState().Contains(csLoading));
      EXPECT_FALSE(form.ComponentState().Contains(csReading));
      EXPECT_FALSE(form.FindComponent("Part0")->ComponentState().Contains(csLoading));
      // Loaded has to run even though the read failed, so the form is not left half in the loading
      // state.
      EXPECT_EQ(form.loaded, 1);
    }
  }
}

// The value of an identifier, as hex.
std::string IdentHex(const std::string& ident) {
  // Prop with an empty value gives just the length byte and the name, which is how an identifier
  // follows its type byte 07. Nil has the type byte 0D of its own and so is not built with this.
  return "07" + Prop(ident, "");
}

// Events read into a component that has handlers already: a refused name keeps the handler, a name binds
// ignoring case, nil clears; without a root nothing can be bound.
TEST(Reader, ARefusedEventNameKeepsTheHandler) {
  TEventRoot form(nullptr);
  // A local object owned by form. It is declared after form and so destroyed first, before form
  // would free the components it owns.
  TEventPart part(&form);
  part.SetName("Part1");
  part.OnClick = TNotifyEvent(&form, &TEventRoot::PartClick);
  // Starts with a handler that has no published name, so finding PartCount afterwards proves that
  // the event was bound anew.
  part.OnCount = [](TObject*, int32_t&) {};
  TMemoryStream m;
  FromHex(Prop("OnClick", IdentHex("PartCount")) + Prop("OnClick", IdentHex("Nothing")) +
              Prop("OnCount", IdentHex("partcount")) + "00",
          m);
  TReader r(&m);
  // ReadProperties is called directly here, without ReadRootComponent, so the reader has to be
  // told where to look up method names.
  r.SetRoot(&form);
  std::vector<std::string> errors;
  r.OnError = [&](TReader*, const std::string& msg, bool& handled) {
    errors.push_back(msg);
    handled = true;
  };
  r.ReadProperties(&part);
  EXPECT_EQ(errors.size(), 2u);
  // The two refused names, one of the wrong type and one unknown, must leave the first handler in
  // place.
  EXPECT_EQ(form.MethodName(part.OnClick.Method()), "PartClick");
  EXPECT_EQ(form.MethodName(part.OnCount.Method()), "PartCount");

  TMemoryStream nil;
  // 0D is nil. It needs no lookup, so clearing works on a reader without a root.
  FromHex(Prop("OnClick", "0D") + "00", nil);
  TReader clear(&nil);
  clear.ReadProperties(&part);
  EXPECT_FALSE(part.OnClick);

  TMemoryStream rootless;
  FromHex(Prop("OnClick", IdentHex("PartClick")) + "00", rootless);
  TReader no_root(&rootless);
  try {
    no_root.ReadProperties(&part);
    ADD_FAILURE() << "no error";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), "Property OnClick names method PartClick, but there is no root component to find it in");
  }
  EXPECT_FALSE(part.OnClick);
}

}  // namespace filer_test
