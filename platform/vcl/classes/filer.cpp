/*
 * Converts trees of components to a tagged binary stream and back, driven by the published
 * property tables. Writing goes depth first: a component's class name and name, its properties
 * that differ from their defaults, a terminator, its children, and a second terminator. Reading
 * follows the same layout, looks up properties by name, creates the children under the root and
 * collects references to components not read yet, which are resolved once the whole tree is in.
 * Most read errors skip the offending value before raising, so that an error handler can let
 * reading go on at the next property. Names of components and event handlers are resolved against
 * the root, which is therefore set before any property is processed.
 */
#include "vcl/classes/filer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "vcl/classes/collection.h"
#include "vcl/classes/component.h"
#include "vcl/classes/extended.h"
#include "vcl/classes/persistent.h"
#include "vcl/classes/streams.h"
#include "vcl/rtl/format.h"
#include "vcl/rtl/strings.h"

namespace vcl {

// ---- named integer constants ---------------------------------------------------------------------------------

namespace {

// Either function may be empty, so callers test the one they need as well as the entry itself.
struct IntConsts {
  TIdentToInt to_int;
  TIntToIdent to_ident;
};

// Guards the map below; the functions that touch the map hold it only for the lookup or the
// assignment, not while a conversion runs.
std::mutex consts_mutex;
// A function-local static is built on first use, so registrations made during static
// initialization elsewhere find the map ready.
std::map<const TTypeInfo*, IntConsts>& int_consts() {
  static std::map<const TTypeInfo*, IntConsts> m;
  return m;
}

// The pointer stays valid after the lock is released: std::map does not move its nodes when others
// are inserted, and nothing here erases one.
const IntConsts* find_consts(const TTypeInfo* t) {
  std::lock_guard lock(consts_mutex);
  auto it = int_consts().find(t);
  return it == int_consts().end() ? nullptr : &it->second;
}

// T alone decides how many bytes go out, so callers cast to the exact stored width first.
template <class T>
void put_le(TWriter* w, T v) {
  uint8_t b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));  // little-endian host
  w->Write(b, sizeof(T));
}

// The counterpart of put_le, with the same dependence on T for the width. `v` starts uninitialized
// and relies on Read to fill it whole or throw.
template <class T>
T get_le(TReader* r) {
  T v;
  r->Read(&v, sizeof(T));
  return v;
}

// Includes vaInt64, which ReadInteger refuses; a value accepted by this test has to be read with
// ReadInt64.
bool is_int_value(TValueType v) {
  return v == vaInt8 || v == vaInt16 || v == vaInt32 || v == vaInt64;
}
// vaIdent is left out on purpose of the format: an identifier is not a string, and ReadString
// refuses it.
bool is_string_value(TValueType v) {
  return v == vaString || v == vaLString || v == vaWString || v == vaUTF8String;
}
// Whole numbers count as numbers, so a float property can be read from a stored integer.
bool is_number_value(TValueType v) {
  return is_int_value(v) || v == vaExtended || v == vaSingle || v == vaCurrency || v == vaDate || v == vaDouble;
}

[[noreturn]] void invalid_stream() {
  throw EReadError("Invalid stream format");
}

}  // namespace

// The key is the address of the type info, so it must be the same object the property's PropType
// points to. Registering a type again replaces its earlier pair.
void RegisterIntegerConsts(const TTypeInfo* type, TIdentToInt ident_to_int, TIntToIdent int_to_ident) {
  std::lock_guard lock(consts_mutex);
  int_consts()[type] = IntConsts{std::move(ident_to_int), std::move(int_to_ident)};
}

// ---- TWriter -------------------------------------------------------------------------------------------------

void TWriter::Write(const void* buffer, int64_t count) {
  stream_->WriteBuffer(buffer, count);
}

// The type byte goes in front of the payload; the read side peeks at it to choose how to decode
// what follows.
void TWriter::WriteValue(TValueType value) {
  uint8_t b = value;
  Write(&b, 1);
}

int64_t TWriter::Position() const {
  return stream_->Position();
}

// Picks the narrowest signed width that holds the value: 100 takes vaInt8 and one byte, 200 is
// above 127 and takes vaInt16, 40000 is above 32767 and takes vaInt32. The width thus says nothing
// about the type of the property.
void TWriter::WriteInteger(int64_t v) {
  if (v >= INT8_MIN && v <= INT8_MAX) {
    WriteValue(vaInt8);
    put_le(this, static_cast<int8_t>(v));
  } else if (v >= INT16_MIN && v <= INT16_MAX) {
    WriteValue(vaInt16);
    put_le(this, static_cast<int16_t>(v));
  } else if (v >= INT32_MIN && v <= INT32_MAX) {
    WriteValue(vaInt32);
    put_le(this, static_cast<int32_t>(v));
  } else {
    WriteValue(vaInt64);
    put_le(this, v);
  }
}

// Length is counted in bytes, not characters. 255 bytes still fit the one-byte length of vaString;
// 256 need vaLString with its four-byte length, as WriteStr would throw.
void TWriter::WriteString(const std::string& value) {
  if (value.size() <= 255) {
    WriteValue(vaString);
    WriteStr(value);
  } else {
    WriteValue(vaLString);
    put_le(this, static_cast<int32_t>(value.size()));
    Write(value.data(), static_cast<int64_t>(value.size()));
  }
}

// The count is in UTF-16 units, not bytes: "ab" stores 2 and then four bytes. ReadString and
// SkipValue double the count for that reason.
void TWriter::WriteWideString(const std::u16string& value) {
  WriteValue(vaWString);
  put_le(this, static_cast<int32_t>(value.size()));
  for (char16_t c : value) put_le(this, static_cast<uint16_t>(c));
}

void TWriter::WriteUTF8String(const std::string& value) {
  WriteValue(vaUTF8String);
  put_le(this, static_cast<int32_t>(value.size()));
  Write(value.data(), static_cast<int64_t>(value.size()));
}

// Widening to ten bytes loses nothing, so ReadFloat gives a finite double back unchanged.
void TWriter::WriteFloat(double value) {
  WriteValue(vaExtended);
  TExtended80 e = DoubleToExtended(value);
  Write(e.data(), 10);
}

void TWriter::WriteSingle(float value) {
  WriteValue(vaSingle);
  put_le(this, value);
}

void TWriter::WriteDouble(double value) {
  WriteValue(vaDouble);
  put_le(this, value);
}

// Stores the raw count of ten-thousandths, so 1.5 goes out as 15000. WriteVariant comes here;
// WriteProperty stores a published Currency as an extended instead.
void TWriter::WriteCurrency(Currency value) {
  WriteValue(vaCurrency);
  put_le(this, value.Val);
}

// Same eight bytes as WriteDouble; only the tag tells ReadVariant to build a date rather than a
// number.
void TWriter::WriteDate(double value) {
  WriteValue(vaDate);
  put_le(this, value);
}

// Four names shrink to a bare type byte, compared without regard to case. ReadIdent returns them
// in one fixed spelling, so "TRUE" comes back as "True".
void TWriter::WriteIdent(const std::string& ident) {
  if (SameText(ident, "False"))
    WriteValue(vaFalse);
  else if (SameText(ident, "True"))
    WriteValue(vaTrue);
  else if (SameText(ident, "Null"))
    WriteValue(vaNull);
  else if (SameText(ident, "nil"))
    WriteValue(vaNil);
  else {
    WriteValue(vaIdent);
    WriteStr(ident);
  }
}

// Writes no type byte: names and set elements use this form directly, where the reader already
// knows a string comes next. The length check runs before anything is written, and the message
// quotes at most the first 40 bytes.
void TWriter::WriteStr(const std::string& value) {
  if (value.size() > 255) throw EWriteError(Format("String too long for a short string: %s", {value.substr(0, 40)}));
  uint8_t n = static_cast<uint8_t>(value.size());
  Write(&n, 1);
  Write(value.data(), n);
}

void TWriter::WriteBinary(const void* data, int64_t count) {
  WriteValue(vaBinary);
  put_le(this, static_cast<int32_t>(count));
  Write(data, count);
}

// Empty and Null stay distinct, as vaNil and vaNull, and ReadVariant maps them back the same way.
void TWriter::WriteVariant(const Variant& v) {
  switch (v.VarType()) {
    case varEmpty: WriteValue(vaNil); break;
    case varNull: WriteValue(vaNull); break;
    case varString: WriteString(v.AsString()); break;
    case varBoolean: WriteBoolean(v.AsBoolean()); break;
    case varSingle: WriteSingle(static_cast<float>(v.AsDouble())); break;
    case varDouble: WriteFloat(v.AsDouble()); break;
    case varCurrency: WriteCurrency(v.AsCurrency()); break;
    case varDate: WriteDate(v.AsDouble()); break;
    // Remaining types go out as integers of the narrowest width, so the original integer type is
    // not kept: 5 is stored as vaInt8 and ReadVariant makes an int8_t variant of it.
    default: WriteInteger(v.AsInt64()); break;
  }
}

// Inside a nested object the path holds its prefix, so Size within Font is stored as "Font.Size".
// The 255-byte limit of WriteStr applies to the joined name.
void TWriter::WritePropName(const std::string& name) {
  WriteStr(prop_path_ + name);
}

// Stores names rather than bits: the value 5 has bits 0 and 2 set and gives the names of elements
// 0 and 2. The empty string at the end is the terminator that ReadSet and SkipValue stop at.
// Elements from 32 up cannot be represented.
void TWriter::WriteSet(const TTypeInfo* type, uint32_t value) {
  WriteValue(vaSet);
  const TTypeInfo* elem = type->CompType;
  for (int i = 0; i < 32; ++i)
    if (value & (uint32_t{1} << i)) WriteStr(GetEnumName(elem, i));
  WriteStr("");
}

// The reading procedure is ignored here; TReader's override ignores the writing one, so one
// DefineProperties serves both directions. `write_data` must write exactly one value, because a
// reader that does not know the name skips just one.
void TWriter::DefineProperty(const std::string& name, const TReaderProc&, const TWriterProc& write_data,
                             bool has_data) {
  if (!has_data || !write_data) return;
  WritePropName(name);
  write_data(this);
}

void TWriter::DefineBinaryProperty(const std::string& name, const TStreamProc&, const TStreamProc& write_data,
                                   bool has_data) {
  if (!has_data || !write_data) return;
  WritePropName(name);
  // The byte count precedes the data, so the content is gathered in memory first to learn its
  // size.
  TMemoryStream data;
  write_data(&data);
  WriteBinary(data.Memory(), data.Size());
}

// Item properties are named relative to the item, so the path of the enclosing object is put aside
// while they are written. A null collection is stored as an empty one.
void TWriter::WriteCollection(TCollection* value) {
  std::string saved = prop_path_;
  prop_path_.clear();
  WriteValue(vaCollection);
  if (value) {
    for (int i = 0; i < value->Count(); ++i) {
      WriteListBegin();
      WriteProperties(value->Items(i));
      WriteListEnd();
    }
  }
  // Closes the collection itself; each item's list has been closed inside the loop.
  WriteListEnd();
  prop_path_ = saved;
}

// Published properties come first, then what the object defines itself. No terminator is written
// here, because a nested object's properties are merged into the list of the component that holds
// it; the caller closes the list.
void TWriter::WriteProperties(TPersistent* instance) {
  for (const TPropInfo* p : instance->ClassType()->Properties())
    if (IsStoredProp(instance, p)) WriteProperty(instance, p);
  instance->DefineProperties(this);
}

void TWriter::WriteObjectValue(TPersistent* instance, const TPropInfo* prop, TObject* value) {
  (void)instance;
  // A null object leaves no trace in the stream, not even a vaNil.
  if (!value) return;
  // Components are tested first because they are stored as a reference by name, never by content;
  // collections and other persistent objects are written out in place.
  if (auto* comp = dynamic_cast<TComponent*>(value)) {
    std::string ref;
    // The root is always called "Owner", so the reference does not depend on the name the root has
    // when read back. A component of the root goes by its own name, one owned elsewhere by
    // "OwnerName.Name". Without a root the plain name is used.
    if (comp == root_)
      ref = "Owner";
    else if (!root_ || comp->Owner() == root_)
      ref = comp->Name();
    else if (comp->Owner())
      ref = comp->Owner()->Name() + "." + comp->Name();
    // With a root set, this drops a component that has no owner and a nameless one owned by the
    // root: there is nothing to refer to them by.
    if (ref.empty()) return;
    WritePropName(prop->Name);
    WriteIdent(ref);
  } else if (auto* coll = dynamic_cast<TCollection*>(value)) {
    WritePropName(prop->Name);
    WriteCollection(coll);
  } else if (auto* pers = dynamic_cast<TPersistent*>(value)) {
    // The prefix grows with each level of nesting and is put back on both ways out; a leftover
    // prefix would end up in the name of every later property.
    std::string saved = prop_path_;
    prop_path_ += prop->Name + ".";
    try {
      WriteProperties(pers);
    } catch (...) {
      prop_path_ = saved;
      throw;
    }
    prop_path_ = saved;
  }
}

void TWriter::WriteProperty(TPersistent* instance, const TPropInfo* prop) {
  // A property without a setter could not be read back, so it is left out. Class properties are
  // the exception, since the object they hold can be filled in place.
  if (!prop->HasSetter() && prop->PropType->Kind != tkClass) return;
  const TTypeInfo* type = prop->PropType;
  switch (type->Kind) {
    case tkInteger:
    case tkChar:
    case tkWChar:
    case tkEnumeration:
    case tkSet: {
      int64_t v = prop->GetOrd(instance);
      // NoDefault means there is no value to compare with, so the property is stored whatever it
      // holds.
      if (prop->Default != NoDefault && v == prop->Default) return;
      // Sets are compared again as 32 bits: with element 31 present, one side may be sign-extended
      // and the other not, as -2147483648 and 2147483648, although both are the same set.
      if (type->Kind == tkSet && prop->Default != NoDefault &&
          static_cast<uint32_t>(v) == static_cast<uint32_t>(prop->Default))
        return;
      WritePropName(prop->Name);
      if (type->Kind == tkInteger) {
        std::string ident;
        // A registered name is preferred. A value the type has no name for falls back to a number,
        // and ReadPropValue accepts both forms.
        const IntConsts* c = find_consts(type);
        if (c && c->to_ident && c->to_ident(static_cast<int32_t>(v), ident))
          WriteIdent(ident);
        else
          WriteInteger(static_cast<int32_t>(v));
      } else if (type->Kind == tkEnumeration) {
        // An enumeration whose names are False and True ends up as a single type byte, through
        // WriteIdent.
        WriteIdent(GetEnumName(type, static_cast<int>(v)));
      } else if (type->Kind == tkSet) {
        WriteSet(type, static_cast<uint32_t>(v));
      } else {
        WriteChar(static_cast<char>(v));
      }
      return;
    }
    case tkInt64: {
      int64_t v = prop->GetOrd(instance);
      // Zero is the implied default here; prop->Default is not consulted.
      if (v == 0) return;
      WritePropName(prop->Name);
      WriteInteger(v);
      return;
    }
    case tkFloat: {
      // The currency getter takes precedence over GetFloat. A property worth 1.5 has the count
      // 15000 and is stored as the extended 1.5; ReadCurrency multiplies it back to 15000.
      if (prop->GetCurr) {
        // Straight from the count of ten-thousandths: a double would lose digits above 2^53.
        Currency c = prop->GetCurr(instance);
        if (c.Val == 0) return;
        WritePropName(prop->Name);
        WriteValue(vaExtended);
        TExtended80 e = CurrencyToExtended(c.Val);
        Write(e.data(), 10);
        return;
      }
      double v = prop->GetFloat(instance);
      // Negative zero compares equal to zero and is left out too, while NaN does not and is
      // stored.
      if (v == 0) return;
      WritePropName(prop->Name);
      WriteFloat(v);  // every float type and dates included, streams as an extended
      return;
    }
    case tkString:
    case tkLString:
    case tkWString: {
      std::string v = prop->GetStr(instance);
      if (v.empty()) return;
      WritePropName(prop->Name);
      // GetStr hands over UTF-8 for wide properties as well, so the text is converted to UTF-16
      // units before it is stored.
      if (type->Kind == tkWString)
        WriteWideString(Utf8ToUtf16(v));
      else
        WriteString(v);
      return;
    }
    case tkClass: WriteObjectValue(instance, prop, prop->GetObj(instance)); return;
    case tkVariant: {
      Variant v = prop->GetVariant(instance);
      // Only the empty variant is left out; a Null one is stored as vaNull.
      if (v.IsEmpty()) return;
      WritePropName(prop->Name);
      WriteVariant(v);
      return;
    }
    case tkMethod: {
      // A handler is stored by the name the root publishes it under; one bound in code has no name to store.
      TMethod method = prop->GetMethod(instance);
      if (!method.Assigned() || !root_) return;
      std::string name = root_->MethodName(method);
      if (name.empty()) return;
      WritePropName(prop->Name);
      WriteIdent(name);
      return;
    }
    default: return;
  }
}

void TWriter::WriteSignature() {
  Write("TPF0", 4);
}

// The layout is class name, name, properties, terminator, children, terminator, and ReadData
// relies on both terminators. No prefix byte is written: the first byte is the length of the class
// name, and ReadPrefix leaves it alone as long as its high four bits are not all set.
void TWriter::WriteComponent(TComponent* component) {
  component->SetStateFlag(csWriting, true);
  try {
    WriteStr(component->ClassName());
    WriteStr(component->Name());
    WriteProperties(component);
    WriteListEnd();
    // The component hands over the children to be stored, and each one writes its whole subtree
    // before the next begins.
    component->GetChildren([this](TComponent* child) { WriteComponent(child); }, root_);
    WriteListEnd();
  } catch (...) {
    // The flag must not outlive a failed write, so it is cleared on this path as well.
    component->SetStateFlag(csWriting, false);
    throw;
  }
  component->SetStateFlag(csWriting, false);
}

void TWriter::WriteRootComponent(TComponent* root) {
  // Set before anything is written, since references and event handlers are named relative to it.
  root_ = root;
  WriteSignature();
  WriteComponent(root);
}

// ---- TReader -------------------------------------------------------------------------------------------------

struct DepthGuard {
  // Held for the length of each recursive read, so that deeply nested input ends in an exception
  // instead of exhausting the call stack.
  explicit DepthGuard(TReader* r) : r_(r) {
    if (++r_->depth_ > TReader::MaxDepth) {
      // The destructor does not run when the constructor throws, so the count is taken back here.
      --r_->depth_;
      invalid_stream();
    }
  }
  ~DepthGuard() { --r_->depth_; }
  TReader* r_;
};

TReader::~TReader() = default;

int64_t TReader::Position() const {
  return stream_->Position();
}
void TReader::SetPosition(int64_t position) {
  stream_->SetPosition(position);
}

void TReader::Read(void* buffer, int64_t count) {
  stream_->ReadBuffer(buffer, count);
}

// Called before a buffer is sized from a length found in the stream: a bogus length of four
// billion in a short stream fails here, before the allocation. A count that exactly reaches the
// end is accepted.
void TReader::CheckAvailable(int64_t count) {
  if (count < 0 || count > stream_->Size() - stream_->Position()) throw EReadError("Stream read error");
}

TValueType TReader::ReadValue() {
  uint8_t b;
  Read(&b, 1);
  return static_cast<TValueType>(b);
}

// Peeks by reading the byte and stepping back over it, so the stream has to be seekable.
TValueType TReader::NextValue() {
  TValueType v = ReadValue();
  stream_->Seek(-1, soCurrent);
  return v;
}

// True means the handler accepted the error and ReadProperty carries on with the next property.
// Without a handler the answer is false and the exception goes on to the caller.
bool TReader::Error(const std::string& message) {
  bool handled = false;
  if (OnError) OnError(this, message, handled);
  return handled;
}

// Does not move the stream: callers first consume the bad value, so that reading can resume behind
// it.
void TReader::PropValueError() {
  throw EReadError("Invalid property value");
}

void TReader::ReadListBegin() {
  // The wrong value is skipped whole, nested content included, before the error is raised; the
  // other typed readers below do the same.
  if (NextValue() != vaList) {
    SkipValue();
    PropValueError();
  }
  ReadValue();
}

void TReader::ReadListEnd() {
  if (NextValue() != vaNull) {
    SkipValue();
    PropValueError();
  }
  ReadValue();
}

// Reads the untyped form WriteStr produces. A zero length gives an empty string, which ReadSet
// takes as its end mark.
std::string TReader::ReadStr() {
  uint8_t n;
  Read(&n, 1);
  CheckAvailable(n);
  std::string s(n, '\0');
  Read(s.data(), n);
  return s;
}

// Moves past exactly one value, however deeply it is nested. Recovery from errors rests on this:
// the payload sizes here must match what the write methods produce, or the next property name
// would be read from the middle of a value.
void TReader::SkipValue() {
  DepthGuard guard(this);
  // The length is checked here because the result of Seek is not looked at.
  auto skip = [this](int64_t n) {
    CheckAvailable(n);
    stream_->Seek(n, soCurrent);
  };
  switch (ReadValue()) {
    case vaNull:
    case vaFalse:
    case vaTrue:
    case vaNil: break;
    case vaList:
      while (!EndOfList()) SkipValue();
      ReadValue();
      break;
    case vaInt8: skip(1); break;
    case vaInt16: skip(2); break;
    case vaInt32:
    case vaSingle: skip(4); break;
    case vaInt64:
    case vaCurrency:
    case vaDate:
    case vaDouble: skip(8); break;
    case vaExtended: skip(10); break;
    case vaString:
    case vaIdent: skip(get_le<uint8_t>(this)); break;
    case vaBinary:
    case vaLString:
    case vaUTF8String: skip(get_le<uint32_t>(this)); break;
    // Two bytes per unit, multiplied in 64 bits: 2147483648 units would wrap to 0 bytes in 32-bit
    // arithmetic.
    case vaWString: skip(int64_t{2} * get_le<uint32_t>(this)); break;
    case vaSet:
      while (!ReadStr().empty()) {
      }
      break;
    case vaCollection:
      while (!EndOfList()) {
        // An item may carry an integer in front of its list, which ReadCollection also accepts; it
        // is stepped over.
        if (NextValue() == vaInt8 || NextValue() == vaInt16 || NextValue() == vaInt32) SkipValue();
        if (ReadValue() != vaList) invalid_stream();
        while (!EndOfList()) {
          // Names inside an item have no type byte, so name and value are consumed by different
          // calls.
          ReadStr();
          SkipValue();
        }
        // This takes the item's terminator; the one after the outer loop takes the collection's.
        ReadValue();
      }
      ReadValue();
      break;
    default: invalid_stream();
  }
}

// Refuses vaInt64 even for a small number. Narrow forms are sign-extended: the byte 0xFF after
// vaInt8 gives -1.
int32_t TReader::ReadInteger() {
  TValueType v = NextValue();
  if (v != vaInt8 && v != vaInt16 && v != vaInt32) {
    SkipValue();
    PropValueError();
  }
  ReadValue();
  if (v == vaInt8) return get_le<int8_t>(this);
  if (v == vaInt16) return get_le<int16_t>(this);
  return get_le<int32_t>(this);
}

// Accepts every integer width, leaving the three narrow ones to ReadInteger.
int64_t TReader::ReadInt64() {
  if (NextValue() == vaInt64) {
    ReadValue();
    return get_le<int64_t>(this);
  }
  return ReadInteger();
}

bool TReader::ReadBoolean() {
  TValueType v = NextValue();
  if (v != vaTrue && v != vaFalse) {
    SkipValue();
    PropValueError();
  }
  return ReadValue() == vaTrue;
}

char TReader::ReadChar() {
  std::string s = ReadString();
  // Exactly one byte is required. The string has been consumed already, so nothing is left to
  // skip.
  if (s.size() != 1) PropValueError();
  return s[0];
}

// Accepts all four string forms. Wide text comes back as UTF-8; the bytes of the others are
// returned as stored.
std::string TReader::ReadString() {
  TValueType v = NextValue();
  if (!is_string_value(v)) {
    SkipValue();
    PropValueError();
  }
  ReadValue();
  if (v == vaString) {
    return ReadStr();
  }
  uint32_t n = get_le<uint32_t>(this);
  if (v == vaWString) {
    // Checked before the buffer is allocated, in bytes and not in units.
    CheckAvailable(int64_t{2} * n);
    std::u16string w(n, u'\0');
    for (uint32_t i = 0; i < n; ++i) w[i] = static_cast<char16_t>(get_le<uint16_t>(this));
    return Utf16ToUtf8(w);
  }
  CheckAvailable(n);
  std::string s(n, '\0');
  Read(s.data(), n);
  return s;
}

// Goes through UTF-8, which lets a wide string be read from any of the string forms.
std::u16string TReader::ReadWideString() {
  return Utf8ToUtf16(ReadString());
}

double TReader::ReadFloat() {
  TValueType v = NextValue();
  if (!is_number_value(v)) {
    SkipValue();
    PropValueError();
  }
  // Comes before the type byte is taken, because ReadInt64 reads that byte itself.
  if (is_int_value(v)) return static_cast<double>(ReadInt64());
  ReadValue();
  switch (v) {
    case vaExtended: {
      TExtended80 e;
      Read(e.data(), 10);
      return ExtendedToDouble(e);
    }
    case vaSingle: return get_le<float>(this);
    case vaCurrency: return static_cast<double>(get_le<int64_t>(this)) / 10000.0;
    default: return get_le<double>(this);  // vaDate, vaDouble
  }
}

// Keeps the value out of double where the stored form allows it: a currency is taken as its raw
// count, an extended is scaled in integer arithmetic, and an integer is multiplied by 10000, so
// that 5 becomes 50000.
Currency TReader::ReadCurrency() {
  TValueType v = NextValue();
  if (v == vaCurrency) {
    ReadValue();
    return Currency::FromRaw(get_le<int64_t>(this));
  }
  if (v == vaExtended) {
    ReadValue();
    TExtended80 e;
    Read(e.data(), 10);
    int64_t count;
    // Infinity, NaN and values out of range are refused. The ten bytes are consumed by then, so no
    // skip is needed.
    if (!ExtendedToCurrency(e, count)) PropValueError();
    return Currency::FromRaw(count);
  }
  if (is_int_value(v)) {
    int64_t i = ReadInt64();
    int64_t count;
    // Integers beyond 922337203685477 in magnitude no longer fit once scaled, and are refused
    // instead of wrapping.
    if (__builtin_mul_overflow(i, int64_t{10000}, &count)) PropValueError();
    return Currency::FromRaw(count);
  }
  // Leaves vaSingle, vaDouble and vaDate; ReadFloat refuses anything that is not a number. The
  // range test that follows is written as a negated "less than" so that NaN, for which every
  // comparison is false, is refused too.
  double d = ReadFloat();
  // The largest count is 2^63 - 1; its double rounds up to 2^63, which no longer fits.
  if (!(std::fabs(d * 10000.0) < 9223372036854775808.0)) PropValueError();
  return Currency::FromDouble(d);
}

std::string TReader::ReadIdent() {
  switch (ReadValue()) {
    case vaIdent: return ReadStr();
    case vaFalse: return "False";
    case vaTrue: return "True";
    case vaNil: return "nil";
    case vaNull: return "Null";
    default:
      // The type byte has been taken by the switch, so the stream steps back for SkipValue to see
      // the value whole.
      stream_->Seek(-1, soCurrent);
      SkipValue();
      PropValueError();
  }
}

std::vector<uint8_t> TReader::ReadBinary() {
  if (NextValue() != vaBinary) {
    SkipValue();
    PropValueError();
  }
  ReadValue();
  uint32_t n = get_le<uint32_t>(this);
  CheckAvailable(n);
  std::vector<uint8_t> data(n);
  // An empty vector may have a null data pointer, so a zero length reads nothing.
  if (n) Read(data.data(), n);
  return data;
}

Variant TReader::ReadVariant() {
  TValueType v = NextValue();
  // The single-byte nil and null values are consumed here; the other branches leave the type byte
  // to the reader they call. Stored integer widths decide the variant's integer type.
  switch (v) {
    case vaNil: ReadValue(); return Variant();
    case vaNull: ReadValue(); return Variant::Null();
    case vaFalse:
    case vaTrue: return Variant(ReadBoolean());
    case vaInt8: return Variant(static_cast<int8_t>(ReadInteger()));
    case vaInt16: return Variant(static_cast<int16_t>(ReadInteger()));
    case vaInt32: return Variant(ReadInteger());
    case vaInt64: return Variant(ReadInt64());
    case vaExtended:
    case vaDouble: return Variant(ReadFloat());
    case vaSingle: return Variant(static_cast<float>(ReadFloat()));
    case vaCurrency: return Variant(ReadCurrency());
    case vaDate: return Variant::FromDate(ReadFloat());
    case vaString:
    case vaLString:
    case vaWString:
    case vaUTF8String: return Variant(ReadString());
    default: SkipValue(); PropValueError();
  }
}

// Rebuilds the bits from the names: elements 0 and 2 give 1 | 4 = 5. Names are looked up in the
// element type, not in the set type.
uint32_t TReader::ReadSet(const TTypeInfo* type) {
  if (NextValue() != vaSet) {
    SkipValue();
    PropValueError();
  }
  ReadValue();
  uint32_t result = 0;
  bool bad = false;
  // Every name is read before an unknown one is reported, so that the stream keeps its place.
  for (std::string name = ReadStr(); !name.empty(); name = ReadStr()) {
    int v = GetEnumValue(type->CompType, name);
    if (v < 0 || v >= 32)
      bad = true;
    else
      result |= uint32_t{1} << v;
  }
  if (bad) PropValueError();
  return result;
}

// An object's DefineProperties calls this for each property it offers, and only the one matching
// prop_name_ reads data. Clearing prop_name_ tells ReadProperty that the value was claimed; it
// happens before the call because read_data may read further properties, which use the same field.
void TReader::DefineProperty(const std::string& name, const TReaderProc& read_data, const TWriterProc&, bool) {
  if (!read_data || prop_name_.empty() || !SameText(name, prop_name_)) return;
  prop_name_.clear();
  read_data(this);
}

void TReader::DefineBinaryProperty(const std::string& name, const TStreamProc& read_data, const TStreamProc&, bool) {
  if (!read_data || prop_name_.empty() || !SameText(name, prop_name_)) return;
  prop_name_.clear();
  // The block is copied into a stream of its own, so read_data sees just its own bytes and the
  // outer stream ends up behind the block however much of it is used. The rewind is needed because
  // writing leaves the position at the end.
  std::vector<uint8_t> data = ReadBinary();
  TMemoryStream stream;
  stream.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
  stream.SetPosition(0);
  read_data(&stream);
}

// Expects the vaCollection byte to have been taken by the caller.
void TReader::ReadCollection(TCollection* collection) {
  DepthGuard guard(this);
  collection->BeginUpdate();
  try {
    // Existing items are replaced only if the stream has some; an empty stored collection leaves
    // them in place.
    if (!EndOfList()) collection->Clear();
    while (!EndOfList()) {
      TValueType v = NextValue();
      if (v == vaInt8 || v == vaInt16 || v == vaInt32) ReadInteger();  // an item's order value
      TCollectionItem* item = collection->Add();
      ReadListBegin();
      while (!EndOfList()) ReadProperty(item);
      ReadListEnd();
    }
    ReadListEnd();
  } catch (...) {
    // EndUpdate has to balance BeginUpdate on this path too.
    collection->EndUpdate();
    throw;
  }
  collection->EndUpdate();
}

void TReader::ReadProperties(TPersistent* instance) {
  while (!EndOfList()) ReadProperty(instance);
  ReadListEnd();
}

// Reads one name and its value. A failure goes to the OnError handler, and if that accepts it the
// method returns normally, so the caller's loop continues with the next property. This works
// because the value was consumed before the exception was raised.
void TReader::ReadProperty(TPersistent* instance) {
  DepthGuard guard(this);
  std::string path = ReadStr();
  bool saved = can_handle_excepts_;
  can_handle_excepts_ = true;
  try {
    auto unknown = [this](const std::string& name) {
      SkipValue();
      throw EReadError(Format("Property %s does not exist", {name}));
    };
    TPersistent* target = instance;
    size_t start = 0;
    // Walks the dotted path object by object: for "Font.Size" the loop looks up Font on the
    // instance and moves to the object it holds, leaving "Size" for the lookup after the loop.
    for (size_t dot = path.find('.'); dot != std::string::npos; dot = path.find('.', start)) {
      std::string part = path.substr(start, dot - start);
      const TPropInfo* p = GetPropInfo(target, part);
      TPersistent* next = nullptr;
      // Each step needs a class property that currently holds a persistent object; otherwise that
      // part of the path is reported as missing.
      if (p && p->PropType->Kind == tkClass && p->GetObj) next = dynamic_cast<TPersistent*>(p->GetObj(target));
      if (!next) unknown(part);
      target = next;
      start = dot + 1;
    }
    std::string name = path.substr(start);
    if (const TPropInfo* p = GetPropInfo(target, name)) {
      ReadPropValue(target, p);
    } else {
      // Errors raised by a defined property's own reader are the caller's, never the error handler's.
      can_handle_excepts_ = false;
      // The name is passed through this field: the object offers its defined properties and
      // DefineProperty clears the field on a match. If it is still set afterwards nobody took the
      // value, which is then skipped and reported.
      prop_name_ = name;
      target->DefineProperties(this);
      can_handle_excepts_ = true;
      if (!prop_name_.empty()) {
        std::string missing = prop_name_;
        prop_name_.clear();
        unknown(missing);
      }
    }
  } catch (const Exception& e) {
    prop_name_.clear();
    // The flag is sampled before the outer property's setting is restored, as it tells whether
    // this property's own error may go to the handler.
    bool handle = can_handle_excepts_;
    can_handle_excepts_ = saved;
    if (!handle || !Error(e.Message())) throw;
    return;
  }
  can_handle_excepts_ = saved;
}

void TReader::ReadPropValue(TPersistent* instance, const TPropInfo* prop) {
  const TTypeInfo* type = prop->PropType;
  // A class property may lack a setter and still take a collection in place, so its setter is
  // checked further down, where one is needed.
  if (!prop->HasSetter() && type->Kind != tkClass) {
    SkipValue();
    throw EReadError("Property is read-only");
  }
  switch (type->Kind) {
    case tkInteger: {
      if (NextValue() == vaIdent) {
        std::string ident = ReadIdent();
        int32_t v;
        const IntConsts* c = find_consts(type);
        // The identifier is consumed by now, so an unknown constant raises without skipping.
        if (!c || !c->to_int || !c->to_int(ident, v)) PropValueError();
        prop->SetOrd(instance, v);
      } else {
        prop->SetOrd(instance, ReadInteger());
      }
      return;
    }
    case tkChar:
    // The cast through unsigned char keeps bytes above 127 positive: 0xE9 is set as 233, not -23.
    case tkWChar: prop->SetOrd(instance, static_cast<unsigned char>(ReadChar())); return;
    case tkEnumeration: {
      int v = GetEnumValue(type, ReadIdent());
      if (v < 0) PropValueError();
      prop->SetOrd(instance, v);
      return;
    }
    case tkSet: prop->SetOrd(instance, ReadSet(type)); return;
    case tkInt64: {
      TValueType v = NextValue();
      if (!is_int_value(v)) {
        SkipValue();
        PropValueError();
      }
      prop->SetOrd(instance, ReadInt64());
      return;
    }
    case tkFloat:
      // Mirrors the choice made in WriteProperty, so a currency count does not pass through a
      // double when stored as an extended.
      if (prop->SetCurr)
        prop->SetCurr(instance, ReadCurrency());
      else
        prop->SetFloat(instance, ReadFloat());
      return;
    case tkString:
    case tkLString:
    case tkWString: prop->SetStr(instance, ReadString()); return;
    case tkClass: {
      // Handles nil, a collection or a component reference. Properties of other nested objects
      // arrive under dotted names and are resolved in ReadProperty.
      TValueType v = NextValue();
      if (v == vaNil) {
        ReadValue();
        if (!prop->SetObj) throw EReadError("Property is read-only");
        prop->SetObj(instance, nullptr);
      } else if (v == vaCollection) {
        // The collection is filled in the object the property already holds; no new one is
        // created.
        auto* coll = dynamic_cast<TCollection*>(prop->GetObj(instance));
        if (!coll) {
          SkipValue();
          PropValueError();
        }
        ReadValue();
        ReadCollection(coll);
      } else if (v == vaIdent) {
        ReadComponentRef(instance, prop);
      } else {
        SkipValue();
        PropValueError();
      }
      return;
    }
    case tkVariant: prop->SetVariant(instance, ReadVariant()); return;
    case tkMethod: ReadMethodValue(instance, prop); return;
    default: SkipValue(); PropValueError();
  }
}

void TReader::ReadMethodValue(TPersistent* instance, const TPropInfo* prop) {
  TValueType value = NextValue();
  if (value == vaNil) {
    ReadValue();
    prop->ClearMethod(instance);
    return;
  }
  if (value != vaIdent) {
    SkipValue();
    PropValueError();
  }
  // A handler is named by the published method of the root it is bound to; the event is only set once the
  // method is found and fits, so a refused name leaves it as it was.
  std::string name = ReadIdent();
  if (!root_)
    throw EReadError(
        Format("Property %s names method %s, but there is no root component to find it in", {prop->Name, name}));
  const TMethodInfo* method = root_->MethodAddress(name);
  if (!method)
    throw EReadError(
        Format("Property %s names method %s, which %s does not publish", {prop->Name, name, root_->ClassName()}));
  // Event types are compared by address, so handler and event must share the same type info
  // object.
  if (method->EventType != prop->PropType)
    throw EReadError(
        Format("Property %s names method %s of %s, a %s where a %s is needed",
               {prop->Name, method->Name, root_->ClassName(), method->EventType->Name, prop->PropType->Name}));
  prop->SetMethod(instance, root_, *method);
}

void TReader::ReadComponentRef(TPersistent* instance, const TPropInfo* prop) {
  std::string name = ReadIdent();
  if (!prop->SetObj) throw EReadError("Property is read-only");
  TComponent* found = nullptr;
  if (root_) {
    // "Owner" is the name WriteObjectValue gives the root; the root's own name is accepted as
    // well.
    if (SameText(name, "Owner") || SameText(name, root_->Name()))
      found = root_;
    else
      found = root_->FindComponent(name);
  }
  if (found) {
    // A component of the wrong class is an error here, whereas DoFixups leaves such a property
    // unset without raising.
    if (prop->PropType->ClassType && !found->InheritsFrom(prop->PropType->ClassType)) PropValueError();
    prop->SetObj(instance, found);
  } else {
    // The instance is kept as a plain pointer, so it has to exist until DoFixups has run.
    fixups_.push_back(Fixup{instance, prop, name});
  }
}

void TReader::DoFixups() {
  // References to components read later than the property; what is still unknown stays nil.
  std::vector<Fixup> fixups;
  // Taking the list over first leaves fixups_ empty even if a setter throws halfway.
  fixups.swap(fixups_);
  for (const Fixup& f : fixups) {
    TComponent* found = root_ ? root_->FindComponent(f.name) : nullptr;
    if (found && (!f.prop->PropType->ClassType || found->InheritsFrom(f.prop->PropType->ClassType)))
      f.prop->SetObj(f.instance, found);
  }
}

void TReader::FinishFailedRoot(TComponent* root) {
  // The caller's root outlives a failed read: it keeps what was read whole before the error (the component being
  // read when it came was freed), and those components finish loading, so that none stays marked as loading.
  // A component read whole may since have gone with a control that held it, so only those the root still owns
  // are told; references to components never read stay unresolved.
  root->SetStateFlag(csReading, false);
  std::vector<TComponent*> loaded;
  loaded.swap(loaded_);
  // Entries in `loaded` may point to components already freed, so they are only compared by
  // address with what the root owns now, and not dereferenced until a match is found.
  std::vector<TComponent*> owned;
  owned.reserve(static_cast<size_t>(root->ComponentCount()));
  for (int i = 0; i < root->ComponentCount(); ++i) owned.push_back(root->Components(i));
  for (TComponent* component : loaded)
    if (component == root || std::find(owned.begin(), owned.end(), component) != owned.end()) component->Loaded();
}

void TReader::ReadSignature() {
  char sig[4];
  Read(sig, 4);
  if (std::memcmp(sig, "TPF0", 4) != 0) invalid_stream();
}

// A byte with all four high bits set carries flags in the low four; any other byte is the length
// of the class name and stays unread. Bit 0 makes ReadComponent look for an existing component,
// bit 1 announces an integer: 0xF3 sets both.
void TReader::ReadPrefix(int& flags, int& child_pos) {
  flags = 0;
  child_pos = -1;
  if ((NextValue() & 0xF0) != 0xF0) return;
  flags = ReadValue() & 0x0F;
  if (flags & 2) child_pos = ReadInteger();
}

// Reads the two lists WriteComponent produces, properties and then children, each with its
// terminator.
void TReader::ReadData(TComponent* instance) {
  DepthGuard guard(this);
  while (!EndOfList()) ReadProperty(instance);
  ReadListEnd();
  TComponent* saved = owner_;
  TComponent* saved_parent = parent_;
  // Children at every depth are owned by the root, while parent_ follows the nesting. Both are put
  // back on either way out, so siblings read later see the values of their own level.
  owner_ = root_ ? root_ : instance;
  parent_ = instance->GetChildParent();
  try {
    while (!EndOfList()) ReadComponent(nullptr);
    ReadListEnd();
  } catch (...) {
    owner_ = saved;
    parent_ = saved_parent;
    throw;
  }
  owner_ = saved;
  parent_ = saved_parent;
}

TComponent* TReader::ReadComponent(TComponent* component) {
  DepthGuard guard(this);
  int flags, child_pos;
  ReadPrefix(flags, child_pos);
  std::string class_name = ReadStr();
  std::string name = ReadStr();
  TComponent* result = component;
  TOwned<TComponent> created;
  if (!result) {
    // Bit 0 means the component must already exist under the owner: it is found by name and
    // updated, and it keeps its name.
    if (flags & 1) {
      result = owner_ ? owner_->FindComponent(name) : nullptr;
      if (!result) throw EReadError(Format("Ancestor for '%s' not found", {name}));
    } else {
      TClass cls = nullptr;
      // The hook may supply a class first; the registry is asked only if it leaves `cls` null.
      if (OnFindComponentClass) OnFindComponentClass(this, class_name, cls);
      if (!cls) cls = FindClass(class_name);
      // Checked before anything is created, so a registered class that is no component is never
      // instantiated here.
      if (!cls->InheritsFrom(TComponent::StaticClass()))
        throw EReadError(Format("Invalid class typecast: %s", {class_name}));
      // Holds the new component until it has been read whole; if ReadState throws, it is freed and
      // does not enter loaded_.
      created.reset(As<TComponent>(cls->Create(owner_)));
      result = created.get();
    }
  }
  // csLoading remains set after this method, while csReading covers only the component's own data.
  result->SetStateFlag(csLoading, true);
  result->SetStateFlag(csReading, true);
  if (!(flags & 1)) result->SetName(name);
  result->ReadState(this);
  result->SetStateFlag(csReading, false);
  static_cast<void>(created.release());  // the owner holds it now
  // Added after its own ReadState, so components read inside it are already in the list ahead of
  // it.
  loaded_.push_back(result);
  return result;
}

TComponent* TReader::ReadRootComponent(TComponent* root) {
  ReadSignature();
  int flags, child_pos;
  ReadPrefix(flags, child_pos);
  std::string class_name = ReadStr();
  std::string name = ReadStr();
  TOwned<TComponent> created;
  // Without an instance the stream's class name decides what is created; with one, that class name
  // is read but not compared.
  if (!root) {
    TClass cls = FindClass(class_name);
    if (!cls->InheritsFrom(TComponent::StaticClass()))
      throw EReadError(Format("Invalid class typecast: %s", {class_name}));
    created.reset(As<TComponent>(cls->Create(nullptr)));
    root = created.get();
    root->SetName(name);
  } else if (!root->ComponentState().Contains(csDesigning)) {
    // A form read into an instance takes the stream's name, made unique among its owner's components as a second
    // instance of the same form needs (Name, Name_1, Name_2, ...).
    std::string unique = name;
    // With "Form1" and "Form1_1" taken by others, the result is "Form1_2"; the suffix is always
    // added to the stream's name, not to the last attempt. The root itself does not count as a
    // clash, and without an owner or a name nothing is changed.
    TComponent* owner = root->Owner();
    for (int i = 1; owner && !unique.empty() && owner->FindComponent(unique) && owner->FindComponent(unique) != root;
         ++i)
      unique = name + "_" + std::to_string(i);
    root->SetName(unique);
  }
  root_ = root;
  owner_ = root;
  loaded_.clear();
  root->SetStateFlag(csLoading, true);
  root->SetStateFlag(csReading, true);
  // The root enters the list before its children, so its Loaded is called first.
  loaded_.push_back(root);
  try {
    root->ReadState(this);
  } catch (...) {
    // Only a root supplied by the caller is finished; one created here is freed by `created` as
    // the exception leaves.
    if (!created) FinishFailedRoot(root);
    fixups_.clear();
    loaded_.clear();
    throw;
  }
  root->SetStateFlag(csReading, false);
  // References are resolved before any Loaded call, so components find their links in place there.
  DoFixups();
  std::vector<TComponent*> loaded;
  // The list is moved out first, so loaded_ is already empty if a Loaded call throws.
  loaded.swap(loaded_);
  static_cast<void>(created.release());  // the owner holds it now
  for (TComponent* c : loaded) c->Loaded();
  return root;
}

}  // namespace vcl
