// The library's chained hash table.
//
// All entries of all buckets form one singly linked list that runs through the bucket array: a bucket word
// points to its first entry, the last entry of a bucket points to the next bucket word, and word n is a
// sentinel that points to itself. Bit 0 of a bucket word is a sticky "used" mark. The table grows when
// 3 x (buckets never used) <= buckets, to the next prime above twice the entry count; bucket counts come
// from a fixed table of primes. Entries come from a pool of 11-entry blocks with a free list and never move,
// so entry pointers and iterators stay valid across inserts and rehashes (until the entry itself is erased).
//
// Iteration runs bucket 0 to n - 1, newest entry first within a bucket; a rehash reverses each old bucket's
// order. The table is not copyable and takes no lock (Mutex is PVoidMutex everywhere).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "nucla/elf_hash.h"
#include "nucla/mutex.h"

namespace nucla {

// The first bucket count of the prime table strictly above `request`; 4294967291 when none is.
uint32_t find_next_prime(uint64_t request) noexcept;

// The default hasher: elf_hash for texts, the value itself for integers, the key's own hash() otherwise.
template <class T>
struct hash_fn {
  uint32_t operator()(const T& key) const noexcept {
    if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
      return static_cast<uint32_t>(key);
    } else {
      return static_cast<uint32_t>(key.hash());
    }
  }
};
template <>
struct hash_fn<std::string> {
  uint32_t operator()(const std::string& key) const noexcept { return elf_hash_bytes(key.data(), key.size()); }
};
template <>
struct hash_fn<const char*> {
  uint32_t operator()(const char* key) const noexcept { return elf_hash(key); }
};

struct equal_to_c_str {
  bool operator()(const char* a, const char* b) const noexcept { return std::strcmp(a, b) == 0; }
};

// The key and value of an entry; iteration yields these.
template <class K, class V>
struct hashtable_entry : std::pair<const K, V> {
  using std::pair<const K, V>::pair;
};

template <class K, class V, class Hash = hash_fn<K>, class Equal = std::equal_to<K>, class Mutex = PVoidMutex>
class hashtable {
 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = hashtable_entry<K, V>;

  // One pointer word: a bucket word, or the first field of an entry. Bit 0 is the used mark of a bucket.
  struct link_t {
    uintptr_t word;
  };

  struct _entry_t : link_t {
    template <class KK, class VV>
    _entry_t(uint32_t h, KK&& k, VV&& v) : link_t{0}, hash(h), data(std::forward<KK>(k), std::forward<VV>(v)) {}
    const K& key() const noexcept { return data.first; }
    V& value() noexcept { return data.second; }
    const V& value() const noexcept { return data.second; }

    uint32_t hash;  // as computed at insertion; never recomputed
    value_type data;
  };
  using entry_type = _entry_t;

  template <bool Const>
  class basic_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = hashtable_entry<K, V>;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<Const, const value_type*, value_type*>;
    using reference = std::conditional_t<Const, const value_type&, value_type&>;

    basic_iterator() noexcept = default;
    explicit basic_iterator(link_t* word) noexcept : word_(word) {}
    template <bool C = Const, class = std::enable_if_t<C>>
    basic_iterator(const basic_iterator<false>& other) noexcept : word_(other.word()) {}

    reference operator*() const noexcept { return entry()->data; }
    pointer operator->() const noexcept { return &entry()->data; }
    basic_iterator& operator++() noexcept {
      word_ = skip_to_item(target(word_->word));
      return *this;
    }
    basic_iterator operator++(int) noexcept {
      basic_iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const basic_iterator& a, const basic_iterator& b) noexcept { return a.word_ == b.word_; }

    // REQUIRES: not the end iterator.
    _entry_t* entry() const noexcept { return static_cast<_entry_t*>(word_); }
    link_t* word() const noexcept { return word_; }

   private:
    link_t* word_ = nullptr;
  };
  using iterator = basic_iterator<false>;
  using const_iterator = basic_iterator<true>;

  // `size` is a hint; every user passes 0 and gets 7 buckets.
  explicit hashtable(uint32_t size = 0, const Hash& hash = Hash(), const Equal& equal = Equal())
      : hash_(hash), equal_(equal) {
    n_ = find_next_prime(size);
    buckets_ = alloc_buckets(n_);
    never_used_ = n_;
  }
  hashtable(const hashtable&) = delete;
  hashtable& operator=(const hashtable&) = delete;
  ~hashtable() { clear(); }

  // The entry for `key` (null when absent) and the key's hash.
  std::pair<_entry_t*, uint32_t> find_entry(const K& key) const {
    const uint32_t h = static_cast<uint32_t>(hash_(key));
    link_t* bucket = &buckets_[h % n_];
    const uintptr_t stop = address(bucket + 1);
    for (uintptr_t p = pointer(bucket->word); p != stop;) {
      _entry_t* e = static_cast<_entry_t*>(target(p));
      if (e->hash == h && equal_(key, e->key())) return {e, h};
      p = e->word;
    }
    return {nullptr, h};
  }

  // {new entry, true}, or {existing entry, false} with its value unchanged.
  template <class KK, class VV = V>
  std::pair<_entry_t*, bool> insert(KK&& key, VV&& value = V()) {
    auto [found, h] = find_entry(key);
    if (found) return {found, false};
    return {add_entry(h, std::forward<KK>(key), std::forward<VV>(value)), true};
  }

  // Answers true when the key was present and its value replaced, false when a new entry was made.
  template <class KK, class VV>
  bool insert_or_replace(KK&& key, VV&& value) {
    auto [found, h] = find_entry(key);
    if (found) {
      found->value() = std::forward<VV>(value);
      return true;
    }
    add_entry(h, std::forward<KK>(key), std::forward<VV>(value));
    return false;
  }

  // The value for `key`, or a value-initialised V when absent.
  V lookup(const K& key) const {
    _entry_t* e = find_entry(key).first;
    return e ? e->value() : V{};
  }

  iterator find(const K& key) {
    _entry_t* e = find_entry(key).first;
    return e ? iterator(e) : end();
  }
  const_iterator find(const K& key) const {
    _entry_t* e = find_entry(key).first;
    return e ? const_iterator(e) : end();
  }

  // Takes the entry out of its chain without destroying it; the caller then owns it and must give it back
  // through free_entry(). The bucket keeps its used mark.
  // REQUIRES: e is in this table.
  _entry_t* unlink(_entry_t* e) noexcept {
    link_t* w = &buckets_[e->hash % n_];
    const uintptr_t target_address = address(e);
    while (pointer(w->word) != target_address) w = target(w->word);
    w->word = e->word | mark(w->word);
    --count_;
    return e;
  }
  // Destroys an unlinked entry's key and value and returns its storage to the pool.
  void free_entry(_entry_t* e) noexcept { pool_.free(e); }

  void erase(_entry_t* e) noexcept { free_entry(unlink(e)); }
  // REQUIRES: it is a valid entry iterator of this table.
  void erase(iterator it) noexcept { erase(it.entry()); }
  bool erase(const K& key) {
    _entry_t* e = find_entry(key).first;
    if (e) erase(e);
    return e != nullptr;
  }

  iterator begin() noexcept { return iterator(skip_to_item(&buckets_[0])); }
  iterator end() noexcept { return iterator(&buckets_[n_]); }
  const_iterator begin() const noexcept { return const_iterator(skip_to_item(&buckets_[0])); }
  const_iterator end() const noexcept { return const_iterator(&buckets_[n_]); }

  // From word w, the first word that is an entry or the sentinel.
  static link_t* skip_to_item(link_t* w) noexcept {
    for (;;) {
      const uintptr_t word = w->word;
      if (mark(word) || pointer(word) == address(w + 1)) {
        w = target(word);
      } else {
        return w;
      }
    }
  }

  std::size_t size() const noexcept { return count_; }
  bool empty() const noexcept { return count_ == 0; }
  uint32_t bucket_count() const noexcept { return n_; }
  uint32_t never_used_count() const noexcept { return never_used_; }
  const Hash& hash_function() const noexcept { return hash_; }
  const Equal& key_eq() const noexcept { return equal_; }

 private:
  static constexpr uintptr_t kMark = 1;
  static constexpr std::size_t kBlockEntries = 11;

  static uintptr_t mark(uintptr_t word) noexcept { return word & kMark; }
  static uintptr_t pointer(uintptr_t word) noexcept { return word & ~kMark; }
  static uintptr_t address(const link_t* l) noexcept { return reinterpret_cast<uintptr_t>(l); }
  static link_t* target(uintptr_t word) noexcept { return reinterpret_cast<link_t*>(pointer(word)); }

  // n + 1 words, each pointing to the following word, the last (the sentinel) to itself.
  static std::unique_ptr<link_t[]> alloc_buckets(uint32_t n) {
    std::unique_ptr<link_t[]> b(new link_t[std::size_t(n) + 1]);
    for (uint32_t i = 0; i < n; ++i) b[i].word = address(&b[i + 1]);
    b[n].word = address(&b[n]);
    return b;
  }

  // Pushes e at the front of bucket word w and marks the bucket.
  void push_front(link_t* w, _entry_t* e, uint32_t& never_used) noexcept {
    e->word = pointer(w->word);
    if (!mark(w->word)) --never_used;
    w->word = address(e) | kMark;
  }

  template <class KK, class VV>
  _entry_t* add_entry(uint32_t h, KK&& key, VV&& value) {
    // The entry is complete before it is linked: a throwing copy leaves the table as it was.
    _entry_t* e = pool_.make(h, std::forward<KK>(key), std::forward<VV>(value));
    push_front(&buckets_[h % n_], e, never_used_);
    ++count_;
    if (3 * std::size_t(never_used_) <= n_) rehash();
    return e;
  }

  void rehash() {
    const uint32_t m = find_next_prime(2 * uint64_t(count_));
    if (m == n_) {
      for (uint32_t i = 0; i < n_; ++i) {
        link_t& w = buckets_[i];
        if (mark(w.word) && pointer(w.word) == address(&w + 1)) {
          w.word = pointer(w.word);
          ++never_used_;
        }
      }
      return;
    }
    std::unique_ptr<link_t[]> fresh = alloc_buckets(m);
    uint32_t never_used = m;
    for (uint32_t i = 0; i < n_; ++i) {
      link_t& w = buckets_[i];
      const uintptr_t stop = address(&w + 1);
      while (pointer(w.word) != stop) {
        _entry_t* e = static_cast<_entry_t*>(target(w.word));
        w.word = e->word | mark(w.word);
        push_front(&fresh[e->hash % m], e, never_used);
      }
    }
    buckets_ = std::move(fresh);
    n_ = m;
    never_used_ = never_used;
  }

  void clear() noexcept {
    for (uint32_t i = 0; i < n_; ++i) {
      link_t& w = buckets_[i];
      const uintptr_t stop = address(&w + 1);
      while (pointer(w.word) != stop) {
        _entry_t* e = static_cast<_entry_t*>(target(w.word));
        w.word = e->word | mark(w.word);
        pool_.free(e);
      }
    }
    count_ = 0;
  }

  // Entries in blocks of 11; freed entries are reused before a new block is opened, and blocks are returned
  // only when the table goes.
  class entry_allocator {
   public:
    entry_allocator() = default;
    entry_allocator(const entry_allocator&) = delete;
    entry_allocator& operator=(const entry_allocator&) = delete;
    ~entry_allocator() {
      while (block* b = newest_) {
        newest_ = b->previous;
        delete b;
      }
    }

    template <class... Args>
    _entry_t* make(Args&&... args) {
      void* slot = take();
      try {
        return ::new (slot) _entry_t(std::forward<Args>(args)...);
      } catch (...) {
        give_back(slot);
        throw;
      }
    }
    void free(_entry_t* e) noexcept {
      e->~_entry_t();
      give_back(e);
    }

   private:
    struct free_slot {
      free_slot* next;
    };
    struct block {
      block* previous;
      alignas(_entry_t) unsigned char bytes[kBlockEntries * sizeof(_entry_t)];
    };

    void* take() {
      if (free_slot* f = free_) {
        free_ = f->next;
        f->~free_slot();
        return f;
      }
      if (used_ == kBlockEntries) {
        block* b = new block;
        b->previous = newest_;
        newest_ = b;
        used_ = 0;
      }
      return newest_->bytes + sizeof(_entry_t) * used_++;
    }
    void give_back(void* slot) noexcept { free_ = ::new (slot) free_slot{free_}; }

    free_slot* free_ = nullptr;
    block* newest_ = nullptr;
    std::size_t used_ = kBlockEntries;  // full, so the first allocation opens a block
  };

  // Declared first so that it outlives every entry it holds.
  entry_allocator pool_;
  Hash hash_;
  Equal equal_;
  std::unique_ptr<link_t[]> buckets_;
  uint32_t n_ = 0;
  std::size_t count_ = 0;
  uint32_t never_used_ = 0;
};

}  // namespace nucla
