/*
 * Derives a column-oriented record type from a source type and its fact list, takes records in,
 * and builds a cube from what was stored. Records and columns are handled by a DatasetImpl; names,
 * field order and aggregation ids are settled here. Dimensions come first and facts follow sorted
 * by name, so a field's position alone tells the store whether to group by it or which id folds
 * it. The first fetch or end_loading closes loading, and inserts then raise until clear. The cube
 * takes the columns first and the group sizes afterwards.
 */
#include "olap/store/dataset.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "nucla/format.h"
#include "olap/store/converters.h"
#include "olap/store/errors.h"
#include "tekvar/errors.h"
#include "tekvar/layout.h"

namespace VXOLAP {

using tekvar::SFieldRep;
using tekvar::SLayout;
using tekvar::SType;

namespace {

constexpr uint32_t kNameListLimit = 256;

// A range test on the ids, bounds included, so it relies on every id between these two being
// numeric.
bool is_numeric_scalar(int id) {
  return id >= tekvar::kScalarByte && id <= tekvar::kScalarLDouble;
}

// Moves the facts to the end of the field list, sorted by name, after checking the two lists against each other.
std::vector<std::string> order_dataset_fields(std::vector<std::string> names, std::vector<std::string> facts) {
  // The facts must be sorted for the binary search and free of duplicates for the counts below to
  // mean anything.
  const size_t nf = facts.size();
  std::sort(facts.begin(), facts.end());
  auto dup = std::adjacent_find(facts.begin(), facts.end());
  if (dup != facts.end()) raise_olap_error(olap_code::duplicate_fact_name, "Duplicate fact name: " + *dup);
  const size_t before = names.size();
  names.erase(std::remove_if(names.begin(), names.end(),
                             [&](const std::string& n) { return std::binary_search(facts.begin(), facts.end(), n); }),
              names.end());
  // Comparing counts finds the errors. With the one fact b, the names {a, b, b} lose two, so a
  // fact is listed twice; {a, c} lose none, so b is not among the fields.
  const size_t removed = before - names.size();
  if (removed > nf) raise_olap_error(olap_code::duplicate_field_name);
  if (removed < nf) raise_olap_error(olap_code::invalid_field_name, "Invalid fact name");
  if (names.empty()) raise_olap_error(olap_code::no_dimensions);
  names.insert(names.end(), facts.begin(), facts.end());
  return names;
}

std::vector<std::string> name_list(const char* const* names, uint32_t n) {
  return std::vector<std::string>(names, names + n);
}

}  // namespace

SType build_dataset_type(const SType& source_type, const char* const* fields, const char* const* facts) {
  std::vector<std::string> names;
  if (fields) {
    names = name_list(fields, count_names(fields, kNameListLimit));
  } else {
    for (int i = 0; i < source_type->field_count(); ++i) names.emplace_back(source_type->field(i).name);
  }
  const uint32_t nf = count_names(facts, kNameListLimit);
  names = order_dataset_fields(std::move(names), name_list(facts, nf));
  SLayout layout;
  // The ordering above put the facts in the last nf places, so the position decides how a field is
  // treated.
  const size_t first_fact = names.size() - nf;
  for (size_t p = 0; p < names.size(); ++p) {
    const SFieldRep* f = source_type->find_field(names[p].c_str());
    if (!f)
      raise_olap_error(olap_code::invalid_field_name, "There is no field '" + names[p] + "' in the source dataset");
    const int id = f->desc->scalar_id();
    if (p >= first_fact) {
      if (!is_numeric_scalar(id))
        raise_olap_error(olap_code::unsupported_field_type,
                         "The fact field '" + names[p] + "' is of a non-numeric type");
      // Whatever numeric type the source has, the fact becomes a single double, which is what the
      // group-by folds work on.
      layout.add(tekvar::kScalarDouble, 0, names[p], f->flags);
    } else if (id == tekvar::kScalarChar && f->length >= 5) {
      layout.add(tekvar::kScalarStringPtr, 0, names[p], f->flags);  // long texts are interned
    } else {
      layout.add(id, f->length, names[p], f->flags);
    }
  }
  try {
    return SType(tekvar::qualified_name(), layout);
  } catch (const tekvar::tekvar_error& e) {
    // Callers catch the engine's errors; a failure of the type library must reach them as one.
    throw internal_error(std::string("The record type of the dataset cannot be built: ") + e.what());
  }
}

// ---- Dataset ----

namespace {
// More facts than a cube can hold would be grouped as dimensions by the store; refuse them up front.
const char* const* checked_facts(const char* const* facts) {
  // Evaluated as an argument of the base class initializer, so a list that is too long raises
  // before the record type is built.
  if (count_names(facts, kNameListLimit) > kMaxFacts)
    raise_olap_error(olap_code::dimension_count_out_of_range, "The number of facts in a hypercube is too big");
  return facts;
}

// The ids in the order of the fact fields (sorted by name), or empty for no grouping.
std::vector<GroupAggregatorID> ids_in_field_order(const char* const* facts, const GroupAggregatorID* ids) {
  // Sorts positions instead of names, so each id follows its fact. Facts {"qty", "amt"} with ids
  // {sum, max} give the order {1, 0} and the result {max, sum}. The order must agree with the sort
  // in order_dataset_fields, or facts would be folded with each other's ids.
  const uint32_t nf = count_names(facts, kMaxFacts);
  std::vector<GroupAggregatorID> out;
  // Without facts the result is empty even when ids are given, and the constructor then sets up a
  // store that keeps every record.
  if (!ids || nf == 0) return out;
  std::vector<uint32_t> order(nf);
  for (uint32_t i = 0; i < nf; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return std::strcmp(facts[a], facts[b]) < 0; });
  for (uint32_t j = 0; j < nf; ++j) out.push_back(ids[order[j]]);
  return out;
}
}  // namespace

Dataset::Dataset(const SType& source_type, const char* const* facts, const GroupAggregatorID* ids,
                 const char* const* fields)
    : LMXDataSet(build_dataset_type(source_type, fields, checked_facts(facts)), ""),
      source_type_(source_type),
      fact_count_(count_names(facts, kMaxFacts)) {
  std::vector<GroupAggregatorID> ordered = ids_in_field_order(facts, ids);
  // Created in the body because DatasetImpl reads the record type, source type and fact count of
  // this object while it is being constructed. It copies the ids, so the local vector may go.
  store_ = std::make_unique<DatasetImpl>(*this, ordered.empty() ? nullptr : ordered.data());
}

Dataset::~Dataset() = default;

int32_t Dataset::navigate(int32_t) {
  raise_unsupported(*this, "navigate");
}
int32_t Dataset::bound(int32_t) {
  raise_unsupported(*this, "bound");
}
void* Dataset::record() {
  raise_unsupported(*this, "record");
}

int32_t Dataset::insert(const tekvar::StructRef& record) {
  // The store reads raw bytes at the source type's field offsets, so a record of another structure
  // must be stopped here.
  if (record.rep().cluster() != source_type_->cluster()) raise_olap_error(olap_code::incompatible_record);
  // The result, false when the record was folded into an existing group, is dropped: both outcomes
  // count as a successful insert.
  store_->add_record(record.data());
  return 0;
}

int32_t Dataset::count() {
  return int32_t(store_->record_count());
}

int32_t Dataset::load(LMXDataSet& source, uint32_t count) {
  LMXDataSet::try_bound(source, 0);
  // The count is tested before the source moves, so with a count of 2 the source stays on its
  // second record. A source that runs out earlier also ends the loop, and the answer is still 0.
  while (count != 0 && LMXDataSet::try_navigate(source, 1) == 0) {
    tekvar::CStructPtr rec(source.record_type(), source.record());
    LMXDataSet::insert_record(*this, rec);
    --count;
  }
  return 0;
}

// Fills keys with one member number per stored record and returns the members. It also ends
// loading, and after a fetch with release another fetch of the same field raises.
DataArray Dataset::fetch_dimension(uint32_t field, int32_t* keys, bool release) {
  return store_->dimension_values(field, keys, release);
}

void Dataset::fetch_fact(uint32_t field, double* values, bool release) {
  store_->fact_values(field, values, release);
}

// The reset creates fresh columns and a new aggregator, which undoes both end_loading and any
// released columns.
void Dataset::clear() {
  store_->reset();
}

// ---- DataCube ----

namespace {

std::vector<int32_t> resolve_field_names(const tekvar::STypeRep& type, const char* const* names, uint32_t n) {
  std::vector<int32_t> out;
  for (uint32_t i = 0; i < n; ++i) {
    const SFieldRep* f = type.find_field(names[i]);
    if (!f) raise_olap_error(olap_code::invalid_field_name, std::string("Invalid field name: ") + names[i]);
    out.push_back(f->index);
  }
  return out;
}

// Takes the numbers by value: the sort must not disturb the caller's list, whose order becomes the
// order of the cube's columns.
void check_duplicate_fields(const tekvar::STypeRep& type, std::vector<int32_t> numbers) {
  std::sort(numbers.begin(), numbers.end());
  auto dup = std::adjacent_find(numbers.begin(), numbers.end());
  if (dup != numbers.end())
    raise_olap_error(olap_code::duplicate_field_name,
                     nucla::string_printf("Duplicate field name: '%s'", type.field(*dup).name));
}

// The intersection needs both lists sorted, so this too works on copies. Only the lowest-numbered
// shared field is named in the error.
void check_fact_dim_overlap(const tekvar::STypeRep& type, std::vector<int32_t> facts, std::vector<int32_t> dims) {
  std::sort(facts.begin(), facts.end());
  std::sort(dims.begin(), dims.end());
  std::vector<int32_t> both;
  std::set_intersection(facts.begin(), facts.end(), dims.begin(), dims.end(), std::back_inserter(both));
  if (!both.empty())
    raise_olap_error(olap_code::field_both_fact_and_dimension,
                     nucla::string_printf("Attempt to use a field '%s' both as a fact and dimension",
                                          type.field(both.front()).name));
}

}  // namespace

DataCube::DataCube(Dataset& dataset, const char* const* facts, const char* const* dims, bool release)
    : HyperCube(uint32_t(dataset.count())) {
  const tekvar::STypeRep& type = *dataset.record_type();
  const uint32_t nf = count_names(facts, kMaxFacts + 1);
  std::vector<int32_t> fact_fields = resolve_field_names(type, facts, nf);
  check_duplicate_fields(type, fact_fields);
  std::vector<int32_t> dim_fields;
  if (dims) {
    dim_fields = resolve_field_names(type, dims, count_names(dims, kMaxDimensions + 1));
    check_duplicate_fields(type, dim_fields);
  } else {
    // Counts from the front by the number of facts asked for, not the number the dataset has. With
    // fields a, b, x, y, where x and y are facts, asking for y alone makes x a dimension; asking
    // for x alone also selects x as a dimension, and the check below raises.
    for (int32_t d = 0; d < int32_t(type.field_count()) - int32_t(nf); ++d) dim_fields.push_back(d);
  }
  check_fact_dim_overlap(type, fact_fields, dim_fields);

  own_dims_ = uint32_t(dim_fields.size());
  dim_data_.reserve(dim_fields.size());
  member_counts_.reserve(dim_fields.size());
  reserve_columns(uint32_t(dim_fields.size()), uint32_t(fact_fields.size()));
  std::vector<double*> fact_columns;
  fact_columns.reserve(fact_fields.size());
  for (int32_t f : fact_fields) fact_columns.push_back(add_fact(type.field(f).name));
  std::vector<int32_t> dim_numbers;
  for (int32_t f : dim_fields) {
    const SFieldRep& field = type.field(f);
    dim_numbers.push_back(add_dimension(field.name, tekvar::SValueType(field.desc, field.length)));
  }
  // Once loading has ended the columns share nothing, so a large cube takes them several at once; a few at a
  // time, since each column of the cube being filled is held beside the dataset's column until that is taken.
  dataset.end_loading();
  const uint32_t nfacts = uint32_t(fact_fields.size()), jobs = nfacts + uint32_t(dim_fields.size());
  std::vector<DataArray> members(dim_fields.size());
  constexpr uint32_t kRecordsPerThread = 1u << 16;
  constexpr unsigned kMaxThreads = 4;
  // The calling thread counts as one of these, so 4 means at most three helpers; below 65536
  // records no helper starts.
  const unsigned threads = record_count() < kRecordsPerThread ? 1 : std::min(kMaxThreads, usable_cores());
  // Jobs below nfacts copy facts and the rest number dimension members: with 2 facts, job 4 is
  // dimension 2. Each job writes only its own column and its own slot in members. The finish call
  // inside every fetch returns at once because loading has already ended; otherwise the jobs would
  // race on the aggregator.
  run_jobs(jobs, threads, [&](uint32_t j) {
    if (j < nfacts) {
      dataset.fetch_fact(uint32_t(fact_fields[j]), fact_columns[j], release);
    } else {
      const uint32_t k = j - nfacts;
      members[k] = dataset.fetch_dimension(uint32_t(dim_fields[k]), dim_column(uint32_t(dim_numbers[k])), release);
    }
  });
  // Reached only when every job succeeded, since run_jobs joins its threads and then rethrows the
  // first failure in job order.
  for (size_t k = 0; k < members.size(); ++k) {
    const int32_t d = dim_numbers[k];
    member_counts_[size_t(d)] = int32_t(members[k].count);
    dim_data_[size_t(d)] = new ArrayDimData(this, d, std::move(members[k]));
  }
  // Kept only when something was folded: a cube of plain records counts them as they are.
  const std::vector<uint32_t>& sizes = dataset.store().group_sizes();
  // Sizes such as {1, 3, 1} are kept, while all ones would add nothing to the plain record count.
  if (sizes.size() == record_count() && std::any_of(sizes.begin(), sizes.end(), [](uint32_t n) { return n > 1; })) {
    record_counts_.assign(sizes.begin(), sizes.end());
    // A fact taken from a dimension field holds the one value every folded record has: their average.
    const std::vector<GroupAggregatorID>& ids = dataset.store().group_ids();
    const int32_t first_fact = int32_t(dataset.store().dim_count());
    for (int32_t f : fact_fields) {
      // For a dimension field the subtraction is negative and wraps to a huge index, so f >=
      // first_fact has to be tested first. With 3 dimensions, field 4 gives index 1, the second
      // fact in name order, matching the order in which the ids were stored.
      const size_t i = size_t(f - first_fact);
      fact_groupings_.push_back(f >= first_fact && i < ids.size() ? ids[i] : group_agg_avg);
    }
  }
  // Must stay last: sizes and ids refer to vectors inside the store, and the reset empties the
  // group sizes.
  if (release) dataset.clear();
}

}  // namespace VXOLAP
