/*
 * Checks file mappings and the views cut from them against a scratch file whose bytes can be
 * computed from their offsets. A descriptor goes into open_mapping, which returns an opened,
 * reference-counted mapping object, and PMemMapping views are then made from it with a start, an
 * end and a mode. Refusals are compared by error code through system_error_of or by their message.
 * The use counts show who still holds a share of the mapping object or of a view.
 */
#include "nucla/mapped_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "nucla/errors.h"
#include "support/temp_dir.h"

namespace {

using nucla::PMemMapping;
using nucla::PMemoryMappedFile;
using nucla::PTDirectSmartPtr;

// A scratch file of `size` bytes whose byte i is i % 251, open with `flags`; removed at the end of the test.
class ScratchFile {
 public:
  // The file is filled through a first descriptor and then reopened with `flags`, which lets a
  // test have a read-only descriptor on a file that has contents.
  ScratchFile(std::size_t size, int flags = O_RDWR) {
    path_ = dir_.file("scratch");
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    std::vector<char> bytes(size);
    // 251 does not divide 65536, so a view that is off by a granule shows wrong bytes: offset 0
    // holds 0, while offset 65536 holds 25.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
    EXPECT_EQ(write(fd, bytes.data(), size), static_cast<ssize_t>(size));
    ::close(fd);
    fd_ = ::open(path_.c_str(), flags);
  }
  ~ScratchFile() { ::close(fd_); }
  int fd() const { return fd_; }
  off_t length() const {
    struct stat st;
    fstat(fd_, &st);
    return st.st_size;
  }

 private:
  test_support::TempDir dir_{"nucla-map"};
  std::string path_;
  int fd_;
};

PTDirectSmartPtr<PMemoryMappedFile> open_mapping(int fd, int64_t max_size, uint8_t mode) {
  // The pointer takes its share before open() runs, so the object is released even when open()
  // throws.
  PTDirectSmartPtr<PMemoryMappedFile> file(new PMemoryMappedFile(fd, max_size, mode));
  file->open();
  return file;
}

// Answers the errno code of the system_error that op raises, or 0.
template <class Op>
int system_error_of(Op op) {
  // Other exception types pass through and fail the calling test, so 0 means that op finished
  // normally.
  try {
    op();
  } catch (const nucla::system_error& e) {
    return e.code();
  }
  return 0;
}

TEST(MemMapping, ViewStartsAtTheGranuleAndAddressesTheAskedByte) {
  ScratchFile f(200000);
  auto file = open_mapping(f.fd(), 0, O_RDONLY);
  EXPECT_EQ(file->map_size(), 200000u);
  PMemMapping view(file.get(), 70000, 70100, O_RDONLY);
  const auto& m = *view.mapping();
  // 70000 rounds down to the granule at 65536. The view therefore covers 70100 - 65536 = 4564
  // bytes, and the asked byte lies 70000 - 65536 = 4464 bytes into it.
  EXPECT_EQ(m.view_offset(), 65536u);
  EXPECT_EQ(m.view_length(), 4564u);
  EXPECT_EQ(view.data() - m.view_address(), 4464);
  EXPECT_EQ(view.size(), 100u);
  EXPECT_EQ(static_cast<unsigned char>(view.data()[0]), 70000 % 251);
  EXPECT_EQ(static_cast<unsigned char>(view.data()[99]), 70099 % 251);

  PMemMapping to_end(file.get(), 70000, 70000, O_RDONLY);  // start == end: to the end of the file
  // The stored length stays 0 for a view to the end, while size() works out the real 130000 bytes,
  // which makes 129999 the last valid index.
  EXPECT_EQ(to_end.mapping()->view_length(), 0u);
  EXPECT_EQ(to_end.size(), 200000u - 70000u);
  EXPECT_EQ(static_cast<unsigned char>(to_end.data()[129999]), 199999 % 251);
}

TEST(MemoryMappedFile, NegativeOrZeroSizeMapsTheWholeFile) {
  ScratchFile f(1000);
  for (int64_t size : {int64_t{-5}, int64_t{0}}) {
    auto file = open_mapping(f.fd(), size, O_RDONLY);
    // A negative size is turned into 0, and 0 stands for the file's present length.
    EXPECT_EQ(file->max_size(), 0);
    EXPECT_EQ(file->map_size(), 1000u);
  }
  auto shorter = open_mapping(f.fd(), 300, O_RDONLY);  // a mapping may cover less than the file
  EXPECT_EQ(shorter->map_size(), 300u);
  EXPECT_EQ(f.length(), 1000);
}

TEST(MemoryMappedFile, WritableMappingGrowsTheFileAndSharesItsBytes) {
  ScratchFile f(10);
  auto file = open_mapping(f.fd(), 300000, O_RDWR);
  EXPECT_EQ(f.length(), 300000);
  // 131072 is twice 65536, so the view begins exactly there and data() points 5 bytes into it.
  PMemMapping view(file.get(), 131072 + 5, 131072 + 9, O_RDWR);
  std::memcpy(view.data(), "keys", 4);
  char back[4];
  // Reading through the descriptor without any sync step works because the mapping is shared with
  // the file, not a private copy.
  ASSERT_EQ(pread(f.fd(), back, 4, 131072 + 5), 4);
  EXPECT_EQ(std::string(back, 4), "keys");
  // Bytes written to the descriptor show through the view, too.
  ASSERT_EQ(pwrite(f.fd(), "KEYS", 4, 131072 + 5), 4);
  EXPECT_EQ(std::string(view.data(), 4), "KEYS");
}

TEST(MemoryMappedFile, RefusalsRaiseTheirOwnErrors) {
  ScratchFile empty(0);
  // With size 0 the length comes from the file, and an empty file leaves nothing to map.
  EXPECT_EQ(system_error_of([&] { open_mapping(empty.fd(), 0, O_RDWR); }), EINVAL);

  ScratchFile small(100, O_RDONLY);
  // A read-only mapping cannot grow the file to 5000 bytes, so it is refused, and the length must
  // still be 100 afterwards.
  EXPECT_EQ(system_error_of([&] { open_mapping(small.fd(), 5000, O_RDONLY); }), EINVAL);
  EXPECT_EQ(small.length(), 100);
  // A read-write mapping needs a descriptor open for writing.
  EXPECT_EQ(system_error_of([&] { open_mapping(small.fd(), 0, O_RDWR); }), EACCES);

  // One number is negative and the other is not expected to be open; the constructor takes both,
  // and open() refuses them.
  for (int bad : {-1, 9999}) {
    PTDirectSmartPtr<PMemoryMappedFile> file(new PMemoryMappedFile(bad, 0, O_RDONLY));
    try {
      file->open();
      ADD_FAILURE() << "descriptor " << bad << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Attempt to open memory mapping on a bad file handle");
    }
  }
}

TEST(MemMapping, ViewsOutsideTheMappingRaiseInsteadOfFaulting) {
  ScratchFile f(100000);
  auto file = open_mapping(f.fd(), 0, O_RDONLY);
  // The first range starts past the 100000 bytes, the second starts inside but ends 10 bytes
  // beyond them, and the third starts one byte past the end with an end of 0.
  EXPECT_EQ(system_error_of([&] { PMemMapping(file.get(), 131072, 131100, O_RDONLY); }), EINVAL);
  EXPECT_EQ(system_error_of([&] { PMemMapping(file.get(), 99990, 100010, O_RDONLY); }), EINVAL);
  EXPECT_EQ(system_error_of([&] { PMemMapping(file.get(), 100001, 0, O_RDONLY); }), EINVAL);
  EXPECT_EQ(system_error_of([&] { PMemMapping(file.get(), 0, 10, O_RDWR); }), EACCES);  // read-only mapping
  try {
    // The start rounds down to 0, so the view would span 2147483648 bytes, one more than a signed
    // 32-bit integer holds. This is reported as a range error although the end also lies beyond
    // the file.
    PMemMapping(file.get(), 10, uint64_t{1} << 31, O_RDONLY);
    ADD_FAILURE() << "a view of 2 GiB was accepted";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "The mapping margins is out of range");
  }
  EXPECT_EQ(file.use_count(), 1);  // failed views gave their share back
}

TEST(MemMapping, ViewKeepsTheMappingObjectAliveAndCopiesShare) {
  ScratchFile f(5000);
  PMemMapping copy;
  {
    auto file = open_mapping(f.fd(), 0, O_RDONLY);
    PMemMapping view(file.get(), 4000, 4010, O_RDONLY);
    EXPECT_EQ(file.use_count(), 2);
    copy = view;
    // Copying a view shares its mapping and does not take another share of the file object.
    EXPECT_EQ(view.mapping().use_count(), 2);
    file->close();  // closing the mapping object leaves its views valid
  }
  // Both file and view are gone here, so the one remaining share is held through the copy's
  // mapping.
  EXPECT_EQ(copy.mapping()->file().use_count(), 1);
  EXPECT_EQ(static_cast<unsigned char>(copy.data()[3]), 4003 % 251);
  copy.release();
  EXPECT_FALSE(copy);
  EXPECT_EQ(copy.size(), 0u);
}

}  // namespace
