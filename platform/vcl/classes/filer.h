#pragma once
// The filer: TWriter and TReader over a TStream in the class library's binary property format, byte for byte.
// A property list is a sequence of (name as a short string, value) closed by vaNull; names of nested persistent
// objects are dotted paths ("Header.Text.Strings"). Values start with a TValueType byte.
//  - TWriter::WriteProperty leaves out a value equal to its default: an ordinal equal to its declared default,
//    a float 0, an empty string, an Int64 0, a nil object or method. An event handler is written as the name
//    (vaIdent) of the root's published method it is bound to; one bound to anything else (in code) is left out.
//  - TReader binds an event named by an identifier to the root's published method of that name (ignoring case);
//    a name the root does not publish, or a method of another event type, is a read error (EReadError naming
//    the property, the method and the root's class) and leaves the event as it was; vaNil clears it.
//  - TReader::ReadProperty lets the object's DefineProperties claim an unknown name; otherwise the value is
//    skipped whole and EReadError "Property %s does not exist" goes to OnError, which may mark it handled so
//    that reading goes on. Bad values (unknown enumeration or set names, wrong value types) are likewise
//    consumed before the error is raised. Errors inside a defined property's reader always propagate.
//  - Input is untrusted: lengths are checked against the bytes left in the stream before anything is
//    allocated, and nesting deeper than TReader::MaxDepth raises EReadError "Invalid stream format".
// Neither filer buffers, so Position is always the stream's position.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vcl/classes/closure.h"
#include "vcl/classes/object.h"
#include "vcl/classes/typinfo.h"
#include "vcl/rtl/currency.h"

namespace vcl {

class TStream;
class TPersistent;
class TComponent;
class TCollection;
class TReader;
class TWriter;

enum TValueType : uint8_t {
  vaNull = 0x00,
  vaList = 0x01,
  vaInt8 = 0x02,
  vaInt16 = 0x03,
  vaInt32 = 0x04,
  vaExtended = 0x05,
  vaString = 0x06,
  vaIdent = 0x07,
  vaFalse = 0x08,
  vaTrue = 0x09,
  vaBinary = 0x0A,
  vaSet = 0x0B,
  vaLString = 0x0C,
  vaNil = 0x0D,
  vaCollection = 0x0E,
  vaSingle = 0x0F,
  vaCurrency = 0x10,
  vaDate = 0x11,
  vaWString = 0x12,
  vaInt64 = 0x13,
  vaUTF8String = 0x14,
  vaDouble = 0x15
};

using TReaderProc = std::function<void(TReader*)>;
using TWriterProc = std::function<void(TWriter*)>;
using TStreamProc = std::function<void(TStream*)>;

// Named integer constants, written as identifiers when a value has a name (colour names, for instance).
using TIdentToInt = std::function<bool(const std::string& ident, int32_t& value)>;
using TIntToIdent = std::function<bool(int32_t value, std::string& ident)>;
void RegisterIntegerConsts(const TTypeInfo* type, TIdentToInt ident_to_int, TIntToIdent int_to_ident);

class TFiler : public TObject {
  VCL_CLASS(TFiler, TObject)
  // The buffer size is accepted for the callers' sake; the filers do not buffer.
  explicit TFiler(TStream* stream, int buffer_size = 4096) : stream_(stream) { (void)buffer_size; }

  virtual void DefineProperty(const std::string& name, const TReaderProc& read_data, const TWriterProc& write_data,
                              bool has_data) = 0;
  virtual void DefineBinaryProperty(const std::string& name, const TStreamProc& read_data,
                                    const TStreamProc& write_data, bool has_data) = 0;
  virtual void FlushBuffer() {}

  TStream* Stream() const { return stream_; }
  TComponent* Root() const { return root_; }
  void SetRoot(TComponent* root) { root_ = root; }
  TComponent* LookupRoot() const { return root_; }

 protected:
  TStream* stream_;
  TComponent* root_ = nullptr;
};

class TWriter : public TFiler {
  VCL_CLASS(TWriter, TFiler)
  explicit TWriter(TStream* stream, int buffer_size = 4096) : TFiler(stream, buffer_size) {}

  void DefineProperty(const std::string& name, const TReaderProc& read_data, const TWriterProc& write_data,
                      bool has_data) override;
  void DefineBinaryProperty(const std::string& name, const TStreamProc& read_data, const TStreamProc& write_data,
                            bool has_data) override;

  void Write(const void* buffer, int64_t count);
  void WriteValue(TValueType value);
  void WriteListBegin() { WriteValue(vaList); }
  void WriteListEnd() { WriteValue(vaNull); }
  // The smallest of vaInt8, vaInt16, vaInt32 (and vaInt64 beyond 32 bits).
  void WriteInteger(int64_t value);
  void WriteBoolean(bool value) { WriteValue(value ? vaTrue : vaFalse); }
  void WriteChar(char value) { WriteString(std::string(1, value)); }
  // vaString up to 255 bytes, vaLString beyond.
  void WriteString(const std::string& value);
  void WriteWideString(const std::u16string& value);
  void WriteUTF8String(const std::string& value);
  void WriteFloat(double value);  // vaExtended
  void WriteSingle(float value);
  void WriteDouble(double value);
  void WriteCurrency(Currency value);
  void WriteDate(double value);
  // vaFalse, vaTrue, vaNil and vaNull for those words (any case); vaIdent otherwise.
  void WriteIdent(const std::string& ident);
  // The raw short string: a length byte and the bytes, no value type. Raises EWriteError beyond 255 bytes.
  void WriteStr(const std::string& value);
  void WriteBinary(const void* data, int64_t count);
  // Unassigned as vaNil, Null as vaNull, and every other kind as its own value.
  void WriteVariant(const Variant& value);

  void WriteCollection(TCollection* value);
  // Every stored published property, then the object's DefineProperties.
  void WriteProperties(TPersistent* instance);
  // One published property, under the current path prefix; nothing when it holds its default.
  void WriteProperty(TPersistent* instance, const TPropInfo* prop);
  void WritePropName(const std::string& name);

  // Components: "TPF0", then class name, name, properties, children (what GetChildren hands over: for a plain
  // root its owned components), each list closed.
  void WriteSignature();
  void WriteRootComponent(TComponent* root);
  void WriteComponent(TComponent* component);

  int64_t Position() const;

 private:
  void WriteSet(const TTypeInfo* type, uint32_t value);
  void WriteObjectValue(TPersistent* instance, const TPropInfo* prop, TObject* value);
  std::string prop_path_;
};

class TReader : public TFiler {
  VCL_CLASS(TReader, TFiler)
  static constexpr int MaxDepth = 200;

  explicit TReader(TStream* stream, int buffer_size = 4096) : TFiler(stream, buffer_size) {}
  ~TReader() override;

  void DefineProperty(const std::string& name, const TReaderProc& read_data, const TWriterProc& write_data,
                      bool has_data) override;
  void DefineBinaryProperty(const std::string& name, const TStreamProc& read_data, const TStreamProc& write_data,
                            bool has_data) override;

  void Read(void* buffer, int64_t count);
  TValueType ReadValue();
  TValueType NextValue();
  bool EndOfList() { return NextValue() == vaNull; }
  void ReadListBegin();
  void ReadListEnd();
  // Skips one whole value, nested lists and collections included.
  void SkipValue();

  int32_t ReadInteger();  // vaInt8, vaInt16, vaInt32
  int64_t ReadInt64();    // the same or vaInt64
  bool ReadBoolean();
  char ReadChar();
  std::string ReadString();  // short, long, wide (as UTF-8) and UTF-8 strings
  std::u16string ReadWideString();
  double ReadFloat();  // any number: extended, double, single, currency, date or integer
  float ReadSingle() { return static_cast<float>(ReadFloat()); }
  Currency ReadCurrency();
  double ReadDate() { return ReadFloat(); }
  std::string ReadIdent();  // an identifier, or False, True, nil, Null from their own value types
  std::string ReadStr();    // a raw short string
  std::vector<uint8_t> ReadBinary();
  Variant ReadVariant();

  void ReadCollection(TCollection* collection);
  void ReadProperty(TPersistent* instance);
  // Reads a property list to its end marker into `instance`.
  void ReadProperties(TPersistent* instance);

  // Components.
  void ReadSignature();  // raises EReadError "Invalid stream format" without "TPF0"
  void ReadPrefix(int& flags, int& child_pos);
  // Reads one component (prefix, class, name, then its ReadState). With nil, creates it through the class
  // registry with Owner() as owner.
  TComponent* ReadComponent(TComponent* component);
  // The properties and then the children of a component; Parent() is its GetChildParent meanwhile.
  void ReadData(TComponent* instance);
  // Signature and the root component; creates it through the registry when nil. Calls Loaded on every
  // component read, in reading order, once all are in. On an error that propagates, a root it created is freed;
  // a root handed in keeps the components read whole before the error, and they and the root are Loaded.
  TComponent* ReadRootComponent(TComponent* root);

  TComponent* Owner() const { return owner_; }
  void SetOwner(TComponent* owner) { owner_ = owner; }
  // The component whose children are being read (its GetChildParent); controls take it as their parent in
  // ReadState. Nil outside ReadData.
  TComponent* Parent() const { return parent_; }
  void SetParent(TComponent* parent) { parent_ = parent; }

  int64_t Position() const;
  void SetPosition(int64_t position);

  // Decides about a read error: set `handled` to go on reading.
  TClosure<void(TReader* reader, const std::string& message, bool& handled)> OnError;
  // Finds the class of a component to create; the registry is asked when this leaves it nil.
  TClosure<void(TReader* reader, const std::string& class_name, TClass& component_class)> OnFindComponentClass;

 private:
  friend struct DepthGuard;
  void ReadPropValue(TPersistent* instance, const TPropInfo* prop);
  uint32_t ReadSet(const TTypeInfo* type);
  void ReadComponentRef(TPersistent* instance, const TPropInfo* prop);
  void ReadMethodValue(TPersistent* instance, const TPropInfo* prop);
  bool Error(const std::string& message);
  [[noreturn]] void PropValueError();
  void CheckAvailable(int64_t count);
  void DoFixups();
  void FinishFailedRoot(TComponent* root);

  struct Fixup {
    TPersistent* instance;
    const TPropInfo* prop;
    std::string name;
  };
  std::string prop_name_;  // the unknown name DefineProperties may claim
  bool can_handle_excepts_ = true;
  int depth_ = 0;
  TComponent* owner_ = nullptr;
  TComponent* parent_ = nullptr;
  std::vector<TComponent*> loaded_;
  std::vector<Fixup> fixups_;
};

}  // namespace vcl
