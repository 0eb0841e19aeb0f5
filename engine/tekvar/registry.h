// The type engine: the one process-wide registry of struct types.
//
// Every struct type is registered here and gets its id: anonymous types 1, 2, 3, ... from a process-wide
// counter that leaves out the ids named types can take (0x40000 .. 0x3FFFFFFF), skips the ids of live types
// and wraps after INT32_MAX; named types n x 0x40000 + i, the i-th type of the typespace (the qualifier of its
// name) with typespace number n (1..4094). The 17 scalar types come first, as one-field structs "char" ..
// "string_ptr" with ids 0x40001..0x40011 in the default typespace, whatever the first registration or lookup
// is. Named types live as long as the engine; anonymous types die with their last handle.
//
// One recursive lock serialises every registration, lookup and final release of a type. The engine is
// created on first use and destroyed by an exit hook; types released after that are simply freed.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "nucla/bit_storage.h"
#include "nucla/hashtable.h"
#include "nucla/mutex.h"
#include "tekvar/cluster.h"
#include "tekvar/layout.h"

namespace tekvar {

// A typespace: the named types that share one qualifier.
class STypespace : public nucla::PTRefCountImp<nucla::PInterlockedCounter> {
 public:
  STypespace(qualified_name name, int32_t base_id) : name(std::move(name)), base_id(base_id) {}
  qualified_name name;
  int32_t base_id;       // typespace number << 18
  uint32_t counter = 0;  // index of the typespace's newest type, 18 bits
};
using STypespaceP = nucla::PTDirectSmartPtr<STypespace>;

// The by-name entry of a named type; holds it alive.
struct typedef_type {
  STypeRepP rep;
};

class STypeEngine {
 public:
  static constexpr uint32_t kTypespaceLimit = 4094;

  // The engine, created on first use. After the exit hook has destroyed it, raises std::logic_error: the
  // engine is never created twice.
  static STypeEngine& instance();
  // The engine when it exists, else null (before first use and after exit).
  static STypeEngine* existing() noexcept;

  // Registers `rep` and answers it counted. Raises registration_error 0x301 (name taken), 0x308 (no
  // typespace number left), 0x309 (the typespace's 0x3FFFF type indexes are used up) and 0x300 (the id is
  // already held by a live type); on any error nothing stays registered.
  // REQUIRES: rep is held by a counted pointer of the caller.
  STypeRepP register_type(STypeRepInt* rep);
  // The type registered under `name`, or the void type. An empty or invalid name raises tekvar_error 0x102.
  STypeRepP find_type_by_name(const qualified_name& name);
  // The type registered under `id`, or the void type.
  STypeRepP find_type_by_id(int32_t id);
  // Registers the 17 scalar types once (re-entrant: the registration itself goes through register_type).
  void register_scalar_types();

  nucla::PThreadMutex& mutex() { return mutex_; }
  // Called by the destruction of a type, under the lock.
  void unregister_type(STypeRepInt* rep);

  // Counts, for diagnostics and tests.
  std::size_t type_count();
  std::size_t typespace_count();

 private:
  using clusters_type = nucla::hashtable<SCluster, long, SCluster::hash_fn, SCluster::equal_to>;
  using cluster_index_type = nucla::hashtable<long, clusters_type::entry_type*>;
  using types_by_id_type = nucla::hashtable<long, STypeRepInt*>;
  using types_by_name_type = nucla::hashtable<std::string, typedef_type>;

  STypeEngine();
  ~STypeEngine();
  static void destroy_at_exit();

  STypespaceP& create_typespace(const qualified_name& name);
  int32_t allocate_cluster();
  SCluster* find_or_add_cluster(STypeRepInt* rep);
  void remove_cluster(SCluster* cluster);
  void enter_by_id(STypeRepInt* rep, int32_t id);
  int32_t next_anonymous_id();

  nucla::PThreadMutex mutex_;
  bool shutting_down_ = false;
  nucla::bit_storage cluster_numbers_{kTypespaceLimit, 1024};
  std::map<qualified_name, STypespaceP> typespaces_;
  std::unique_ptr<clusters_type> clusters_;
  std::unique_ptr<cluster_index_type> cluster_index_;
  std::unique_ptr<types_by_id_type> types_by_id_;
  std::unique_ptr<types_by_name_type> types_by_name_;
  int32_t anonymous_counter_ = 0;
  int32_t last_cluster_number_ = 0;
  std::atomic<bool> scalars_registered_{false};
};

}  // namespace tekvar
