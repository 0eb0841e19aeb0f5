// The column store of a Dataset: one Column per field of the dataset's record type (dimension fields first,
// then fact fields). Each incoming source record is converted field by field into a scratch element at the end
// of every column; the aggregator then either keeps it as a new stored record or folds it into an equal one.
// When the cube is built, a dimension column yields its members (distinct values, ascending) and every stored
// record's member number; a fact column yields its values as doubles.
//
// States: loading (an aggregator exists), finished (the first finish() or extraction ran the final pass and
// dropped it; adding raises LMXXError -1000), and empty again after reset().
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "nucla/huge_pages.h"
#include "olap/store/comparators.h"
#include "olap/store/cores.h"
#include "olap/store/converters.h"
#include "olap/store/hypercube.h"
#include "olap/store/string_table.h"
#include "tekvar/type_rep.h"

namespace VXOLAP {

class Dataset;
class DatasetImpl;

// Runs job(0..jobs) on up to `threads` threads, this one included; each job runs once. Then raises what the
// first failing job (in job order) raised.
void run_jobs(uint32_t jobs, unsigned threads, const std::function<void(uint32_t)>& job);
enum GroupAggregatorID : uint8_t;

// Folds records into groups for the store. The store writes each incoming record into its scratch element
// (index = stored count) and calls add_record, which answers the record count of the record's group: 1 means
// the record starts a new group and is kept. finish() runs once, before the first column is taken.
class DatasetAggregator {
 public:
  explicit DatasetAggregator(DatasetImpl& store) : store_(store) {}
  virtual ~DatasetAggregator() = default;
  virtual uint32_t add_record() = 0;
  virtual void finish() = 0;
  // The number of source records folded into each stored record, by stored record; empty without grouping.
  virtual std::vector<uint32_t> take_group_sizes() { return {}; }

 protected:
  DatasetImpl& store_;
};

// Every record is a group of its own.
class DatasetAggregatorStub : public DatasetAggregator {
 public:
  using DatasetAggregator::DatasetAggregator;
  uint32_t add_record() override { return 1; }
  void finish() override {}
};

// Records converted away from the store, by a thread of their own, and added to it in one step
// (DatasetImpl::add_batches) in the order they were converted. Each column's elements lie end to end; a text
// column points into the batch's own table, which outlives the batch's records, so that a text the batch
// has seen before costs no lookup in the store's table when the next records are added.
class DatasetBatch {
 public:
  // Made on the thread that owns the store; add() and clear() may then run on another one.
  explicit DatasetBatch(const DatasetImpl& store);
  DatasetBatch(const DatasetBatch&) = delete;
  DatasetBatch& operator=(const DatasetBatch&) = delete;

  // The column taken from source field `field` as an interned text of a char array, or -1. Such a column
  // can be fed its text straight from where it was read (feed_directly), without the source record.
  int32_t text_column_of(int field) const;
  // The column that holds source field `field` byte for byte (the same type in the source and the dataset),
  // or -1. Such a column can be fed directly: its value is written at element(), without the source record.
  int32_t copied_column_of(int field) const;
  void feed_directly(uint32_t column) { columns_[column].direct = true; }
  // Where a directly fed column's value goes for the record the next add() adds.
  void* element(uint32_t column) {
    if (count_ == capacity_) grow();
    Column& c = columns_[column];
    return c.values + size_t(count_) * c.element_size;
  }
  // Sets the text of a directly fed column for the record the next add() adds: text[0..length), which holds
  // no NUL.
  void put_text(uint32_t column, const char* text, size_t length) {
    if (count_ == capacity_) grow();
    Column& c = columns_[column];
    const uint32_t index = c.strings->intern_index(text, length);
    std::memcpy(c.values + size_t(count_) * sizeof index, &index, sizeof index);
  }
  // Converts one source record (laid out in the dataset's source type) to the end of the batch; directly fed
  // columns keep what put_text set or was written at element().
  void add(const void* source_record) {
    if (count_ == capacity_) grow();
    for (Column& c : columns_)
      if (!c.direct) c.converter->convert(c.values + size_t(count_) * c.element_size, c.source(source_record));
    ++count_;
  }
  uint32_t size() const { return count_; }
  // Makes room for `records` records in one step, when there is less (an import that expects so many spares
  // the copies of growing to them).
  void reserve(uint32_t records) {
    if (records > capacity_) grow_to(records);
  }
  // Drops the records; the texts stay known.
  void clear() { count_ = 0; }

 private:
  friend class DatasetImpl;
  static constexpr uint32_t kNotInStore = 0xFFFFFFFFu;
  struct Column {
    uint32_t element_size;
    int32_t source_offset;
    int source_field;
    bool text;    // elements are indexes into `strings`
    bool copied;  // elements are the source field's bytes
    bool direct = false;
    std::unique_ptr<StringTable> strings;
    DataConverterP converter;
    unsigned char* values = nullptr;  // capacity_ elements in storage_
    // The store's index of each text of `strings`, by its index there; kNotInStore until a record added to
    // the store holds it, so that a text met only on a line that failed is never a member.
    std::vector<uint32_t> in_store;
    const unsigned char* source(const void* record) const {
      return static_cast<const unsigned char*>(record) + source_offset;
    }
  };
  void grow() { grow_to(capacity_ ? capacity_ * 2 : 1024); }
  void grow_to(uint32_t capacity);

  std::vector<Column> columns_;
  // Every column's elements, one column after the other: one allocation, which from a megabyte on lies in
  // whole huge pages.
  nucla::huge_buffer storage_;
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
};

// An append-only column of fixed-size elements in chunks of a power of two of elements; elements never move.
// Chunks come straight from the system, aligned to huge pages, and go back to it when the column is destroyed,
// so a column the cube has taken stops counting toward the peak while it takes the next ones, and pages never
// touched cost nothing. A column that grows past one huge page belongs to a large dataset, which fills its
// chunks once from start to end and reads them whole: from then on its huge pages are asked for before their
// first touch, which spares most of the page faults of filling it. A small column keeps small pages, so it
// holds no more memory than it uses.
class ColumnChunks {
 public:
  // REQUIRES: element_size > 0.
  ColumnChunks(uint32_t element_size, uint32_t chunk_bytes);
  ColumnChunks(const ColumnChunks&) = delete;
  ColumnChunks& operator=(const ColumnChunks&) = delete;
  ~ColumnChunks();

  // The address of a new element (its bytes are not initialised). Raises std::bad_alloc, with the count
  // unchanged, when memory runs out.
  void* append() {
    if (count_ == next_event_) prepare(count_ + 1);
    return slot(count_++);
  }
  // Appends elements until there are `n` (their bytes not initialised); nothing when there are that many.
  // Raises std::bad_alloc like append(), keeping the elements appended before.
  void grow_to(uint32_t n) {
    while (count_ < n) {
      if (count_ == next_event_ || n > next_event_) prepare(n);
      count_ = n < next_event_ ? n : next_event_;
    }
  }
  // Told before the first element is appended that about `n` elements are coming: when they reach a megabyte,
  // the column is a large one from its start, and its huge pages are asked for from the first element on.
  void expect(uint64_t n) noexcept {
    if (count_ == 0 && chunks_.empty() && n * element_size_ >= nucla::kWholeHugePagesFrom) expect_large_ = true;
  }
  // REQUIRES: i < count().
  void* at(uint32_t i) const noexcept { return slot(i); }

  uint32_t count() const noexcept { return count_; }
  uint32_t element_size() const noexcept { return element_size_; }
  uint32_t per_chunk() const noexcept { return index_mask_ + 1; }

 private:
  void* slot(uint32_t i) const noexcept { return chunks_[i >> shift_] + size_t(i & index_mask_) * element_size_; }
  // Makes room for elements up to `n` (at least the next one) and sets the next count that needs a step.
  void prepare(uint32_t n);
  // The bytes mapped for each chunk: its elements, in whole pages.
  size_t chunk_bytes() const { return (size_t(index_mask_ + 1) * element_size_ + 4095) & ~size_t(4095); }

  uint32_t element_size_;
  uint32_t shift_;
  uint32_t index_mask_;
  uint32_t count_ = 0;
  uint32_t next_event_ = 0;  // a new chunk is due, or the first chunk's huge pages are
  bool first_advised_ = false;
  bool expect_large_ = false;
  std::vector<unsigned char*> chunks_;
};

class DatasetImpl {
 public:
  struct Column {
    Column(const tekvar::STypeRep& dataset_type, const tekvar::STypeRep& source_type, int field);
    const void* at(uint32_t i) const { return store.at(i); }

    tekvar::SValueType type;
    bool interned;  // a text column: elements are the texts' indexes (uint32_t) in `strings`
    uint32_t element_size;
    ColumnChunks store;
    void* scratch = nullptr;
    StringTable strings;
    DataComparatorP comparator;
    DataConverterP converter;
    int32_t source_offset;
  };

  // `ids`: one aggregation id per fact field (in fact field order), or null for no grouping.
  DatasetImpl(const Dataset& dataset, const GroupAggregatorID* ids);
  ~DatasetImpl();

  // Drops every record and column and starts again empty with a new aggregator.
  void reset();
  // Converts and adds one source record (laid out in the dataset's source type). Answers true when it was
  // kept as a new stored record, false when it was folded into an equal one.
  bool add_record(const void* source_record);
  // Runs job(0..jobs), in any order, possibly at once.
  using ColumnRunner = std::function<void(uint32_t jobs, const std::function<void(uint32_t)>& job)>;
  // Adds the records of the batches, in their order, as add_record would one by one, and empties them.
  // `each_column`, when given, runs the per-column work of an ungrouped store (job c for column c).
  void add_batches(DatasetBatch* const* batches, uint32_t count, const ColumnRunner& each_column = nullptr);
  // A hint before the first record: about `n` records are coming (ColumnChunks::expect). Ignored once records
  // were added, and by a store that folds records, which may end far smaller.
  void expect_records(uint64_t n) noexcept {
    if (!ids_.empty() || stored_ != 0) return;
    for (auto& c : columns_)
      if (c) c->store.expect(n);
  }
  void finish();
  // The members of dimension column `index` (ascending) and, in keys[0..record_count()), each stored record's
  // member number. With `release` the column is destroyed afterwards.
  DataArray dimension_values(uint32_t index, int32_t* keys, bool release);
  // The value of every stored record of column `index` as a double, into values[0..record_count()).
  void fact_values(uint32_t index, double* values, bool release);

  uint32_t record_count() const { return stored_; }
  uint32_t added_count() const { return added_; }
  // Once finished: the number of source records folded into each stored record, by stored record; empty
  // without grouping.
  const std::vector<uint32_t>& group_sizes() const { return group_sizes_; }
  // The aggregation id of each fact field, in fact field order; empty without grouping.
  const std::vector<GroupAggregatorID>& group_ids() const { return ids_; }
  uint32_t dim_count() const { return dims_; }
  const tekvar::STypeRep& dataset_type() const;
  const Dataset& dataset() const { return dataset_; }
  uint32_t fact_count() const { return facts_; }
  // REQUIRES: the column was not released.
  const Column& column(uint32_t i) const { return *columns_[i]; }

 private:
  void ensure_next_slot();
  // Keeps or folds the record converted into the scratch elements; answers add_record's answer.
  bool add_scratch();
  void append_column(uint32_t index, DatasetBatch::Column& from, uint32_t first, uint32_t n);
  void add_grouped(DatasetBatch& batch);
  static uint32_t in_store(Column& to, DatasetBatch::Column& from, const void* element);
  void release_column(uint32_t index);
  // Raises internal_error for a column number out of range or a column already released.
  const Column& taken_column(uint32_t index) const;
  std::unique_ptr<DatasetAggregator> make_aggregator();

  const Dataset& dataset_;
  uint32_t dims_, facts_;
  std::vector<std::unique_ptr<Column>> columns_;
  std::vector<GroupAggregatorID> ids_;  // empty: no grouping
  std::unique_ptr<DatasetAggregator> aggregator_;
  std::vector<uint32_t> group_sizes_;
  uint32_t stored_ = 0;
  uint32_t added_ = 0;
  uint32_t reserved_for_ = 0;  // stored_ + 1 when every column holds its reserve slot for that count
};

}  // namespace VXOLAP
