/*
 * Parses scoped names into one marked string and takes them apart again. In text_ a 0x02 byte goes
 * before each qualifier and a 0x01 byte before the name, so a::b is held as 02 a 01 b; parts_ has
 * one byte per part, its length plus the marker. parse reads the :: form and parse_encoded checks
 * the marked form, while print, join and qualifiers_key work on the stored result. Text that is
 * refused leaves the object empty.
 */
#include "tekvar/qualified_name.h"

#include <algorithm>

namespace tekvar {

namespace {

constexpr char kQualifierMarker = 0x02;
constexpr char kNameMarker = 0x01;

bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_word(char c) {
  return is_letter(c) || (c >= '0' && c <= '9');
}

// An empty string passes too, as 0 equals 0, so parse_encoded tests for emptiness itself.
bool wholly_identifier(std::string_view s) {
  return identifier_length(s.data(), static_cast<int>(s.size())) == static_cast<int>(s.size());
}

}  // namespace

int identifier_length(const char* text, int length) {
  if (length <= 0 || !is_letter(text[0])) return 0;
  int k = 1;
  while (k < length && is_word(text[k])) ++k;
  return k;
}

void qualified_name::clear() {
  text_.clear();
  parts_.clear();
  name_offset_ = 0;
  flags_ = 0;
}

void qualified_name::parse(std::string_view text, std::size_t start, uint32_t options) {
  clear();
  if (start >= text.size()) return;
  std::string_view rest = text.substr(start);
  if (options & kEncoded) {
    parse_encoded(rest);
    return;
  }
  uint32_t rooted = 0;
  if (rest.substr(0, 2) == "::") {
    rooted = kRooted;
    rest.remove_prefix(2);
  }
  bool after_separator = false;
  for (;;) {
    const std::size_t sep = rest.find("::");
    const std::string_view part = rest.substr(0, sep);
    const int k = identifier_length(part.data(), static_cast<int>(part.size()));
    // Strict parsing refuses anything after the identifier; otherwise the part is cut there and
    // the loop ends, so "ab-c::d" gives just ab.
    if (k < static_cast<int>(part.size()) && (options & kStrict)) {
      clear();
      return;
    }
    if (k == 0) {
      // A separator with no identifier after it, as in a::, makes a typespace path if kPathAllowed
      // is set and an error if not.
      if (after_separator) {
        if (options & kPathAllowed) {
          options |= kNoName;
        } else {
          clear();
          return;
        }
      }
      break;
    }
    text_ += kQualifierMarker;
    text_.append(part.data(), static_cast<std::size_t>(k));
    parts_ += static_cast<char>(k + 1);
    if (k < static_cast<int>(part.size()) || sep == std::string_view::npos) break;
    rest.remove_prefix(sep + 2);
    after_separator = true;
  }
  if (text_.empty()) {
    clear();
    return;
  }
  flags_ = rooted;
  // A path gets a lone name marker, so a:: becomes 02 a 01 with the name offset at the end.
  // Otherwise the last part becomes the name by changing its marker.
  if (options & kNoName) {
    text_ += kNameMarker;
  } else {
    text_[text_.rfind(kQualifierMarker)] = kNameMarker;
    flags_ |= kHasName;
  }
  if (text_[0] == kQualifierMarker) flags_ |= kHasQualifiers;
  name_offset_ = static_cast<uint32_t>(text_.find_last_of("\x01\x02") + 1);
}

void qualified_name::parse_encoded(std::string_view enc) {
  clear();
  if (enc.empty()) return;
  std::size_t pos = 0;
  // Collected in locals and stored only once the whole text has passed, so an early return leaves
  // the object cleared. kRooted is not set, as the encoded form has no sign for it.
  std::string parts;
  uint32_t flags = 0;
  if (enc[0] == kQualifierMarker) {
    while (pos < enc.size() && enc[pos] == kQualifierMarker) {
      const std::size_t end = std::min(enc.find_first_of("\x01\x02", pos + 1), enc.size());
      const std::string_view part = enc.substr(pos + 1, end - pos - 1);
      if (part.empty() || !wholly_identifier(part)) return;
      parts += static_cast<char>(part.size() + 1);
      pos = end;
    }
    flags |= kHasQualifiers;
    if (pos == enc.size()) {
      text_ = enc;
      parts_ = parts;
      flags_ = flags;
      name_offset_ = static_cast<uint32_t>(enc.size());
      return;
    }
  }
  if (enc[pos] != kNameMarker) return;
  const std::string_view name = enc.substr(pos + 1);
  if (!name.empty()) {
    if (!wholly_identifier(name)) return;
    parts += static_cast<char>(name.size() + 1);
    flags |= kHasName;
  }
  text_ = enc;
  parts_ = parts;
  flags_ = flags;
  name_offset_ = static_cast<uint32_t>(pos + 1);
}

std::string qualified_name::print(int from, int to) const {
  const int n = part_count();
  // Bounds are clamped, so print(1, 9) of a::b::c gives b::c.
  from = std::clamp(from, 0, n);
  to = std::clamp(to, 0, n);
  std::string out;
  if (from >= to) return out;
  if (from == 0 && rooted()) out = "::";
  int index = 0;
  std::size_t pos = 0;
  while (pos < text_.size() && index < to) {
    const std::size_t end = std::min(text_.find_first_of("\x01\x02", pos + 1), text_.size());
    const std::size_t len = end - pos - 1;
    if (len > 0) {  // the lone marker that ends a typespace path is not a part
      if (index >= from) {
        if (index > from) out += "::";
        out.append(text_, pos + 1, len);
      }
      ++index;
    }
    pos = end;
  }
  return out;
}

void qualified_name::join(const qualified_name& other) {
  const std::size_t last = text_.find_last_of("\x01\x02");
  if (last == std::string::npos) {  // no scope to keep: the other name stands alone
    *this = other;
    return;
  }
  // The scope is kept and the old name gives way: a::b joined with c::d gives a::c::d, whose name
  // offset is 2 + 3 = 5. Rooting stays that of the left side.
  text_.erase(last);
  text_ += other.text_;
  if (has_name()) parts_.pop_back();
  parts_ += other.parts_;
  name_offset_ = other.name_offset_ == 0 ? 0 : static_cast<uint32_t>(last) + other.name_offset_;
  flags_ = (flags_ & ~kHasName) | (other.flags_ & (kHasQualifiers | kHasName));
}

std::string qualified_name::qualifiers_key() const {
  if (empty()) return {};
  const std::size_t last = text_.find_last_of("\x01\x02");
  if (last == 0 || last == std::string::npos) return {};  // a bare identifier: the default typespace
  // a::b gives 02 a 01, the same text parse makes for the path a::, so a type's key matches its
  // typespace's.
  std::string key = text_.substr(0, last);
  key += kNameMarker;
  return key;
}

}  // namespace tekvar
