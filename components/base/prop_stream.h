#pragma once
// Property streaming over the class library's filer: named blocks (name as a filer string, length as a filer
// integer, then exactly that many bytes), property lists read and written by name, and resetting published
// properties to their declared defaults. Cube files store these bytes, so the layout is binding.
//
// Blocks read from files are untrusted: a block length is checked against the bytes left in its stream before
// anything is allocated, and a bad one raises OLAPException.
#include <cstdint>
#include <string>
#include <vector>

#include "vcl/classes/filer.h"
#include "vcl/classes/streams.h"

namespace vcl {
class TComponent;
class TPersistent;
}  // namespace vcl

namespace Quorinutils {

using names_t = std::vector<std::string>;

// Writes named blocks into a stream it does not own.
class writer_t {
 public:
  explicit writer_t(vcl::TStream* stream);
  virtual ~writer_t();
  writer_t(const writer_t&) = delete;
  writer_t& operator=(const writer_t&) = delete;

  // The block's bytes when they are in memory; nil otherwise.
  virtual const uint8_t* data() { return nullptr; }
  // Frames the contents of another writer as one block of this one.
  void write(const std::string& name, writer_t& block);

  vcl::TStream* stream() const { return stream_; }
  vcl::TWriter* filer() const { return filer_; }

 protected:
  vcl::TStream* stream_;
  vcl::TWriter* filer_;
};

// A writer over a memory stream of its own: builds one block before it is framed into its parent.
class tmp_writer_t : public writer_t {
 public:
  tmp_writer_t();
  ~tmp_writer_t() override;
  const uint8_t* data() override { return memory_->Memory(); }
  // A hook for transforming the block before it is framed; there is no transformation.
  void pack() {}

 private:
  vcl::TMemoryStream* memory_;
};

// Reads named blocks from a stream it does not own.
class reader_t {
 public:
  explicit reader_t(vcl::TStream* stream);
  virtual ~reader_t();
  reader_t(const reader_t&) = delete;
  reader_t& operator=(const reader_t&) = delete;

  virtual const uint8_t* data() { return nullptr; }
  // Reads a block head and answers its length. A non-empty `name` must match the name read (else OLAPException
  // "Error reading meta data: unexpected block '%s'"); an empty one accepts any block and receives its name.
  // A length below 0 or beyond the bytes left raises OLAPException.
  int32_t read_block_size(std::string& name);
  std::string read_str();
  // Moves the next `size` bytes of another reader into this reader's stream, keeping this reader's position.
  void copy_from(reader_t& source, int64_t size);

  vcl::TStream* stream() const { return stream_; }
  vcl::TReader* filer() const { return filer_; }
  // The bytes left after the filer's position.
  int64_t remaining() const;

 protected:
  vcl::TStream* stream_;
  vcl::TReader* filer_;
};

// A reader over a memory stream of its own: reads one block's bytes by themselves.
class tmp_reader_t : public reader_t {
 public:
  tmp_reader_t();
  ~tmp_reader_t() override;
  const uint8_t* data() override { return memory_->Memory(); }
  void unpack(vcl::TStream* stream) { (void)stream; }

 private:
  vcl::TMemoryStream* memory_;
};

// Reads properties; a reader without an error handler gets one that marks every reading error as handled, so
// that properties an object no longer has (or cannot take) are skipped.
class prop_reader_t {
 public:
  explicit prop_reader_t(vcl::TReader* reader, bool owns = false);
  ~prop_reader_t();
  prop_reader_t(const prop_reader_t&) = delete;
  prop_reader_t& operator=(const prop_reader_t&) = delete;

  void read_data(vcl::TComponent* component);
  // One property list, up to and including its end marker.
  void read_properties(vcl::TPersistent* object);
  // The same, taking only the listed properties (compared ignoring case; a dotted path counts by its first part);
  // the values of others are skipped. Readers of downloaded data pass the names their writer writes, so that a
  // file cannot set any other published property.
  void read_properties(vcl::TPersistent* object, const names_t& allowed);
  // Simple published properties back to their declared defaults: the named ones, or all when `names` is nil.
  // Methods, interfaces, objects, read-only properties and those not stored by constant true stay as they are.
  static void reset_properties(vcl::TObject* object, const names_t* names);
  void handler(vcl::TReader* reader, const std::string& message, bool& handled);

 private:
  vcl::TReader* reader_;
  bool owns_;
  bool installed_ = false;
};

class prop_writer_t {
 public:
  explicit prop_writer_t(vcl::TWriter* writer, bool owns = false) : writer_(writer), owns_(owns) {}
  ~prop_writer_t();
  prop_writer_t(const prop_writer_t&) = delete;
  prop_writer_t& operator=(const prop_writer_t&) = delete;

  // One published property; an empty name writes nothing, an unknown one raises EReadError "Property '%s' not
  // found.".
  void write_property(vcl::TPersistent* object, const std::string& name);
  void write_property(vcl::TPersistent* object, const vcl::TPropInfo* prop);
  // The named properties as one list; a nil list writes nothing at all.
  void write_properties(vcl::TPersistent* object, const names_t* names);
  // Every streamable stored published property except the skipped ones, as one list. Objects are written only
  // when set and not components.
  void write_simple_props(vcl::TPersistent* object, const names_t* skip);

 private:
  vcl::TWriter* writer_;
  bool owns_;
};

}  // namespace Quorinutils
