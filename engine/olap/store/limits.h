// The engine's size limits, one name per meaning. Stored cube files and the components rely on these values.
#pragma once

#include <cstdint>

namespace VXOLAP {

// Dimensions of one cube; dimension numbers run from 0 to kMaxDimensions - 1.
inline constexpr int kMaxDimensions = 128;
// Facts of one cube, and fact numbers a fact set counts uses of.
inline constexpr int kMaxFacts = 64;
// A level count or depth that reaches every level down to the records: no permutation has more levels than
// a cube has dimensions, so this many is "all of them".
inline constexpr int kAllLevels = 128;

// A stored header's comment: its length plus the header around it must still fit a 32-bit header length.
inline constexpr uint64_t kMaxStoredCommentLength = 0xFFFF0000u;
// A block of a cube file (compressed or not) and its stored length are 32-bit.
inline constexpr uint64_t kMaxStoredBlockLength = 0xFFFFFFFFu;

}  // namespace VXOLAP
