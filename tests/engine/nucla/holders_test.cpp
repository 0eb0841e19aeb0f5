/*
 * Exercises the pointer and descriptor holders, the value saver, the mutex guards, the singleton
 * and the cleanup links through effects a caller can observe. Ownership is followed with static
 * counters or by asking the system whether a descriptor number is still open, so holders often
 * live in an inner block and the checks come after it. The counters are shared by the whole
 * process, so a test that makes Counted objects has to bring alive back to 0 for the next one.
 */
#include "nucla/holders.h"
#include "nucla/mutex.h"
#include "nucla/singleton.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace {

using namespace nucla;

struct Counted {
  Counted() { ++alive; }
  ~Counted() { --alive; }
  static inline int alive = 0;
};

// Records what its holder holds while it is being destroyed.
struct LooksBack {
  // The object calls get() on the holder while dying, so the holder's storage must still exist at
  // that moment.
  explicit LooksBack(PTSafePtr<LooksBack>* h) : holder(h) {}
  ~LooksBack() { seen = holder->get(); }
  PTSafePtr<LooksBack>* holder;
  static inline LooksBack* seen = nullptr;
};

TEST(SafePtr, ResetToHeldPointerKeepsTheObject) {
  PTSafePtr<Counted> p(new Counted);
  // Freeing the old pointer without comparing it to the new one would drop alive to 0 and leave p
  // holding a dead object.
  p.reset(p.get());
  EXPECT_EQ(Counted::alive, 1);
  p.reset();
  EXPECT_EQ(Counted::alive, 0);
}

TEST(SafePtr, HolderForgetsTheObjectBeforeFreeingIt) {
  PTSafePtr<LooksBack> holder;
  holder.reset(new LooksBack(&holder));
  // Kept as a raw pointer to compare with what the first object's destructor saw; deleting before
  // storing would show the first object instead.
  auto* second = new LooksBack(&holder);
  holder.reset(second);
  EXPECT_EQ(LooksBack::seen, second);
  {
    // The same rule applied to the holder's own destructor: the pointer has to be cleared before
    // the delete, so seen changes from second to null.
    PTSafePtr<LooksBack> scoped;
    scoped.reset(new LooksBack(&scoped));
  }
  EXPECT_EQ(LooksBack::seen, nullptr);
}

TEST(SafePtr, VectorFormsRunEveryElementDestructor) {
  {
    // Three elements here and two in b make the 5 expected below.
    PTSafePtr<Counted, VectorPtr> a(new Counted[3]);
    PTVSafePtr<Counted> b(new Counted[2]);
    auto v = PTSimpleVector<std::string>::allocate(4);
    v[3] = "kept in the array";
    EXPECT_EQ(Counted::alive, 5);
    EXPECT_EQ(v[0], "");
  }
  EXPECT_EQ(Counted::alive, 0);
  PTMallocPtr<char> m(static_cast<char*>(std::malloc(16)));  // freed with free(), or the sanitizer objects
  std::strcpy(m.get(), "path");
  EXPECT_STREQ(m.get(), "path");
}

TEST(SafePtr, MoveAndReleaseHandOverOwnership) {
  PTSafePtr<Counted> a(new Counted);
  PTSafePtr<Counted> b(std::move(a));
  EXPECT_FALSE(a);
  // release() gives the object up without deleting it, so alive stays 1 and the test has to delete
  // raw itself.
  Counted* raw = b.release();
  EXPECT_FALSE(b);
  EXPECT_EQ(Counted::alive, 1);
  delete raw;
}

bool fd_open(int fd) {
  // F_GETFD only reads the descriptor's flags, so asking changes nothing; it fails with -1 once
  // the number is closed.
  return fcntl(fd, F_GETFD) != -1;
}

TEST(SafeHandle, ClosesDescriptorsAndIgnoresNegativeOnes) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    PTSafeHandle<int> none(-1);
    PTSafeHandle<int> read_end(fds[0]);
    EXPECT_FALSE(none.valid());
    EXPECT_TRUE(read_end.valid());
  }
  EXPECT_FALSE(fd_open(fds[0]));
  PTSafeHandle<int> write_end(fds[1]);
  write_end.reset(fds[1]);  // same descriptor: stays open
  EXPECT_TRUE(fd_open(fds[1]));
  // Closing leaves -1 behind, so the second close() below finds nothing to close and answers 0
  // too.
  EXPECT_EQ(write_end.close(), 0);
  EXPECT_FALSE(fd_open(fds[1]));
  EXPECT_EQ(write_end.get(), -1);
  EXPECT_EQ(write_end.close(), 0);
}

TEST(SafeHandle, GzipStreamIsFlushedAndClosed) {
  test_support::TempDir dir("nucla_gz");
  const std::string path = dir.file("cube.gz");
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  {
    // gzdopen takes the descriptor over, and closing the stream closes fd as well, so the test
    // never closes it itself.
    PTSafeHandle<GZFileHandle> out(gzdopen(fd, "wb"));
    ASSERT_TRUE(out.valid());
    ASSERT_EQ(gzwrite(out.get(), "cube", 4), 4);
  }
  EXPECT_FALSE(fd_open(fd));
  PTSafeHandle<GZFileHandle> in(gzopen(path.c_str(), "rb"));
  char buf[8] = {};
  EXPECT_EQ(gzread(in.get(), buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "cube");
  EXPECT_EQ(in.close(), Z_OK);
}

TEST(VSaver, RestoresOnNormalExitAndOnException) {
  bool busy = false;
  {
    // The two-argument form saves the old value and assigns the new one; the one-argument form
    // below only saves.
    vsaver<bool> guard(busy, true);
    EXPECT_TRUE(busy);
  }
  EXPECT_FALSE(busy);
  int depth = 1;
  try {
    vsaver<int> guard(depth);
    depth = 7;
    throw std::runtime_error("leave");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(depth, 1);
  {
    vsaver<int> guard(depth);
    depth = 9;
    guard.set_restore(false);
  }
  EXPECT_EQ(depth, 9);
}

TEST(ThreadMutex, OwnerReentersOthersWait) {
  PThreadMutex m;
  // Starts true, so the false expected later proves that the other thread ran and was refused.
  std::atomic<bool> other_got_it{true};
  {
    PTGuard<PThreadMutex> outer(m);
    PTRGuard<PThreadMutex> inner(&m);
    // The attempt needs another thread, because the owner would be let in again. Joining inside
    // the block keeps both guards locked meanwhile.
    std::thread([&] {
      other_got_it = m.try_acquire();
      if (other_got_it) m.release();
    }).join();
  }
  EXPECT_FALSE(other_got_it);
  std::thread([&] {
    other_got_it = m.try_acquire();
    if (other_got_it) m.release();
  }).join();
  EXPECT_TRUE(other_got_it);
  PTSafeGuard<PThreadMutex> none(static_cast<PThreadMutex*>(nullptr));
  EXPECT_EQ(none.mutex(), nullptr);
}

struct Payload {
  Payload() { ++made; }
  int value = 42;
  static inline std::atomic<int> made{0};
};

struct CountedPayload : PRefCounted {};

TEST(Singleton, CreatesOnceAndReturnsTheSamePayload) {
  std::vector<std::thread> threads;
  std::atomic<Payload*> seen[4] = {};
  for (int i = 0; i < 4; ++i) threads.emplace_back([&, i] { seen[i] = &PTSingleton<Payload>::instance(); });
  for (auto& t : threads) t.join();
  for (auto& s : seen) EXPECT_EQ(s.load(), &PTSingleton<Payload>::instance());
  EXPECT_EQ(Payload::made, 1);
  EXPECT_EQ(PTSingleton<Payload>::instance().value, 42);

  CountedPayload& counted = PTSingleton<CountedPayload>::instance();
  EXPECT_EQ(counted.refcount(), 1);  // the singleton holds one reference
  using Forever = PTSingleton<Payload, PTSingletonStrategy<PSingletonBase::immortal_mode, 0, PVoidMutex>>;
  // The strategy is part of the type, so Forever makes a Payload of its own. The check that made
  // is 1 has to come before this line.
  EXPECT_EQ(&Forever::instance(), &Forever::instance());
  EXPECT_NE(&Forever::instance(), &PTSingleton<Payload>::instance());
}

TEST(CleanupObject, LinksStartSelfAndUnlinkOnDestruction) {
  PCleanupObject head;
  EXPECT_FALSE(head.linked());
  {
    PCleanupObject a, b;
    a.link_after(&head);
    b.link_after(&a);
    // The links form a ring: b was put after a, so it is also the one before head. Leaving the
    // block destroys b, then a, and head points to itself again.
    EXPECT_EQ(head.next(), &a);
    EXPECT_EQ(head.previous(), &b);
  }
  EXPECT_FALSE(head.linked());
  EXPECT_EQ(head.next(), &head);
  auto* heap = new PCleanupObject;
  heap->link_after(&head);
  heap->cleanup();
  EXPECT_FALSE(head.linked());
}

}  // namespace
