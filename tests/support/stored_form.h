#pragma once
// Checks of a form read from its stored description: the description round-trips through the filer byte for byte,
// and each handler it names is bound to the form's published method of that name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/base/resource_store.h"
#include "support/fpc_oracle.h"
#include "support/oracle.h"
#include "vcl/classes/component.h"
#include "vcl/classes/filer.h"
#include "vcl/classes/object_text.h"
#include "vcl/classes/streams.h"
#include "vcl/classes/typinfo.h"

namespace stored_form_test {

inline std::string stream_bytes(vcl::TStream* stream) {
  std::string bytes(size_t(stream->Size()), '\0');
  stream->SetPosition(0);
  stream->ReadBuffer(bytes.data(), int64_t(bytes.size()));
  return bytes;
}

inline std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

// The description registered as `resource` round-trips: its text made binary and turned back into text by the Free
// Pascal filer gives the same text, and that binary read into `empty` (a form of its class made without its
// description) and written again gives the same bytes.
inline void ExpectRoundTrip(const std::string& resource, vcl::TComponent* empty) {
  Quorinutils::data_storage_t* stored = Quorinutils::find_storage(resource);
  ASSERT_NE(stored, nullptr) << resource;
  std::string text;
  {
    Quorinutils::transform_storage_t plain(stored, false);
    text = stream_bytes(plain.stream());
  }
  vcl::TMemoryStream text_stream, binary;
  text_stream.WriteBuffer(text.data(), int64_t(text.size()));
  text_stream.SetPosition(0);
  vcl::ObjectTextToBinary(&text_stream, &binary);
  const std::string bytes = stream_bytes(&binary);
  const std::string oracle = vcl_test::FpcOracle("filer_oracle");
  EXPECT_EQ(test_support::run_oracle("'" + oracle + "' totext", hex(bytes) + "\n"), text) << resource;

  binary.SetPosition(0);
  vcl::TReader reader(&binary);
  reader.ReadRootComponent(empty);
  vcl::TMemoryStream written;
  vcl::TWriter writer(&written);
  writer.WriteRootComponent(empty);
  EXPECT_EQ(hex(stream_bytes(&written)), hex(bytes)) << resource;
}

struct Handler {
  const char* component;  // "" for the form itself
  const char* event;
  const char* method;
};

// Each event of the table holds the form's published method of that name.
inline void ExpectBound(vcl::TComponent* form, const std::vector<Handler>& handlers) {
  for (const Handler& h : handlers) {
    vcl::TComponent* component = *h.component ? form->FindComponent(h.component) : form;
    ASSERT_NE(component, nullptr) << h.component;
    const vcl::TPropInfo* event = vcl::GetPropInfo(component, h.event);
    ASSERT_NE(event, nullptr) << h.component << "." << h.event;
    const vcl::TMethodInfo* method = form->MethodAddress(h.method);
    ASSERT_NE(method, nullptr) << h.method;
    EXPECT_EQ(vcl::GetMethodProp(component, event), method->MethodOf(form))
        << h.component << "." << h.event << " = " << h.method;
    EXPECT_EQ(form->MethodName(vcl::GetMethodProp(component, event)), h.method);
  }
}

}  // namespace stored_form_test
