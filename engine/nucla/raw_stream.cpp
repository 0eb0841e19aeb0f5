/*
 * Moves bytes for the raw streams and decides when a state change becomes an exception. read() and
 * write() run the subclass's transfer under a sentry, which zeroes the throw mask, so bits set
 * meanwhile raise nothing. Once the sentry is gone they pass the state through clear(), which
 * raises for the bits the exception mask selects.
 */
#include "nucla/raw_stream.h"

namespace nucla {

namespace {
// Bad outranks end of file, which outranks fail. A short read raising 2 | 4 = 6 reports end of
// file; with only 4 in the exception mask it reports fail.
const char* failure_text(int32_t bits) {
  if (bits & raw_ios::badbit) return "raw stream object has badbit set";
  if (bits & raw_ios::eofbit) return "end-of-file condition on a raw stream object";
  if (bits & raw_ios::failbit) return "raw stream object has failbit set";
  return "raw stream object has illegal state bit set";
}
}  // namespace

void raw_ios::clear(int32_t state) {
  state_ = state;
  int32_t raised = state & exception_mask_ & throw_mask_;
  if (raised != 0) throw raw_stream_failure(failure_text(raised));
}

void raw_ios::setstate_in_handler(int32_t bits) {
  state_ |= bits;
  if ((state_ & exception_mask_) != 0) throw;
}

void raw_ios::close() {
  if (state_ == closedstate) return;
  close_hook();
  state_ = closedstate;
}

int64_t raw_ios::tell() {
  if ((state_ & (badbit | failbit)) != 0) return -1;
  int64_t position = seek(0, 1);
  if (position == -1 && state_ != closedstate) clear(state_ | failbit);
  return position;
}

int64_t raw_ios::seek(int64_t, int) {
  return -1;
}

raw_istream& raw_istream::read(void* buffer, std::size_t n) {
  last_count_ = 0;
  // Closed is -1, so it stops here too; fail alone does not stop a read.
  if ((rdstate() & (badbit | eofbit)) != 0 || n == 0) return *this;
  std::size_t got;
  {
    sentry guard(*this);
    try {
      got = read_data(buffer, n);
    } catch (...) {
      setstate_in_handler(badbit);
      return *this;
    }
  }
  last_count_ = got;
  clear(rdstate());
  if (got < n && !is_closed()) clear(rdstate() | eofbit | failbit);
  return *this;
}

raw_ostream& raw_ostream::write(const void* buffer, std::size_t n) {
  last_count_ = 0;
  if (rdstate() != goodbit || n == 0) return *this;
  std::size_t put;
  {
    sentry guard(*this);
    try {
      put = write_data(buffer, n);
    } catch (...) {
      setstate_in_handler(badbit);
      return *this;
    }
  }
  last_count_ = put;
  clear(rdstate());
  if (put < n && !is_closed()) clear(rdstate() | failbit);
  return *this;
}

}  // namespace nucla
