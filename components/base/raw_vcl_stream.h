#pragma once
// The engine's raw binary streams over a class-library TStream, through which cube files are read and written.
// The adapters never own the stream in this system (an owning one deletes it when closed).
#include <cstddef>
#include <cstdint>

#include "nucla/raw_stream.h"
#include "vcl/classes/streams.h"

namespace Quorinutils {

template <class Direction>
class raw_vclstream : public nucla::raw_stream_wrapper<vcl::TStream, Direction> {
 public:
  explicit raw_vclstream(vcl::TStream* stream, bool owns = false)
      : nucla::raw_stream_wrapper<vcl::TStream, Direction>(stream, owns) {}

  // Origin 0 begin, 1 current, 2 end; any other origin, or a stream that cannot get there, answers -1.
  int64_t seek(int64_t offset, int origin) override {
    vcl::TStream* target = this->stream();
    if (!target || origin < 0 || origin > 2) return -1;
    int64_t pos = target->Seek(offset, static_cast<vcl::TSeekOrigin>(origin));
    return pos < 0 ? -1 : pos;
  }
};

class raw_vclistream : public raw_vclstream<nucla::raw_istream> {
 public:
  // A stream that cannot tell its position starts in the fail state.
  explicit raw_vclistream(vcl::TStream* stream, bool owns = false) : raw_vclstream(stream, owns) {
    if (!is_closed() && seek(0, 1) == -1) clear(rdstate() | failbit);
  }
  ~raw_vclistream() override { close(); }

 protected:
  // Short reads are no error here.
  std::size_t read_data(void* buffer, std::size_t n) override {
    int64_t got = stream()->Read(buffer, static_cast<int64_t>(n));
    return got < 0 ? 0 : static_cast<std::size_t>(got);
  }
};

class raw_vclostream : public raw_vclstream<nucla::raw_ostream> {
 public:
  explicit raw_vclostream(vcl::TStream* stream, bool owns = false) : raw_vclstream(stream, owns) {}
  ~raw_vclostream() override { close(); }

 protected:
  // All bytes or the class library's write error.
  std::size_t write_data(const void* buffer, std::size_t n) override {
    stream()->WriteBuffer(buffer, static_cast<int64_t>(n));
    return n;
  }
};

}  // namespace Quorinutils
