/*
 * Checks the record source base class through a small in-memory source. The tests mostly go
 * through the static fronts try_navigate, try_bound and insert_record, which call the virtual
 * methods and settle how failures are reported: as an exception, or as a code once
 * kReturnErrorCodes is set. They also cover the scratch record that stands in when an insert
 * brings no data, the printed forms, and the version record. The source can refuse navigation,
 * give a forced answer or note the addresses it is handed.
 */
#include "tekvar/record_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tekvar/layout.h"
#include "tekvar/value_ops.h"

namespace {

using namespace tekvar;

// An in-memory source of int32 records; `navigable` false makes it behave like a store that only accepts.
class MemorySource : public LMXDataSet {
 public:
  MemorySource(SType type, std::string name, std::vector<int32_t> values, bool navigable = true)
      : LMXDataSet(std::move(type), std::move(name)), values_(std::move(values)), navigable_(navigable) {}

  int32_t navigate(int32_t step) override {
    if (!navigable_) raise_unsupported(*this, "navigate");
    // A forced answer returns before the position moves, so clearing it later leaves the source
    // where it was.
    if (forced_answer_ != 0) return forced_answer_;
    pos_ += step;
    return pos_ >= 0 && pos_ < static_cast<int>(values_.size()) ? 0 : -1;
  }
  // bound(0) stands before the first record, so a following step of 1 lands on index 0.
  int32_t bound(int32_t which) override {
    if (!navigable_) raise_unsupported(*this, "bound");
    pos_ = which == 0 ? -1 : 0;
    return 0;
  }
  // The value is copied into the one shared buffer, so the next call overwrites what an earlier
  // pointer shows. The position must be on a record, as after a navigate that returned 0.
  void* record() override {
    std::memcpy(buffer_, &values_[static_cast<std::size_t>(pos_)], 4);
    return buffer_;
  }
  // A navigable source falls through to the base class, which reports the insert as unsupported.
  // Otherwise just the address is noted, so tests can tell whether the scratch record or the
  // caller's own memory arrived.
  int32_t insert(const StructRef& rec) override {
    if (navigable_) return LMXDataSet::insert(rec);
    inserted_.push_back(rec.data());
    return 0;
  }
  int32_t count() override { return static_cast<int32_t>(values_.size()); }

  int32_t forced_answer_ = 0;
  std::vector<void*> inserted_;

 private:
  std::vector<int32_t> values_;
  bool navigable_;
  int pos_ = -1;
  unsigned char buffer_[4];
};

SType int_record() {
  return SType("", SLayout().add(kScalarInt32, 0, "v"));
}

TEST(RecordSource, FrontsAndBaseOperations) {
  nucla::PTDirectSmartPtr<MemorySource> src(new MemorySource(int_record(), "mem", {1, 2}));
  src->forced_answer_ = 5;
  EXPECT_EQ(LMXDataSet::try_navigate(*src, 1), -1);  // positive answers become -1
  src->forced_answer_ = 0;
  EXPECT_EQ(LMXDataSet::try_bound(*src, 0), 0);
  EXPECT_EQ(LMXDataSet::try_navigate(*src, 1), 0);
  // The qualified call bypasses the override and reaches the base class, which answers -1 for an
  // unknown count.
  EXPECT_EQ(src->LMXDataSet::count(), -1);
  EXPECT_EQ(src->getpos(), LMXDataSet::position{});
  EXPECT_EQ(src->field_count(), 1);
  // Each operation the source does not provide must fail with code -1000 and a message naming that
  // operation.
  for (const char* op : {"setpos", "remove", "update", "insert"}) {
    try {
      if (std::string(op) == "setpos") src->setpos({});
      if (std::string(op) == "remove") src->remove({});
      if (std::string(op) == "update") src->update(CStructPtr());
      if (std::string(op) == "insert") LMXDataSet::insert_record(*src, CStructPtr(src->record_type(), "abcd"));
      ADD_FAILURE() << op;
    } catch (const LMXXError& e) {
      EXPECT_EQ(e.code(), -1000);
      EXPECT_EQ(std::string(e.what()), std::string("Error -1000 in the dataset <") + op + ">.");
    }
  }
  // insert_record does not consult option bit 0.
  src->set_options(LMXDataSet::kReturnErrorCodes);
  EXPECT_THROW(LMXDataSet::insert_record(*src, CStructPtr(src->record_type(), "abcd")), LMXXError);
}

TEST(RecordSource, UnsupportedNavigationThroughTheFronts) {
  nucla::PTDirectSmartPtr<MemorySource> store(new MemorySource(int_record(), "store", {}, false));
  EXPECT_THROW(LMXDataSet::try_navigate(*store, 1), LMXXError);
  EXPECT_THROW(LMXDataSet::try_bound(*store, 0), LMXXError);
  // With the option set, the fronts return the error's code instead of letting the exception out.
  store->set_options(LMXDataSet::kReturnErrorCodes);
  EXPECT_EQ(LMXDataSet::try_navigate(*store, 1), -1000);
  EXPECT_EQ(LMXDataSet::try_bound(*store, 0), -1000);
}

TEST(RecordSource, ScratchRecord) {
  nucla::PTDirectSmartPtr<MemorySource> store(new MemorySource(int_record(), "store", {}, false));
  EXPECT_FALSE(store->has_scratch_record());
  // An insert without data makes the source allocate its scratch record; none exists before that.
  EXPECT_EQ(LMXDataSet::insert_record(*store, CStructPtr()), 0);
  ASSERT_TRUE(store->has_scratch_record());
  void* scratch = store->current().data();
  EXPECT_EQ(store->inserted_.back(), scratch);
  // Starting from -1 makes sure the 0 checked below was read from the scratch record.
  int32_t v = -1;
  std::memcpy(&v, scratch, 4);
  EXPECT_EQ(v, 0);  // allocated zeroed
  LMXDataSet::insert_record(*store, CStructPtr());
  EXPECT_EQ(store->inserted_.back(), scratch);  // reused
  // A caller's record with data goes in as it is.
  const int32_t mine = 9;
  LMXDataSet::insert_record(*store, CStructPtr(store->record_type(), &mine));
  EXPECT_EQ(store->inserted_.back(), &mine);

  // With a null type there is nothing to size a scratch record by, so none is made and the insert
  // receives a null address.
  nucla::PTDirectSmartPtr<MemorySource> empty(new MemorySource(SType(), "void", {}, false));
  EXPECT_EQ(LMXDataSet::insert_record(*empty, CStructPtr()), 0);
  EXPECT_FALSE(empty->has_scratch_record());
  EXPECT_EQ(empty->inserted_.back(), nullptr);
}

TEST(RecordSource, PrintAndDump) {
  nucla::PTDirectSmartPtr<MemorySource> src(new MemorySource(int_record(), "mem", {4, -5}));
  std::ostringstream self;
  src->print(self);
  std::ostringstream address;
  // The printed form contains the object's address, which differs between runs, so the expected
  // text is built from the same pointer.
  address << static_cast<const void*>(src.get());
  EXPECT_EQ(self.str(), "mem:<" + address.str() + ">");
  std::ostringstream dump;
  print_dataset(dump, *src);
  // The dump is the source's own line followed by one line for each record, with a space on both
  // sides of the value.
  EXPECT_EQ(dump.str(), self.str() + "\n 4 \n -5 \n");

  nucla::PTDirectSmartPtr<MemorySource> none(new MemorySource(int_record(), "", {}));
  std::ostringstream unnamed;
  none->print(unnamed);
  EXPECT_EQ(unnamed.str().substr(0, 2), ":<");
  std::ostringstream empty_dump;
  print_dataset(empty_dump, *none);
  // A source without records still prints its heading line.
  EXPECT_EQ(empty_dump.str(), unnamed.str() + "\n");
}

TEST(RecordSource, VersionRecord) {
  const auto& v = dataset_library_version();
  EXPECT_STREQ(v.name, "lomex");
  // The version packs one number to a byte from the top: 01, 00 and 0B, which is 11, match the
  // text 1.0.11.
  EXPECT_EQ(v.version, 0x01000B00u);
  EXPECT_STREQ(v.version_text, "1.0.11");
  EXPECT_STREQ(v.description, "Lomex Record Source Library");
}

}  // namespace
