/*
 * Checks nucla::hashtable, whose buckets hold chains of entries, and find_next_prime, which
 * supplies its bucket counts. Growth depends on how many buckets have ever been used, not on how
 * many entries there are: never_used_count() gives the untouched ones, and a bucket emptied by
 * erase stays marked until a rehash. Keys are chosen by their remainder modulo the bucket count,
 * which fixes the counts and the iteration order being checked. Further cases cover stable entry
 * addresses, object lifetimes, a copy that throws, and keys compared as text.
 */
#include "nucla/hashtable.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using nucla::find_next_prime;
using nucla::hashtable;

// Integer keys hash to themselves, so tests choose buckets directly.
using IntTable = hashtable<long, int>;

std::vector<long> keys_in_order(IntTable& t) {
  std::vector<long> out;
  for (auto& e : t) out.push_back(e.first);
  return out;
}

TEST(FindNextPrime, FirstTableValueStrictlyAbove) {
  // An exact match moves on to the next value, so 7 gives 17. Requests beyond the table, such as 2
  // to the 40th, get its last value.
  const std::pair<uint64_t, uint32_t> cases[] = {
      {0, 7},
      {6, 7},
      {7, 17},
      {10, 17},
      {1000, 1543},
      {3221225472u, 3221225473u},
      {3221225473u, 4294967291u},
      {uint64_t(1) << 40, 4294967291u},
  };
  for (auto [request, prime] : cases) EXPECT_EQ(find_next_prime(request), prime) << request;
}

TEST(HashTable, NewTableIsEmptyWithSevenUnusedBuckets) {
  IntTable t;
  EXPECT_EQ(t.bucket_count(), 7u);
  EXPECT_EQ(t.never_used_count(), 7u);
  EXPECT_EQ(t.size(), 0u);
  EXPECT_TRUE(t.begin() == t.end());
  EXPECT_EQ(t.find_entry(3).first, nullptr);
  // The second part of the result is the key's hash, which is filled in even when no entry is
  // found.
  EXPECT_EQ(t.find_entry(3).second, 3u);
}

TEST(HashTable, FifthDistinctBucketRehashesToSeventeen) {
  IntTable t;
  for (long k = 0; k < 4; ++k) t.insert(k, int(k));
  EXPECT_EQ(t.bucket_count(), 7u);
  EXPECT_EQ(t.never_used_count(), 3u);
  // Four used buckets leave 3 of 7, and 3 x 3 = 9 is above 7. The fifth leaves 2, and 3 x 2 = 6 is
  // not, so the table is rebuilt. Twice 5 entries is 10, and the next table value is 17.
  t.insert(4L, 4);
  EXPECT_EQ(t.bucket_count(), 17u);
  EXPECT_EQ(t.never_used_count(), 12u);
  for (long k = 0; k < 5; ++k) EXPECT_EQ(t.lookup(k), k);
}

TEST(HashTable, CollidingKeysNeverRehash) {
  IntTable t;
  // Multiples of 7 share bucket 0, so six buckets stay untouched and the growth rule is not met
  // however long the chain gets.
  for (long i = 0; i < 200; ++i) t.insert(i * 7, int(i));
  EXPECT_EQ(t.bucket_count(), 7u);
  EXPECT_EQ(t.never_used_count(), 6u);
  EXPECT_EQ(t.size(), 200u);
  EXPECT_EQ(t.lookup(199 * 7), 199);
}

TEST(HashTable, InsertKeepsInsertOrReplaceOverwrites) {
  hashtable<std::string, std::string> t;
  auto [e, added] = t.insert(std::string("east"), std::string("1"));
  EXPECT_TRUE(added);
  // A second insert hands back the entry already there, with false, and drops the new value.
  auto [again, added_again] = t.insert(std::string("east"), std::string("2"));
  EXPECT_FALSE(added_again);
  EXPECT_EQ(again, e);
  EXPECT_EQ(t.lookup("east"), "1");
  EXPECT_TRUE(t.insert_or_replace(std::string("east"), std::string("3")));  // true: it was there
  EXPECT_FALSE(t.insert_or_replace(std::string("west"), std::string("4")));
  EXPECT_EQ(t.lookup("east"), "3");
  EXPECT_EQ(t.lookup("west"), "4");
  EXPECT_EQ(t.lookup("north"), "");  // value-initialised, not a text made from 0
  EXPECT_EQ(t.size(), 2u);
}

TEST(HashTable, IterationIsNewestFirstAndRehashReversesEachOldBucket) {
  IntTable t;
  // 0, 119 and 238 share a bucket both among 7 and among 17 buckets.
  for (long k : {0L, 119L, 238L, 1L, 2L, 3L}) t.insert(k, 0);
  EXPECT_EQ(keys_in_order(t), (std::vector<long>{238, 119, 0, 1, 2, 3}));
  // This uses a fifth bucket and so forces the rehash. The shared chain comes out as if it were
  // read from its front and each entry were pushed to the front of the new chain: 238, 119, 0
  // turns into 0, 119, 238.
  t.insert(4L, 0);
  ASSERT_EQ(t.bucket_count(), 17u);
  EXPECT_EQ(keys_in_order(t), (std::vector<long>{0, 119, 238, 1, 2, 3, 4}));
}

TEST(HashTable, ErasedEntryLeavesAMarkedEmptyBucketThatIterationPasses) {
  IntTable t;
  for (long k : {1L, 3L, 5L}) t.insert(k, int(k) * 10);
  const uint32_t unused = t.never_used_count();
  t.erase(t.find_entry(3).first);
  EXPECT_EQ(t.never_used_count(), unused);
  EXPECT_EQ(keys_in_order(t), (std::vector<long>{1, 5}));
  // unlink takes the entry out of the table without destroying it, so free_entry must follow.
  auto* e = t.unlink(t.find_entry(5).first);
  EXPECT_EQ(e->value(), 50);  // alive until given back
  t.free_entry(e);
  EXPECT_EQ(keys_in_order(t), (std::vector<long>{1}));
  EXPECT_TRUE(t.erase(1L));
  EXPECT_FALSE(t.erase(1L));
  EXPECT_TRUE(t.begin() == t.end());
  EXPECT_EQ(t.size(), 0u);
}

TEST(HashTable, RehashToTheSameSizeOnlyClearsMarksOfEmptyBuckets) {
  IntTable t;
  for (long k = 0; k < 11; ++k) t.insert(k, 0);  // 17 buckets, 11 used
  ASSERT_EQ(t.bucket_count(), 17u);
  ASSERT_EQ(t.never_used_count(), 6u);
  for (long k : {2L, 4L, 6L, 8L}) t.erase(k);  // marks stay
  EXPECT_EQ(t.never_used_count(), 6u);
  t.insert(16L, 0);  // 12 marks: 3 x 5 <= 17; twice 8 entries still gives 17 buckets
  EXPECT_EQ(t.bucket_count(), 17u);
  // Eight entries now sit in eight separate buckets, and 17 - 8 = 9: the marks of the four emptied
  // ones are gone.
  EXPECT_EQ(t.never_used_count(), 9u);
  EXPECT_EQ(keys_in_order(t), (std::vector<long>{0, 1, 3, 5, 7, 9, 10, 16}));
}

TEST(HashTable, EntriesStayPutAcrossRehashAndFreedOnesAreReused) {
  IntTable t;
  std::map<long, IntTable::entry_type*> where;
  for (long k = 0; k < 1000; ++k) where[k] = t.insert(k * 31, int(k)).first;
  EXPECT_GT(t.bucket_count(), 1000u);
  // The addresses were noted while the table was still growing, so a match shows that a rehash
  // relinks entries and does not copy them. Iterators held elsewhere depend on this.
  for (auto [k, e] : where) {
    ASSERT_EQ(t.find_entry(k * 31).first, e);
    ASSERT_EQ(e->value(), k);
  }
  IntTable::entry_type* freed = where[500];
  t.erase(freed);
  EXPECT_EQ(t.insert(-1L, 0).first, freed);
}

// Counts its live objects, so that a missed or repeated destructor call shows up as a wrong total.
struct LiveValue {
  explicit LiveValue(int v = 0) : value(v) { ++alive; }
  LiveValue(const LiveValue& o) : value(o.value) {
    // Throws before the count goes up: an object whose constructor throws gets no destructor call,
    // and the total would stay one too high.
    if (throw_on_copy) throw std::runtime_error("copy failed");
    ++alive;
  }
  LiveValue& operator=(const LiveValue&) = default;
  ~LiveValue() { --alive; }
  int value;
  static inline int alive = 0;
  static inline bool throw_on_copy = false;
};

TEST(HashTable, DestructionDestroysEveryKeyAndValue) {
  {
    hashtable<std::string, LiveValue> t;
    for (int i = 0; i < 100; ++i) t.insert(std::to_string(i), LiveValue(i));
    t.erase(std::string("7"));
    // The temporaries passed to insert are gone by now, which leaves the 99 values held by the
    // table.
    EXPECT_EQ(LiveValue::alive, 99);
  }
  EXPECT_EQ(LiveValue::alive, 0);
}

TEST(HashTable, ThrowingCopyLeavesTheTableUnchanged) {
  hashtable<long, LiveValue> t;
  const LiveValue v(5);
  t.insert(1L, v);
  // The flag is shared by all LiveValue objects, so it must be cleared again before the last
  // insert can succeed.
  LiveValue::throw_on_copy = true;
  EXPECT_THROW(t.insert(8L, v), std::runtime_error);  // same bucket as 1
  LiveValue::throw_on_copy = false;
  EXPECT_EQ(t.size(), 1u);
  EXPECT_EQ(t.find_entry(8).first, nullptr);
  EXPECT_EQ(t.find_entry(1).first->value().value, 5);
  // Adds up the keys reached by iteration; a half-linked entry for 8 would make the sum 9.
  int seen = 0;
  for (auto& e : t) seen += int(e.first);
  EXPECT_EQ(seen, 1);
  EXPECT_TRUE(t.insert(8L, v).second);
}

TEST(HashTable, CStringKeysCompareByText) {
  hashtable<const char*, int, nucla::hash_fn<const char*>, nucla::equal_to_c_str> t;
  std::string a = "dimension";
  std::string b = "dimension";  // distinct storage, same text
  // The table's key is the pointer, not a copy of the text, so the string must stay in place while
  // keys are looked up.
  t.insert(a.c_str(), 1);
  EXPECT_FALSE(t.insert(b.c_str(), 2).second);
  EXPECT_EQ(t.lookup(b.c_str()), 1);
  EXPECT_EQ(t.find_entry(b.c_str()).second, nucla::elf_hash("dimension"));
}

TEST(HashTable, IteratorsIntoAnotherTableSurviveItsGrowth) {
  // The shape of an index from numbers to entries of a table keyed by text.
  hashtable<std::string, long> clusters;
  // The stored iterators stay usable while clusters grows from 7 buckets upwards, because a rehash
  // leaves its entries where they are.
  hashtable<long, hashtable<std::string, long>::iterator> index;
  for (long n = 1; n <= 50; ++n) {
    auto e = clusters.insert("c" + std::to_string(n), -n).first;
    index.insert(-n, hashtable<std::string, long>::iterator(e));
  }
  auto it = index.lookup(-20);
  EXPECT_EQ(it->first, "c20");
  // This erase leaves the iterator stored under -20 pointing to a dead entry, so its index entry
  // has to go as well.
  clusters.erase(it);
  index.erase(-20L);
  EXPECT_EQ(clusters.size(), 49u);
  EXPECT_EQ(clusters.find("c20"), clusters.end());
  EXPECT_EQ(index.lookup(-21)->second, -21);
}

}  // namespace
