// Algorithm: the counted base of fact value algorithms. Its hash and equality make up part of a calculated
// fact's signature in the registry.
#pragma once

#include <cstdint>
#include <typeinfo>

#include "nucla/elf_hash.h"
#include "nucla/refcount.h"

namespace VXOLAP {

class DPoint;

class Algorithm : public nucla::PTRefCountImp<nucla::PInterlockedCounter> {
 public:
  // The cell and the parameter fact numbers of one evaluation.
  struct range_t {
    const DPoint* point;
    const int32_t* first;
    const int32_t* last;
  };

  virtual uint32_t hash() const { return nucla::elf_hash(typeid(*this).name()); }
  virtual bool equals(const Algorithm& other) const { return typeid(*this) == typeid(other); }
  virtual double evaluate(const range_t& range) = 0;
};

}  // namespace VXOLAP
