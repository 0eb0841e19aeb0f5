/*
 * Gives struct types their ids and clusters and looks them up by name or id. Registration claims
 * the name, takes an id from the typespace or the anonymous counter, then enters the type in the
 * id table and links it to a cluster. The name table holds counted handles and so keeps its types
 * alive; the id table holds plain pointers, so a dying type has to be taken out through
 * unregister_type. The tables are shared under one recursive lock.
 */
#include "tekvar/registry.h"

#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "tekvar/errors.h"

namespace tekvar {

namespace {

using Guard = nucla::PTGuard<nucla::PThreadMutex>;

// 0 before the engine exists, 1 while it lives, 2 after the exit hook destroyed it.
std::atomic<int> engine_state{0};
std::atomic<STypeEngine*> engine_pointer{nullptr};

constexpr int32_t kTypeIndexMask = 0x3FFFF;
// Above every named id: typespace numbers stop at 4094.
constexpr int32_t kFirstUnnamedId = 0x40000000;

}  // namespace

STypeEngine::STypeEngine()
    : clusters_(std::make_unique<clusters_type>()),
      cluster_index_(std::make_unique<cluster_index_type>()),
      types_by_id_(std::make_unique<types_by_id_type>()),
      types_by_name_(std::make_unique<types_by_name_type>()) {}

// Named types die with the by-name table; their unregistration does nothing while shutting down.
STypeEngine::~STypeEngine() {
  Guard guard(mutex_);
  shutting_down_ = true;
  types_by_name_.reset();
  types_by_id_.reset();
  cluster_index_.reset();
  clusters_.reset();
  typespaces_.clear();
}

STypeEngine& STypeEngine::instance() {
  static STypeEngine* const engine = [] {
    if (engine_state.load() == 2) return static_cast<STypeEngine*>(nullptr);
    auto* e = new STypeEngine();
    engine_pointer.store(e);
    engine_state.store(1);
    // Statics constructed after this point (every static that made a type made the engine first) are
    // destroyed before the hook runs.
    std::atexit(&STypeEngine::destroy_at_exit);
    return e;
  }();
  // The static `engine` keeps its old value after the exit hook has run, so the atomic pointer is
  // read again on every call.
  STypeEngine* e = engine_pointer.load();
  if (engine == nullptr || e == nullptr) throw std::logic_error("The type engine has been destroyed");
  return *e;
}

STypeEngine* STypeEngine::existing() noexcept {
  return engine_pointer.load();
}

void STypeEngine::destroy_at_exit() {
  // Cleared before the delete, so existing() already answers null while the destructor releases
  // the types.
  STypeEngine* e = engine_pointer.exchange(nullptr);
  engine_state.store(2);
  delete e;
}

void STypeEngine::register_scalar_types() {
  // A thread that sees the flag while the loop below still runs does not miss a scalar: callers
  // take the mutex before touching the tables, and it is held until the loop ends.
  if (scalars_registered_.load(std::memory_order_acquire)) return;
  Guard guard(mutex_);
  if (scalars_registered_.load(std::memory_order_relaxed)) return;
  // Set first: the registrations below come back here through register_type.
  scalars_registered_.store(true, std::memory_order_release);
  for (int id = kScalarChar; id <= kScalarStringPtr; ++id) {
    SLayout layout;
    layout.add(id, id == kScalarChar ? -256 : 0, "data");
    // The holder meets register_type's demand for a counted pointer; once registered, the by-name
    // entry keeps the type alive.
    STypeRepIntP holder(new STypeRepInt(qualified_name(scalar_name(id)), layout, true));
    register_type(holder.get());
  }
}

STypeRepP STypeEngine::register_type(STypeRepInt* rep) {
  register_scalar_types();
  Guard guard(mutex_);
  int32_t id = 0;
  types_by_name_type::entry_type* name_entry = nullptr;
  if (rep->flags() & kTypeAnonymous) {
    id = next_anonymous_id();
  } else {
    const std::string key = rep->name().text();
    // Inserting an entry with a null rep claims the name and detects a duplicate in one lookup;
    // every failure after this has to erase it again.
    auto [entry, inserted] = types_by_name_->insert(key, typedef_type{});
    if (!inserted) {
      throw registration_error(tekvar_code::already_registered,
                               "Type <" + rep->name().print() + "> is already registered");
    }
    name_entry = entry;
    try {
      STypespace& space = *create_typespace(rep->name());
      // In typespace 1 a counter of 0 gives index 1 and id 0x40001; a counter of 0x3FFFF gives
      // 0x40000, which the mask turns into 0.
      const int32_t index = static_cast<int32_t>((space.counter + 1) & kTypeIndexMask);
      if (index == 0) throw registration_error(tekvar_code::type_ids_exhausted);  // the counter stays at its last index
      space.counter = static_cast<uint32_t>(index);
      id = space.base_id + index;
    } catch (...) {
      types_by_name_->erase(name_entry);
      throw;
    }
  }
  // An anonymous counter that ran into the named ids must not take over a live type's id.
  if (types_by_id_->find_entry(id).first != nullptr) {
    if (name_entry) types_by_name_->erase(name_entry);
    throw registration_error(tekvar_code::registration_failed);
  }
  if (name_entry) name_entry->value().rep = rep;
  enter_by_id(rep, id);
  SCluster* cluster = find_or_add_cluster(rep);
  cluster->members.push_front(rep);
  rep->cluster_ptr_ = cluster;
  rep->cluster_ = cluster->number;
  return STypeRepP(rep);
}

int32_t STypeEngine::next_anonymous_id() {
  // Named ids are n x 0x40000 + i with n at most 4094, all below 0x40000000. The counter leaves that range out
  // and, in a long-running process, wraps past INT32_MAX, stepping over the ids live types still hold.
  for (;;) {
    // Tested before the increment, which would otherwise overflow a signed integer. The sequence
    // runs 1 .. 0x3FFFF, then 0x40000000 .. INT32_MAX, then 1 again.
    if (anonymous_counter_ == INT32_MAX)
      anonymous_counter_ = 1;
    else if (anonymous_counter_ == kTypeIndexMask)
      anonymous_counter_ = kFirstUnnamedId;
    else
      ++anonymous_counter_;
    if (types_by_id_->find_entry(anonymous_counter_).first == nullptr) return anonymous_counter_;
  }
}

// The entry is kept in the type so that unregister_type can erase it without a search. The id must
// be free, which register_type checks beforehand.
void STypeEngine::enter_by_id(STypeRepInt* rep, int32_t id) {
  auto [entry, inserted] = types_by_id_->insert(static_cast<long>(id), rep);
  (void)inserted;
  rep->id_ = id;
  rep->id_entry_ = entry;
}

STypeRepP STypeEngine::find_type_by_name(const qualified_name& name) {
  if (name.empty()) throw tekvar_error(tekvar_code::invalid_type_name);
  register_scalar_types();
  Guard guard(mutex_);
  if (auto [entry, hash] = types_by_name_->find_entry(name.text()); entry != nullptr && entry->value().rep) {
    return entry->value().rep;
  }
  return STypeVoid().rep();
}

STypeRepP STypeEngine::find_type_by_id(int32_t id) {
  Guard guard(mutex_);
  register_scalar_types();
  if (auto [entry, hash] = types_by_id_->find_entry(static_cast<long>(id)); entry != nullptr) {
    // The table does not keep types alive, so a handle is taken only if the type can still give
    // one; otherwise the void type is answered.
    if (STypeRepP rep = entry->value()->acquire_if_alive()) return rep;
  }
  return STypeVoid().rep();
}

STypespaceP& STypeEngine::create_typespace(const qualified_name& name) {
  // The default typespace is created ahead of any other, so that it takes the first number.
  if (typespaces_.empty()) {
    const int32_t base = allocate_cluster();
    typespaces_.emplace(qualified_name(), STypespaceP(new STypespace(qualified_name(), base)));
  }
  qualified_name key;
  key.parse_encoded(name.qualifiers_key());
  auto [it, inserted] = typespaces_.try_emplace(key);
  if (!it->second) {
    try {
      it->second = new STypespace(key, allocate_cluster());
    } catch (...) {
      // Without this the map would keep a null typespace under the key. The reference returned
      // below stays valid as the map grows, since map nodes do not move.
      typespaces_.erase(it);
      throw;
    }
  }
  return it->second;
}

int32_t STypeEngine::allocate_cluster() {
  const int64_t bit = cluster_numbers_.allocate();
  if (bit < 0) throw registration_error(tekvar_code::typespace_full);
  // Bit 0 gives 0x40000 and bit 4093 gives 0x3FF80000; adding the largest index still stays below
  // 0x40000000.
  return static_cast<int32_t>((bit + 1) * 0x40000);
}

SCluster* STypeEngine::find_or_add_cluster(STypeRepInt* rep) {
  // Cluster numbers run downward: -1, -2 and so on. The probe carries the next one, which is used
  // up only if no equal cluster is found.
  SCluster probe(last_cluster_number_ - 1);
  probe.members.push_front(rep);
  auto [entry, inserted] = clusters_->insert(probe, static_cast<long>(probe.number));
  // Detaches rep from the temporary probe, so that register_type can link it into the cluster that
  // was found or added.
  probe.members.clear();
  const SCluster& cluster = entry->key();
  if (inserted) {
    auto [index_entry, ok] = cluster_index_->insert(static_cast<long>(cluster.number), entry);
    (void)ok;
    cluster.index_link = index_entry;
    last_cluster_number_ = cluster.number;
  }
  return const_cast<SCluster*>(&cluster);
}

void STypeEngine::remove_cluster(SCluster* cluster) {
  if (shutting_down_ || cluster->index_link == nullptr) return;
  auto* index_entry = static_cast<cluster_index_type::entry_type*>(cluster->index_link);
  // Read before either erase: the index entry leads to the cluster's own entry, and erasing that
  // one ends the cluster, so the caller's pointer is dead afterwards.
  clusters_type::entry_type* entry = index_entry->value();
  cluster_index_->erase(index_entry);
  clusters_->erase(entry);
}

// The name table is left alone, because its handle keeps a named type alive until shutdown, when
// this returns at once. The type leaves its cluster first, and a cluster left without members is
// removed with it.
void STypeEngine::unregister_type(STypeRepInt* rep) {
  if (shutting_down_) return;
  if (SCluster* cluster = rep->cluster_ptr_) {
    SCluster::member_list::remove(rep);
    rep->cluster_ptr_ = nullptr;
    if (cluster->members.empty()) remove_cluster(cluster);
  }
  if (rep->id_entry_ != nullptr) {
    auto* entry = static_cast<types_by_id_type::entry_type*>(rep->id_entry_);
    if (entry->value() == rep) types_by_id_->erase(entry);
    rep->id_entry_ = nullptr;
  }
}

// Includes the scalar types once they are registered, but does not register them itself.
std::size_t STypeEngine::type_count() {
  Guard guard(mutex_);
  return types_by_id_->size();
}

std::size_t STypeEngine::typespace_count() {
  Guard guard(mutex_);
  return typespaces_.size();
}

}  // namespace tekvar
