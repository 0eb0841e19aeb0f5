/*
 * Checks how failures are thrown and how aggregator functions compute, plus the engine's version
 * record. Raisers run through expect_raises, which catches the library's own exception and then
 * cross-casts it to a standard class, so both views of one thrown object are compared. The table
 * test walks the error entries and derives the expected class from the upper half of each code.
 * The aggregator tests feed a vector-backed cursor to the functions found by id, and the cursor
 * counts its reads.
 */
#include "olap/store/errors.h"
#include "olap/store/aggregators.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "support/temp_dir.h"

using namespace VXOLAP;

namespace {

struct RaiseCase {
  const char* name;
  std::function<void()> raise;
  int32_t code;
  const char* text;
};

// Each raiser must be catchable both as olap_exception (code + text) and as its standard class, with one text.
template <class Std>
void expect_raises(const RaiseCase& c) {
  // The trace adds the case name to a failure, since the checks below sit on the same lines for
  // all callers.
  SCOPED_TRACE(c.name);
  try {
    c.raise();
    ADD_FAILURE() << "nothing thrown";
  } catch (const olap_exception& e) {
    EXPECT_EQ(e.code, c.code);
    EXPECT_STREQ(e.what(), c.text);
    // Std need not be a base of olap_exception, so this is a cross-cast through the thrown
    // object's dynamic type. It yields null when the raised class does not also derive from Std.
    const Std* as_std = dynamic_cast<const Std*>(&e);
    // ASSERT leaves only this helper, so the caller's remaining cases still run. It also keeps a
    // null as_std from being dereferenced on the next line.
    ASSERT_NE(as_std, nullptr);
    EXPECT_STREQ(as_std->what(), c.text);
  }
}

TEST(Errors, CodesTextsAndStandardBases) {
  expect_raises<std::out_of_range>(
      {"fact", [] { raise_fact_out_of_range(7); }, 0x40004, "The number of fact '7' is out of range for the cube"});
  expect_raises<std::out_of_range>({"dimension", [] { raise_dimension_out_of_range(-3); }, 0x40005,
                                    "The number of dimension '-3' is out of range for the cube"});
  expect_raises<std::invalid_argument>(
      {"aggregator 0", [] { find_aggregator(0); }, 0x10001, "Illegal aggregator id '0'"});
  expect_raises<std::invalid_argument>(
      {"aggregator 5", [] { find_aggregator(5); }, 0x10001, "Illegal aggregator id '5'"});
  // int8_t(200) wraps to 200 - 256 = -56, so the id must be printed as a signed number and not as
  // a character or as 200.
  expect_raises<std::invalid_argument>(
      {"aggregator byte 200", [] { find_aggregator(int8_t(200)); }, 0x10001, "Illegal aggregator id '-56'"});
  expect_raises<std::runtime_error>(
      {"bad header", [] { throw bad_header("Illegal header: X"); }, 0x80003, "Illegal header: X"});
  expect_raises<std::logic_error>({"internal", [] { throw internal_error("Arrays of type int32 are not allowed"); },
                                   0x100001, "Arrays of type int32 are not allowed"});
  expect_raises<std::logic_error>({"bad operation", [] { throw bad_operation("op"); }, 0x100002, "op"});
  // For zlib failures the exception's code is the zlib number itself, negative or not, and not a
  // value from the olap_code table.
  expect_raises<std::runtime_error>({"zlib -3", [] { throw storage_zlib_error(Z_DATA_ERROR); }, -3, "data error"});
  expect_raises<std::runtime_error>({"zlib 1", [] { throw storage_zlib_error(Z_STREAM_END); }, 1, "stream end"});
  expect_raises<std::runtime_error>({"zlib 0", [] { throw storage_zlib_error(Z_OK); }, 0, ""});
  expect_raises<std::runtime_error>({"zlib other", [] { throw storage_zlib_error(-77); }, -77, "unknown"});
}

// Every code of the table raises the standard class of its category with the table's text, so that a handler of
// either family sees the same failure.
TEST(Errors, EveryTableCodeRaisesItsCategorysClass) {
  // Starting from 0 also demands that the first code is positive.
  int32_t previous = 0;
  for (const olap_error_entry* e = olap_error_table_begin(); e != olap_error_table_end(); ++e) {
    const int32_t code = code_of(e->code);
    SCOPED_TRACE(testing::Message() << std::hex << code);
    EXPECT_GT(code, previous) << "the table is ascending without repeats";
    previous = code;
    EXPECT_STRNE(e->text, "");
    EXPECT_STREQ(olap_error_text(e->code), e->text);
    // The ordering and text checks above still cover this entry; only the raise is left out, and
    // with it category 0x40, which the switch below does not list.
    if (e->code == olap_code::calculator) continue;  // raised as calc_error, which carries a number
    try {
      raise_olap_error(e->code);
      ADD_FAILURE() << "nothing thrown";
    } catch (const olap_exception& x) {
      EXPECT_EQ(x.code, code);
      EXPECT_STREQ(x.what(), e->text);
      // The category is the code without its low 16 bits: 0x20005 >> 16 is 0x2, a domain error,
      // and 0x100002 >> 16 is 0x10. A new category in the table fails through the default branch
      // until it gets a case here.
      const bool right_class = [&] {
        switch (code >> 16) {
          case 0x1: return dynamic_cast<const std::invalid_argument*>(&x) != nullptr;
          case 0x2: return dynamic_cast<const std::domain_error*>(&x) != nullptr;
          case 0x4: return dynamic_cast<const std::out_of_range*>(&x) != nullptr;
          case 0x8:
            return e->code == olap_code::bad_header ? dynamic_cast<const bad_header*>(&x) != nullptr
                                                    : dynamic_cast<const storage_error*>(&x) != nullptr;
          case 0x10:
            return e->code == olap_code::bad_operation ? dynamic_cast<const bad_operation*>(&x) != nullptr
                                                       : dynamic_cast<const internal_error*>(&x) != nullptr;
          case 0x80: return dynamic_cast<const std::runtime_error*>(&x) != nullptr;
          default: return false;
        }
      }();
      EXPECT_TRUE(right_class);
    }
  }
  // 0x10004 is no entry of the table, and the lookup must answer with a fallback text that can be
  // printed, not with null.
  EXPECT_STREQ(olap_error_text(olap_code(0x10004)), "<unknown error>");
}

// The two-argument form replaces the table's text but still takes the class and code from the
// table: 0x20005 has category 0x2, so a std::domain_error handler catches it.
TEST(Errors, RaiseKeepsTheSitesOwnText) {
  try {
    raise_olap_error(olap_code::invalid_field_name, "Invalid field name: x");
    ADD_FAILURE() << "nothing thrown";
  } catch (const std::domain_error& e) {
    EXPECT_STREQ(e.what(), "Invalid field name: x");
    EXPECT_EQ(dynamic_cast<const olap_exception&>(e).code, 0x20005);
  }
}

TEST(Errors, ZlibTextTable) {
  const std::pair<int, const char*> table[] = {{2, "need dictionary"},
                                               {-2, "stream error"},
                                               {-4, "insufficient memory"},
                                               {-5, "buffer error"},
                                               {-6, "incompatible version"}};
  for (auto [code, text] : table) EXPECT_EQ(storage_zlib_error::text_of(code), text) << code;
}

TEST(Errors, ContextErrorKeepsCalculatorNumberThroughCopies) {
  try {
    throw context_error(35, "Illegal attempt to replace object x");
  } catch (const calc_error& e) {
    // Copying into a calc_error slices off the context_error part, so number, code and text have
    // to be held by calc_error or its bases to survive.
    calc_error copy = e;
    EXPECT_EQ(copy.number, 35);
    EXPECT_EQ(copy.code, 0x400004);
    EXPECT_STREQ(copy.what(), "Illegal attempt to replace object x");
    const olap_exception& base = copy;
    EXPECT_EQ(base.code, 0x400004);
  }
}

TEST(Errors, GzipStreamErrorTakesTheStreamsCodeAndText) {
  // A gzip header followed by bytes that are no deflate data: reading fails with a data error.
  test_support::TempDir dir("olap_gz");
  int fd = ::open(dir.file("bad.gz").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  const unsigned char bad[] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 2, 3, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  ASSERT_EQ(write(fd, bad, sizeof bad), ssize_t(sizeof bad));
  // The write left the file offset at the end, and gzdopen reads from the current offset. Without
  // the rewind gzread would meet end of file instead of the bad data.
  lseek(fd, 0, SEEK_SET);
  gzFile gz = gzdopen(fd, "rb");
  ASSERT_NE(gz, nullptr);
  char buf[16];
  EXPECT_LT(gzread(gz, buf, sizeof buf), 0);
  // The stream must still be open here, because the exception takes its code and text from the
  // stream's last error.
  storage_zlib_error e(gz);
  int errnum = 0;
  EXPECT_STREQ(e.what(), gzerror(gz, &errnum));
  EXPECT_EQ(e.code, errnum);
  EXPECT_EQ(e.code, Z_DATA_ERROR);
  // gzclose also closes fd, so there is no separate close. It comes last because the text returned
  // by gzerror belongs to the stream.
  gzclose(gz);
}

// A cursor over a plain vector of values.
struct VecSource : aggregate_source_t {
  const std::vector<double>* v;
  int32_t reads = 0;
  // Only the vector's address is kept, so the vector must outlive the source. The callbacks
  // capture nothing and reach the object by casting the base pointer down, which holds only when
  // it really points to a VecSource.
  explicit VecSource(const std::vector<double>& values) : v(&values) {
    value_at = [](aggregate_source_t* s, int32_t k) {
      auto* self = static_cast<VecSource*>(s);
      ++self->reads;
      // at() turns a read outside the vector into an exception, so an aggregator that runs too far
      // fails the test.
      return self->v->at(size_t(self->position + k));
    };
    current = [](aggregate_source_t* s) {
      auto* self = static_cast<VecSource*>(s);
      ++self->reads;
      return self->v->at(size_t(self->position));
    };
  }
};

double run(int8_t id, const std::vector<double>& values, int32_t n) {
  VecSource s(values);
  return find_aggregator(id).function(s, n);
}

TEST(Aggregators, TableOfResults) {
  // The sum case works because doubles near 1e16 are 2 apart: 1e16 + 1.0 rounds back to 1e16, and
  // subtracting 1e16 leaves 0. The NaN rows fit a minimum that is replaced unless best <= value,
  // and a maximum that is replaced only if value > best. Rewriting either comparison the other way
  // round changes these results.
  const double nan = std::nan("");
  struct Case {
    int8_t id;
    std::vector<double> values;
    double expected;  // NaN means "expect NaN"
  } cases[] = {
      {agg_sum, {1e16, 1.0, -1e16}, 0.0},  // strict left-to-right order; another order gives 1.0
      {agg_sum, {1.5, 2.5}, 4.0},         {agg_min, {2, nan, 5}, 5},  // NaN replaces 2, then 5 replaces NaN
      {agg_min, {4, nan}, nan},           {agg_max, {2, nan, 5}, 5},  // NaN never replaces the maximum
      {agg_max, {nan, 7}, nan},                                       // nor is a NaN maximum replaced
      {agg_max, {-3, -1, -2}, -1},        {agg_last, {9, 8, 7, 6}, 6},
  };
  for (const Case& c : cases) {
    double r = run(c.id, c.values, int32_t(c.values.size()));
    // NaN compares unequal to itself, so EXPECT_EQ could not check these rows.
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(r)) << int(c.id);
    else
      EXPECT_EQ(r, c.expected) << int(c.id);
  }
}

TEST(Aggregators, MinKeepsTheFirstOfEqualValues) {
  std::vector<double> values = {3, 1, 1};
  VecSource s(values);
  EXPECT_EQ(aggregate_min(s, 3), 1.0);
  // -0.0 == 0.0: the earlier zero stays, which its sign shows.
  std::vector<double> zeros = {0.0, -0.0};
  VecSource z(zeros);
  EXPECT_FALSE(std::signbit(aggregate_min(z, 2)));
  VecSource z2(zeros);
  EXPECT_FALSE(std::signbit(aggregate_max(z2, 2)));
}

// The one stored value is 42, so a stray read would show in the counter even if the result were
// still 0.0.
TEST(Aggregators, EmptyOrNegativeCountReadsNothing) {
  for (int8_t id : {agg_sum, agg_min, agg_max, agg_last})
    for (int32_t n : {0, -1, -5}) {
      std::vector<double> values = {42};
      VecSource s(values);
      s.position = 0;
      EXPECT_EQ(find_aggregator(id).function(s, n), 0.0) << int(id) << " n=" << n;
      EXPECT_EQ(s.reads, 0) << int(id) << " n=" << n;
    }
}

TEST(Aggregators, TableEntriesAreStable) {
  // Addresses are compared, not contents: repeated lookups have to return a reference to the same
  // table entry.
  EXPECT_EQ(&find_aggregator(agg_sum), &find_aggregator(agg_sum));
  EXPECT_EQ(find_aggregator(agg_last).function, &aggregate_last);
  EXPECT_EQ(find_aggregator(agg_max).id, agg_max);
}

}  // namespace

#include "olap/store/version.h"

namespace {
TEST(EngineVersion, Record) {
  const nucla::version_info_t& v = engine_version();
  EXPECT_STREQ(v.name, "vxolap");
  // The number packs one part per byte from the top: 0x01 is 1, 0x03 is 3 and 0x53 is 83, which
  // gives the text 1.3.83.
  EXPECT_EQ(v.version, 0x01035300u);
  EXPECT_EQ(v.version >> 24, 1u);
  EXPECT_EQ((v.version >> 16) & 0xFF, 3u);
  EXPECT_EQ((v.version >> 8) & 0xFF, 83u);
  EXPECT_STREQ(v.version_text, "1.3.83");
  EXPECT_STREQ(v.description, "OLAP Cube Engine");
  EXPECT_EQ(&engine_version(), &v);
}
}  // namespace
