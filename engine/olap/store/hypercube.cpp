/*
 * Builds and extends a cube held as two column matrices, member numbers in keys_ and doubles in
 * values_, and reads members back out of it. Column d of keys_, field d of record_type_,
 * member_counts_[d] and dim_data_[d] describe the same dimension, so whatever adds a dimension has
 * to keep them in step. Member data is made lazily by dim_data, which must have run for a
 * dimension before member_value or get_row_values reads it. A virtual dimension is computed once
 * per source member, not per record, and then spread over the records through the source's keys.
 */
#include "olap/store/hypercube.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "nucla/format.h"
#include "olap/store/comparators.h"
#include "olap/store/errors.h"
#include "tekvar/layout.h"

namespace VXOLAP {

using tekvar::SFieldRep;
using tekvar::SLayout;
using tekvar::SType;
using tekvar::SValueType;

namespace {

// Hands over scalar, length, name and flags but not the offset, which belongs to the layout the
// field came from.
void add_field_copy(SLayout& layout, const SFieldRep& f) {
  layout.add(f.desc->scalar_id(), f.length, f.name, f.flags);
}

// Orders generated values for numbering. Floating values use the engine's total order (NaNs last, one NaN).
bool value_less(const SValueType& t, const void* a, const void* b) {
  // Only single values take the floating-point route; arrays go to the descriptor's compare below.
  // A plain < would leave a NaN unordered against every number and break the strict weak ordering
  // std::sort requires.
  if (t.length <= 1) {
    if (t.desc->scalar_id() == tekvar::kScalarDouble)
      return scalar_traits<double>::less(scalar_traits<double>::load(a), scalar_traits<double>::load(b));
    if (t.desc->scalar_id() == tekvar::kScalarFloat)
      return scalar_traits<float>::less(scalar_traits<float>::load(a), scalar_traits<float>::load(b));
  }
  return t.desc->compare(*t.desc, a, t.count(), b, t.count(), 0) < 0;
}

}  // namespace

HyperCube::HyperCube(uint32_t records, uint32_t dims, uint32_t facts) {
  if (dims == 0 || dims > kMaxDimensions) raise_olap_error(olap_code::dimension_count_out_of_range);
  if (facts == 0 || facts > kMaxFacts) raise_olap_error(olap_code::fact_count_out_of_range);
  if (records == 0) raise_olap_error(olap_code::empty_hypercube);
  keys_ = nucla::flex_matrix<int>(records, dims);
  values_ = nucla::flex_matrix<double>(records, facts);
  // -1 marks a count nobody has set yet; PseudoDimData::count reads it as 0.
  member_counts_.assign(dims, -1);
  own_dims_ = dims;
  SLayout layout;
  for (uint32_t d = 0; d < dims; ++d) layout.add(tekvar::kScalarInt32, 0, "");
  record_type_ = SType(tekvar::qualified_name(), layout);
  fact_names_.resize(facts);
  // The number is hexadecimal: fact 10 is named Fact_0A and fact 16 Fact_10.
  for (uint32_t f = facts; f-- > 0;) fact_names_[f] = nucla::string_printf("Fact_%02X", f);
}

HyperCube::HyperCube(uint32_t records) : keys_(records, 0), values_(records, 0) {
  check_not_empty();
}

HyperCube::~HyperCube() {
  // Generators first, then member data (which points back here), then the rest in member order.
  virtual_dims_.clear();
  dim_data_.clear();
}

void HyperCube::check_not_empty() const {
  if (record_count() == 0) raise_olap_error(olap_code::empty_hypercube);
}

int32_t HyperCube::fact_index(const std::string& name) const {
  for (size_t f = 0; f < fact_names_.size(); ++f)
    if (fact_names_[f] == name) return int32_t(f);
  return -1;
}

// The vector grows only as far as d, and a null entry means not created yet. It holds pointers, so
// growing it later does not move the DimData a caller already has a reference to.
HyperCube::DimData& HyperCube::dim_data(uint32_t d) {
  if (d >= dim_count()) raise_dimension_out_of_range(int32_t(d));
  if (dim_data_.size() < d + 1) dim_data_.resize(d + 1);
  if (!dim_data_[d]) dim_data_[d] = create_dim_data(d);
  return *dim_data_[d];
}

HyperCube::DimData* HyperCube::create_dim_data(uint32_t d) {
  return new PseudoDimData(this, int32_t(d));
}

// Two lookups: the key column gives the record's member number, and the member data turns that
// into an address. Being const, it cannot create missing member data and does not check for it.
const void* HyperCube::member_value(uint32_t d, uint32_t r) const {
  return dim_data_[d]->value_address(keys_.column_data(d)[r]);
}

// Neither n nor the dimension numbers are checked here. With dims {3, 1}, field 0 receives
// dimension 3 and field 1 dimension 1.
const tekvar::StructPtr& HyperCube::get_row_values(const tekvar::StructPtr& record, uint32_t r, const int32_t* dims,
                                                   uint32_t n) const {
  const tekvar::STypeRep& rt = record.rep();
  record.fill(tekvar::kFillNull);  // marks every field null, or zeroes a record without null flags
  std::byte* base = record.bytes();
  for (uint32_t i = n; i-- > 0;) {
    const SFieldRep& to = rt.field(int(i));
    const SFieldRep& from = record_type_->field(dims[i]);
    // The fill above left this field marked null, so the mark has to be cleared or the assigned
    // value would still count as null.
    if (rt.keeps_nulls()) rt.null_map()->set_null(base, int(i), false);
    to.desc->assign(*from.desc, base + to.offset, to.count(), member_value(uint32_t(dims[i]), r), from.count());
  }
  return record;
}

// Builds a fresh type and leaves record_type_ alone, so add_dimension can drop the result if a
// later step fails. The new field comes last, which makes its index the new dimension's number.
SType HyperCube::type_with_dimension(const std::string& name, const SValueType& value_type) const {
  SLayout layout;
  for (uint32_t d = 0; d < record_type_->field_count(); ++d) add_field_copy(layout, record_type_->field(int(d)));
  layout.items.emplace_back();
  layout.items.back().type = value_type;
  layout.items.back().name = name;
  return SType(tekvar::qualified_name(), layout);
}

int32_t HyperCube::add_dimension(const std::string& name, const SValueType& value_type) {
  if (dim_count() >= kMaxDimensions)
    raise_olap_error(olap_code::dimension_count_out_of_range, "The number of dimensions in a hypercube is too big");
  // Everything that can fail comes before the first change, so a failure leaves the cube as it was.
  SType type = type_with_dimension(name, value_type);
  // Room is reserved now so that the resize and push_back after the commit need no allocation and
  // cannot throw halfway.
  dim_data_.reserve(dim_count() + 1);
  member_counts_.reserve(dim_count() + 1);
  // dim_count() reads the columns of keys_, so it goes up by one here. In a cube of 3 dimensions
  // the reserves above ask for 4, the resize below makes 4, and the answer is 3.
  keys_.add_column();
  record_type_ = type;
  dim_data_.resize(dim_count());
  member_counts_.push_back(0);
  return int32_t(dim_count() - 1);
}

double* HyperCube::add_fact(const char* name) {
  std::string n = name ? name : "";
  // Unnamed facts skip the duplicate test, so several may exist side by side.
  if (!n.empty() && fact_index(n) >= 0)
    raise_olap_error(olap_code::duplicate_fact_name, "Duplicate fact name: '" + n + "'");
  if (fact_count() >= kMaxFacts)
    raise_olap_error(olap_code::dimension_count_out_of_range, "The number of facts in a hypercube is too big");
  // Reserving first means the push_back cannot fail once the column exists, which keeps names and
  // columns equal in number.
  fact_names_.reserve(fact_names_.size() + 1);
  const uint32_t f = values_.add_column();
  fact_names_.push_back(std::move(n));
  return values_.column_data(f);
}

int32_t HyperCube::create_virtual_dimension(const std::string& name, int32_t source, Generator* generator) {
  // The cast turns a negative source into a huge number, so it is refused here too. Virtual
  // dimensions are numbered from own_dims_ up, as adding one does not raise that count.
  if (uint32_t(source) >= own_dims_) raise_olap_error(olap_code::virtual_on_virtual);
  const SFieldRep& src = record_type_->field(source);
  SValueType vt = generator->result_type(SValueType(src.desc, src.length));
  if (vt.desc->id() == 0)
    raise_olap_error(
        olap_code::unsupported_field_type,
        nucla::string_printf("Specified generator cannot create a virtual dimension based on the source field '%s'",
                             src.name));
  // add_dimension tests this again; asking here avoids generating values for a dimension that
  // cannot be added.
  if (dim_count() >= kMaxDimensions)
    raise_olap_error(olap_code::dimension_count_out_of_range, "The number of dimensions in a hypercube is too big");

  // 1. Generate the value of every source member and number the distinct values.
  DimData& sd = dim_data(uint32_t(source));
  const int32_t n = member_counts_[size_t(source)];
  // Covers an unset count (-1) as well as 0. Past this point there is at least one value, so m + 1
  // below is a true count.
  if (n <= 0)
    raise_olap_error(olap_code::unsupported_field_type, "The source dimension of a virtual dimension has no members");
  const size_t size = size_t(vt.desc->size()) * size_t(vt.count());
  std::vector<unsigned char> generated(size * size_t(n));
  for (int32_t i = 0; i < n; ++i) generator->generate(generated.data() + size * size_t(i), sd.value_address(i));
  std::vector<int32_t> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  auto at = [&](int32_t i) { return generated.data() + size * size_t(i); };
  // Sorts member indexes, not the values, so that each source member can still be given its number
  // afterwards.
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return value_less(vt, at(a), at(b)); });
  std::vector<int32_t> num(static_cast<size_t>(n));
  int32_t m = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    // The number rises only where a value is strictly greater than its neighbour, so equal values
    // share one. Generated values 7, 5, 7, 6 get the numbers 2, 0, 2, 1; m ends at 2 and there are
    // 3 members.
    if (k > 0 && value_less(vt, at(order[k - 1]), at(order[k]))) ++m;
    num[size_t(order[k])] = m;
  }
  const uint32_t members = uint32_t(m + 1);
  DataArray values{uint32_t(size), members, uint32_t(size * members), nucla::PBuffer(uint32_t(size * members))};
  unsigned char* out = values.buffer.unshare();
  // Source members that share a number write the same slot, and the last one stays.
  for (int32_t i = 0; i < n; ++i) std::memcpy(out + size * size_t(num[size_t(i)]), at(i), size);

  // 2. Commit: the new dimension, its keys and member data, and the generator.
  virtual_dims_.reserve(virtual_dims_.size() + 1);
  // dim_count() still excludes the new dimension and so equals the number it is about to get. The
  // smart pointer frees the member data if add_dimension throws.
  DimDataP data(new ArrayDimData(this, int32_t(dim_count()), std::move(values)));
  const int32_t v = add_dimension(name, vt);  // the last step that can fail
  // Both column pointers are taken after add_dimension, so neither dates from before the matrix
  // gained its column.
  const int32_t* skeys = keys_.column_data(uint32_t(source));
  int32_t* vkeys = keys_.column_data(uint32_t(v));
  // Translates each record's source member into its new number; in the example above, a record
  // with source member 3 gets 1. Source keys must lie in 0..n-1.
  for (uint32_t r = 0, recs = record_count(); r < recs; ++r) vkeys[r] = num[size_t(skeys[r])];
  virtual_dims_.push_back(virtual_dim_t{nucla::PTSafePtr<Generator>(generator), source});
  dim_data_[size_t(v)] = data;
  // Replaces the 0 that add_dimension put there.
  member_counts_[size_t(v)] = int32_t(members);
  return v;
}

// Works on a sorted copy, so the caller's order is untouched, the two ends alone prove the range,
// and repeats become neighbours. For {2, 0, 2} in a cube of 3 dimensions the copy is {0, 2, 2}: in
// range, but a duplicate. The length is tested first, so {0, 0, 1, 1} is reported there as too
// long.
void HyperCube::check_permutation(const int32_t* dims, uint32_t n) const {
  if (n == 0) return;
  if (n > dim_count()) raise_olap_error(olap_code::permutation_length_out_of_range);
  std::vector<int32_t> sorted(dims, dims + n);
  std::sort(sorted.begin(), sorted.end());
  if (sorted.front() < 0 || uint32_t(sorted.back()) >= dim_count())
    raise_olap_error(olap_code::invalid_dimension_number);
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
    raise_olap_error(olap_code::duplicate_dimension_number);
}

// The number list is built on first use and rebuilt when the cube's member count has changed. A
// rebuild may move it, so addresses handed out earlier must not be kept across a change of the
// count.
const void* PseudoDimData::value_address(int32_t member) {
  const size_t n = size_t(count());
  if (numbers_.size() != n) {
    numbers_.resize(n);
    std::iota(numbers_.begin(), numbers_.end(), 0);
  }
  return &numbers_[size_t(member)];
}

int32_t PseudoDimData::count() const {
  return std::max(cube_->member_count(uint32_t(dimension_)), 0);
}

DimensionValues::DimensionValues(const HyperCube::DimDataP& data) : data_(data) {
  const SFieldRep& f = data->cube()->record_type()->field(data->dimension());
  // A text member's length is part of its type and a scalar id alone would lose it, so the whole
  // field is copied into a one-field struct.
  if (f.desc->scalar_id() == tekvar::kScalarChar) {
    SLayout layout;
    add_field_copy(layout, f);
    type_ = SType(tekvar::qualified_name(), layout);
  } else {
    type_ = SType(int32_t(f.desc->scalar_id()));
  }
}

// The order of `fields` sets the order of the new fields: {4, 1} puts source field 4 first. The
// numbers are used unchecked.
SType select_record_type(const SType& type, const int32_t* fields, uint32_t n, uint32_t flags) {
  SLayout layout(flags);
  for (uint32_t i = 0; i < n; ++i) add_field_copy(layout, type->field(fields[i]));
  return SType(tekvar::qualified_name(), layout);
}

}  // namespace VXOLAP
