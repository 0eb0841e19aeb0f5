/*
 * Tests the lookup and loading of stored component descriptions, along with helpers for display
 * formats, bit arrays and component creation. A storage object registers its bytes under a name
 * when built and leaves the registry when destroyed, so the tests control what can be found
 * through the lifetime of local variables. A description may be text or the base64 of the binary
 * form, and loading a form applies those of its class chain to one object, from the base down.
 */
#include "components/base/resource_store.h"

#include <gtest/gtest.h>

#include "support/oracle.h"

#include "support/fpc_oracle.h"
#include "components/base/display_format.h"
#include "components/base/create_component.h"
#include "components/base/filter_bits.h"
#include "vcl/classes/filer.h"
#include "vcl/classes/streams.h"

using namespace Quorinutils;

namespace {

class TStoredBase : public vcl::TComponent {
  VCL_CLASS(TStoredBase, vcl::TComponent)
  explicit TStoredBase(vcl::TComponent* owner) : vcl::TComponent(owner) {}
  std::string Caption;
  int32_t Width = 0;
  static void Published(vcl::TPropList& p) {
    p.Add<TStoredBase>("Caption", &TStoredBase::Caption, &TStoredBase::Caption);
    p.Add<TStoredBase>("Width", &TStoredBase::Width, &TStoredBase::Width).Default(0);
  }
};

// Publishes only Extra itself; Caption and Width come from the base class, so a description
// written from a TStoredBase can also be read into this class.
class TStoredForm : public TStoredBase {
  VCL_CLASS(TStoredForm, TStoredBase)
  explicit TStoredForm(vcl::TComponent* owner) : TStoredBase(owner) {}
  std::string Extra;
  static void Published(vcl::TPropList& p) { p.Add<TStoredForm>("Extra", &TStoredForm::Extra, &TStoredForm::Extra); }
};

std::string binary_form(const std::string& caption, int32_t width) {
  vcl::TOwned<TStoredBase> c(new TStoredBase(nullptr));
  c->SetName("Form1");
  c->Caption = caption;
  c->Width = width;
  vcl::TMemoryStream m;
  {
    vcl::TWriter w(&m);
    w.WriteRootComponent(c.get());
  }
  return std::string(reinterpret_cast<const char*>(m.Memory()), size_t(m.Size()));
}

}  // namespace

TEST(ResourceStore, RegistrationAndCaseInsensitiveFind) {
  static const char bytes[] = "abc";
  {
    // The length 3 leaves out the literal's closing zero, so the storage holds just the three
    // letters.
    data_mem_storage_t r(bytes, "TfrmSample", 3);
    EXPECT_EQ(find_storage("tfrmsample"), &r);
    EXPECT_EQ(find_storage("TFRMSAMPLE"), &r);
    EXPECT_EQ(find_storage("other"), nullptr);
    transform_storage_t t(&r, false);
    char got[3];
    t.stream()->ReadBuffer(got, 3);
    EXPECT_EQ(std::string(got, 3), "abc");
  }
  // The storage went out of scope above, and with it its registration.
  EXPECT_EQ(find_storage("TfrmSample"), nullptr);
}

TEST(ResourceStore, TextAndBase64BinaryFormsBothLoad) {
  static const std::string text = "object Form1: TStoredBase\n  Caption = 'From text'\n  Width = 120\nend\n";
  // The binary form, base64-encoded by an independent encoder.
  static const std::string b64 = test_support::run_oracle(
      "python3 -c \"import base64,sys; sys.stdout.write(base64.encodebytes(sys.stdin.buffer.read()).decode())\"",
      binary_form("From binary", 7));
  data_mem_storage_t as_text(text.data(), "TStoredBase", text.size());
  {
    vcl::TOwned<TStoredBase> c(new TStoredBase(nullptr));
    EXPECT_TRUE(read_stored_component("tstoredbase", c.get()));
    EXPECT_EQ(c->Caption, "From text");
    EXPECT_EQ(c->Width, 120);
  }
  // Both storages stay registered until the test ends, so the form loaded below finds one
  // description for its base class and one for itself.
  data_mem_storage_t as_b64(b64.data(), "TStoredForm", b64.size(), transform_base64);
  {
    // The form's chain: the base's description first, then the form's own.
    vcl::TOwned<TStoredForm> f(new TStoredForm(nullptr));
    EXPECT_TRUE(load_stored_form(f.get(), nullptr));
    // Both descriptions set Caption and Width. The form's own is applied last, so "From binary"
    // and 7 replace "From text" and 120.
    EXPECT_EQ(f->Caption, "From binary");
    EXPECT_EQ(f->Width, 7);
    vcl::TOwned<TStoredForm> g(new TStoredForm(nullptr));
    // The second argument is the class at which the walk up the chain stops. With the form's own
    // class there, nothing is left to load: the result is false and Caption stays empty.
    EXPECT_TRUE(load_stored_form(g.get(), TStoredForm::StaticClass()) == false);
    EXPECT_EQ(g->Caption, "");
  }
  vcl::TOwned<TStoredBase> none(new TStoredBase(nullptr));
  // An unknown name is reported by the return value, not by an exception.
  EXPECT_FALSE(read_stored_component("missing", none.get()));
}

TEST(ResourceStore, ABrokenDescriptionRaisesAndReleases) {
  struct counting_t : data_mem_storage_t {
    using data_mem_storage_t::data_mem_storage_t;
    void release() override { ++released; }
    int released = 0;
  };
  // The caption lacks its closing quote, so the parser fails after the storage has been found and
  // opened.
  static const std::string junk = "object Form1: TStoredBase\n  Caption = 'unterminated\n";
  counting_t r(junk.data(), "Junk", junk.size());
  vcl::TOwned<TStoredBase> c(new TStoredBase(nullptr));
  EXPECT_THROW(read_stored_component("Junk", c.get()), vcl::Exception);
  // The release must happen on the error path too, and exactly once.
  EXPECT_EQ(r.released, 1);
}

TEST(Utils, DisplayFormatsAndPrintf) {
  struct Case {
    const char* format;
    bool valid;
  };
  // A valid format has a single, bare %s. No placeholder, another type, a second placeholder or a
  // width as in %-10s makes it invalid.
  for (const Case& c : {Case{"%d", false}, Case{"abc", false}, Case{"x%s", true}, Case{"%s", true},
                        Case{"%s %d", false}, Case{"%s%s", false}, Case{"[%-10s]", false}, Case{"%%s", true}})
    EXPECT_EQ(is_valid_display_format(c.format), c.valid) << c.format;
  EXPECT_EQ(ansi_printf("Error 0x%x at %d: %s", {0x3002a, 7, "t"}), "Error 0x3002a at 7: t");
  // An integer is not turned into text for %s; the mismatch raises.
  EXPECT_THROW(ansi_printf("%s", {5}), vcl::EConvertError);
}

TEST(Utils, BitArrayBytes) {
  Quorincube::bitarray_t bits(9);
  // A null buffer only asks for the size: 9 bits need 2 bytes.
  EXPECT_EQ(bits.get_bytes(nullptr), 2);
  EXPECT_FALSE(bits.any());
  bits.set(0);
  bits.set(8);
  EXPECT_TRUE(bits.any());
  // The buffer starts out filled, so the checks also prove that unset bits are written as zeros.
  uint8_t out[2] = {0xAA, 0xAA};
  EXPECT_EQ(bits.get_bytes(out), 2);
  EXPECT_EQ(out[0], 0x01);
  EXPECT_EQ(out[1], 0x01);
  Quorincube::bitarray_t wide(40);
  // Bit 39 is bit 7 of byte 39 / 8 = 4, hence 0x80; bit 10 is bit 2 of byte 1, hence 0x04. Forty
  // bits also go beyond one 32-bit word.
  wide.set(39);
  wide.set(10);
  uint8_t five[5] = {};
  EXPECT_EQ(wide.get_bytes(five), 5);
  EXPECT_EQ(five[1], 0x04);
  EXPECT_EQ(five[4], 0x80);
  EXPECT_EQ(Quorincube::bitarray_t(0).get_bytes(nullptr), 0);
}

TEST(Utils, QCreateComponent) {
  vcl::TOwned<vcl::TComponent> owner(new vcl::TComponent(nullptr));
  vcl::TComponent* c = Quorincube::QCreateComponent(TStoredForm::StaticClass(), owner.get());
  EXPECT_EQ(c->ClassName(), "TStoredForm");
  EXPECT_EQ(c->Owner(), owner.get());
  // The class is not a component, so the call raises instead of returning a wrongly typed object.
  EXPECT_THROW(Quorincube::QCreateComponent(vcl::TStringStream::StaticClass(), owner.get()), vcl::EInvalidCast);
}
