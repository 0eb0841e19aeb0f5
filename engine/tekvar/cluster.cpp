/*
 * Hashes and compares clusters by the structure of their first member. Both operators take
 * field_key, the low three flag bits and the array length, so a part added to one must be added to
 * the other, or equal clusters would hash apart. A cluster needs a member before it is hashed or
 * compared, because first() is dereferenced.
 */
#include "tekvar/cluster.h"

#include <cstring>

#include "nucla/elf_hash.h"

namespace tekvar {

namespace {

// The key of a field: its scalar id, or a nested struct's own cluster number.
int32_t field_key(const SFieldRep& f) {
  // Cluster numbers are negative and scalar ids are not, so the two kinds of key cannot meet. The
  // nested type must have its cluster already.
  if (f.desc->scalar_id() == kScalarStruct) return static_cast<const STypeRep*>(f.desc)->cluster();
  return f.desc->scalar_id();
}

unsigned char* put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) *p++ = static_cast<unsigned char>(v >> (8 * i));
  return p;
}

}  // namespace

std::size_t cluster_signature(const STypeRep& rep, unsigned char* buffer) {
  unsigned char* p = put32(buffer, rep.flags());
  for (int i = 0; i < rep.field_count(); ++i) {
    const SFieldRep& f = rep.field(i);
    p = put32(p, static_cast<uint32_t>(field_key(f)));
    p = put32(p, f.flags & 7);
    p = put32(p, static_cast<uint32_t>(f.length));
  }
  return static_cast<std::size_t>(p - buffer);
}

uint32_t SCluster::hash_fn::operator()(const SCluster& c) const {
  unsigned char signature[kMaxClusterSignature];
  const std::size_t n = cluster_signature(*c.first(), signature);
  return nucla::elf_hash_bytes(signature, n);
}

bool SCluster::equal_to::operator()(const SCluster& a, const SCluster& b) const {
  const STypeRep& x = *a.first();
  const STypeRep& y = *b.first();
  if (x.flags() != y.flags() || x.field_count() != y.field_count()) return false;
  for (int i = 0; i < x.field_count(); ++i) {
    const SFieldRep& f = x.field(i);
    const SFieldRep& g = y.field(i);
    if (field_key(f) != field_key(g) || (f.flags & 7) != (g.flags & 7) || f.length != g.length) return false;
  }
  return true;
}

}  // namespace tekvar
