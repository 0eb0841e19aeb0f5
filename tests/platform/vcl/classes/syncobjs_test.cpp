/*
 * Tests that a critical section may be entered repeatedly by the thread holding it and keeps other
 * threads out until each entry has been matched by a leave. It also works with the standard lock
 * guard.
 */
#include "vcl/classes/syncobjs.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace vcl;

// The attempt needs a thread of its own, since the owner would simply enter again. Joining before
// the return makes the plain bool readable here, and a successful entry is undone so that the
// probe leaves no lock behind.
bool other_thread_can_enter(TCriticalSection& cs) {
  bool entered = false;
  std::thread([&] {
    entered = cs.TryEnter();
    if (entered) cs.Leave();
  }).join();
  return entered;
}

TEST(CriticalSection, ReentrantForItsOwnerExclusiveForOthers) {
  TCriticalSection cs;
  cs.Enter();
  cs.Enter();  // a second entry by the owner does not block
  EXPECT_FALSE(other_thread_can_enter(cs));
  cs.Leave();
  EXPECT_FALSE(other_thread_can_enter(cs)) << "held until left as often as entered";
  cs.Leave();
  EXPECT_TRUE(other_thread_can_enter(cs));
  {
    std::lock_guard<TCriticalSection> hold(cs);
    EXPECT_FALSE(other_thread_can_enter(cs));
  }
  EXPECT_TRUE(other_thread_can_enter(cs));
}

}  // namespace
