#include "olap/facts/fact_set.h"

#include <stdexcept>
#include <string>

#include "nucla/format.h"
#include "olap/facts/facts_registry.h"
#include "olap/store/errors.h"

namespace VXOLAP {

void raise_fact_not_in_factset(int32_t n) {
  raise_olap_error(olap_code::fact_out_of_range,
                   nucla::string_printf("There is no fact number '%d' in the factset", n));
}

void FactSet::iterator::next() {
  do {
    ++index_;
  } while (index_ < kMaxFacts && entries_[index_] == 0);
}

// ---- clients ---------------------------------------------------------------------------------------------------

FactSet::Client::~Client() {
  unlink();
}

void FactSet::Client::unlink() {
  FactSet* s = set_.get();
  if (!s) return;
  if (prev_)
    prev_->next_ = next_;
  else if (s->head_ == this)
    s->head_ = next_;
  if (next_)
    next_->prev_ = prev_;
  else if (s->tail_ == this)
    s->tail_ = prev_;
  prev_ = next_ = nullptr;
}

void FactSet::Client::set_factset(FactSet* set) {
  nucla::PTDirectSmartPtr<FactSet> keep(set);
  unlink();
  set_ = keep;
  if (!set) {
    seen_ = 0;
    return;
  }
  prev_ = set->tail_;
  next_ = nullptr;
  if (set->tail_)
    set->tail_->next_ = this;
  else
    set->head_ = this;
  set->tail_ = this;
  seen_ = set->changes_;
  facts_changed(true, set->begin(), set->end());
}

// ---- the set ---------------------------------------------------------------------------------------------------

FactSet::FactSet(FactsRegistry* registry) {
  if (!registry) throw std::runtime_error("NULL registry pointer in FactSet constructor");
  registry_ = registry;
}

FactSet::~FactSet() {
  // Clients hold a reference, so only detached clients can remain linked here; leave their nodes empty.
  for (Client* c = head_; c;) {
    Client* next = c->next_;
    c->prev_ = c->next_ = nullptr;
    c = next;
  }
}

void FactSet::check_range(int f, uint64_t& visited) const {
  if (f < 0 || f >= kMaxFacts) raise_fact_not_in_factset(f);
  if (visited & (uint64_t{1} << f)) return;
  visited |= uint64_t{1} << f;
  if (f >= registry_->count()) registry_->validate(f);
  for (int32_t d : registry_->fact(f)->dependencies()) check_range(d, visited);
}

void FactSet::count_use(int f, bool active, bool explicit_use, int32_t* changed) {
  int32_t& c = counters_[f];
  const bool was_in_use = c != 0;
  if (active)
    c += c > 0 ? 1 : -1;
  else
    c += c > 0 ? -1 : 1;
  if (explicit_use) c = -c;
  const bool now_in_use = c != 0;
  if (was_in_use == now_in_use) return;
  in_use_count_ += now_in_use ? 1 : -1;
  ++changed[f];
  // Dependencies count the facts in use that need them, so only a change of this fact's use reaches them.
  for (int32_t d : registry_->fact(f)->dependencies()) count_use(d, active, false, changed);
}

bool FactSet::set_fact_active(int f, bool active) {
  if (notifying_) throw internal_error("A fact cannot be switched while the fact set notifies its clients");
  uint64_t visited = 0;
  check_range(f, visited);
  if (is_active(f) == active) return false;
  int32_t changed[kMaxFacts] = {};
  count_use(f, active, true, changed);
  if (!changed[f]) return true;
  ++changes_;
  depth_ = -1;
  notify(active, changed);
  return true;
}

void FactSet::notify(bool added, const int32_t* changed) {
  struct restore {
    bool& flag;
    bool old;
    ~restore() { flag = old; }
  } guard{notifying_, notifying_};
  notifying_ = true;
  // A client may attach or detach clients while it is told (a slice rebuilds its permutations), so the walk
  // starts over after every call and picks the first client that has not seen this change.
  for (;;) {
    Client* c = head_;
    while (c && c->seen_ >= changes_) c = c->next_;
    if (!c) break;
    c->seen_ = changes_;
    c->facts_changed(added, iterator::begin_of(changed), iterator(changed, kMaxFacts));
  }
}

int FactSet::max_depth() {
  if (depth_ >= 0) return depth_;
  int value = -1;
  for (iterator it = begin(); it != end() && value < kAllLevels; ++it)
    value = std::max(value, registry_->depth_with_dependencies(*it));
  depth_ = value;
  return value;
}

}  // namespace VXOLAP
