// Cutting texts to a number of bytes on UTF-8 character boundaries. Every route that stores a text in a field of
// fixed width (the delimited-text import, the dataset fields, the memo fields read over ODBC) cuts with this one
// rule, so one name becomes one member whichever way it comes in.
#pragma once

#include <cstddef>

namespace nucla {

// The length of the longest prefix of text[0..length) of at most `most` bytes that does not end inside a UTF-8
// character: a cut inside one drops the whole character (back over at most three continuation bytes to its lead
// byte). Bytes that are not UTF-8 (a stray continuation byte, a lead byte without its continuation) are cut where
// they stand.
constexpr unsigned char kUtf8ContinuationMask = 0xC0;  // the two high bits of a continuation byte
constexpr unsigned char kUtf8Continuation = 0x80;
constexpr unsigned char kUtf8FirstLead = 0xC0;  // the lowest lead byte of a character of two bytes or more

inline size_t utf8_cut(const char* text, size_t length, size_t most) {
  if (length <= most) return length;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  size_t cut = most;
  while (cut > 0 && most - cut < 3 && (byte(cut) & kUtf8ContinuationMask) == kUtf8Continuation) --cut;
  const unsigned char lead = byte(cut);
  // Only a lead byte whose character runs past the cut is dropped; a stray run of continuation bytes is kept.
  const size_t width = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= kUtf8FirstLead ? 2 : 1;
  return lead >= kUtf8FirstLead && cut + width > most ? cut : most;
}

}  // namespace nucla
