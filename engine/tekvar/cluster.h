// Structural type clusters: the classes of registered struct types that share one record structure.
//
// Two types are in one cluster when they have the same flags word (the anonymous bit and the null-map bits
// included), the same field count and, field by field, the same value type (a nested struct counts by its
// own cluster number), compare modifiers and array length. Names and default texts do not count. Records of
// types in one cluster assign and compare as wholes. Clusters are numbered -1, -2, ... in creation order and
// numbers are never given twice. Every operation runs under the type engine's lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "nucla/dlist.h"
#include "tekvar/layout.h"

namespace tekvar {

// At most 4 bytes of flags plus 12 per field for 256 fields.
inline constexpr std::size_t kMaxClusterSignature = 4 + 12 * 256;

// Writes the structure of `rep` (flags word; per field its key, compare modifiers and array length, each
// 32-bit little-endian) into `buffer` and answers its length. The key of a field is its scalar id, or for a
// nested struct that struct's cluster number. Default modifiers are left out, exactly as the equality
// leaves them out, so that hash and equality always agree.
// REQUIRES: buffer holds kMaxClusterSignature bytes.
std::size_t cluster_signature(const STypeRep& rep, unsigned char* buffer);

struct SCluster {
  using member_list = nucla::incdlist<STypeRepInt, &STypeRepInt::member_node_>;

  explicit SCluster(int32_t n) : number(n) {}
  // A copy is a new cluster with the same number and an empty member list.
  SCluster(const SCluster& other) : number(other.number) {}
  SCluster& operator=(const SCluster&) = delete;

  // The first member, whose structure stands for the cluster's.
  const STypeRepInt* first() const { return members.front(); }

  struct hash_fn {
    uint32_t operator()(const SCluster& c) const;
  };
  struct equal_to {
    bool operator()(const SCluster& a, const SCluster& b) const;
  };

  int32_t number;
  // Newest first. Mutable: the table keeps clusters as constant keys while types join and leave them.
  mutable member_list members;
  mutable void* index_link = nullptr;  // this cluster's entry in the engine's cluster index
};

}  // namespace tekvar
