// MicroCube: a HyperCube rebuilt from a cube file read by MicroStorage. It takes the storage's record type and
// members (sharing the member buffers), unpacks every key column from the braids and inflates every fact
// column from its planes; afterwards it needs the storage no more.
#pragma once

#include "olap/store/hypercube.h"
#include "olap/store/micro_reader.h"

namespace VXOLAP {

class MicroCube : public HyperCube {
 public:
  // Raises storage_zlib_error or storage_error `unexpected_end` "Error inflating fact #<f>: unexpected end of file" for
  // a fact plane that is bad or short, posix_error when the storage's temporary files cannot be read.
  explicit MicroCube(const MicroStorage& storage);
};

// Reads a whole cube file: the storage, then the cube. `attr_reader` may be null.
nucla::PTDirectSmartPtr<MicroCube> load_micro_cube(nucla::raw_istream& stream, MicroAttrReader* attr_reader);

}  // namespace VXOLAP
