/*
 * Tests the block framing, the property writer and reader and the raw stream adapters against
 * in-memory streams. Expected output is often spelled out as the hex of the raw filer bytes, so a
 * change of the format shows even when reader and writer change together. Where a test reads data
 * back, the writer lives in an inner scope that ends first, and the stream is then set back to
 * position 0. A string written behind a block or property list serves as a marker: reading it
 * correctly proves that exactly the right number of bytes was consumed.
 */
#include "components/base/prop_stream.h"

#include <gtest/gtest.h>

#include "components/base/exceptions.h"
#include "components/base/raw_vcl_stream.h"
#include "vcl/classes/collection.h"
#include "vcl/classes/component.h"
#include "vcl/classes/lists.h"

using namespace Quorinutils;

namespace {

enum TShade : uint8_t { sh_none, sh_light, sh_dark };
VCL_ENUM(TShade, "sh_none", "sh_light", "sh_dark")
using TShades = vcl::TSet<TShade>;

// The published properties differ in how they are stored: with or without a default, read-only,
// with a stored function, stored false, a component link, a list, a null object and an event. The
// object owns its list from constructor to destructor, so SetLines copies the contents and never
// takes over the caller's pointer.
class TProps : public vcl::TComponent {
  VCL_CLASS(TProps, vcl::TComponent)
  explicit TProps(vcl::TComponent* owner) : vcl::TComponent(owner) { lines = new vcl::TStringList(); }
  ~TProps() override { lines->Free(); }

  // Count and Shade start with values other than their declared defaults (0 against 2, sh_none
  // against sh_light), so a reset to the default can be told from a freshly built object.
  int32_t Count = 0;
  std::string Text;
  TShade Shade = sh_none;
  TShades Shades;
  double Scale = 0;
  bool Flag = true;
  int32_t ReadOnly = 7;
  int32_t Computed = 3;
  std::string Hidden;
  vcl::TComponent* Link = nullptr;
  vcl::TStringList* lines;
  vcl::TStringList* Lines() const { return lines; }
  void SetLines(vcl::TStringList* v) { lines->Assign(v); }
  vcl::TStringList* Nothing = nullptr;
  vcl::TClosure<void(vcl::TObject*)> OnEvent;

  static void Published(vcl::TPropList& p) {
    p.Add<TProps>("Count", &TProps::Count, &TProps::Count).Default(2);
    p.Add<TProps>("Text", &TProps::Text, &TProps::Text);
    p.Add<TProps>("Shade", &TProps::Shade, &TProps::Shade).Default(sh_light);
    p.Add<TProps>("Shades", &TProps::Shades, &TProps::Shades);
    p.Add<TProps>("Scale", &TProps::Scale, &TProps::Scale);
    p.Add<TProps>("Flag", &TProps::Flag, &TProps::Flag).Default(1);
    p.Add<TProps>("ReadOnly", &TProps::ReadOnly, nullptr);
    // The writer stores this property because the function returns true, but reset_properties
    // leaves it alone all the same.
    p.Add<TProps>("Computed", &TProps::Computed, &TProps::Computed).Stored([](TProps*) { return true; });
    p.Add<TProps>("Hidden", &TProps::Hidden, &TProps::Hidden).Stored(false);
    p.Add<TProps>("Link", &TProps::Link, &TProps::Link);
    p.Add<TProps>("Lines", &TProps::Lines, &TProps::SetLines);
    p.Add<TProps>("Nothing", &TProps::Nothing, &TProps::Nothing);
    p.Add<TProps>("OnEvent", &TProps::OnEvent, &TProps::OnEvent);
  }
};

// The size is passed explicitly because the data contains zero bytes, which would end a plain C
// string early.
std::string bytes(vcl::TMemoryStream& m) {
  return std::string(reinterpret_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size()));
}
// Gives two digits a byte, high half first: 'n' is 0x6E, so d[6] and d[14] add "6E". The unsigned
// loop variable keeps the index from going negative for bytes above 127.
std::string hex(const std::string& s) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

}  // namespace

TEST(NamedBlocks, FramingEmptyAndRoundTrip) {
  vcl::TMemoryStream out;
  {
    writer_t w(&out);
    tmp_writer_t empty;
    w.write("none", empty);
    tmp_writer_t block;
    block.filer()->WriteInteger(1001);
    block.filer()->WriteString("ab");
    w.write("info", block);
  }
  // A block is its name, its byte count and its raw content. 1001 is 0x03E9, stored low byte first
  // behind the tag 03, which makes 3 bytes; "ab" takes a tag, a length and two characters, which
  // makes 4. Together they give the count 07.
  EXPECT_EQ(hex(bytes(out)),
            "06046E6F6E65"
            "0200"
            "0604696E666F"
            "0207"
            "03E903"
            "06026162");

  out.SetPosition(0);
  reader_t r(&out);
  // An empty name accepts whichever block comes next and receives the name found there; a name
  // that is already filled in has to match.
  std::string any;
  EXPECT_EQ(r.read_block_size(any), 0);
  EXPECT_EQ(any, "none");
  std::string name = "info";
  int32_t n = r.read_block_size(name);
  ASSERT_EQ(n, 7);
  tmp_reader_t inner;
  // copy_from moves the outer reader past the whole block and leaves the copy at its own start, so
  // both can be read on without a seek.
  const int64_t before = r.filer()->Position();
  inner.copy_from(r, n);
  EXPECT_EQ(r.filer()->Position(), before + n);
  EXPECT_EQ(inner.filer()->Position(), 0);
  EXPECT_EQ(inner.filer()->ReadInteger(), 1001);
  EXPECT_EQ(inner.read_str(), "ab");
}

TEST(NamedBlocks, WriteFromAStreamWithoutDataReadsFromItsStart) {
  // A block writer whose bytes are not in memory: the framing must copy the block from its start.
  struct stream_writer_t : writer_t {
    using writer_t::writer_t;
  };
  vcl::TMemoryStream inner_stream, out;
  stream_writer_t inner(&inner_stream);
  inner.filer()->WriteString("xyz");
  writer_t w(&out);
  w.write("blk", inner);
  // The count 05 covers the string's tag and length byte as well as its three characters.
  EXPECT_EQ(hex(bytes(out)),
            "0603626C6B"
            "0205"
            "060378797A");
}

TEST(NamedBlocks, HostileHeadsRaiseTheComponentError) {
  struct Case {
    const char* what;
    std::function<void(vcl::TWriter&)> write;
    std::string expect;
  };
  const std::vector<Case> cases = {
      {"wrong name",
       [](vcl::TWriter& w) {
         w.WriteString("other");
         w.WriteInteger(0);
       },
       "Error reading meta data: unexpected block 'other'"},
      {"negative length",
       [](vcl::TWriter& w) {
         w.WriteString("info");
         w.WriteInteger(-1);
       },
       "claims -1 bytes"},
      {"length beyond the stream",
       [](vcl::TWriter& w) {
         w.WriteString("info");
         // This is the largest signed 32-bit length, so adding it to a position in 32 bits would
         // overflow. Nothing follows the head, hence the 0 bytes left in the message.
         w.WriteInteger(0x7fffffff);
       },
       "claims 2147483647 bytes, 0 are left"},
  };
  for (const Case& c : cases) {
    vcl::TMemoryStream m;
    {
      vcl::TWriter w(&m);
      c.write(w);
    }
    m.SetPosition(0);
    reader_t r(&m);
    std::string name = "info";
    try {
      r.read_block_size(name);
      ADD_FAILURE() << c.what;
    } catch (const Quorincube::OLAPException& e) {
      EXPECT_NE(e.Message().find(c.expect), std::string::npos) << c.what << ": " << e.Message();
    }
  }
  // Truncated heads: the class library's read error, never a crash.
  vcl::TMemoryStream m;
  {
    vcl::TWriter w(&m);
    w.WriteString("info");
    // 70000 does not fit into 16 bits, so the length takes the four-byte form and some of the cuts
    // below fall inside the number.
    w.WriteInteger(70000);
  }
  for (int64_t cut = 0; cut < m.Size(); ++cut) {
    vcl::TMemoryStream part;
    part.WriteBuffer(m.Memory(), cut);
    part.SetPosition(0);
    reader_t r(&part);
    // With an empty name no block is refused for its name, so the exception must come from the
    // missing bytes.
    std::string name;
    EXPECT_ANY_THROW(r.read_block_size(name)) << cut;
  }
  // copy_from refuses more than the source holds.
  vcl::TMemoryStream small;
  small.WriteBuffer("ab", 2);
  small.SetPosition(0);
  reader_t src(&small);
  tmp_reader_t dst;
  EXPECT_THROW(dst.copy_from(src, 3), Quorincube::OLAPException);
  EXPECT_THROW(dst.copy_from(src, -1), Quorincube::OLAPException);
}

TEST(PropWriter, NilListEmptyListAndUnknownNames) {
  vcl::TOwned<TProps> obj(new TProps(nullptr));
  obj->Count = 5;
  obj->Text = "t";
  vcl::TMemoryStream m;
  vcl::TWriter w(&m);
  prop_writer_t pw(&w);
  // A null list writes nothing at all, while an empty one still writes the zero byte that closes a
  // property list.
  pw.write_properties(obj.get(), nullptr);
  EXPECT_EQ(m.Size(), 0);
  names_t empty;
  pw.write_properties(obj.get(), &empty);
  EXPECT_EQ(hex(bytes(m)), "00");
  m.Clear();
  names_t some = {"Count", "Text", "", "Scale"};  // the empty name ends the list
  pw.write_properties(obj.get(), &some);
  // Property names carry only a length byte, whereas values start with a type tag: 05 and the
  // letters of Count, then 02 05 for the integer 5.
  EXPECT_EQ(hex(bytes(m)),
            "05436F756E74"
            "0205"
            "0454657874"
            "060174"
            "00");
  // An empty name passes without an exception, unlike the unknown name below.
  pw.write_property(obj.get(), "");
  try {
    pw.write_property(obj.get(), "Missing");
    FAIL();
  } catch (const vcl::EReadError& e) {
    EXPECT_EQ(e.Message(), "Property 'Missing' not found.");
  }
}

TEST(PropWriter, SimplePropsSkipComponentsNilObjectsAndUnstored) {
  vcl::TOwned<vcl::TComponent> form(new vcl::TComponent(nullptr));
  // Both components belong to the form, which frees them, so only the form needs an owning
  // pointer.
  auto* obj = new TProps(form.get());
  auto* other = new TProps(form.get());
  other->SetName("Other");
  obj->Link = other;
  obj->Count = 2;  // its default: left out
  obj->Shade = sh_dark;
  obj->lines->Add("l1");
  obj->Hidden = "h";
  vcl::TMemoryStream m;
  vcl::TWriter w(&m);
  prop_writer_t pw(&w);
  // The lower-case spelling shows that skipped names are compared without regard to case. Shade
  // holds a non-default value, so nothing but this list can keep it out.
  names_t skip = {"shade"};
  pw.write_simple_props(obj, &skip);
  std::string out = bytes(m);
  EXPECT_EQ(out.find("Link"), std::string::npos);
  EXPECT_EQ(out.find("Nothing"), std::string::npos);
  EXPECT_EQ(out.find("Hidden"), std::string::npos);
  // A plain search for Shade would also hit Shades. The length byte 05 in front and the identifier
  // tag 07 behind limit the match to Shade itself: 1 + 5 + 1 = 7 bytes.
  EXPECT_EQ(out.find(std::string("\x05Shade\x07", 7)), std::string::npos);
  EXPECT_NE(out.find("Shades"), std::string::npos);
  EXPECT_EQ(out.find("Count"), std::string::npos);
  // The list is written through its own nested property, so the name in the stream has two parts.
  EXPECT_NE(out.find("Lines.Strings"), std::string::npos);
  EXPECT_EQ(out.find("ReadOnly"), std::string::npos);  // the filer writes nothing it could not read back
  EXPECT_NE(out.find("Computed"), std::string::npos);
  EXPECT_EQ(out.back(), '\0');
}

TEST(PropReader, ResetPropertiesSkipsWhatItMust) {
  vcl::TOwned<TProps> obj(new TProps(nullptr));
  obj->Count = 9;
  obj->Text = "x";
  obj->Shade = sh_dark;
  obj->Shades = TShades{sh_dark};
  obj->Scale = 2.5;
  obj->Flag = false;
  obj->ReadOnly = 8;
  obj->Computed = 4;
  obj->Hidden = "h";
  obj->OnEvent = [](vcl::TObject*) {};
  obj->lines->Add("keep");
  names_t some = {"count", "TEXT"};
  prop_reader_t::reset_properties(obj.get(), &some);
  EXPECT_EQ(obj->Count, 2);
  EXPECT_EQ(obj->Text, "");
  EXPECT_EQ(obj->Shade, sh_dark);
  // Here a null list stands for all published properties, the reverse of write_properties, where
  // it writes none. Properties without a declared default fall back to an empty or zero value.
  prop_reader_t::reset_properties(obj.get(), nullptr);
  EXPECT_EQ(obj->Shade, sh_light);
  EXPECT_TRUE(obj->Shades.Empty());
  EXPECT_EQ(obj->Scale, 0.0);
  EXPECT_TRUE(obj->Flag);
  EXPECT_EQ(obj->ReadOnly, 8);  // read-only
  EXPECT_EQ(obj->Computed, 4);  // stored function
  EXPECT_EQ(obj->Hidden, "h");  // stored false
  // Events and object properties are not reset, so the handler and the line in the list survive.
  EXPECT_TRUE(obj->OnEvent.Assigned());
  EXPECT_EQ(obj->lines->Count(), 1);
}

TEST(PropReader, UnknownAndBadValuesAreSkippedInPlace) {
  vcl::TMemoryStream m;
  {
    vcl::TWriter w(&m);
    // TProps publishes no such property. The reader must skip the complete list value, or it would
    // take the bytes inside it for the next property name.
    w.WritePropName("Gone");
    w.WriteListBegin();
    w.WriteString("a");
    w.WriteListEnd();
    w.WritePropName("Shade");
    w.WriteIdent("sh_purple");
    w.WritePropName("Shades");
    // A set is a run of element names closed by an empty string. The unknown name stands in the
    // middle, so the reader still has to find that end before it can reach Count.
    w.WriteValue(vcl::vaSet);
    w.WriteStr("sh_dark");
    w.WriteStr("sh_bogus");
    w.WriteStr("");
    w.WritePropName("Count");
    w.WriteInteger(42);
    w.WriteListEnd();
    w.WriteString("after");
  }
  m.SetPosition(0);
  vcl::TOwned<TProps> obj(new TProps(nullptr));
  vcl::TReader r(&m);
  {
    // The property reader installs an error handler because r has none, and removes it again when
    // this scope ends.
    prop_reader_t pr(&r);
    EXPECT_TRUE(r.OnError.Assigned());
    pr.read_properties(obj.get());
  }
  EXPECT_FALSE(r.OnError.Assigned());
  EXPECT_EQ(obj->Count, 42);
  EXPECT_EQ(obj->Shade, sh_none);
  EXPECT_EQ(r.ReadString(), "after");

  // A reader with its own handler keeps it, and that handler decides.
  m.SetPosition(0);
  vcl::TReader strict(&m);
  int errors = 0;
  strict.OnError = [&](vcl::TReader*, const std::string&, bool& handled) {
    ++errors;
    // Leaving the error unhandled makes the reader raise it, so reading stops at the first bad
    // property and the count stays at 1.
    handled = false;
  };
  prop_reader_t pr(&strict);
  EXPECT_THROW(pr.read_properties(obj.get()), vcl::EReadError);
  EXPECT_EQ(errors, 1);
}

namespace {
class TNoSeek : public vcl::TMemoryStream {
  VCL_CLASS(TNoSeek, vcl::TMemoryStream)
  TNoSeek() = default;
  int64_t Seek(int64_t, vcl::TSeekOrigin) override { return -1; }
};
}  // namespace

TEST(RawVclStream, SeekReadWriteAndStates) {
  vcl::TMemoryStream m;
  m.WriteBuffer("0123456789", 10);
  m.SetPosition(4);
  raw_vclistream in(&m);
  EXPECT_TRUE(in.good());
  // The second argument is the origin: 0 for the start, 1 for the current position, 2 for the end.
  // On ten bytes seek(-1, 2) therefore gives 9; an unknown origin or a target before the start
  // gives -1.
  EXPECT_EQ(in.seek(0, 1), 4);
  EXPECT_EQ(in.seek(0, 0), 0);  // really moves
  EXPECT_EQ(m.Position(), 0);
  EXPECT_EQ(in.seek(2, 1), 2);
  EXPECT_EQ(in.seek(-1, 2), 9);
  EXPECT_EQ(in.seek(0, 3), -1);
  EXPECT_EQ(m.Position(), 9);
  EXPECT_EQ(in.seek(-100, 0), -1);
  char buf[4] = {};
  in.seek(8, 0);
  // Only two of the ten bytes lie behind position 8, so gcount reports 2 and the end-of-file state
  // is set.
  in.read(buf, 4);  // a short read
  EXPECT_EQ(in.gcount(), 2u);
  EXPECT_EQ(std::string(buf, 2), "89");
  EXPECT_TRUE(in.eof());

  TNoSeek ns;
  // A reading adapter over a stream that cannot seek starts out failed, whereas a writing one over
  // the same stream is usable.
  raw_vclistream bad(&ns);
  EXPECT_TRUE(bad.fail());
  raw_vclistream none(nullptr);
  EXPECT_TRUE(none.is_closed());
  raw_vclostream nso(&ns);
  EXPECT_TRUE(nso.good());

  vcl::TMemoryStream o;
  raw_vclostream out(&o);
  out.write("abc", 3);
  EXPECT_EQ(out.pcount(), 3u);
  EXPECT_EQ(bytes(o), "abc");
}

TEST(PropReader, AnAllowListKeepsOtherPropertiesOut) {
  vcl::TMemoryStream m;
  {
    vcl::TWriter w(&m);
    w.WritePropName("Count");
    w.WriteInteger(9);
    w.WritePropName("Text");
    w.WriteString("not allowed");
    w.WritePropName("Lines.Strings");
    w.WriteListBegin();
    w.WriteString("l");
    w.WriteListEnd();
    w.WriteListEnd();
    w.WriteString("after");
  }
  m.SetPosition(0);
  vcl::TOwned<TProps> obj(new TProps(nullptr));
  vcl::TReader r(&m);
  prop_reader_t pr(&r);
  // Names match without regard to case, and Lines also admits the nested Lines.Strings. The value
  // of Text is skipped rather than assigned, so the entry behind it is still read.
  pr.read_properties(obj.get(), names_t{"count", "Lines"});
  EXPECT_EQ(obj->Count, 9);
  EXPECT_EQ(obj->Text, "");
  EXPECT_EQ(obj->lines->Count(), 1);
  EXPECT_EQ(r.ReadString(), "after");
}
