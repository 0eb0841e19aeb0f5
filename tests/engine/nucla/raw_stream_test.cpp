/*
 * Checks how the raw streams turn the outcome of a transfer into state bits, byte counts and
 * exceptions. StoreIn and StoreOut plug the transfer functions into the library's wrapper, and a
 * Store plays the device behind them. A test prepares the Store, calls the stream and then looks
 * at rdstate() and at gcount() or pcount(). Whether a state also raises depends on the mask given
 * to exceptions(), and failure_of turns a raised failure into text that can be compared.
 */
#include "nucla/raw_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

using nucla::raw_ios;

// The stream object under the wrappers: a byte store with knobs for short transfers, faults and seeking.
struct Store {
  std::string bytes;
  std::size_t pos = 0;
  std::size_t limit = std::string::npos;  // at most this many bytes per transfer
  bool fault = false;                     // the next transfer raises
  int64_t seek_answer = 0;
  int seeks = 0;
  // Points to a counter owned by the test, since the Store itself is gone when the deletion is
  // checked; null means not counted.
  int* deleted = nullptr;
  ~Store() {
    if (deleted) ++*deleted;
  }
};

class StoreIn : public nucla::raw_stream_wrapper<Store, nucla::raw_istream> {
 public:
  using raw_stream_wrapper::raw_stream_wrapper;
  int64_t seek(int64_t, int) override {
    // Counting the calls lets a test tell that tell() answered -1 without asking the device.
    ++stream()->seeks;
    return stream()->seek_answer;
  }

 protected:
  std::size_t read_data(void* buffer, std::size_t n) override {
    Store& s = *stream();
    // Raised before any byte moves, so the count stays 0. The flag is not cleared here, and
    // transfers keep raising until the test resets it.
    if (s.fault) throw std::runtime_error("device gone");
    // Takes the smallest of the bytes asked for, the limit and the bytes left: asking for 10 with
    // 4 left moves 4. pos advances only by k, so it does not pass the end of bytes.
    std::size_t k = std::min({n, s.limit, s.bytes.size() - s.pos});
    std::memcpy(buffer, s.bytes.data() + s.pos, k);
    s.pos += k;
    return k;
  }
};

class StoreOut : public nucla::raw_stream_wrapper<Store, nucla::raw_ostream> {
 public:
  using raw_stream_wrapper::raw_stream_wrapper;

 protected:
  std::size_t write_data(const void* buffer, std::size_t n) override {
    Store& s = *stream();
    if (s.fault) throw std::runtime_error("device gone");
    std::size_t k = std::min(n, s.limit);
    s.bytes.append(static_cast<const char*>(buffer), k);
    return k;
  }
};

Store* counted(int* deleted) {
  auto* s = new Store;
  s->deleted = deleted;
  return s;
}

constexpr const char* kBadText = "raw stream object has badbit set";
constexpr const char* kEofText = "end-of-file condition on a raw stream object";
constexpr const char* kFailText = "raw stream object has failbit set";

// Runs op and answers the failure text it raised, if any.
template <class Op>
std::optional<std::string> failure_of(Op op) {
  // Only stream failures are caught; an exception of another kind, such as one from the device,
  // goes on to the caller.
  try {
    op();
  } catch (const std::ios_base::failure& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

TEST(RawIstream, ReadOutcomes) {
  // A row gives the starting state, the bytes available and asked for, the throw mask, and then
  // the expected count, state and text. State 6 is eofbit and failbit together. When both are
  // masked, the end-of-file text wins.
  const struct {
    const char* name;
    int32_t start_state;
    std::size_t available;
    std::size_t want;
    int32_t mask;
    std::size_t count;
    int32_t state;
    const char* raised;
  } cases[] = {
      {"full read", 0, 10, 10, raw_ios::failbit, 10, 0, nullptr},
      {"zero bytes keep the state", raw_ios::failbit, 10, 0, 0, 0, raw_ios::failbit, nullptr},
      {"short read sets eof and fail", 0, 4, 10, 0, 4, 6, nullptr},
      {"short read, fail masked", 0, 4, 10, raw_ios::failbit, 4, 6, kFailText},
      {"short read, eof tested before fail", 0, 4, 10, raw_ios::eofbit | raw_ios::failbit, 4, 6, kEofText},
      {"fail alone does not stop a read", raw_ios::failbit, 10, 3, 0, 3, raw_ios::failbit, nullptr},
      {"eof stops a read", raw_ios::eofbit, 10, 3, 0, 0, raw_ios::eofbit, nullptr},
      {"bad stops a read", raw_ios::badbit, 10, 3, 0, 0, raw_ios::badbit, nullptr},
  };
  for (const auto& c : cases) {
    Store store;
    store.bytes = std::string(c.available, 'x');
    StoreIn in(&store);
    // clear() raises when the new state is masked, so the starting state is set while the mask is
    // still empty.
    in.clear(c.start_state);
    in.exceptions(c.mask);
    char buf[16];
    auto raised = failure_of([&] { in.read(buf, c.want); });
    // The count and state are checked in the raising rows too: both must be stored before the
    // exception leaves read().
    EXPECT_EQ(in.gcount(), c.count) << c.name;
    EXPECT_EQ(in.rdstate(), c.state) << c.name;
    EXPECT_EQ(raised, c.raised ? std::optional<std::string>(c.raised) : std::nullopt) << c.name;
  }
}

TEST(RawIstream, FaultInTransferSetsBadAndIsSwallowedUnlessMasked) {
  Store store;
  store.bytes = "abc";
  store.fault = true;
  StoreIn quiet(&store);
  // badbit is not in this mask, so the device's exception is swallowed and shows only as state.
  quiet.exceptions(raw_ios::failbit);
  char buf[4];
  EXPECT_NO_THROW(quiet.read(buf, 3));
  EXPECT_EQ(quiet.rdstate(), raw_ios::badbit);
  EXPECT_EQ(quiet.gcount(), 0u);

  StoreIn loud(&store);
  loud.exceptions(raw_ios::badbit | raw_ios::failbit);
  try {
    loud.read(buf, 3);
    ADD_FAILURE() << "the transfer's exception should continue";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "device gone");  // the same exception, not a stream failure
  }
  EXPECT_EQ(loud.rdstate(), raw_ios::badbit);
  // The sentry gave the throw mask back on the way out: masked states raise again.
  EXPECT_EQ(failure_of([&] { loud.clear(raw_ios::failbit); }), kFailText);
}

TEST(RawOstream, WriteOutcomes) {
  Store store;
  StoreOut out(&store);
  out.write("hello", 5);
  EXPECT_EQ(store.bytes, "hello");
  EXPECT_EQ(out.pcount(), 5u);

  // Only "wo" of "world" gets through, which is why the store holds "hellowo" from here on.
  store.limit = 2;
  out.write("world", 5);
  EXPECT_EQ(out.rdstate(), raw_ios::failbit);  // short write: fail only
  EXPECT_EQ(out.pcount(), 2u);
  out.write("more", 4);  // any state bit stops writing
  EXPECT_EQ(store.bytes, "hellowo");
  // A refused write sets the count to 0 instead of leaving the 2 from the write before.
  EXPECT_EQ(out.pcount(), 0u);

  out.clear(raw_ios::eofbit);
  out.write("x", 1);
  EXPECT_EQ(store.bytes, "hellowo");

  out.clear();
  out.exceptions(raw_ios::failbit);
  // The limit of 2 still holds, so writing 3 bytes comes up short and raises through the masked
  // failbit.
  EXPECT_EQ(failure_of([&] { out.write("abc", 3); }), kFailText);

  out.clear();
  store.fault = true;
  out.exceptions(raw_ios::badbit);
  EXPECT_THROW(out.write("abc", 3), std::runtime_error);
  EXPECT_EQ(out.rdstate(), raw_ios::badbit);
}

TEST(RawStreamWrapper, ClosingRunsTheHookOnceAndDeletesOnlyOwnedStreams) {
  int deleted = 0;
  {
    // true makes the wrapper the owner, so close() deletes the Store and sets the stream pointer
    // to null.
    StoreIn owner(counted(&deleted), true);
    owner.close();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(owner.stream(), nullptr);
    owner.close();
    EXPECT_TRUE(owner.is_closed());
  }
  EXPECT_EQ(deleted, 1);  // the destructor's close found the stream closed

  Store borrowed;
  // This Store lives on the stack, so a wrapper that does not own it must leave it alone when it
  // is destroyed.
  borrowed.deleted = &deleted;
  { StoreOut user(&borrowed, false); }
  EXPECT_EQ(deleted, 1);
  borrowed.deleted = nullptr;

  { StoreIn owner(counted(&deleted), true); }
  EXPECT_EQ(deleted, 2);  // destruction closes
}

TEST(RawStreamWrapper, WithoutAStreamItStartsClosedAndMovesNothing) {
  StoreIn in;
  StoreOut out;
  EXPECT_EQ(in.rdstate(), raw_ios::closedstate);
  EXPECT_TRUE(in.bad() && in.eof() && in.fail() && !in.good());
  char buf[2];
  in.exceptions(raw_ios::failbit | raw_ios::eofbit);
  // The masked bits are already set, yet the call returns quietly: it moves nothing and raises
  // nothing.
  in.read(buf, 2);
  out.write("ab", 2);
  EXPECT_EQ(in.gcount(), 0u);
  EXPECT_EQ(out.pcount(), 0u);
  EXPECT_EQ(in.tell(), -1);
}

TEST(RawIos, TellAsksSeekOnlyOnAHealthyStream) {
  Store store;
  store.seek_answer = 42;
  StoreIn in(&store);
  EXPECT_EQ(in.tell(), 42);
  EXPECT_EQ(store.seeks, 1);

  // With failbit or badbit set, tell() answers -1 by itself, so seeks stays at 1.
  in.clear(raw_ios::failbit);
  EXPECT_EQ(in.tell(), -1);
  in.clear(raw_ios::badbit);
  EXPECT_EQ(in.tell(), -1);
  EXPECT_EQ(store.seeks, 1);

  in.clear();
  // An answer of -1 from seek() is a failure, which tell() records as failbit and raises if that
  // bit is masked.
  store.seek_answer = -1;
  EXPECT_EQ(in.tell(), -1);
  EXPECT_EQ(in.rdstate(), raw_ios::failbit);

  in.clear();
  in.exceptions(raw_ios::failbit);
  EXPECT_EQ(failure_of([&] { in.tell(); }), kFailText);

  // The base class cannot seek.
  StoreOut out(&store);
  EXPECT_EQ(out.tell(), -1);
  EXPECT_EQ(out.rdstate(), raw_ios::failbit);
}

TEST(RawIos, FailureTextsAndSentry) {
  Store store;
  StoreIn in(&store);
  // All bits are set in the mask, so even the illegal state 8 raises.
  in.exceptions(-1);
  // With both bits set, the badbit text is the one reported.
  EXPECT_EQ(failure_of([&] { in.clear(raw_ios::badbit | raw_ios::failbit); }), kBadText);
  EXPECT_EQ(failure_of([&] { in.clear(8); }), "raw stream object has illegal state bit set");
  EXPECT_EQ(failure_of([&] { in.clear(); }), std::nullopt);
  {
    // The sentry suspends the throw mask while it lives: the state still changes, but nothing is
    // raised.
    raw_ios::sentry quiet(in);
    EXPECT_EQ(failure_of([&] { in.clear(raw_ios::badbit); }), std::nullopt);
    EXPECT_EQ(in.rdstate(), raw_ios::badbit);
  }
  try {
    raw_ios::sentry quiet(in);
    // Leaving by an exception must restore the mask as well, which the clear() after the handler
    // shows by raising again.
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(failure_of([&] { in.clear(raw_ios::eofbit); }), kEofText);
}

}  // namespace
