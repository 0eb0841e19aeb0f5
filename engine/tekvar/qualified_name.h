// The qualified name of a type: typespace qualifiers and an identifier, as in "ns::sub::Order".
//
// The name is kept encoded: every part is preceded by a marker, 0x02 before each qualifier and 0x01 before
// the type name ("ns::sub::Order" is 0x02 "ns" 0x02 "sub" 0x01 "Order"); a typespace path without a type name
// ends with a lone 0x01. The encoded text is the key under which the registry files named types, so "::a::T"
// and "a::T" name the same type. An empty (invalid) name has name offset 0.
// Parsing never raises: an unusable text gives an empty name, or, without the strict option, the prefix that
// parsed. Not synchronised: one thread at a time uses one name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tekvar {

class qualified_name {
 public:
  // Parse options.
  enum : uint32_t {
    kPathAllowed = 1,  // a text ending in "::" is a typespace path without a type name
    kNoName = 2,       // every part is a typespace qualifier
    kEncoded = 4,      // the text is already encoded
    kStrict = 8,       // a part that is not wholly an identifier invalidates the name
  };
  // Flags.
  enum : uint32_t {
    kRooted = 1,         // the text began with "::"
    kHasQualifiers = 2,  // at least one typespace qualifier
    kHasName = 4,        // a type name is present
  };
  static constexpr int kAll = 0x7FFFFFFF;

  qualified_name() = default;
  // Parses `text` from `start` with the given options.
  explicit qualified_name(std::string_view text, std::size_t start = 0, uint32_t options = 0) {
    parse(text, start, options);
  }

  // Replaces this name by the parse of text[start..].
  void parse(std::string_view text, std::size_t start, uint32_t options);
  void parse_encoded(std::string_view encoded);

  // The parts from index `from` up to `to` (both limited to the part count) joined with "::", with a leading
  // "::" when from is 0 and the name is rooted; empty when from is not below to. print(0, kAll) is the full
  // text of the name.
  std::string print(int from = 0, int to = kAll) const;
  // Replaces this name's type name by the whole of `other`: "ns::T" joined with "a::U" is "ns::a::U".
  void join(const qualified_name& other);

  // The encoded form, without the type name: the key of the typespace a named type belongs to.
  std::string qualifiers_key() const;

  bool empty() const { return name_offset_ == 0; }
  const std::string& text() const { return text_; }    // encoded
  const std::string& parts() const { return parts_; }  // one char per part: its length + 1
  uint32_t name_offset() const { return name_offset_; }
  uint32_t flags() const { return flags_; }
  bool rooted() const { return flags_ & kRooted; }
  bool has_qualifiers() const { return flags_ & kHasQualifiers; }
  bool has_name() const { return flags_ & kHasName; }
  int part_count() const { return static_cast<int>(parts_.size()); }

  friend bool operator==(const qualified_name& a, const qualified_name& b) { return a.text_ == b.text_; }
  friend bool operator<(const qualified_name& a, const qualified_name& b) { return a.text_ < b.text_; }

 private:
  void clear();

  std::string text_;
  std::string parts_;
  uint32_t name_offset_ = 0;
  uint32_t flags_ = 0;
};

// The number of characters at the start of `text` (at most `length`) that form an identifier: a letter or
// "_", then letters, digits or "_"; 0 when the text does not start with one.
int identifier_length(const char* text, int length);

}  // namespace tekvar
