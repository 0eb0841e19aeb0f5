/*
 * Picks hash table bucket counts from a fixed ascending list of primes.
 */
#include "nucla/hashtable.h"

#include <algorithm>
#include <iterator>

namespace nucla {

namespace {
// Each roughly twice its predecessor.
constexpr uint32_t prime_table[] = {
    7,       17,       29,       53,       97,        193,       389,       769,       1543,       3079,
    6151,    12289,    24593,    49157,    98317,     196613,    393241,    786433,    1572869,    3145739,
    6291469, 12582917, 25165843, 50331653, 100663319, 201326611, 402653189, 805306457, 1610612741, 3221225473u,
};
constexpr uint32_t beyond_table = 4294967291u;
}  // namespace

uint32_t find_next_prime(uint64_t request) noexcept {
  // upper_bound needs ascending order and skips equal values: 0 gives 7, but 7 gives 17. Requests
  // from 3221225473 up run off the table and get beyond_table.
  const uint32_t* p = std::upper_bound(std::begin(prime_table), std::end(prime_table), request);
  return p == std::end(prime_table) ? beyond_table : *p;
}

}  // namespace nucla
