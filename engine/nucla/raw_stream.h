// Raw binary streams: the byte channels the cube file reader and writer talk to.
//
// A stream keeps a state word (0 good; bits: 1 bad, 2 end of file, 4 fail; -1 closed, which reads as every bit)
// and raises only for the bits its owner put into the exception mask. Subclasses supply the transfer
// (read_data/write_data) and, where they can, seek(); a short transfer sets fail (and end of file when reading),
// an exception from the transfer sets bad and is swallowed unless bad is in the mask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ios>

namespace nucla {

// The failure a raw stream raises; what() is exactly the stream's own text (libstdc++'s ios_base::failure would
// append its own words).
class raw_stream_failure : public std::ios_base::failure {
 public:
  explicit raw_stream_failure(const char* text) : std::ios_base::failure(text), text_(text) {}
  const char* what() const noexcept override { return text_; }

 private:
  const char* text_;  // one of the fixed texts, never freed
};

class raw_ios {
 public:
  static constexpr int32_t goodbit = 0;
  static constexpr int32_t badbit = 1;
  static constexpr int32_t eofbit = 2;
  static constexpr int32_t failbit = 4;
  static constexpr int32_t closedstate = -1;

  // While a sentry lives, state changes raise nothing; the saved throw mask comes back however the scope ends.
  class sentry {
   public:
    explicit sentry(raw_ios& stream) : stream_(stream), saved_(stream.throw_mask_) { stream.throw_mask_ = 0; }
    ~sentry() { stream_.throw_mask_ = saved_; }
    sentry(const sentry&) = delete;
    sentry& operator=(const sentry&) = delete;

   private:
    raw_ios& stream_;
    int32_t saved_;
  };

  virtual ~raw_ios() = default;
  raw_ios(const raw_ios&) = delete;
  raw_ios& operator=(const raw_ios&) = delete;

  // Replaces the state; raises raw_stream_failure when state & exception mask & throw mask is not 0.
  void clear(int32_t state = goodbit);
  int32_t rdstate() const { return state_; }
  bool good() const { return state_ == goodbit; }
  bool bad() const { return (state_ & badbit) != 0; }
  bool eof() const { return (state_ & eofbit) != 0; }
  bool fail() const { return (state_ & failbit) != 0; }
  bool is_closed() const { return state_ == closedstate; }

  int32_t exceptions() const { return exception_mask_; }
  void exceptions(int32_t mask) { exception_mask_ = mask; }

  // Runs close_hook once and leaves the stream closed; nothing on a closed stream.
  void close();

  // The position: -1 at once when bad or fail is set; otherwise seek(0, current). A stream that cannot tell
  // (seek answers -1) and is not closed gets fail added, through clear().
  int64_t tell();

  // Moves to `offset` from the start (whence 0), the current position (1) or the end (2); answers the new
  // position, or -1 when the stream cannot seek, as the base does.
  virtual int64_t seek(int64_t offset, int whence);

 protected:
  raw_ios() = default;
  // Releases what the stream holds; the base holds nothing.
  virtual void close_hook() {}
  // Sets the state without any check: for construction of streams that start closed.
  void init_state(int32_t state) { state_ = state; }
  // Inside a catch handler only: ORs `bits` into the state and rethrows the exception being handled when the
  // new state has a bit of the exception mask.
  void setstate_in_handler(int32_t bits);

 private:
  int32_t state_ = goodbit;
  int32_t exception_mask_ = 0;
  int32_t throw_mask_ = -1;
};

class raw_istream : public virtual raw_ios {
 public:
  // Reads up to n bytes: nothing when n is 0 or the stream has bad or end of file set. Fewer bytes than asked
  // set end of file and fail. Returns the stream.
  raw_istream& read(void* buffer, std::size_t n);
  // The number of bytes the last read moved.
  std::size_t gcount() const { return last_count_; }

 protected:
  // Reads at most n bytes into buffer and answers how many it read; may raise.
  virtual std::size_t read_data(void* buffer, std::size_t n) = 0;

 private:
  std::size_t last_count_ = 0;
};

class raw_ostream : public virtual raw_ios {
 public:
  // Writes n bytes: nothing when n is 0 or any state bit is set. Fewer bytes than asked set fail.
  raw_ostream& write(const void* buffer, std::size_t n);
  // The number of bytes the last write moved.
  std::size_t pcount() const { return last_count_; }

 protected:
  // Writes at most n bytes and answers how many it wrote; may raise.
  virtual std::size_t write_data(const void* buffer, std::size_t n) = 0;

 private:
  std::size_t last_count_ = 0;
};

// A raw stream over a stream object S (Direction is raw_istream or raw_ostream). It starts good over a stream and
// closed without one; closing deletes S when the wrapper owns it. The destructor closes, so the close that runs
// then is this class's: a subclass that must flush on close closes in its own destructor.
template <class S, class Direction>
class raw_stream_wrapper : public Direction {
 public:
  explicit raw_stream_wrapper(S* stream = nullptr, bool owns = false) : stream_(stream), owns_(owns) {
    if (stream == nullptr) this->init_state(raw_ios::closedstate);
  }
  ~raw_stream_wrapper() override { this->close(); }

  S* stream() const { return stream_; }
  bool owns() const { return owns_; }

 protected:
  void close_hook() override {
    if (owns_) {
      S* s = stream_;
      stream_ = nullptr;
      delete s;
    }
  }

 private:
  S* stream_;
  bool owns_;
};

}  // namespace nucla
