/*
 * Keeps the facts of a cube in one growing list and returns an existing fact when the requested
 * signature is already known. The add methods build a signature, try find(), and otherwise create
 * a fact numbered count() and pass it to register_fact(). Rank requests first consult a cache
 * indexed by the base fact. The rank and depth vectors are indexed by fact number, so they must
 * grow in step with the list.
 */
#include "olap/facts/facts_registry.h"

#include <algorithm>

#include "nucla/elf_hash.h"
#include "nucla/format.h"
#include "olap/facts/algorithm.h"
#include "olap/store/errors.h"
#include "olap/store/hypercube.h"

namespace VXOLAP {

uint32_t fact_info_t::hash() const {
  constexpr uint32_t kMul = 1000003u;
  uint32_t h = 0x345678u;
  // Number of fields mixed in: 5 with a parameter, 4 without.
  uint32_t items = 4;
  h = static_cast<uint32_t>(source) ^ (h * kMul);
  h = static_cast<uint32_t>(flags) ^ (h * kMul);
  if (parameter) {
    h = parameter->hash() ^ (h * kMul);
    ++items;
  }
  h = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(kind))) ^ (h * kMul);
  // Names may hold zero bytes (encoded fact numbers), so the whole length is hashed.
  h = nucla::elf_hash_bytes(name.data(), name.size()) ^ (h * kMul);
  return h ^ items;
}

bool fact_info_t::operator==(const fact_info_t& o) const {
  if (source != o.source || flags != o.flags || kind != o.kind || name != o.name) return false;
  // Distinct parameter objects can still be equal, so equals() decides when the pointers differ;
  // null matches only null.
  if (parameter == o.parameter) return true;
  return parameter && o.parameter && parameter->equals(*o.parameter);
}

FactsRegistry::FactsRegistry(HyperCube* cube) : cube_(cube) {}
FactsRegistry::~FactsRegistry() = default;

void FactsRegistry::validate(int32_t n) const {
  // As unsigned, -1 becomes 4294967295, so one comparison rejects negative numbers too.
  if (static_cast<uint32_t>(n) >= static_cast<uint32_t>(count()))
    raise_olap_error(olap_code::fact_out_of_range, nucla::string_printf("The fact number '%d' is out of range", n));
}

FactDescriptor* FactsRegistry::find(const fact_info_t& info) const {
  auto it = signatures_.find(info);
  return it == signatures_.end() ? nullptr : facts_[it->second].get();
}

FactDescriptor* FactsRegistry::register_fact(const fact_info_t& info, const FactPtr& fact) {
  const int32_t n = count();
  facts_.push_back(fact);
  // A throw shrinks all four vectors back to n, so a failed registration leaves no number behind.
  // The map insert comes last and needs no undoing.
  try {
    ascending_ranks_.push_back(-1);
    descending_ranks_.push_back(-1);
    depths_.push_back(-1);
    signatures_.emplace(info, n);
  } catch (...) {
    facts_.resize(n);
    ascending_ranks_.resize(n);
    descending_ranks_.resize(n);
    depths_.resize(n);
    throw;
  }
  return fact.get();
}

FactDescriptor* FactsRegistry::add_basic_fact(int32_t column, int8_t aggregator_id,
                                              const std::vector<dim_aggregator_t>* per_dim) {
  const int D = static_cast<int>(cube_->dim_count());
  fact_info_t info{column, 1, nullptr, 0, std::string()};
  // One byte pair per dimension: its number from 1, then 'A' plus its aggregator. With D = 2,
  // aggregator_id 3 and an override of 5 on dimension 1, the bytes are 1, 'D', 2, 'F'.
  info.name.resize(2 * static_cast<size_t>(D));
  for (int k = 0; k < D; ++k) {
    info.name[2 * static_cast<size_t>(k)] = static_cast<char>(k + 1);
    info.name[2 * static_cast<size_t>(k) + 1] = static_cast<char>('A' + aggregator_id);
  }
  if (per_dim) {
    for (const dim_aggregator_t& e : *per_dim) {
      if (e.dimension < 0) break;
      if (e.dimension < D) info.name[2 * e.dimension + 1] = static_cast<char>('A' + e.aggregator);
    }
  }
  if (FactDescriptor* existing = find(info)) return existing;
  FactPtr fact(new BasicFact(count(), cube_.get(), column, aggregator_id, per_dim, true));
  return register_fact(info, fact);
}

FactDescriptor* FactsRegistry::add_derived_fact(int32_t base, uint8_t code, int32_t flags) {
  if (code == fam_rank) return rank_fact(base, (flags & FactDescriptor::kDescending) != 0);
  // A count does not depend on base, so base is not validated and the signature's source is -1.
  if (code == fam_count) {
    fact_info_t info{-1, flags & FactDescriptor::kHierarchical, nullptr, fam_count, std::string()};
    if (FactDescriptor* existing = find(info)) return existing;
    return register_fact(info, FactPtr(new CountFact(count(), flags)));
  }
  validate(base);
  fact_info_t info{base, flags & 3, nullptr, code, std::string()};
  if (FactDescriptor* existing = find(info)) return existing;
  FactPtr fact(new ModifiedFact(count(), facts_[base], code, flags & 3));
  return register_fact(info, fact);
}

FactDescriptor* FactsRegistry::rank_fact(int32_t base, bool descending) {
  validate(base);
  // Refers to the vector, not an element, because register_fact() may reallocate its storage
  // before the final store.
  std::vector<int32_t>& cache = descending ? descending_ranks_ : ascending_ranks_;
  if (cache[base] >= 0) return facts_[cache[base]].get();
  FactDescriptor* result;
  const FactDescriptor* b = facts_[base].get();
  if (b->kind == fam_rank) {
    // The ascending rank of a rank is that rank; the descending one ranks the rank's own base the other way.
    const bool base_descending = (b->flags & FactDescriptor::kDescending) != 0;
    result = rank_fact(b->source, descending ? !base_descending : false);
  } else {
    const int32_t dir = descending ? FactDescriptor::kDescending : 0;
    fact_info_t info{base, dir, nullptr, fam_rank, std::string()};
    result = find(info);
    if (!result) {
      result = register_fact(info, FactPtr(new RankFact(count(), facts_[base], dir)));
      // A new rank is entered as its own ascending rank, so the cache answers that request later.
      ascending_ranks_[result->number] = result->number;
    }
  }
  cache[base] = result->number;
  return result;
}

// Sums recursively and memoizes, so n must be a valid number and dependencies must not form a
// cycle. A dependency reached by two paths counts twice.
int FactsRegistry::depth_with_dependencies(int n) const {
  if (depths_[n] >= 0) return depths_[n];
  const FactDescriptor* f = facts_[n].get();
  int total = f->depth();
  for (int32_t d : f->dependencies()) {
    if (total >= kAllLevels) break;
    if (d >= 0 && d < count()) total += depth_with_dependencies(d);
  }
  depths_[n] = total;
  return total;
}

}  // namespace VXOLAP
