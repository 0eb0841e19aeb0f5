/*
 * Keeps a process-wide list of named resources and reads components out of them. A lookup yields a
 * resource, transform_storage_t turns it into a readable stream, and a TReader fills the component
 * from that stream. Form loading repeats this for each class in the form's ancestry. The list
 * holds plain pointers and owns none of them, so a resource must stay alive while it is listed and
 * while a reader works on it.
 */
#include "components/base/resource_store.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "nucla/base64.h"
#include "vcl/classes/filer.h"
#include "vcl/classes/object_text.h"
#include "vcl/rtl/strings.h"

namespace Quorinutils {

namespace {

std::vector<data_storage_t*>& store() {
  // Being local, the list is built on first use, so resources that are static objects of other
  // units can register during start-up whatever the initialisation order.
  static std::vector<data_storage_t*> list;
  return list;
}

}  // namespace

data_storage_t::data_storage_t(uint8_t transform) : transform_(transform) {}

data_storage_t::~data_storage_t() {
  if (registered_) unregister_storage(this);
}

void data_storage_t::register_self() {
  register_storage(this);
  registered_ = true;
}

data_mem_storage_t::data_mem_storage_t(const void* bytes, const char* name, size_t length, uint8_t transform)
    : data_storage_t(transform), bytes_(bytes), name_(name ? name : ""), length_(length) {
  // Must follow the setting of name_ and come from this constructor: during the base constructor
  // the virtual name() is not yet this class's.
  register_self();
}

void register_storage(data_storage_t* resource) {
  auto& list = store();
  // Null and repeated registrations are ignored, so a resource keeps its first place in the search
  // order.
  if (resource && std::find(list.begin(), list.end(), resource) == list.end()) list.push_back(resource);
}

void unregister_storage(data_storage_t* resource) {
  auto& list = store();
  list.erase(std::remove(list.begin(), list.end(), resource), list.end());
}

data_storage_t* find_storage(const std::string& name) {
  for (data_storage_t* resource : store())
    if (vcl::AnsiCompareText(resource->name(), name) == 0) return resource;
  return nullptr;
}

transform_storage_t::transform_storage_t(data_storage_t* resource, bool form) : resource_(resource) {
  try {
    // A resource with its own stream is read in place, and borrowed_ keeps that stream from being
    // freed here. Otherwise the bytes are copied into a memory stream that this object owns.
    if (resource->is_stream() && resource->stream()) {
      resource->rewind();
      stream_ = resource->stream();
      borrowed_ = true;
    } else {
      auto* memory = new vcl::TMemoryStream();
      stream_ = memory;
      if (resource->size() > 0) memory->WriteBuffer(resource->data(), static_cast<int64_t>(resource->size()));
      memory->SetPosition(0);
    }
    auto replace = [this](vcl::TMemoryStream* fresh) {
      if (!borrowed_) stream_->Free();
      stream_ = fresh;
      borrowed_ = false;
      stream_->SetPosition(0);
    };
    // Decoding comes before the form checks, which need the real bytes: the eight characters
    // "VFBGMA==" become the four bytes "TPF0".
    if (resource->transform() == transform_base64) {
      const int64_t length = stream_->Size() - stream_->Position();
      std::string text(static_cast<size_t>(length), '\0');
      stream_->ReadBuffer(text.data(), length);
      size_t decoded = 0;
      std::unique_ptr<unsigned char, decltype(&std::free)> bytes(
          nucla::base64_decode(text.data(), text.size(), &decoded), &std::free);
      auto* decoded_stream = new vcl::TMemoryStream();
      if (decoded > 0) decoded_stream->WriteBuffer(bytes.get(), static_cast<int64_t>(decoded));
      replace(decoded_stream);
    }
    if (form) {
      if (vcl::TestStreamFormat(stream_) == vcl::sofText) {
        auto* binary = new vcl::TMemoryStream();
        try {
          vcl::ObjectTextToBinary(stream_, binary);
        } catch (...) {
          binary->Free();
          throw;
        }
        replace(binary);
      }
      char sig[4] = {};
      const int64_t got = stream_->Read(sig, 4);
      stream_->SetPosition(0);
      // Without the signature in front, the resource header is consumed and the stream stays just
      // behind it, so it is not rewound after this.
      if (got < 4 || std::string(sig, 4) != "TPF0") vcl::ReadResHeader(stream_);
    } else {
      stream_->SetPosition(0);
    }
  } catch (...) {
    // The destructor does not run when a constructor throws, so the owned stream and the resource
    // are given up here as well.
    if (!borrowed_ && stream_) stream_->Free();
    resource_->release();
    throw;
  }
}

transform_storage_t::~transform_storage_t() {
  if (!borrowed_ && stream_) stream_->Free();
  resource_->release();
}

bool read_stored_component(const std::string& name, vcl::TComponent* component) {
  data_storage_t* resource = find_storage(name);
  if (!resource) return false;
  transform_storage_t transformed(resource, true);
  vcl::TReader reader(transformed.stream());
  reader.ReadRootComponent(component);
  return true;
}

void register_form_classes(std::initializer_list<vcl::TClass> classes) {
  for (vcl::TClass cls : classes)
    if (!vcl::GetClass(cls->ClassName())) vcl::RegisterClass(cls);
}

bool load_stored_form(vcl::TComponent* form, vcl::TClass stop) {
  if (!form) return false;
  if (!stop) stop = vcl::TComponent::StaticClass();
  // The chain from the form's class up to (not including) the stop class, read base first.
  std::vector<vcl::TClass> chain;
  // With TChild derived from TBase and stop at TBase's parent, the chain is TChild, TBase. The
  // reverse walk reads TBase first, so TChild's description can override inherited values.
  for (vcl::TClass c = form->ClassType(); c && c != stop; c = c->ClassParent()) chain.push_back(c);
  bool any = false;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if (read_stored_component((*it)->ClassName(), form)) any = true;
  return any;
}

}  // namespace Quorinutils
