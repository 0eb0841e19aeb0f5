// FactsRegistry: every fact of one cube, numbered from 0 in order of creation. Creation is idempotent: asking
// again for a fact with the same signature returns the existing one.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "nucla/refcount.h"
#include "olap/facts/fact_descriptor.h"

namespace VXOLAP {

class HyperCube;

// The signature of a fact. `name` is the aggregator string of a basic fact and the encoded parameter numbers
// of a calculated fact; it may hold any bytes.
struct fact_info_t {
  int32_t source = -1;
  int32_t flags = 0;
  Algorithm* parameter = nullptr;
  uint8_t kind = 0;
  std::string name;

  uint32_t hash() const;
  bool operator==(const fact_info_t& other) const;
};

class FactsRegistry : public nucla::PTRefCountImp<nucla::PInterlockedCounter> {
 public:
  explicit FactsRegistry(HyperCube* cube);
  ~FactsRegistry() override;

  HyperCube* cube() const { return cube_.get(); }
  int count() const { return static_cast<int>(facts_.size()); }
  // REQUIRES: 0 <= n < count().
  FactDescriptor* fact(int n) const { return facts_[n].get(); }
  const FactPtr& fact_ptr(int n) const { return facts_[n]; }

  // A plain fact over cube fact column `column`. `per_dim` overrides the aggregator along single dimensions
  // (up to its first negative dimension) or is null.
  FactDescriptor* add_basic_fact(int32_t column, int8_t aggregator_id, const std::vector<dim_aggregator_t>* per_dim);
  // A fact derived from fact `base`: code 1 rank (flags bit 2: descending), 2 record count (base unused),
  // otherwise the statistic `code`; flags bit 1 (2) makes statistics and counts hierarchical.
  FactDescriptor* add_derived_fact(int32_t base, uint8_t code, int32_t flags);

  // Raises `fact_out_of_range` "The fact number '%d' is out of range" unless 0 <= n < count().
  void validate(int32_t n) const;
  // The existing fact with this signature, or null.
  FactDescriptor* find(const fact_info_t& info) const;
  // Appends `fact` (numbered count()) under `info`. REQUIRES: fact->number == count() and no such signature.
  FactDescriptor* register_fact(const fact_info_t& info, const FactPtr& fact);

  // The fact's depth plus, while the total is below kAllLevels, the depths with dependencies of its dependencies.
  int depth_with_dependencies(int n) const;

 private:
  FactDescriptor* rank_fact(int32_t base, bool descending);

  struct info_hash {
    size_t operator()(const fact_info_t& i) const { return i.hash(); }
  };

  nucla::PTDirectSmartPtr<HyperCube> cube_;
  std::vector<FactPtr> facts_;
  std::vector<int32_t> ascending_ranks_;
  std::vector<int32_t> descending_ranks_;
  std::unordered_map<fact_info_t, int32_t, info_hash> signatures_;
  mutable std::vector<int> depths_;  // memo of depth_with_dependencies, -1 = not known yet
};

}  // namespace VXOLAP
