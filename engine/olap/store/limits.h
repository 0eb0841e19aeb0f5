// The engine's size limits, one name per meaning. Stored cube files and the components rely on these values.
#pragma once

namespace VXOLAP {

// Dimensions of one cube; dimension numbers run from 0 to kMaxDimensions - 1.
inline constexpr int kMaxDimensions = 128;
// Facts of one cube, and fact numbers a fact set counts uses of.
inline constexpr int kMaxFacts = 64;
// A level count or depth that reaches every level down to the records: no permutation has more levels than
// a cube has dimensions, so this many is "all of them".
inline constexpr int kAllLevels = 128;

}  // namespace VXOLAP
