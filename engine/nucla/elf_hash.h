// The ELF object-file hash: the one string hash of every string-keyed table of the engine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nucla {

// Characters are taken as signed 8-bit values, so texts with bytes >= 0x80 hash to the values that
// stored hash tables were built with.
uint32_t elf_hash(const char* text);
uint32_t elf_hash_bytes(const void* data, std::size_t count);

}  // namespace nucla
