#include "olap/store/dataset_impl.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <string>
#include <thread>

#include "olap/store/dataset.h"
#include "olap/store/errors.h"
#include "olap/store/member_numbering.h"

namespace VXOLAP {

using tekvar::SFieldRep;
using tekvar::STypeRep;

// The engine's "not computed" value: the quiet NaN with these bits.
constexpr uint64_t kNotComputedBits = 0x7FF8F00000000000ull;

void run_jobs(uint32_t jobs, unsigned threads, const std::function<void(uint32_t)>& job) {
  std::vector<std::exception_ptr> failures(jobs);
  std::atomic<uint32_t> next{0};
  const auto work = [&] {
    for (uint32_t j; (j = next.fetch_add(1)) < jobs;) {
      try {
        job(j);
      } catch (...) {
        failures[j] = std::current_exception();
      }
    }
  };
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < std::min<unsigned>(threads, jobs); ++t) helpers.emplace_back(work);
  work();
  for (std::thread& t : helpers) t.join();
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

// ---- columns ----

// Chunks of this many bytes (or the next power of two of elements), several huge pages each.
constexpr uint32_t kChunkBytes = 8u << 20;
constexpr size_t kHugePage = size_t(2) << 20;

ColumnChunks::ColumnChunks(uint32_t element_size, uint32_t chunk_bytes) : element_size_(element_size) {
  uint32_t wanted = std::max(chunk_bytes / element_size, 8u);
  shift_ = 1;
  while ((uint64_t(1) << shift_) < wanted) ++shift_;
  index_mask_ = (uint32_t(1) << shift_) - 1;
}

ColumnChunks::~ColumnChunks() {
  for (unsigned char* c : chunks_) munmap(c, chunk_bytes());
}

void ColumnChunks::prepare(uint32_t n) {
  const size_t bytes = chunk_bytes();
  const auto advise = [](unsigned char* from, unsigned char* to) {
    const uintptr_t begin = (uintptr_t(from) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = uintptr_t(to) & ~(kHugePage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  };
  while (uint64_t(chunks_.size()) << shift_ < n) {
    chunks_.reserve(chunks_.size() + 1);
    // Aligned to a huge page, so that every huge page of the chunk can be one.
    const size_t extra = bytes >= kHugePage ? kHugePage : 0;
    void* mem = mmap(nullptr, bytes + extra, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) throw std::bad_alloc();
    unsigned char* raw = static_cast<unsigned char*>(mem);
    unsigned char* chunk = raw;
    if (extra) {
      chunk = reinterpret_cast<unsigned char*>((uintptr_t(raw) + kHugePage - 1) & ~(kHugePage - 1));
      if (chunk > raw) munmap(raw, size_t(chunk - raw));
      if (size_t(chunk - raw) < extra) munmap(chunk + bytes, extra - size_t(chunk - raw));
    }
    if (!chunks_.empty() || expect_large_) advise(chunk, chunk + bytes);
    chunks_.push_back(chunk);
  }
  if (expect_large_) first_advised_ = true;
  // The first chunk's huge pages, once its elements reach past the first one; those touched stay small.
  if (!first_advised_ && uint64_t(n) * element_size_ > kHugePage) {
    advise(chunks_[0] + size_t(count_) * element_size_, chunks_[0] + bytes);
    first_advised_ = true;
  }
  next_event_ = uint32_t(std::min<uint64_t>(uint64_t(chunks_.size()) << shift_, UINT32_MAX));
  if (!first_advised_) next_event_ = std::min(next_event_, uint32_t(kHugePage / element_size_));
}

DatasetImpl::Column::Column(const STypeRep& dataset_type, const STypeRep& source_type, int field)
    : type(dataset_type.field(field).desc, dataset_type.field(field).length),
      interned(type.desc->scalar_id() == tekvar::kScalarStringPtr && type.length <= 1),
      element_size(interned ? uint32_t(sizeof(uint32_t)) : type.desc->size() * uint32_t(type.count())),
      store(element_size, kChunkBytes),
      comparator(make_comparator(type)) {
  const SFieldRep* src = source_type.find_field(dataset_type.field(field).name);
  source_offset = src->offset;
  const tekvar::SValueType from(src->desc, src->length);
  converter = interned ? make_index_converter(from, strings) : make_converter(from, type, &strings);
}

// ---- group-by ----

namespace {

using fold_fn = void (*)(double& value, double incoming);
using final_fn = void (*)(double& value, double n);

void group_sum(double& v, double x) {
  v = x + v;
}
void group_min(double& v, double x) {
  if (v > x) v = x;
}
void group_max(double& v, double x) {
  if (!(v >= x)) v = x;
}
void group_keep(double&, double) {}
void group_divide(double& v, double n) {
  v = v / n;
}
void group_set(double& v, double n) {
  v = n;
}

double load_double(const void* p) {
  double d;
  std::memcpy(&d, p, sizeof d);
  return d;
}
void store_double(void* p, double d) {
  std::memcpy(p, &d, sizeof d);
}

}  // namespace

// Groups records by their dimension columns. The table keeps record indexes; a record's key is its dimension
// values in the store, so no copy of a key exists besides the stored record itself.
class DatasetAggregatorGroupBy : public DatasetAggregator {
 public:
  DatasetAggregatorGroupBy(DatasetImpl& store, const std::vector<GroupAggregatorID>& ids) : DatasetAggregator(store) {
    // As the columns decide (the aggregator is made before them).
    for (uint32_t k = 0; k < store.dim_count(); ++k) {
      const tekvar::SFieldRep& f = store.dataset_type().field(int(k));
      interned_.push_back(f.desc->scalar_id() == tekvar::kScalarStringPtr && f.length <= 1);
    }
    for (GroupAggregatorID id : ids) {
      switch (id) {
        case group_agg_sum: add(&group_sum, nullptr); break;
        case group_agg_min: add(&group_min, nullptr); break;
        case group_agg_max: add(&group_max, nullptr); break;
        case group_agg_avg: add(&group_sum, &group_divide); break;
        case group_agg_count: add(&group_keep, &group_set); break;
        default: raise_olap_error(olap_code::invalid_dataset_aggregator);
      }
    }
  }

  uint32_t add_record() override {
    const uint32_t r = store_.record_count();
    if (counts_.size() == counts_.capacity()) counts_.reserve(counts_.size() * 2 + 64);
    const uint32_t group =
        groups_.find_or_insert(r, record_hash() ^ null_facts_hash(),
                               [this](uint32_t group, uint32_t) { return same(group) && same_nulls(group); });
    if (group == r) {
      counts_.push_back(1);
      return 1;
    }
    accumulate(group);
    return ++counts_[group];
  }

  std::vector<uint32_t> take_group_sizes() override { return std::move(counts_); }

  void finish() override {
    if (!has_final_) return;
    for (uint32_t g = 0; g < counts_.size(); ++g) finish_group(g, double(counts_[g]));
  }

 private:
  void add(fold_fn fold, final_fn fin) {
    fold_.push_back(fold);
    final_.push_back(fin);
    has_final_ |= fin != nullptr;
  }

  // The word-sequence hash over the scratch record's dimension values.
  uint32_t record_hash() const {
    const uint32_t m = store_.dim_count();
    uint32_t h = value_hash(0) ^ kHashSeed;
    for (uint32_t k = 1; k < m; ++k) h = value_hash(k) ^ (h * kHashMultiplier);
    return h ^ m;
  }

  // Texts of one column are interned, so equal texts are one index: the index stands for the text in the hash
  // and in the comparison, which groups exactly as the text would without reading it.
  uint32_t value_hash(uint32_t k) const {
    const DatasetImpl::Column& c = column(k);
    if (!interned_[k]) return c.comparator->hash(c.scratch);
    uint32_t index;
    std::memcpy(&index, c.scratch, sizeof index);
    return index * 0x9E3779B1u;
  }

  // Records fold only with records whose facts are null in the same places: a folded value then stands for
  // source records that all hold a value, or for none (and stays null), so that averages weighed by the records'
  // counts divide by the values there were. The records without nulls keep the hash of their dimensions.
  uint32_t null_facts_hash() const {
    constexpr uint32_t kNullFactsMultiplier = 0x85EBCA6Bu;  // an odd constant with well-mixed bits
    const uint32_t dims = store_.dim_count(), facts = uint32_t(fold_.size());
    uint32_t hash = 0;
    for (uint32_t i = 0; i < facts; ++i)
      if (is_null_double(load_double(column(dims + i).scratch))) hash ^= (i + 1) * kNullFactsMultiplier;
    return hash;
  }

  bool same_nulls(uint32_t g) const {
    const uint32_t dims = store_.dim_count();
    for (uint32_t i = uint32_t(fold_.size()); i-- > 0;) {
      const DatasetImpl::Column& col = column(dims + i);
      if (is_null_double(load_double(col.at(g))) != is_null_double(load_double(col.scratch))) return false;
    }
    return true;
  }

  bool same(uint32_t g) const {
    for (uint32_t k = store_.dim_count(); k-- > 0;) {
      const DatasetImpl::Column& c = column(k);
      if (interned_[k] ? std::memcmp(c.at(g), c.scratch, sizeof(uint32_t)) != 0
                       : !c.comparator->equal(c.at(g), c.scratch))
        return false;
    }
    return true;
  }

  void accumulate(uint32_t g) const {
    const uint32_t dims = store_.dim_count();
    for (uint32_t i = uint32_t(fold_.size()); i-- > 0;) {
      const DatasetImpl::Column& c = column(dims + i);
      double v = load_double(c.at(g));
      if (is_null_double(v)) continue;  // and so is the incoming value (same_nulls)
      fold_[i](v, load_double(c.scratch));
      store_double(c.store.at(g), v);
    }
  }

  void finish_group(uint32_t g, double n) const {
    const uint32_t dims = store_.dim_count();
    for (uint32_t i = uint32_t(final_.size()); i-- > 0;) {
      if (!final_[i]) continue;
      const DatasetImpl::Column& c = column(dims + i);
      double v = load_double(c.at(g));
      if (is_null_double(v)) continue;
      final_[i](v, n);
      store_double(c.store.at(g), v);
    }
  }

  const DatasetImpl::Column& column(uint32_t i) const { return store_.column(i); }

  GroupTable groups_;
  std::vector<uint32_t> counts_;  // records folded into each group, by the group's record index
  std::vector<bool> interned_;    // per dimension column: values are interned text pointers
  std::vector<fold_fn> fold_;
  std::vector<final_fn> final_;
  bool has_final_ = false;
};

// ---- the store ----

DatasetImpl::DatasetImpl(const Dataset& dataset, const GroupAggregatorID* ids)
    : dataset_(dataset),
      dims_(dataset.record_type()->field_count() - dataset.fact_count()),
      facts_(dataset.fact_count()) {
  if (ids) ids_.assign(ids, ids + facts_);
  reset();
}

DatasetImpl::~DatasetImpl() = default;

const STypeRep& DatasetImpl::dataset_type() const {
  return *dataset_.record_type();
}

std::unique_ptr<DatasetAggregator> DatasetImpl::make_aggregator() {
  if (!ids_.empty()) return std::make_unique<DatasetAggregatorGroupBy>(*this, ids_);
  return std::make_unique<DatasetAggregatorStub>(*this);
}

void DatasetImpl::reset() {
  // Build the new state completely before dropping the old one.
  std::unique_ptr<DatasetAggregator> aggregator = make_aggregator();
  const STypeRep& type = *dataset_.record_type();
  std::vector<std::unique_ptr<Column>> columns;
  columns.reserve(type.field_count());
  for (int i = 0; i < type.field_count(); ++i)
    columns.push_back(std::make_unique<Column>(type, *dataset_.source_type(), i));
  aggregator_.reset();
  columns_ = std::move(columns);
  aggregator_ = std::move(aggregator);
  group_sizes_.clear();
  stored_ = added_ = 0;
  reserved_for_ = 0;
}

// Every column keeps one element beyond the scratch one in reserve, so that a new group never leaves the
// columns with different element counts when memory runs out half-way.
void DatasetImpl::ensure_next_slot() {
  if (reserved_for_ == stored_ + 1) return;  // a record folded into a group used no slot: the reserve stands
  for (auto& c : columns_)
    if (c->store.count() < stored_ + 2) {
      c->store.append();
    }
  reserved_for_ = stored_ + 1;
}

bool DatasetImpl::add_record(const void* source_record) {
  if (!aggregator_) LMXDataSet::raise_unsupported(dataset_, "");
  if (stored_ == 0 && columns_.front()->store.count() == 0)
    for (auto& c : columns_) c->scratch = c->store.append();
  const unsigned char* src = static_cast<const unsigned char*>(source_record);
  for (auto& c : columns_) c->converter->convert(c->scratch, src + c->source_offset);
  return add_scratch();
}

bool DatasetImpl::add_scratch() {
  ensure_next_slot();
  const uint32_t n = aggregator_->add_record();
  ++added_;
  if (n > 1) return false;
  ++stored_;
  for (auto& c : columns_) c->scratch = c->store.at(stored_);
  return true;
}

// ---- batches ----

DatasetBatch::DatasetBatch(const DatasetImpl& store) {
  const STypeRep& type = store.dataset_type();
  const STypeRep& source = *store.dataset().source_type();
  columns_.reserve(size_t(type.field_count()));
  for (int i = 0; i < type.field_count(); ++i) {
    const SFieldRep& f = type.field(i);
    const SFieldRep* src = source.find_field(f.name);
    Column c;
    c.element_size = store.column(uint32_t(i)).element_size;
    c.source_offset = src->offset;
    c.source_field = src->index;
    c.text = store.column(uint32_t(i)).interned;
    c.strings = std::make_unique<StringTable>();
    const tekvar::SValueType from(src->desc, src->length);
    c.converter = c.text ? make_index_converter(from, *c.strings)
                         : make_converter(from, tekvar::SValueType(f.desc, f.length), c.strings.get());
    c.copied = src->desc->scalar_id() == f.desc->scalar_id() && src->length == f.length && !c.text &&
               src->desc->scalar_id() != tekvar::kScalarStruct &&
               uint32_t(src->desc->size()) * uint32_t(src->count()) == c.element_size;
    columns_.push_back(std::move(c));
  }
}

int32_t DatasetBatch::text_column_of(int field) const {
  for (size_t c = 0; c < columns_.size(); ++c)
    if (columns_[c].source_field == field && columns_[c].text &&
        dynamic_cast<const String2IndexConverter*>(columns_[c].converter.get()))
      return int32_t(c);
  return -1;
}

int32_t DatasetBatch::copied_column_of(int field) const {
  for (size_t c = 0; c < columns_.size(); ++c)
    if (columns_[c].source_field == field && columns_[c].copied) return int32_t(c);
  return -1;
}

void DatasetBatch::grow_to(uint32_t capacity) {
  size_t record_bytes = 0;
  for (const Column& c : columns_) record_bytes += c.element_size;
  nucla::huge_buffer storage(size_t(capacity) * record_bytes);
  unsigned char* at = storage.data();
  for (Column& c : columns_) {
    if (count_) std::memcpy(at, c.values, size_t(count_) * c.element_size);
    c.values = at;
    at += size_t(capacity) * c.element_size;
  }
  storage_ = std::move(storage);
  capacity_ = capacity;
}

// The store's index of the batch text at `element`, interned on first use.
uint32_t DatasetImpl::in_store(Column& to, DatasetBatch::Column& from, const void* element) {
  uint32_t index;
  std::memcpy(&index, element, sizeof index);
  uint32_t& mine = from.in_store[index];
  if (mine == DatasetBatch::kNotInStore) {
    const StringTable::Data& d = *from.strings->texts()[index];
    mine = to.strings.intern_index(d.chars(), size_t(d.length));
  }
  return mine;
}

// Copies n elements of a batch's column to the store's column from record `first` on; text indexes become the
// store's own.
void DatasetImpl::append_column(uint32_t index, DatasetBatch::Column& from, uint32_t first, uint32_t n) {
  Column& to = *columns_[index];
  const uint32_t per_chunk = to.store.per_chunk(), size = to.element_size;
  const unsigned char* src = from.values;
  for (uint32_t i = 0; i < n;) {
    const uint32_t at = first + i;
    const uint32_t k = std::min(per_chunk - (at & (per_chunk - 1)), n - i);
    unsigned char* dst = static_cast<unsigned char*>(to.store.at(at));
    if (!from.text) {
      std::memcpy(dst, src + size_t(i) * size, size_t(k) * size);
    } else {
      for (uint32_t j = 0; j < k; ++j) {
        const uint32_t mine = in_store(to, from, src + size_t(i + j) * sizeof mine);
        std::memcpy(dst + size_t(j) * sizeof mine, &mine, sizeof mine);
      }
    }
    i += k;
  }
}

// Grouping folds records into earlier ones: one at a time, in order, as add_record would.
void DatasetImpl::add_grouped(DatasetBatch& batch) {
  if (stored_ == 0 && columns_.front()->store.count() == 0)
    for (auto& c : columns_) c->scratch = c->store.append();
  for (uint32_t r = 0; r < batch.count_; ++r) {
    for (uint32_t c = 0; c < columns_.size(); ++c) {
      DatasetBatch::Column& bc = batch.columns_[c];
      const unsigned char* v = bc.values + size_t(r) * bc.element_size;
      if (bc.text) {
        const uint32_t mine = in_store(*columns_[c], bc, v);
        std::memcpy(columns_[c]->scratch, &mine, sizeof mine);
      } else {
        std::memcpy(columns_[c]->scratch, v, bc.element_size);
      }
    }
    add_scratch();
  }
}

void DatasetImpl::add_batches(DatasetBatch* const* batches, uint32_t count, const ColumnRunner& each_column) {
  if (!aggregator_) LMXDataSet::raise_unsupported(dataset_, "");
  uint64_t total = 0;
  for (uint32_t b = 0; b < count; ++b) {
    for (DatasetBatch::Column& bc : batches[b]->columns_)
      if (bc.text) bc.in_store.resize(bc.strings->size(), DatasetBatch::kNotInStore);
    total += batches[b]->count_;
  }
  if (total == 0) return;
  if (!ids_.empty()) {
    for (uint32_t b = 0; b < count; ++b) {
      add_grouped(*batches[b]);
      batches[b]->clear();
    }
    return;
  }
  // Every record is kept: room first (a failure leaves the stored records as they were), then each column on
  // its own, the batches one after the other.
  if (stored_ + total + 2 > UINT32_MAX) throw std::bad_alloc();
  const uint32_t n = uint32_t(total);
  for (auto& c : columns_) c->store.grow_to(stored_ + n + 2);
  auto one = [&](uint32_t c) {
    uint32_t first = stored_;
    for (uint32_t b = 0; b < count; ++b) {
      append_column(c, batches[b]->columns_[c], first, batches[b]->count_);
      first += batches[b]->count_;
    }
  };
  if (each_column)
    each_column(uint32_t(columns_.size()), one);
  else
    for (uint32_t c = 0; c < columns_.size(); ++c) one(c);
  stored_ += n;
  added_ += n;
  for (auto& c : columns_) c->scratch = c->store.at(stored_);
  reserved_for_ = stored_ + 1;
  for (uint32_t b = 0; b < count; ++b) batches[b]->clear();
}

void DatasetImpl::finish() {
  if (!aggregator_) return;
  aggregator_->finish();
  group_sizes_ = aggregator_->take_group_sizes();
  aggregator_.reset();
}

// ---- member generators ----

namespace {

// Integers over a small range of values: one entry per possible value instead of hashing and sorting. The
// 8- and 16-bit types always qualify; wider ones when their range is small next to the record count.
template <class T>
DataArray generate_dense(const DatasetImpl::Column& c, uint32_t n, int32_t* keys, int64_t lo, uint32_t range) {
  auto slot = [&](uint32_t r) { return uint32_t(int64_t(scalar_traits<T>::load(c.at(r))) - lo); };
  std::vector<int32_t> number(range, -1);
  for (uint32_t r = 0; r < n; ++r) number[slot(r)] = 0;
  uint32_t members = 0;
  for (int32_t& m : number)
    if (m == 0) m = int32_t(members++);
  DataArray a{sizeof(T), members, uint32_t(members * sizeof(T)), nucla::PBuffer(uint32_t(members * sizeof(T)))};
  unsigned char* out = a.buffer.unshare();
  for (uint32_t v = 0; v < range; ++v) {
    if (number[v] < 0) continue;
    const T value = T(int64_t(v) + lo);
    std::memcpy(out + size_t(number[v]) * sizeof(T), &value, sizeof(T));
  }
  for (uint32_t r = 0; r < n; ++r) keys[r] = number[slot(r)];
  return a;
}

template <class T>
DataArray generate_integral(const DatasetImpl::Column& c, uint32_t n, int32_t* keys) {
  // NOLINTNEXTLINE(bugprone-signed-char-misuse): an 8-bit integer column holds numbers, not characters
  constexpr int64_t lo = std::numeric_limits<T>::min();
  return generate_dense<T>(c, n, keys, lo, uint32_t(int64_t(std::numeric_limits<T>::max()) - lo + 1));
}

// Whether the values of a 32-bit column span a range small enough for the dense form, and which.
template <class T>
bool dense_range(const DatasetImpl::Column& c, uint32_t n, int64_t& lo, uint32_t& range) {
  if (n == 0) return false;
  int64_t mn = int64_t(scalar_traits<T>::load(c.at(0))), mx = mn;
  for (uint32_t r = 1; r < n; ++r) {
    const int64_t v = int64_t(scalar_traits<T>::load(c.at(r)));
    mn = std::min(mn, v), mx = std::max(mx, v);
  }
  const uint64_t span = uint64_t(mx - mn) + 1;
  if (span > (uint64_t(n) << 2) + 65536 || span > (1u << 26)) return false;
  lo = mn, range = uint32_t(span);
  return true;
}

// Dates (and timestamps at midnight) over a span of days small next to the record count: one entry per day,
// as generate_dense has one per value. The values must all lie whole days apart, which the first pass checks.
DataArray generate_days(const DatasetImpl::Column& c, uint32_t n, int32_t* keys, bool& done) {
  using tr = scalar_traits<int64_t>;
  done = false;
  if (n == 0) return {};
  const int64_t first = tr::load(c.at(0)), residue = first % tekvar::kTicksPerDay;
  int64_t lo = first, hi = first;
  for (uint32_t r = 1; r < n; ++r) {
    const int64_t v = tr::load(c.at(r));
    // Equal remainders put two values whole days apart: both have the remainder's sign, or it is 0.
    if (v % tekvar::kTicksPerDay != residue) return {};
    lo = std::min(lo, v), hi = std::max(hi, v);
  }
  const uint64_t days = (uint64_t(hi) - uint64_t(lo)) / uint64_t(tekvar::kTicksPerDay);
  if (days >= (uint64_t(n) << 2) + 65536 || days >= (1u << 26)) return {};
  const auto day = [&](uint32_t r) {
    return uint32_t((uint64_t(tr::load(c.at(r))) - uint64_t(lo)) / uint64_t(tekvar::kTicksPerDay));
  };
  std::vector<int32_t> number(size_t(days) + 1, -1);
  for (uint32_t r = 0; r < n; ++r) number[day(r)] = 0;
  uint32_t members = 0;
  for (int32_t& m : number)
    if (m == 0) m = int32_t(members++);
  DataArray a{sizeof(int64_t), members, uint32_t(members * sizeof(int64_t)),
              nucla::PBuffer(uint32_t(members * sizeof(int64_t)))};
  unsigned char* out = a.buffer.unshare();
  for (uint64_t d = 0; d <= days; ++d) {
    if (number[d] < 0) continue;
    const int64_t value = int64_t(uint64_t(lo) + d * uint64_t(tekvar::kTicksPerDay));
    std::memcpy(out + size_t(number[d]) * sizeof(int64_t), &value, sizeof value);
  }
  for (uint32_t r = 0; r < n; ++r) keys[r] = number[day(r)];
  done = true;
  return a;
}

// Interned texts: sort the distinct texts, number them, and copy them into one buffer after a pointer table.
DataArray generate_string(const DatasetImpl::Column& c, uint32_t n, int32_t* keys) {
  std::vector<StringTable::Data*> texts;
  texts.reserve(c.strings.size());
  for (const auto& d : c.strings.texts()) texts.push_back(d.get());
  std::sort(texts.begin(), texts.end(), [](const StringTable::Data* a, const StringTable::Data* b) {
    return std::strcmp(a->chars(), b->chars()) < 0;
  });
  uint64_t table = uint64_t(texts.size()) * sizeof(const char*);
  if (!texts.empty()) table = (table + 15) / 16 * 16;
  uint64_t total = table;
  for (size_t m = 0; m < texts.size(); ++m) {
    texts[m]->member_number = int32_t(m);
    total += uint64_t(texts[m]->length) + 1;
  }
  if (total > UINT32_MAX) throw std::bad_alloc();
  DataArray a{sizeof(const char*), uint32_t(texts.size()), uint32_t(texts.size() * sizeof(const char*)),
              nucla::PBuffer(uint32_t(total))};
  unsigned char* buf = a.buffer.unshare();
  char* chars = reinterpret_cast<char*>(buf + table);
  for (size_t m = 0; m < texts.size(); ++m) {
    std::memcpy(chars, texts[m]->chars(), size_t(texts[m]->length) + 1);
    std::memcpy(buf + m * sizeof(const char*), &chars, sizeof chars);
    chars += texts[m]->length + 1;
  }
  // Records hold each text's index in the table: its member number is one look-up away.
  std::vector<int32_t> number(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) number[i] = c.strings.texts()[i]->member_number;
  const uint32_t per_chunk = c.store.per_chunk();
  for (uint32_t first = 0; first < n; first += per_chunk) {
    const uint32_t* index = static_cast<const uint32_t*>(c.at(first));
    const uint32_t k = std::min(per_chunk, n - first);
    for (uint32_t r = 0; r < k; ++r) keys[first + r] = number[index[r]];
  }
  return a;
}

template <class Policy>
DataArray generate_any(const DatasetImpl::Column& c, uint32_t n, int32_t* keys, const Policy& p) {
  std::vector<const void*> reps = number_members(
      n, [&](uint32_t i) { return c.at(i); }, p, keys);
  const uint32_t size = c.element_size;
  const uint64_t area = uint64_t(reps.size()) * size;
  if (area > UINT32_MAX) throw std::bad_alloc();
  DataArray a{size, uint32_t(reps.size()), uint32_t(area), nucla::PBuffer(uint32_t(area))};
  unsigned char* out = a.buffer.unshare();
  for (size_t m = 0; m < reps.size(); ++m) std::memcpy(out + m * size, reps[m], size);
  return a;
}

DataArray generate_members(const DatasetImpl::Column& c, uint32_t n, int32_t* keys) {
  if (c.type.length <= 1) {
    switch (c.type.desc->scalar_id()) {
      case tekvar::kScalarByte: return generate_integral<uint8_t>(c, n, keys);
      case tekvar::kScalarInt8: return generate_integral<int8_t>(c, n, keys);
      case tekvar::kScalarUInt16: return generate_integral<uint16_t>(c, n, keys);
      case tekvar::kScalarInt16: return generate_integral<int16_t>(c, n, keys);
      case tekvar::kScalarStringPtr: return generate_string(c, n, keys);
      case tekvar::kScalarUInt32: {
        int64_t lo;
        uint32_t range;
        if (dense_range<uint32_t>(c, n, lo, range)) return generate_dense<uint32_t>(c, n, keys, lo, range);
        return generate_any(c, n, keys, typed_policy<uint32_t>{});
      }
      case tekvar::kScalarInt32: {
        int64_t lo;
        uint32_t range;
        if (dense_range<int32_t>(c, n, lo, range)) return generate_dense<int32_t>(c, n, keys, lo, range);
        return generate_any(c, n, keys, typed_policy<int32_t>{});
      }
      case tekvar::kScalarFloat: return generate_any(c, n, keys, typed_policy<float>{});
      case tekvar::kScalarDouble: return generate_any(c, n, keys, typed_policy<double>{});
      case tekvar::kScalarTimestamp:
      case tekvar::kScalarDate: {
        bool done;
        DataArray a = generate_days(c, n, keys, done);
        if (done) return a;
        return generate_any(c, n, keys, typed_policy<int64_t>{});
      }
      case tekvar::kScalarTime: return generate_any(c, n, keys, typed_policy<int64_t>{});
      default: break;
    }
  }
  return generate_any(c, n, keys, comparator_policy{*c.comparator});
}

}  // namespace

const DatasetImpl::Column& DatasetImpl::taken_column(uint32_t index) const {
  if (index >= columns_.size() || !columns_[index])
    throw internal_error("Dataset column " + std::to_string(index) + " does not exist or was already taken");
  return *columns_[index];
}

DataArray DatasetImpl::dimension_values(uint32_t index, int32_t* keys, bool release) {
  taken_column(index);
  finish();
  DataArray a = generate_members(*columns_[index], stored_, keys);
  if (release) release_column(index);
  return a;
}

void DatasetImpl::fact_values(uint32_t index, double* values, bool release) {
  const Column& c = taken_column(index);
  finish();
  if (c.type.desc->scalar_id() == tekvar::kScalarDouble && c.type.length <= 1) {
    // Fact columns are doubles already: copy them chunk by chunk.
    const uint32_t per_chunk = c.store.per_chunk();
    for (uint32_t first = 0; first < stored_; first += per_chunk)
      std::memcpy(values + first, c.at(first), size_t(std::min(per_chunk, stored_ - first)) * sizeof(double));
  } else {
    DataConverterP to_double = make_converter(c.type, tekvar::SValueType(tekvar::kScalarDouble, 0), nullptr);
    for (uint32_t r = stored_; r-- > 0;) to_double->convert(values + r, c.at(r));
  }
  // The fact caches mark "not computed" with one NaN pattern and the cube marks a null fact with another; a
  // source value that happens to carry either must not read as one later, so it enters the cube as an ordinary
  // NaN. The stored null (the double's null value, to which the integers' convert) becomes the cube's.
  for (uint32_t r = 0; r < stored_; ++r) {
    uint64_t bits;
    std::memcpy(&bits, values + r, sizeof bits);
    if (bits == kNotComputedBits || bits == kNullFactBits) values[r] = std::numeric_limits<double>::quiet_NaN();
    if (bits == kNullDoubleBits) values[r] = null_fact_value();
  }
  if (release) release_column(index);
}

void DatasetImpl::release_column(uint32_t index) {
  columns_[index].reset();
}

}  // namespace VXOLAP
