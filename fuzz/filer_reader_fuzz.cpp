// Feeds arbitrary bytes to the filer's reader: property streams of an object with every kind of published
// property (collections, nested objects, string lists, a defined property, variants, currency) and whole
// component streams. A refusal must be one of the class library's exceptions; anything else is a finding.
#include <cstdint>
#include <memory>
#include <string>

#include "vcl/classes/collection.h"
#include "vcl/classes/component.h"
#include "vcl/classes/filer.h"
#include "vcl/classes/lists.h"
#include "vcl/classes/streams.h"

namespace filer_fuzz {

// Feeds the class library's reader from memory and lets the first input byte choose what it
// builds: a TThing filled from a property stream, or a component tree made from a whole component
// stream. The Published lists tell the reader which names exist and how their values are stored,
// and TItem and TSub are reached through TThing's Items and Sub. TPart and TRootComp are
// registered before the first input so that class names in a stream can be resolved. The stream,
// the reader and the objects are locals of one run, so no input affects the next.
enum class TKind : uint8_t { k_none, k_one, k_two };
VCL_ENUM(TKind, "k_none", "k_one", "k_two")
using TKinds = vcl::TSet<TKind>;

using namespace vcl;

class TItem : public TCollectionItem {
  VCL_CLASS(TItem, TCollectionItem)
  explicit TItem(TCollection* c) : TCollectionItem(c) {}
  std::string FieldName;
  TKind Kind = TKind::k_none;
  int32_t Order = 0;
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
    // The getter hands out the address of the member itself and the setter copies through Assign,
    // so the list stays part of the TSub and is never replaced by a foreign object.
    p.Add<TSub>(
        "Lines", [](TSub* s) { return &s->Lines; }, [](TSub* s, TStringList* v) { s->Lines.Assign(v); });
  }
};

class TThing : public TPersistent {
  VCL_CLASS(TThing, TPersistent)
  TThing() : Items(this, TItem::StaticClass()) {}
  int32_t I = 0;
  std::string S;
  bool B = true;
  TKind E = TKind::k_none;
  TKinds St;
  double F = 0, X = 0;
  Currency C;
  float Sg = 0;
  int64_t I64 = 0;
  Variant V;
  TOwnedCollection Items;
  TSub Sub;
  TStringList Extra;

  static void Published(TPropList& p) {
    p.Add<TThing>("I", &TThing::I, &TThing::I);
    p.Add<TThing>("S", &TThing::S, &TThing::S);
    // The declared default 1 matches the member's initial value true. The two must agree, or a
    // property left out of a stream would come back with another value than the default stands
    // for.
    p.Add<TThing>("B", &TThing::B, &TThing::B).Default(1);
    p.Add<TThing>("E", &TThing::E, &TThing::E);
    p.Add<TThing>("St", &TThing::St, &TThing::St);
    p.Add<TThing>("F", &TThing::F, &TThing::F);
    // X is stored as a double like F but published with the extended type's information, so one
    // kind of storage is reached through two property types.
    p.Add<TThing>("X", &TThing::X, &TThing::X).Type(TypeInfoExtended());
    p.Add<TThing>("C", &TThing::C, &TThing::C);
    p.Add<TThing>("Sg", &TThing::Sg, &TThing::Sg);
    p.Add<TThing>("I64", &TThing::I64, &TThing::I64);
    p.Add<TThing>("V", &TThing::V, &TThing::V);
    p.Add<TThing>(
        "Items", [](TThing* t) { return &t->Items; }, [](TThing* t, TOwnedCollection* v) { t->Items.Assign(v); });
    p.Add<TThing>(
        "Sub", [](TThing* t) { return &t->Sub; }, [](TThing* t, TSub* v) { t->Sub.Assign(v); });
  }
  // Extra is missing from Published and travels through these callbacks instead. Each run of the
  // reading one appends to the list without clearing it; the last argument says there is something
  // to write only when the list has entries.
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
  Variant Tag2;
  // FreeNotification asks the target to report its destruction to this part, and Notification then
  // clears Link, so the pointer does not outlive the component. The comparison there leaves Link
  // alone when some other component goes.
  void SetLink(TComponent* c) {
    Link = c;
    if (c) c->FreeNotification(this);
  }
  void Notification(TComponent* c, TOperation op) override {
    TComponent::Notification(c, op);
    if (op == opRemove && c == Link) Link = nullptr;
  }
  static void Published(TPropList& p) {
    p.Add<TPart>("Link", &TPart::Link, &TPart::SetLink);
    p.Add<TPart>("Size", &TPart::Size, &TPart::Size).Default(0);
    p.Add<TPart>("Tag2", &TPart::Tag2, &TPart::Tag2);
  }
};

class TRootComp : public TComponent {
  VCL_CLASS(TRootComp, TComponent)
  explicit TRootComp(TComponent* owner) : TComponent(owner) {}
  std::string Caption;
  static void Published(TPropList& p) { p.Add<TRootComp>("Caption", &TRootComp::Caption, &TRootComp::Caption); }
};

}  // namespace filer_fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vcl::RegisterClasses({filer_fuzz::TRootComp::StaticClass(), filer_fuzz::TPart::StaticClass()});
  return 0;
}

// The first byte picks the reader: a property stream of TThing, or a whole component stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vcl;
  if (size == 0) return 0;
  TMemoryStream m;
  // The selector byte is not part of the stream. An input of one byte leaves the stream empty, so
  // the reader meets its end at once.
  if (size > 1) m.WriteBuffer(data + 1, static_cast<int64_t>(size - 1));
  m.SetPosition(0);
  try {
    TReader r(&m);
    if (data[0] & 1) {
      // With no existing root passed in, the reader creates one from the class named in the
      // stream; TOwned frees it at the end of the block.
      TOwned<TComponent> root(r.ReadRootComponent(nullptr));
    } else {
      filer_fuzz::TThing thing;
      r.ReadProperties(&thing);
    }
  } catch (const Exception&) {
  }
  return 0;
}
