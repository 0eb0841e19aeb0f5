// FactSet: the facts one slice uses. Each of the first 64 facts has a use counter: positive when the fact is
// explicitly active, negative when it is only in use as a dependency of an active fact, 0 when unused; its
// magnitude is 1 for the explicit activation plus 1 per fact in use that depends on it directly.
// Clients (permutations, slices) are told which facts came into or went out of use.
#pragma once

#include <cstdint>

#include "nucla/refcount.h"
#include "olap/store/limits.h"

namespace VXOLAP {

class FactsRegistry;

class FactSet : public nucla::PTRefCountImp<nucla::PInterlockedCounter> {
 public:
  // Walks the fact numbers whose entry in a 64-entry array is not 0; the end is 64.
  class iterator {
   public:
    iterator(const int32_t* entries, int index) : entries_(entries), index_(index) {}
    static iterator begin_of(const int32_t* entries) { return ++iterator(entries, -1); }
    int operator*() const { return index_; }
    iterator& operator++() {
      next();
      return *this;
    }
    void next();
    bool operator==(const iterator& o) const { return index_ == o.index_; }
    bool operator!=(const iterator& o) const { return index_ != o.index_; }

   private:
    const int32_t* entries_;
    int index_;
  };

  // A listener of a fact set. A client holds a counted reference to its set.
  class Client {
   public:
    Client() = default;
    virtual ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // The facts in [first, last) came into use (added) or went out of use.
    virtual void facts_changed(bool added, iterator first, iterator last) = 0;

    // Attaches to `set` (null detaches) and, when attached, is told at once about every fact in use.
    void set_factset(FactSet* set);
    FactSet* factset() const { return set_.get(); }
    int32_t seen() const { return seen_; }

   private:
    friend class FactSet;
    void unlink();

    nucla::PTDirectSmartPtr<FactSet> set_;
    Client* prev_ = nullptr;
    Client* next_ = nullptr;
    int32_t seen_ = 0;
  };

  // Raises std::runtime_error for a null registry.
  explicit FactSet(FactsRegistry* registry);
  ~FactSet() override;

  bool is_active(int f) const { return f >= 0 && f < kMaxFacts && counters_[f] >= 1; }
  bool in_use(int f) const { return f >= 0 && f < kMaxFacts && counters_[f] != 0; }
  int32_t counter(int f) const { return counters_[f]; }
  int in_use_count() const { return in_use_count_; }
  int32_t change_counter() const { return changes_; }

  // Switches fact f on or off with its dependencies; false when it already had that state. A fact outside
  // the set's range (or depending on one) raises `fact_out_of_range`; a call from inside a client notification raises
  // internal_error.
  bool set_fact_active(int f, bool active);

  // The largest depth with dependencies over the facts in use; -1 when none is in use.
  int max_depth();

  iterator begin() const { return iterator::begin_of(counters_); }
  iterator end() const { return iterator(counters_, kMaxFacts); }
  FactsRegistry* registry() const { return registry_.get(); }

 private:
  void count_use(int f, bool active, bool explicit_use, int32_t* changed);
  void check_range(int f, uint64_t& visited) const;
  void notify(bool added, const int32_t* changed);

  nucla::PTDirectSmartPtr<FactsRegistry> registry_;
  Client* head_ = nullptr;
  Client* tail_ = nullptr;
  int32_t counters_[kMaxFacts] = {};
  int in_use_count_ = 0;
  int depth_ = -1;
  int32_t changes_ = 0;
  bool notifying_ = false;
};

// Raises olap_error<std::out_of_range> `fact_out_of_range` "There is no fact number '%d' in the factset".
[[noreturn]] void raise_fact_not_in_factset(int32_t n);

}  // namespace VXOLAP
