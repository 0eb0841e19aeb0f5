#include "tekvar/registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/expect_error.h"
#include "tekvar/errors.h"

namespace {

using namespace tekvar;
using test_support::error_code_of;

// The registry is process-wide and its ids depend on everything registered before; scenarios that check
// ids of a new engine run in a child that re-executes this test alone, whose exit code carries the verdict.
template <class F>
void in_fresh_process(F scenario) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        dup2(2, 1);  // the child's failure messages then show in the parent's report
        scenario();
        std::fflush(nullptr);
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

SLayout one(int id = kScalarInt32) {
  return SLayout().add(id, 0, "v");
}

TEST(Registry, IdsOfANewEngine) {
  in_fresh_process([] {
    // Whatever comes first, the scalar types take the first ids of the default typespace.
    const SType anon("", one());
    EXPECT_EQ(anon.id(), 1);
    EXPECT_EQ(SType(qualified_name("char")).id(), 0x40001);
    EXPECT_EQ(SType(qualified_name("string_ptr")).id(), 0x40011);
    EXPECT_EQ(SType(qualified_name("char"))->cluster(), -1);
    EXPECT_EQ(SType(qualified_name("string_ptr"))->cluster(), -17);
    EXPECT_EQ(anon->cluster(), -18);  // int32 "v": the flags word differs from the scalar struct's
    EXPECT_EQ(SType("T", one()).id(), 0x40012);
    EXPECT_EQ(SType("a::b::T", one()).id(), 0x80001);
    EXPECT_EQ(SType("a::b::U", one()).id(), 0x80002);
    EXPECT_EQ(SType("a::T", one()).id(), 0xC0001);
    EXPECT_EQ(SType("::a::V", one()).id(), 0xC0002);
    EXPECT_EQ(SType(qualified_name("::a::b::T")).id(), 0x80001);
    EXPECT_EQ(SType("", one()).id(), 2);  // anonymous ids ignore the named ones between
    EXPECT_EQ(STypeEngine::instance().typespace_count(), 3u);
    std::string text;
    EXPECT_EQ(error_code_of<tekvar_error>([] { SType t("a::b::T", one()); }, &text), 0x301);
    EXPECT_EQ(text, "Type <a::b::T> is already registered");
    EXPECT_EQ(SType(qualified_name("a::b::T")).id(), 0x80001);
    EXPECT_EQ(error_code_of<tekvar_error>([] { STypeEngine::instance().find_type_by_name(qualified_name()); }, &text),
              0x102);
    EXPECT_EQ(text, "Invalid type name");
    EXPECT_EQ(STypeEngine::instance().find_type_by_id(0x40001)->name().print(), "char");
    EXPECT_EQ(STypeEngine::instance().find_type_by_id(0x40099)->id(), 0);
  });
}

TEST(Registry, AnonymousTypesDieWithTheirLastHandle) {
  in_fresh_process([] {
    STypeEngine& engine = STypeEngine::instance();
    int32_t id = 0;
    int32_t cluster = 0;
    {
      const SType t("", SLayout().add(kScalarDouble, 0, "x").add(kScalarByte, 2, "y"));
      id = t.id();
      cluster = t->cluster();
      EXPECT_EQ(engine.find_type_by_id(id).get(), t.rep());
    }
    EXPECT_EQ(engine.find_type_by_id(id)->id(), 0);
    // Its cluster went with it: the same structure now gets the next number, and ids are not given again.
    const SType again("", SLayout().add(kScalarDouble, 0, "x").add(kScalarByte, 2, "y"));
    EXPECT_EQ(again->cluster(), cluster - 1);
    EXPECT_EQ(again.id(), id + 1);
  });
}

TEST(Registry, TypespaceLimit) {
  in_fresh_process([] {
    // The default typespace is number 1; 4093 more fit.
    for (int i = 0; i < 4093; ++i) SType t("q" + std::to_string(i) + "::T", one());
    EXPECT_EQ(STypeEngine::instance().typespace_count(), 4094u);
    std::string text;
    EXPECT_EQ(error_code_of<tekvar_error>([] { SType t("full::T", one()); }, &text), 0x308);
    EXPECT_EQ(text, "Cannot create new type - the typespace is full");
    EXPECT_EQ(SType(qualified_name("full::T")).id(), 0);  // the name was taken back
    EXPECT_EQ(STypeEngine::instance().typespace_count(), 4094u);
    EXPECT_EQ(SType("q7::U", one()).id(), 9 * 0x40000 + 2);  // existing typespaces still take types
  });
}

TEST(Registry, TypeIndexLimitLeavesNoNameBehind) {
  in_fresh_process([] {
    SType first("s::T0", one());
    EXPECT_EQ(first.id(), 0x80001);
    SLayout l = one();
    for (int i = 1; i < 0x3FFFF; ++i) SType t(qualified_name("s::T" + std::to_string(i)), l);
    EXPECT_EQ(SType(qualified_name("s::T262142")).id(), 0x80000 + 0x3FFFF);
    std::string text;
    EXPECT_EQ(error_code_of<tekvar_error>([&] { SType t(qualified_name("s::Over"), l); }, &text), 0x309);
    EXPECT_EQ(text, "");
    EXPECT_EQ(SType(qualified_name("s::Over")).id(), 0);  // not left bound to a type without an id
    // The counter does not wrap back onto the typespace's first ids.
    EXPECT_EQ(error_code_of<tekvar_error>([&] { SType t(qualified_name("s::Over2"), l); }), 0x309);
    EXPECT_EQ(SType(qualified_name("s::T0")), first);
  });
}

// Anonymous ids that reach the named ids never take over a live type's id.
TEST(Registry, AnonymousIdsStayOutOfTheNamedRanges) {
  in_fresh_process([] {
    // A long-running program builds anonymous types without end: after 0x3FFFF of them the counter would meet
    // the scalar types and the named types of the default typespace. It skips every named id instead.
    SLayout l = one();
    const SType named("T", l);
    ASSERT_EQ(named.id(), 0x40012);
    int32_t last = 0;
    for (int i = 0; i < 0x3FFFF; ++i) last = SType("", l).id();  // each dies at once
    EXPECT_EQ(last, 0x3FFFF);
    const SType next("", l);
    EXPECT_EQ(next.id(), 0x40000000);
    EXPECT_EQ(SType("", l).id(), 0x40000001);
    EXPECT_EQ(SType("Named", l).id(), 0x40013);  // named ids stay free for named types
    EXPECT_EQ(SType(qualified_name("char")).id(), 0x40001);
    EXPECT_EQ(STypeEngine::instance().find_type_by_id(0x40012)->name().print(), "T");
  });
}

// Types still held when the exit hook destroys the engine are freed without it, and nothing creates the
// engine a second time.
SType* survivor = nullptr;
void release_survivor() {
  delete survivor;  // after the engine's teardown: must not touch the destroyed tables
  bool refused = false;
  try {
    SType late("", one());
  } catch (const std::logic_error&) {
    refused = true;
  }
  std::_Exit(refused ? 0 : 3);
}

TEST(Registry, TypesReleasedAfterExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit(&release_survivor);  // registered before the engine's hook, so it runs after it
        survivor = new SType("", SLayout().add(kScalarInt32, 0, "v").add(kScalarChar, 4, "s"));
        const SType named("exit::Named", one());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Clusters, StructuralEquality) {
  auto make = [](const char* name, SLayout l) { return SType(name, l); };
  const SLayout base = SLayout().add(kScalarInt32, 0, "a").add(kScalarChar, 8, "b", kFieldAbs);
  const SType x = make("", base);
  const SType y = make("", SLayout().add(kScalarInt32, 0, "other").add(kScalarChar, 8, "names", kFieldAbs));
  EXPECT_NE(x.id(), y.id());
  EXPECT_EQ(x->cluster(), y->cluster());
  EXPECT_LT(x->cluster(), 0);
  // Default texts and default modifiers are not part of the structure.
  EXPECT_EQ(make("", SLayout().add(kScalarInt32, 0, "a", kDefaultMax, "").add(kScalarChar, 8, "b", kFieldAbs, "q"))
                ->cluster(),
            x->cluster());
  const SLayout variants[] = {
      SLayout().add(kScalarChar, 8, "b", kFieldAbs).add(kScalarInt32, 0, "a"),   // order
      SLayout().add(kScalarInt32, 0, "a").add(kScalarChar, 9, "b", kFieldAbs),   // length
      SLayout().add(kScalarInt32, 0, "a").add(kScalarChar, 8, "b"),              // modifier
      SLayout().add(kScalarUInt32, 0, "a").add(kScalarChar, 8, "b", kFieldAbs),  // type
      SLayout(kKeepNulls).add(kScalarInt32, 0, "a").add(kScalarChar, 8, "b", kFieldAbs),
  };
  for (const SLayout& v : variants) EXPECT_NE(make("", v)->cluster(), x->cluster());
  // The anonymous bit is part of the flags word.
  const SType named = make("cl::Named", base);
  const SType named2 = make("cl::Named2", base);
  EXPECT_NE(named->cluster(), x->cluster());
  EXPECT_EQ(named->cluster(), named2->cluster());
}

TEST(Clusters, NestedStructsCountByTheirCluster) {
  const SType p("nest::P", SLayout().add(kScalarInt16, 0, "a"));
  const SType q("nest::Q", SLayout().add(kScalarInt16, 0, "z"));
  ASSERT_EQ(p->cluster(), q->cluster());
  auto holder = [](const char* field) {
    SLayout l;
    SLayout::Item item;
    item.type = SValueType(SType(qualified_name("nest::P")).rep(), 0);  // a struct-typed item, by name
    item.name = field;
    l.items.push_back(item);
    return SType("", l);
  };
  const SType hp = holder("nest::P");
  const SType hq = holder("nest::Q");
  EXPECT_EQ(hp->field(0).desc, static_cast<const SScalarDesc*>(p.rep()));
  EXPECT_EQ(hq->field(0).desc, static_cast<const SScalarDesc*>(q.rep()));
  EXPECT_EQ(hp->cluster(), hq->cluster());
  EXPECT_EQ(hp.size(), 2u);
}

// Threads create and drop anonymous types while others look them up by id: a lookup must never revive a
// type whose last release is under way.
TEST(Registry, ConcurrentRegistrationAndLookup) {
  STypeEngine::instance();
  std::atomic<int32_t> latest{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      SLayout l = SLayout().add(kScalarInt32 + t, 0, "v");
      for (int i = 0; i < 3000; ++i) {
        const SType type("", l);
        latest.store(type.id());
        EXPECT_EQ(type->field(0).desc->scalar_id(), kScalarInt32 + t);
      }
    });
  }
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&] {
      while (!stop.load()) {
        const int32_t id = latest.load();
        for (int32_t k = id - 3; k <= id; ++k) {
          const SType found(STypeEngine::instance().find_type_by_id(k));
          if (found.id() != 0) {
            EXPECT_EQ(found.id(), k);
          }
        }
      }
    });
  }
  for (int t = 0; t < 3; ++t) threads[t].join();
  stop.store(true);
  for (std::size_t t = 3; t < threads.size(); ++t) threads[t].join();
}

}  // namespace
