#pragma once
// The message table: every text the components show has a numeric id and is read through one replaceable
// provider, so that an application can translate them. Texts are printf formats (C conversions, "0x%x" in
// lower case); formatting checks every argument against its conversion, so a replacement text whose
// placeholders do not fit raises vcl::EConvertError instead of reading a wrong argument.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "vcl/classes/closure.h"
#include "vcl/rtl/format.h"

namespace Quorincube {

struct message_entry_t {
  int32_t id;
  const char* text;  // nil ends the table
};
// The table in its stored order, ended by {65535, nil}; the first entry of an id wins.
extern const message_entry_t message_table[];

// (id, out text): the provider closure.
using TResourceProc = vcl::TClosure<void(uint32_t id, std::string& text)>;

// The text of an id through the current provider.
std::string get_resource_text(uint32_t id);
// Installs a provider and answers the previous one; an empty closure puts the built-in table back.
TResourceProc set_resource_proc(TResourceProc proc);
// The built-in provider: the table's text, "Error: resource string (%d) not found." for an unknown id.
void default_resource_proc(uint32_t id, std::string& text);

// The text of an id applied to the arguments; an empty text from the provider gives
// "Can't load error (%d) description from resource".
std::string format_message(uint32_t id, std::initializer_list<vcl::TVarRec> args = {});
std::string vformat_message(uint32_t id, const vcl::TVarRec* args, size_t count);

}  // namespace Quorincube
