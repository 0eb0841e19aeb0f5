// Decoding of base64 text (RFC 4648 alphabet, "=" padding), tolerant of anything outside the alphabet.
#pragma once

#include <cstddef>

namespace nucla {

// Decodes `length` bytes of `text` into a new zero-filled buffer from the C heap; the caller frees it with free().
// Characters outside the alphabet (line ends, blanks, bytes >= 128) are skipped. A "=" ends decoding when three
// data characters of the current group of four have been read and is skipped otherwise. The number of decoded
// bytes goes to *decoded when it is given. Never fails on bad input; raises std::bad_alloc when out of memory.
unsigned char* base64_decode(const char* text, std::size_t length, std::size_t* decoded = nullptr);

}  // namespace nucla
