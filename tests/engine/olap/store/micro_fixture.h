// Shared pieces of the cube file tests: a cube of plain columns, the text dump that the Python oracle prints
// (made here from the source columns or from a read storage), and a private temporary directory.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "olap/store/micro_reader.h"
#include "olap/store/micro_streams.h"
#include "olap/store/micro_writer.h"
#include "support/oracle.h"
#include "support/temp_dir.h"
#include "tekvar/scalar_types.h"

namespace micro_test {

using namespace VXOLAP;

// A cube held in plain vectors, viewed by `columns`.
struct OwnedCube {
  // Holds raw pointers into the containers below. Moving an OwnedCube keeps them valid, as the
  // elements stay where they are; a copy would still point into its source.
  MicroCubeColumns columns;
  // Deques, because adding at the end leaves existing elements in place, so earlier columns stay
  // valid as more are added.
  std::deque<std::vector<unsigned char>> member_bytes;
  std::deque<std::vector<int32_t>> keys;
  std::deque<std::vector<double>> facts;
  // Here the deque matters most: a short string may keep its characters inside the object itself,
  // so relocating it would leave the pointers in `pointers` dangling.
  std::deque<std::string> texts;
  std::deque<std::vector<const char*>> pointers;

  // The record count is set first because add() and add_fact() size their columns by it.
  explicit OwnedCube(uint32_t records) { columns.records = records; }

  // A dimension of `count` members of a fixed-width type; member i's bytes come from value(i, out).
  template <class F>
  void add_fixed(const std::string& name, int scalar, uint32_t array_length, uint32_t count, F value, uint32_t seed) {
    StoredValueType type{scalar, array_length};
    // An array length of 0 means a plain scalar and counts as one element: int32 with 0 gives 4
    // bytes, char with 5 gives 5.
    const uint32_t w = tekvar::scalar_size(scalar) * std::max<uint32_t>(array_length, 1);
    // Zero filled, so a callback may write fewer bytes than the width, as short fixed strings do.
    auto& bytes = member_bytes.emplace_back(std::size_t(w) * count, 0);
    for (uint32_t i = 0; i < count; ++i) value(i, bytes.data() + std::size_t(i) * w);
    add(name, type, count, MemberSpan{bytes.data(), w, count}, seed);
  }

  void add_strings(const std::string& name, const std::vector<std::string>& values, uint32_t seed) {
    auto& ptrs = pointers.emplace_back();
    // Each text is copied first and the pointer taken from the copy, so the caller's vector may go
    // away.
    for (const std::string& v : values) ptrs.push_back(texts.emplace_back(v).c_str());
    add(name, {tekvar::kScalarStringPtr, 0}, static_cast<uint32_t>(values.size()),
        MemberSpan{reinterpret_cast<const unsigned char*>(ptrs.data()), sizeof(const char*),
                   static_cast<uint32_t>(values.size())},
        seed);
  }

  // Adds a dimension with generated keys and only views the member bytes, which the caller must
  // keep alive. Keys are taken modulo count, so count must be at least 1 when there are records.
  // With seed 1 and 200 members, record 3 gets (3 * 7 + 1) % 200 = 22. Later records multiply in
  // 64 bits so that the product does not wrap.
  void add(const std::string& name, StoredValueType type, uint32_t count, MemberSpan members, uint32_t seed) {
    auto& k = keys.emplace_back(columns.records);
    // Every member occurs; the rest of the records spread over the members.
    for (uint32_t r = 0; r < columns.records; ++r)
      k[r] = static_cast<int32_t>(r < count ? (r * 7 + seed) % count : (uint64_t(r) * 2654435761u + seed) % count);
    columns.dims.push_back({name, type, count, members, k.data()});
  }

  void add_fact(const std::string& name, std::vector<double> values) {
    auto& v = facts.emplace_back(std::move(values));
    // Pads with zeros or trims to the record count. This has to precede data() below, since
    // growing may move the buffer.
    v.resize(columns.records, 0.0);
    columns.facts.push_back({name, v.data()});
  }

  std::vector<unsigned char> save(MicroAttrWriter* attrs = nullptr) const {
    MemoryRawOutput out;
    MicroWriter(columns, 0).save(out, attrs);
    return out.bytes();
  }
};

// Two lowercase digits a byte, high half first and in memory order: the bytes 1f 05 give "1f05".
inline std::string hex(const unsigned char* p, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// Stops at the terminator or at max, so a fixed string that fills its width is not read past its
// end.
inline std::string text_hex(const char* text, std::size_t max) {
  return hex(reinterpret_cast<const unsigned char*>(text), strnlen(text, max));
}

inline std::string fact_lines(const std::string& name, const double* values, uint32_t records) {
  std::string s = "fact " + name + "\n  bits";
  // Prints the eight bytes of the double as they lie in memory; on a little-endian machine 1.0 is
  // 000000000000f03f. Each NaN pattern and the sign of zero stay visible.
  for (uint32_t r = 0; r < records; ++r) s += " " + hex(reinterpret_cast<const unsigned char*>(&values[r]), 8);
  return s + "\n";
}

// The oracle's dump of what the writer should store for `cube`.
inline std::string dump_source(const MicroCubeColumns& cube, const std::string& attributes = "") {
  std::string s = "recs " + std::to_string(cube.records) + "\nattributes " + attributes + "\n";
  for (std::size_t d = 0; d < cube.dims.size(); ++d) {
    const MicroDimensionColumn& dim = cube.dims[d];
    StorageDataType type = storage_type_of(dim.type.scalar_id, dim.type.array_length);
    s += "dim " + std::to_string(d) + " " + dim.name.substr(0, 63) + " type " + std::to_string(int(type)) + " width " +
         std::to_string(stored_array_dim(dim.type.scalar_id, dim.type.array_length)) + " members " +
         std::to_string(dim.member_count) + "\n  values";
    for (uint32_t i = 0; i < dim.member_count; ++i) {
      const unsigned char* p = dim.members.base + std::size_t(i) * dim.members.element_size;
      const char* text = nullptr;
      // The member slot holds a pointer, not text, and is viewed as bytes, so the pointer is
      // copied out before it is followed.
      if (type == StorageDataType::StringPtr) std::memcpy(&text, p, sizeof text);
      s += " ";
      // Pointed-to text is dumped without a length limit, fixed strings up to their width, and
      // other types as all their bytes. Bytes behind a string's terminator are thus left out of
      // the comparison.
      s += type == StorageDataType::StringPtr     ? text_hex(text, ~std::size_t(0))
           : type == StorageDataType::FixedString ? text_hex(reinterpret_cast<const char*>(p), dim.members.element_size)
                                                  : hex(p, dim.members.element_size);
    }
    s += "\n  keys";
    for (uint32_t r = 0; r < cube.records; ++r) s += " " + std::to_string(dim.keys[r]);
    s += "\n";
  }
  for (const MicroFactColumn& f : cube.facts) s += fact_lines(f.name.substr(0, 63), f.values, cube.records);
  return s;
}

// The same dump of what a storage read back.
inline std::string dump_storage(const MicroStorage& storage, const std::string& attributes = "") {
  const MicroStorageInfo& info = storage.info();
  const uint32_t recs = info.records();
  std::string s = "recs " + std::to_string(recs) + "\nattributes " + attributes + "\n";
  // Keys start at -1, which no member has, so a key that unpacking left out shows up in the dump.
  std::vector<std::vector<int32_t>> keys(info.dim_count(), std::vector<int32_t>(recs, -1));
  std::vector<int32_t*> columns;
  for (auto& k : keys) columns.push_back(k.data());
  storage.unpack_keys(columns);
  for (int d = 0; d < info.dim_count(); ++d) {
    // Headers lie in stored order while names, members and keys go by cube number. With a stored
    // order of {1, 2, 0}, dimension 0 is found at place 2.
    int place = 0;
    while (info.stored_order()[place] != d) ++place;
    const StoredHeader& h = info.dimension_headers()[place];
    const MemberArray& m = info.members(d);
    const int type = h.get(StorageDimensionHeader::type);
    s += "dim " + std::to_string(d) + " " + info.dimension_name(d) + " type " + std::to_string(type) + " width " +
         std::to_string(h.get(StorageDimensionHeader::array_dim)) + " members " + std::to_string(m.count) +
         "\n  values";
    for (uint32_t i = 0; i < m.count; ++i) {
      const char* text = nullptr;
      // The types are plain numbers here: 3 is a pointer to text and 2 a fixed string, matching
      // the two text branches of dump_source.
      if (type == 3) std::memcpy(&text, m.element(i), sizeof text);
      s += " ";
      s += type == 3   ? text_hex(text, ~std::size_t(0))
           : type == 2 ? text_hex(reinterpret_cast<const char*>(m.element(i)), m.element_size)
                       : hex(m.element(i), m.element_size);
    }
    s += "\n  keys";
    for (uint32_t r = 0; r < recs; ++r) s += " " + std::to_string(keys[d][r]);
    s += "\n";
  }
  for (int f = 0; f < info.fact_count(); ++f) {
    std::vector<double> values(recs);
    // Reads the whole column as one range, from record 0 up to but not including recs.
    storage.read_fact_range(static_cast<uint32_t>(f), 0, recs, values.data());
    s += fact_lines(info.fact_name(f), values.data(), recs);
  }
  return s;
}

// Points TMP at a fresh private directory for the test's lifetime, so that leftover temporary files show.
class PrivateTmp {
 public:
  // Changes the environment of the whole process, so it has to be created before the storage whose
  // temporary files it should catch.
  PrivateTmp() {
    const char* old = std::getenv("TMP");
    had_old_ = old != nullptr;
    // The old value is copied before setenv runs, as that call may invalidate the pointer from
    // getenv.
    if (had_old_) old_ = old;
    setenv("TMP", dir_.path().c_str(), 1);
  }
  // Restores TMP, or removes it if it was not set before. The body runs before the members are
  // destroyed, so TMP no longer names the directory when dir_ goes away.
  ~PrivateTmp() {
    if (had_old_)
      setenv("TMP", old_.c_str(), 1);
    else
      unsetenv("TMP");
  }
  std::vector<std::string> entries() const { return dir_.entries(); }
  const std::string& dir() const { return dir_.path(); }

 private:
  // Initialized before the constructor body, which needs its path.
  test_support::TempDir dir_{"micro_test"};
  std::string old_;
  // Tells a TMP that was unset from one that was set but empty, which old_ alone could not.
  bool had_old_ = false;
};

}  // namespace micro_test
