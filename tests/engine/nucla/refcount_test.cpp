/*
 * Checks the two shared pointers: the direct one keeps its count inside the object through
 * PRefCounted, while the indirect one keeps it in a separate node and so works for a class without
 * a count. Objects report their destruction to counters or statics outside themselves, which can
 * still be read after the last pointer is gone. An object starts with a count of 0, a pointer that
 * takes it adds one, and the last release deletes it unless the object overrides that.
 */
#include "nucla/refcount.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using nucla::PRefCounted;
using nucla::PTDirectSmartPtr;
using nucla::PTIndirectSmartPtr;

// Counts constructions and destructions, and which destructor ran last.
struct Census {
  int made = 0;
  int destroyed = 0;
  int derived_destroyed = 0;
};

struct Tracked : PRefCounted {
  // The census is held by reference and written by the destructor, so it has to be declared before
  // the pointers that own the object.
  explicit Tracked(Census& c) : census(c) { ++census.made; }
  ~Tracked() override { ++census.destroyed; }
  Census& census;
};

struct DerivedTracked : Tracked {
  using Tracked::Tracked;
  // Runs before ~Tracked for the same object, so deleting one DerivedTracked adds one to both
  // counters.
  ~DerivedTracked() override { ++census.derived_destroyed; }
};

TEST(CountedPointer, LastReleaseDeletesOnceThroughMostDerivedDestructor) {
  Census c;
  {
    PTDirectSmartPtr<Tracked> a(new DerivedTracked(c));
    EXPECT_EQ(a->refcount(), 1);
    {
      PTDirectSmartPtr<Tracked> b = a;
      PTDirectSmartPtr<Tracked> d;
      d = b;
      EXPECT_EQ(a->refcount(), 3);
      EXPECT_EQ(a.use_count(), 3);
      EXPECT_TRUE(a == d);
    }
    EXPECT_EQ(a->refcount(), 1);
    EXPECT_EQ(c.destroyed, 0);
  }
  EXPECT_EQ(c.made, 1);
  EXPECT_EQ(c.destroyed, 1);
  EXPECT_EQ(c.derived_destroyed, 1);
}

TEST(CountedPointer, SelfAndSameObjectAssignmentKeepCounts) {
  Census c;
  PTDirectSmartPtr<Tracked> a(new Tracked(c));
  PTDirectSmartPtr<Tracked> b = a;
  auto& alias = a;  // avoids the self-assignment warning while still assigning a to itself
  a = alias;
  EXPECT_EQ(a->refcount(), 2);
  a = b;
  EXPECT_EQ(a->refcount(), 2);
  // The count lives in the object, so a raw pointer to it can be assigned without starting a
  // second count. Assigning what is already held must leave the count at 2.
  a = b.get();
  a.reset(a.get());
  EXPECT_EQ(a->refcount(), 2);
  EXPECT_EQ(c.destroyed, 0);
}

TEST(CountedPointer, EmptyPointersTouchNoCount) {
  PTDirectSmartPtr<Tracked> a;
  PTDirectSmartPtr<Tracked> b = a;
  PTDirectSmartPtr<Tracked> d(nullptr);
  d = b;
  d.reset();
  EXPECT_FALSE(a);
  EXPECT_EQ(a.get(), nullptr);
  EXPECT_EQ(a.use_count(), 0);
  EXPECT_TRUE(a == nullptr);
}

TEST(CountedPointer, MovesTransferWithoutCounting) {
  Census c;
  PTDirectSmartPtr<Tracked> a(new Tracked(c));
  PTDirectSmartPtr<Tracked> b(std::move(a));
  EXPECT_FALSE(a);
  // The source gave its share away, so the count is 1 and not 2.
  EXPECT_EQ(b->refcount(), 1);
  PTDirectSmartPtr<Tracked> d(new Tracked(c));
  d = std::move(b);  // drops d's own object
  EXPECT_EQ(c.destroyed, 1);
  EXPECT_EQ(d->refcount(), 1);
}

TEST(CountedPointer, DerivedToBaseConversionShares) {
  Census c;
  PTDirectSmartPtr<DerivedTracked> derived(new DerivedTracked(c));
  PTDirectSmartPtr<Tracked> base = derived;
  EXPECT_EQ(base->refcount(), 2);
  // base is now the sole holder, and its release must still reach the derived destructor.
  derived.reset();
  EXPECT_EQ(c.destroyed, 0);
  base.reset();
  EXPECT_EQ(c.derived_destroyed, 1);
}

// The old object's destructor looks back into the pointer that dropped it.
struct Watcher : PRefCounted {
  explicit Watcher(PTDirectSmartPtr<Watcher>* h) : holder(h) {}
  ~Watcher() override { seen = holder->get(); }
  PTDirectSmartPtr<Watcher>* holder;
  // Starts at a value that is neither null nor a created object, so the results checked below can
  // only come from a destructor that ran.
  static inline Watcher* seen = reinterpret_cast<Watcher*>(1);
};

TEST(CountedPointer, OldObjectDiesAfterTheNewOneIsStored) {
  PTDirectSmartPtr<Watcher> holder;
  holder.reset(new Watcher(&holder));
  auto* second = new Watcher(&holder);
  // Drops the first object, whose destructor must already find second in the holder; releasing
  // before storing would show it the old pointer.
  holder = second;
  EXPECT_EQ(Watcher::seen, second);
  holder.reset();
  EXPECT_EQ(Watcher::seen, nullptr);
}

// A static object that must never be deleted, and one whose keep_alive answers true.
struct Immortal : PRefCounted {
  // Returns without deleting, so a static object survives its count reaching 0.
  uintptr_t release_instance(uintptr_t arg) noexcept override { return arg; }
};
struct KeptAlive : PRefCounted {
  // Makes the last release leave the object in place, which an object on the stack needs.
  bool keep_alive() const noexcept override { return true; }
};

TEST(CountedPointer, ReleaseOverridesAndKeepAlivePreventDeletion) {
  static Immortal immortal;
  { PTDirectSmartPtr<Immortal> p(&immortal); }
  EXPECT_EQ(immortal.refcount(), 0);
  KeptAlive kept;  // on the stack: deleting it would be caught by the sanitizer
  { PTDirectSmartPtr<KeptAlive> p(&kept); }
  EXPECT_EQ(kept.refcount(), 0);
}

// The name contexts inherit the counted base virtually.
struct VirtualA : virtual PRefCounted {};
struct VirtualB : virtual PRefCounted {};
// Virtual inheritance leaves a single PRefCounted in the object, so pointers to Diamond, VirtualA
// and VirtualB all change the same count, which gives the 3 below.
struct Diamond : VirtualA, VirtualB {
  explicit Diamond(int& d) : destroyed(d) {}
  ~Diamond() override { ++destroyed; }
  int& destroyed;
};

TEST(CountedPointer, WorksThroughVirtualBase) {
  int destroyed = 0;
  {
    PTDirectSmartPtr<Diamond> p(new Diamond(destroyed));
    PTDirectSmartPtr<VirtualA> a = p;
    PTDirectSmartPtr<VirtualB> b = p;
    EXPECT_EQ(p->refcount(), 3);
  }
  EXPECT_EQ(destroyed, 1);
}

struct Value : PRefCounted {
  int v = 0;
};

TEST(CountedPointer, CopiedObjectStartsUnheld) {
  PTDirectSmartPtr<Value> a(new Value);
  // The count describes who holds one particular object, so a copy starts at 0 even though a holds
  // the original.
  Value copy(*a);
  EXPECT_EQ(copy.refcount(), 0);
  // Assigning back carries v over but must keep the target's count at 1, since a still holds it.
  copy.v = 5;
  *a = copy;
  EXPECT_EQ(a->refcount(), 1);
  EXPECT_EQ(a->v, 5);
}

// Has no count of its own, which is the case the indirect pointer serves.
struct Plain {
  explicit Plain(int& d) : destroyed(d) {}
  ~Plain() { ++destroyed; }
  int& destroyed;
};

TEST(IndirectPointer, SharesOneNodeAndDeletesTheObjectOnce) {
  int destroyed = 0;
  {
    PTIndirectSmartPtr<Plain> a(new Plain(destroyed));
    PTIndirectSmartPtr<Plain> b = a;
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a.use_count(), 2);
    b.reset(b.get());  // the object already held: no second node
    EXPECT_EQ(a.use_count(), 2);
    // b leaves the shared node for a new one, so both counts become 1 and the first object lives
    // on through a.
    b.reset(new Plain(destroyed));
    EXPECT_EQ(a.use_count(), 1);
    EXPECT_EQ(b.use_count(), 1);
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 2);
}

TEST(IndirectPointer, EmptyPointerHasNoNode) {
  // No node is made for a null object, so the count is 0 and not 1.
  PTIndirectSmartPtr<Plain> a(static_cast<Plain*>(nullptr));
  PTIndirectSmartPtr<Plain> b = a;
  EXPECT_EQ(b.get(), nullptr);
  EXPECT_EQ(b.use_count(), 0);
}

TEST(CountedPointer, ConcurrentCopiesAndReleasesBalance) {
  Census c;
  PTDirectSmartPtr<Tracked> shared(new Tracked(c));
  auto churn = [&shared] {
    // Each turn takes and drops two shares, which makes 800000 of each over the four threads. A
    // lost update would leave the count off 1 or delete the object early; shared keeps its own
    // share until the threads have been joined.
    for (int i = 0; i < 100000; ++i) {
      PTDirectSmartPtr<Tracked> local = shared;  // reads of one pointer object from two threads are safe
      PTDirectSmartPtr<Tracked> other = local;
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(churn);
  for (auto& t : threads) t.join();
  EXPECT_EQ(shared->refcount(), 1);
  shared.reset();
  EXPECT_EQ(c.destroyed, 1);
}

}  // namespace
