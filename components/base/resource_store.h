#pragma once
// The in-memory resource store: named resources (form descriptions, glyph bitmaps) registered by the units that
// own them, so that forms load without the executable's resource section. A resource may be stored as base64
// text; a form description may be text ("object ... end") or binary ("TPF0", possibly after a resource header).
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "vcl/classes/component.h"
#include "vcl/classes/streams.h"

namespace Quorinutils {

enum : uint8_t { transform_none = 0, transform_base64 = 1 };

// A named resource; constructing one registers it in the store, destroying it unregisters it.
class data_storage_t {
 public:
  explicit data_storage_t(uint8_t transform);
  virtual ~data_storage_t();
  data_storage_t(const data_storage_t&) = delete;
  data_storage_t& operator=(const data_storage_t&) = delete;

  virtual bool is_stream() const { return false; }
  virtual const void* data() const { return nullptr; }
  virtual size_t size() const { return 0; }
  virtual vcl::TStream* stream() { return nullptr; }
  virtual void rewind() {
    if (vcl::TStream* source = stream()) source->SetPosition(0);
  }
  // Called when a reader is done with the resource.
  virtual void release() {}
  virtual const char* name() const = 0;

  uint8_t transform() const { return transform_; }

 protected:
  // Joins the store; called by the most derived constructor, once the resource can answer its name.
  void register_self();

 private:
  uint8_t transform_;
  bool registered_ = false;
};

// A resource over static bytes.
class data_mem_storage_t : public data_storage_t {
 public:
  data_mem_storage_t(const void* bytes, const char* name, size_t length, uint8_t transform = transform_none);
  const void* data() const override { return bytes_; }
  size_t size() const override { return length_; }
  const char* name() const override { return name_; }

 private:
  const void* bytes_;
  const char* name_;
  size_t length_;
};

void register_storage(data_storage_t* resource);
void unregister_storage(data_storage_t* resource);
// The first registered resource whose name equals `name` ignoring case; nil when none.
data_storage_t* find_storage(const std::string& name);

// A scoped reader of one resource: its bytes (decoded from base64 when so stored) in a stream at position 0; with
// `form`, a text form description is turned into the binary form and a resource header before "TPF0" skipped.
class transform_storage_t {
 public:
  transform_storage_t(data_storage_t* resource, bool form);
  ~transform_storage_t();
  transform_storage_t(const transform_storage_t&) = delete;
  transform_storage_t& operator=(const transform_storage_t&) = delete;
  vcl::TStream* stream() const { return stream_; }

 private:
  data_storage_t* resource_;
  vcl::TStream* stream_ = nullptr;
  bool borrowed_ = false;
};

// Reads the component's properties and children from the resource of that name; false when there is none.
bool read_stored_component(const std::string& name, vcl::TComponent* component);
// Fills a form from the store the way an inherited form is filled from resources: for every class from the one
// just below `stop` (TComponent when nil) down to the form's own class, the resource named like the class is read
// into the form when present. Answers whether any was read.
bool load_stored_form(vcl::TComponent* form, vcl::TClass stop);

// Registers the classes a form's stored description names, those not registered yet: a class the program registered
// under the same name stays the one that name reads as.
void register_form_classes(std::initializer_list<vcl::TClass> classes);

// The component `name` of a form read from its stored description, as T. Raises EComponentError when the form owns
// no such component of that class: its code and its description disagree.
template <class T>
T* stored_component(vcl::TComponent* form, const std::string& name) {
  if (auto* found = dynamic_cast<T*>(form->FindComponent(name))) return found;
  throw vcl::EComponentError("Form " + form->ClassName() + " has no " + T::StaticClass()->ClassName() + " " + name);
}

}  // namespace Quorinutils
