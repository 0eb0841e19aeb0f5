/*
 * Writes and reads length-prefixed blocks and property lists through the class library's filers.
 * On the writing side a block is built in a tmp_writer_t and then framed into its parent by write;
 * on the reading side read_block_size checks the head and copy_from moves the bytes into a
 * tmp_reader_t, where they are read by themselves. The property classes work on a filer they are
 * given and free it only when told that they own it. A property list closes with an end marker,
 * which the readers consume.
 */
#include "components/base/prop_stream.h"

#include <algorithm>
#include <vector>

#include "components/base/exceptions.h"
#include "vcl/classes/component.h"
#include "vcl/classes/lists.h"
#include "vcl/classes/typinfo.h"
#include "vcl/rtl/strings.h"

namespace Quorinutils {

using Quorincube::OLAPException;

// ---- writers -------------------------------------------------------------------------------------------------

writer_t::writer_t(vcl::TStream* stream) : stream_(stream), filer_(new vcl::TWriter(stream, 4096)) {}

writer_t::~writer_t() {
  vcl::TWriter* filer = filer_;
  filer_ = nullptr;
  if (filer) filer->Free();
}

void writer_t::write(const std::string& name, writer_t& block) {
  filer_->WriteString(name);
  // Bytes still in the block's filer buffer are not yet counted in its stream's size. Without this
  // flush the length written next would be too small and the block cut short.
  block.filer_->FlushBuffer();
  const int64_t length = block.stream_->Size();
  filer_->WriteInteger(length);
  // An empty block still has its head, a name and a 0, so a reader finds it in its place.
  if (length == 0) return;
  if (const uint8_t* bytes = block.data()) {
    filer_->Write(bytes, length);
    return;
  }
  // The block's bytes from its start, whatever its position; all of them or an error.
  std::vector<uint8_t> buffer(static_cast<size_t>(length));
  const int64_t saved = block.stream_->Position();
  block.stream_->SetPosition(0);
  block.stream_->ReadBuffer(buffer.data(), length);
  block.stream_->SetPosition(saved);
  filer_->Write(buffer.data(), length);
}

tmp_writer_t::tmp_writer_t() : writer_t(nullptr), memory_(new vcl::TMemoryStream()) {
  // The base made its filer over nil; remake it over the memory stream.
  filer_->Free();
  stream_ = memory_;
  filer_ = new vcl::TWriter(memory_, 4096);
}

tmp_writer_t::~tmp_writer_t() {
  // The filer goes before the memory stream it writes to, since freeing it can still flush
  // buffered bytes. Clearing filer_ keeps the base destructor from freeing it again.
  vcl::TWriter* filer = filer_;
  filer_ = nullptr;
  if (filer) filer->Free();
  memory_->Free();
}

// ---- readers -------------------------------------------------------------------------------------------------

reader_t::reader_t(vcl::TStream* stream) : stream_(stream), filer_(new vcl::TReader(stream, 4096)) {}

reader_t::~reader_t() {
  vcl::TReader* filer = filer_;
  filer_ = nullptr;
  if (filer) filer->Free();
}

int64_t reader_t::remaining() const {
  // Uses the filer's position because the filer reads ahead into its buffer, leaving the stream's
  // own position past what was consumed. With a stream of 100 bytes and the filer at 60, 40 are
  // left.
  return stream_->Size() - filer_->Position();
}

int32_t reader_t::read_block_size(std::string& name) {
  std::string read = filer_->ReadString();
  if (!name.empty() && read != name) throw OLAPException("Error reading meta data: unexpected block '%s'", {read});
  // The name is handed back before the length is checked, so it is already changed when a bad
  // length raises.
  name = read;
  const int32_t length = filer_->ReadInteger();
  // With 40 bytes left a length of 40 passes and 41 raises; 0 is a valid empty block.
  if (length < 0 || length > remaining())
    throw OLAPException("Error reading meta data: block '%s' claims %d bytes, %d are left",
                        {read, length, static_cast<int64_t>(remaining())});
  return length;
}

std::string reader_t::read_str() {
  return filer_->ReadString();
}

void reader_t::copy_from(reader_t& source, int64_t size) {
  if (size < 0 || size > source.remaining())
    throw OLAPException("Error reading meta data: a block of %d bytes where %d are left",
                        {size, static_cast<int64_t>(source.remaining())});
  std::vector<uint8_t> buffer(static_cast<size_t>(size));
  if (size > 0) source.filer_->Read(buffer.data(), size);
  // The bytes are appended at the end of this reader's stream, which moves the stream under the
  // filer. Setting the filer's position back afterwards lets reading go on from where it stood,
  // for a fresh tmp_reader_t the start of the copied block.
  const int64_t saved = filer_->Position();
  stream_->Seek(0, vcl::soEnd);
  if (size > 0) stream_->WriteBuffer(buffer.data(), size);
  filer_->SetPosition(saved);
}

tmp_reader_t::tmp_reader_t() : reader_t(nullptr), memory_(new vcl::TMemoryStream()) {
  filer_->Free();
  stream_ = memory_;
  filer_ = new vcl::TReader(memory_, 4096);
}

tmp_reader_t::~tmp_reader_t() {
  vcl::TReader* filer = filer_;
  filer_ = nullptr;
  if (filer) filer->Free();
  memory_->Free();
}

// ---- prop_reader_t -------------------------------------------------------------------------------------------

prop_reader_t::prop_reader_t(vcl::TReader* reader, bool owns) : reader_(reader), owns_(owns) {
  // A handler the reader already has is left in place, and installed_ records whether the
  // destructor must take ours out. A borrowed reader outlives this object, and its handler would
  // otherwise point to a destroyed one.
  if (reader_ && !reader_->OnError) {
    reader_->OnError = decltype(reader_->OnError)(this, &prop_reader_t::handler);
    installed_ = true;
  }
}

prop_reader_t::~prop_reader_t() {
  if (owns_) {
    if (reader_) reader_->Free();
  } else if (installed_ && reader_) {
    reader_->OnError = nullptr;
  }
}

void prop_reader_t::handler(vcl::TReader*, const std::string&, bool& handled) {
  handled = true;
}

void prop_reader_t::read_data(vcl::TComponent* component) {
  reader_->ReadData(component);
}

void prop_reader_t::read_properties(vcl::TPersistent* object) {
  while (!reader_->EndOfList()) reader_->ReadProperty(object);
  reader_->ReadListEnd();
}

void prop_reader_t::read_properties(vcl::TPersistent* object, const names_t& allowed) {
  while (!reader_->EndOfList()) {
    const int64_t start = reader_->Position();
    const std::string path = reader_->ReadStr();
    // For a path such as Font.Size only Font is compared; without a dot the whole path is.
    const std::string first = path.substr(0, path.find('.'));
    bool take = false;
    for (const std::string& name : allowed) take = take || (!name.empty() && vcl::SameText(name, first));
    if (take) {
      // ReadProperty reads the name itself, so the reader goes back to before it. In the other
      // branch the name is already consumed and only the value remains to be skipped.
      reader_->SetPosition(start);
      reader_->ReadProperty(object);
    } else {
      reader_->SkipValue();
    }
  }
  reader_->ReadListEnd();
}

namespace {
// A null list matches every name, while an empty list matches none. Empty entries are ignored.
bool listed(const Quorinutils::names_t* names, const std::string& name) {
  if (!names) return true;
  return std::any_of(names->begin(), names->end(),
                     [&](const std::string& n) { return !n.empty() && vcl::SameText(n, name); });
}
}  // namespace

void prop_reader_t::reset_properties(vcl::TObject* object, const names_t* names) {
  if (!object) return;
  for (const vcl::TPropInfo* prop : object->ClassType()->Properties()) {
    const vcl::TTypeKind kind = prop->PropType->Kind;
    if (kind == vcl::tkMethod || kind == vcl::tkInterface || kind == vcl::tkClass) continue;
    // Properties whose storing depends on a condition, or that are never stored, are passed over,
    // as are those without a setter.
    if (!prop->HasSetter() || prop->Stored != vcl::TPropInfo::StoredTrue) continue;
    if (!listed(names, prop->Name)) continue;
    switch (kind) {
      case vcl::tkInteger:
      case vcl::tkChar:
      case vcl::tkEnumeration:
      case vcl::tkSet:
      case vcl::tkWChar:
        // A property declared without a default goes to 0, since NoDefault is a marker and not a
        // value to assign. The setter is checked per kind because HasSetter does not say which one
        // is present.
        if (prop->SetOrd) prop->SetOrd(object, prop->Default == vcl::NoDefault ? 0 : prop->Default);
        break;
      case vcl::tkFloat:
        if (prop->SetFloat) prop->SetFloat(object, 0.0);
        break;
      case vcl::tkString:
      case vcl::tkLString:
      case vcl::tkWString:
        if (prop->SetStr) prop->SetStr(object, std::string());
        break;
      case vcl::tkVariant:
        if (prop->SetVariant) prop->SetVariant(object, vcl::Variant());
        break;
      case vcl::tkInt64:
        if (prop->SetOrd) prop->SetOrd(object, 0);
        break;
      default: break;
    }
  }
}

// ---- prop_writer_t -------------------------------------------------------------------------------------------

prop_writer_t::~prop_writer_t() {
  if (owns_ && writer_) writer_->Free();
}

void prop_writer_t::write_property(vcl::TPersistent* object, const std::string& name) {
  if (name.empty()) return;
  const vcl::TPropInfo* prop = vcl::GetPropInfo(object, name);
  // Raised in the middle of write_properties, this leaves a list without its end marker, so the
  // output written so far cannot be used.
  if (!prop) throw vcl::EReadError(vcl::Format("Property '%s' not found.", {name}));
  write_property(object, prop);
}

void prop_writer_t::write_property(vcl::TPersistent* object, const vcl::TPropInfo* prop) {
  writer_->WriteProperty(object, prop);
}

void prop_writer_t::write_properties(vcl::TPersistent* object, const names_t* names) {
  if (!names) return;
  for (const std::string& name : *names) {
    // An empty name ends the list: A, empty, B writes only A. The end marker still follows, so
    // even an empty list reads back as a complete one.
    if (name.empty()) break;
    write_property(object, name);
  }
  writer_->WriteListEnd();
}

void prop_writer_t::write_simple_props(vcl::TPersistent* object, const names_t* skip) {
  for (const vcl::TPropInfo* prop : object->ClassType()->Properties()) {
    const vcl::TTypeKind kind = prop->PropType->Kind;
    if (kind == vcl::tkMethod || kind == vcl::tkInterface) continue;
    // The null test is needed here because listed answers true for a null list, which would skip
    // every property.
    if (skip && listed(skip, prop->Name)) continue;
    if (kind == vcl::tkClass) {
      vcl::TObject* value = prop->GetObj ? prop->GetObj(object) : nullptr;
      // Component references are left out, so only owned-style objects such as plain persistents
      // are streamed with their contents.
      if (!value || dynamic_cast<vcl::TComponent*>(value)) continue;
    }
    if (!vcl::IsStoredProp(object, prop)) continue;
    writer_->WriteProperty(object, prop);
  }
  writer_->WriteListEnd();
}

}  // namespace Quorinutils
