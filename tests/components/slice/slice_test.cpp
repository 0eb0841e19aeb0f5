// The slice component: validation and activation on the engine, the notices it sends, main axis, filters
// (single and staged), member enumeration with filter states, and its block in the cube file's metadata.
#include <gtest/gtest.h>

#include "components/slice/dims_filter.h"
#include "olap/query/slice.h"
#include "support/slice_fixture.h"
#include "vcl/classes/filer.h"

namespace slice_test {
namespace {

// Each step removes the obstacle that caused the refusal before it, so the numbers fix the order
// of the checks: no cube gives 71, a cube without slice dimensions 74, an unnamed dimension 17, a
// name the cube lacks 73, and no dimension on rows or columns 78. Swapping two checks in the
// component breaks this test even if both still run.
TEST(Slice, CheckFieldsOrder) {
  vcl::TComponent root(nullptr);
  // The components are created with root as their owner, which deletes them when it goes out of
  // scope, so the test holds plain pointers and deletes nothing.
  auto* s = new TQuorinSlice(&root);
  expect_res_error([&] { s->set_active(true); }, 71);
  auto* cube = new TSliceTestCube(&root);
  cube->define({"Region", "Year"}, {"Sales"}, small_cube_data());
  s->set_cube(cube);
  expect_res_error([&] { s->set_active(true); }, 74);
  s->Dims()->Add("", da_outside, 0xFFFF);
  expect_res_error([&] { s->set_active(true); }, 17);
  // The same item is renamed in place, so the count stays at one and the next refusal comes from
  // the name.
  s->Dims()->Items(0)->set_name("Nope");
  expect_res_error([&] { s->set_active(true); }, 73);
  s->Dims()->Items(0)->set_name("Region");
  expect_res_error([&] { s->set_active(true); }, 78);
  // One dimension on the rows is enough; the columns may stay empty.
  s->Dims()->Items(0)->MoveTo(da_vertical, 0);
  s->set_active(true);
  EXPECT_TRUE(s->get_active());
}

TEST(Slice, ActivationBuildsTheEngineSliceInLayoutOrder) {
  SliceWorld w;
  w.layout();
  Recorder r;
  w.slice->chain().add(&r);
  w.slice->set_active(true);
  VXOLAP::Slice* e = w.slice->slice(true);
  // Rows Region, Product then the column Year: engine numbers 0, 2, 1.
  EXPECT_EQ(e->order(), (std::vector<int32_t>{0, 2, 1}));
  // The columns are the tail of the order, so a count of 1 marks the last entry, Year, as the
  // column and leaves 0 and 2 as rows.
  EXPECT_EQ(e->horizontal_count(), 1);
  // engine_pos is the number in the cube, 2, although Product stands second in the engine's order.
  EXPECT_EQ(w.slice->Dims()->Find("Product", true)->engine_pos, 2);
  // The used-facts poll goes out at once, the activation as one batched 0x40 (with the main axis' 0x10).
  EXPECT_EQ(r.take(), (std::vector<uint32_t>{0x8001, 0x50}));
  // Adding a dimension to an active slice is refused and leaves it active.
  expect_res_error([&] { w.slice->Dims()->Add("X", da_outside, 0xFFFF); }, 79);
  EXPECT_TRUE(w.slice->get_active());
  w.slice->set_active(false);
  EXPECT_EQ(r.take(), (std::vector<uint32_t>{0x1fff})) << "0x3fff without the batch marker";
  // The recorder is declared after the world and so dies before it. It must leave the chain first,
  // or the slice would keep a pointer to a dead object while it is torn down.
  w.slice->chain().remove_item(&r);
}

TEST(Slice, MovingADimensionReordersTheEngineSliceAndRotates) {
  SliceWorld w;
  w.layout();
  w.slice->set_active(true);
  int rotated = 0;
  w.slice->OnRotated = [&](vcl::TObject*) { ++rotated; };
  Recorder r;
  w.slice->chain().add(&r);
  // The position 0xFFFF means the end of the axis: Region lands after Year, which turns the order
  // 0, 2, 1 into 2, 1, 0 and raises the column count from 1 to 2.
  EXPECT_TRUE(w.slice->Dims()->Find("Region", true)->MoveTo(da_horizontal, 0xFFFF));
  EXPECT_EQ(w.slice->slice(true)->order(), (std::vector<int32_t>{2, 1, 0}));
  EXPECT_EQ(w.slice->slice(true)->horizontal_count(), 2);
  EXPECT_EQ(rotated, 1);
  EXPECT_EQ(r.take(), (std::vector<uint32_t>{0x10}));
  // Moving the last visible dimensions away deactivates.
  w.slice->Dims()->Find("Product", true)->MoveTo(da_invisible, 0);
  w.slice->Dims()->Find("Year", true)->MoveTo(da_outside, 0);
  // Product is invisible and Year outside by now, so Region is the last dimension on an axis;
  // taking it off leaves nothing to lay out, and the slice switches itself off.
  w.slice->Dims()->Find("Region", true)->MoveTo(da_outside, 0);
  EXPECT_FALSE(w.slice->get_active());
  w.slice->chain().remove_item(&r);
}

TEST(Slice, MainAxisDimOnAHorizontalDimensionMakesTheColumnsMain) {
  SliceWorld w;
  w.layout();
  // The name is set while the slice is inactive and takes effect at activation: Year stands on the
  // columns, so these become the main axis.
  w.slice->set_main_axis_dim("Year");
  w.slice->set_active(true);
  EXPECT_EQ(w.slice->slice(true)->main_axis(), VXOLAP::Slice::kHorizontal);
  // A reorder keeps the main axis until the next update of it.
  w.slice->Dims()->Find("Year", true)->MoveTo(da_vertical, 0);
  EXPECT_EQ(w.slice->slice(true)->main_axis(), VXOLAP::Slice::kHorizontal);
  // Two different values in a row make sure that at least one call changes the setting, so the
  // main axis is worked out again whatever the value was before.
  w.slice->set_main_axis(ma_horizontal);
  w.slice->set_main_axis(ma_vertical);
  EXPECT_EQ(w.slice->slice(true)->main_axis(), VXOLAP::Slice::kVertical);
}

TEST(Slice, ActivationWaitsForACubeStillLoading) {
  SliceWorld w;
  w.layout();
  // The flag must be up before the request: the slice then remembers the wish instead of
  // activating, and finish_loading completes it without a second set_active.
  w.cube->loading_file = true;
  w.slice->set_active(true);
  EXPECT_FALSE(w.slice->get_active());
  w.cube->finish_loading();
  EXPECT_TRUE(w.slice->get_active());
}

TEST(Slice, CreateDimsFromCubePlacesDatePartsAndTheFirstOnColumns) {
  vcl::TComponent root(nullptr);
  auto* cube = new TSliceTestCube(&root);
  cube->dims->Add("Region", oft_String);
  // Year is a date part, split from Date, and that sends it to the columns. Region gets there as
  // the first field, and Product, being neither, goes to the rows.
  cube->dims->Add("Year", oft_Integer, "Date", mt_y_split);
  cube->dims->Add("Product", oft_String);
  // The caption differs from the field name, so the check below can tell which of the two the
  // slice dimension took over.
  cube->dims->Items(2)->set_caption("Product name");
  auto* s = new TQuorinSlice(&root);
  expect_res_error([&] { s->CreateDimsFromCube(0); }, 71);
  s->set_cube(cube);
  // The result tells whether dimensions were added: true on the empty slice here, false further
  // down, where the cube has nothing that the slice lacks.
  EXPECT_TRUE(s->CreateDimsFromCube(0));
  TSliceDims* d = s->Dims();
  EXPECT_EQ(d->Find("Region", true)->get_axis(), da_horizontal);
  EXPECT_EQ(d->Find("Year", true)->get_axis(), da_horizontal);
  EXPECT_EQ(d->Find("Product", true)->get_axis(), da_vertical);
  EXPECT_EQ(d->Find("Product", true)->Caption(), "Product name");
  // Keeping what is there (flag 2) adds nothing new.
  EXPECT_FALSE(s->CreateDimsFromCube(2));
  EXPECT_EQ(d->Count(), 3);
}

TEST(Slice, ListsItsDimensionNamesAndMembersThroughItsItems) {
  SliceWorld w;
  w.layout();
  // The unnamed fourth dimension must not show up in the list, so three names come back from four
  // items.
  w.slice->Dims()->Add("", da_outside, 0xFFFF);
  vcl::TStringList names;
  static_cast<dim_names_source_t*>(w.slice)->get_dim_names(&names);
  EXPECT_EQ(names.Count(), 3);
  EXPECT_EQ(names.Get(0), "Region");
  // An unnamed dimension would stop the activation with error 17, so it has to go first.
  w.slice->Dims()->Items(3)->Free();
  w.slice->set_active(true);
  int n = 0;
  w.slice->Dims()
      ->Find("Year", true)
      ->FetchValues(
          [&](TCubeDim* d, const vcl::Variant& v, TFilterState s, bool&) {
            EXPECT_EQ(d, w.dim("Year"));
            // The running counter checks two things at once: the years arrive in the order 0, 1,
            // 2, 3, and its final value shows that none was left out or repeated.
            EXPECT_EQ(v.AsInteger(), n++);
            EXPECT_EQ(s, fs_Visible);
          },
          ALLFilterStates);
  EXPECT_EQ(n, 4);
  EXPECT_FALSE(w.slice->Dims()->Find("Year", true)->HasFilter());
}

TEST(Slice, UseFactIgnoresNumbersBeyondTheEngineTable) {
  SliceWorld w;
  TCubeFacts facts(nullptr, TFieldsChangeHandler());
  TCubeFact* f = facts.Add("F", "f0", fa_SUM);
  TCubeFacts view_facts(nullptr, TFieldsChangeHandler());
  TCubeFact* vf = view_facts.Add("F", "f0", fa_SUM);
  // use_fact follows parent_item to the cube fact and takes engine_pos from there. The link is set
  // by hand because no view is involved here.
  vf->parent_item = f;
  // The used facts have bits for the numbers 0 to 63: 64 is the first one past the end and is
  // dropped without an error, 63 is the last that gets a bit.
  f->engine_pos = 64;
  w.slice->use_fact(vf);
  EXPECT_TRUE(w.slice->used_facts().none());
  f->engine_pos = 63;
  w.slice->use_fact(vf);
  EXPECT_TRUE(w.slice->used_facts().test(63));
  // Without a cube fact behind it there is no number to look up, and that is an error rather than
  // something to ignore.
  vf->parent_item = nullptr;
  EXPECT_THROW(w.slice->use_fact(vf), vcl::EInvalidOperation);
}

// ---- filters --------------------------------------------------------------------------------------------------

struct FilterWorld : SliceWorld {
  int filtered = 0;
  Recorder r;
  FilterWorld() {
    layout();
    slice->set_active(true);
    // Handler and recorder are attached after the activation, so a test starts with the counter at
    // 0 and no activation notices recorded.
    slice->OnFiltered = [this](vcl::TObject*) { ++filtered; };
    slice->chain().add(&r);
  }
  // This body runs before the members and the base class are destroyed, so recorder and slice both
  // still exist when they part.
  ~FilterWorld() { slice->chain().remove_item(&r); }
  // The filter the engine applies to a dimension.
  bitarray_t bits(const char* dim) { return slice->get_dim_filter(this->dim(dim)); }
};

TEST(SliceFilter, SingleFilterNotifiesOnlyOnChange) {
  FilterWorld w;
  bitarray_t b(10);
  b.set(3);
  w.slice->set_dim_filter(w.dim("Region"), b);
  EXPECT_EQ(w.filtered, 1);
  EXPECT_EQ(w.r.take(), (std::vector<uint32_t>{0x300}));
  EXPECT_TRUE(w.bits("Region").test(3));
  EXPECT_TRUE(w.slice->HasFilter(w.dim("Region")));
  EXPECT_TRUE(w.slice->Dims()->Find("Region", true)->HasFilter());
  // The same bits again are no change, so neither the event nor the chain hears of them.
  w.slice->set_dim_filter(w.dim("Region"), b);
  EXPECT_EQ(w.filtered, 1);
  EXPECT_TRUE(w.r.take().empty());
  // The engine refuses a wrong length; the component raises it as its own error.
  EXPECT_THROW(w.slice->set_dim_filter(w.dim("Region"), bitarray_t(3, true)), OLAPSTDException);
}

TEST(SliceFilter, StagedChangesApplyOnceAtTheOutermostEnd) {
  FilterWorld w;
  // A slice has one filter object: asking again gives the same pointer, and constructing another
  // for the same slice throws.
  TDimsFilter* f = w.slice->GetDimensionsFilter();
  EXPECT_EQ(w.slice->GetDimensionsFilter(), f);
  EXPECT_THROW(TDimsFilter second(w.slice), vcl::Exception);
  // The depth goes to 2, so the first EndUpdate below lowers it to 1 and the staged changes wait
  // for the second.
  f->BeginUpdate();
  f->BeginUpdate();
  f->FilterValue(w.dim("Region"), vcl::Variant(int32_t(2)), true);
  f->FilterValue(w.dim("Year"), vcl::Variant(int32_t(1)), true);
  // Reads and the engine see only what is applied; a single change from elsewhere is refused meanwhile.
  EXPECT_FALSE(f->IsValueFiltered(w.dim("Region"), vcl::Variant(int32_t(2))));
  expect_res_error([&] { w.slice->set_dim_filter(w.dim("Product"), bitarray_t(5, true)); }, 81);
  f->EndUpdate();
  EXPECT_EQ(w.filtered, 0);
  f->EndUpdate();
  EXPECT_EQ(w.filtered, 1);
  // Two dimensions changed, yet one event and one notice go out. The value is the 0x300 of a
  // single filter with 0x10 added.
  EXPECT_EQ(w.r.take(), (std::vector<uint32_t>{0x310}));
  EXPECT_TRUE(f->IsValueFiltered(w.dim("Region"), vcl::Variant(int32_t(2))));
  EXPECT_TRUE(f->IsValueFiltered(w.dim("Year"), vcl::Variant(int32_t(1))));
  EXPECT_FALSE(f->IsValueFiltered(w.dim("Year"), vcl::Variant(int32_t(2))));
  EXPECT_EQ(w.bits("Region").count(), 1);
  // An unmatched EndUpdate applies nothing and leaves the depth at 0.
  f->EndUpdate();
  EXPECT_FALSE(f->Updating());
  EXPECT_EQ(w.filtered, 1);
  // A value that is not a member.
  expect_res_error([&] { f->FilterValue(w.dim("Region"), vcl::Variant(int32_t(99)), true); }, 80);
}

TEST(SliceFilter, HideAllSetsExactlyTheMemberBitsAndInvertClearsThem) {
  // Dereferencing the temporary pointer gives a generator with seed 3 that can be passed by
  // reference and lives until the end of this declaration. Region gets 40 members, so its filter
  // needs more than one word.
  SliceWorld w(VXOLAP::testing::random_cube_data(*std::make_unique<std::mt19937>(3), 120, {40, 3, 2}, 1));
  w.layout();
  w.slice->set_active(true);
  TDimsFilter* f = w.slice->GetDimensionsFilter();
  f->Filter(w.dim("Region"), fo_HideAll);
  bitarray_t b = w.slice->get_dim_filter(w.dim("Region"));
  ASSERT_EQ(b.size(), 40);
  EXPECT_EQ(b.count(), 40);
  // Words have 32 bits: 40 members fill word 0 and the low 8 bits of word 1, hence 0xFF.
  EXPECT_EQ(b.words()[1], 0xFFu) << "bits 40-63 of the second word stay clear";
  f->Filter(w.dim("Region"), fo_Invert);
  // Inverting a full filter hides nothing. Both ways to represent that are accepted: no filter at
  // all, or a filter without a set bit.
  EXPECT_FALSE(w.slice->HasFilter(w.dim("Region")) && w.slice->get_dim_filter(w.dim("Region")).any());
}

TEST(SliceFilter, StagingIsRefusedWhileInactiveAndForeignOrBadInput) {
  SliceWorld w;
  w.layout();
  TDimsFilter* f = w.slice->GetDimensionsFilter();
  // The refusal must come before anything is stored, or the group would linger until a later
  // activation; hence the count of 0 on the next line.
  expect_res_error([&] { f->Filter(w.dim("Region"), fo_HideAll); }, 76);
  EXPECT_EQ(f->group_count(), 0);
  w.slice->set_active(true);
  // The foreign dimension is also called Region, so the check has to go by the cube it belongs to
  // and not by the field name.
  TSliceTestCube other(nullptr);
  other.define({"Region"}, {}, small_cube_data());
  EXPECT_THROW(f->Filter(other.dims->Items(0), fo_HideAll), vcl::Exception);
  // A bit array of the wrong length is refused before it is staged, so later filtering still works.
  EXPECT_THROW(f->Filter(w.dim("Region"), bitarray_t(3, true)), EOLAPParamOutOfRange);
  EXPECT_EQ(f->group_count(), 0);
  bitarray_t b(10);
  b.set(0);
  // Outside BeginUpdate a change is applied on the spot, as the next line shows by reading it back
  // from the slice.
  f->Filter(w.dim("Region"), b);
  EXPECT_TRUE(w.slice->get_dim_filter(w.dim("Region")).test(0));
  // A change of activity drops staged groups.
  f->BeginUpdate();
  f->Filter(w.dim("Year"), fo_HideAll);
  EXPECT_EQ(f->group_count(), 1);
  w.slice->set_active(false);
  EXPECT_EQ(f->group_count(), 0);
  f->EndUpdate();
}

TEST(SliceFilter, LookupGivesEachDimensionItsOwnMemberIndex) {
  // Members are the key numbers of each dimension, so value 3 is member 3 of both.
  FilterWorld w;
  TDimsFilter* f = w.slice->GetDimensionsFilter();
  f->BeginUpdate();
  f->FilterValue(w.dim("Region"), vcl::Variant(int32_t(3)), true);
  f->FilterValue(w.dim("Product"), vcl::Variant(int32_t(3)), true);
  f->FilterValue(w.dim("Product"), vcl::Variant(std::string("4")), true);  // a number given as text
  f->EndUpdate();
  EXPECT_TRUE(w.bits("Region").test(3));
  EXPECT_EQ(w.bits("Product").count(), 2);
  EXPECT_TRUE(w.bits("Product").test(4));
}

TEST(SliceFilter, FetchDimValuesStates) {
  FilterWorld w;
  // Keep only the records of Region 0: the products they do not carry are hidden by another dimension's filter.
  bitarray_t region(10, true);
  region.reset(0);
  w.slice->set_dim_filter(w.dim("Region"), region);
  // The expected products come from the raw keys, without the engine: column 0 holds the regions
  // and column 2 the products, with one entry per record.
  std::set<int> seen_products;
  for (int r = 0; r < w.cube->cube_data.records(); ++r)
    if (w.cube->cube_data.keys[0][r] == 0) seen_products.insert(w.cube->cube_data.keys[2][r]);
  struct Seen {
    int value;
    TFilterState state;
  };
  // The default of -1 matches no size, so the enumeration runs to its end. A value is stored
  // before the limit is tested, so a limit of 3 returns three values, the third being the one that
  // sets stop.
  auto fetch = [&](const char* dim, TFilterStates states, int stop_after = -1) {
    std::vector<Seen> out;
    w.slice->FetchDimValues(
        w.dim(dim),
        [&](TCubeDim*, const vcl::Variant& v, TFilterState st, bool& stop) {
          out.push_back({v.AsInteger(), st});
          if (static_cast<int>(out.size()) == stop_after) stop = true;
        },
        states);
    return out;
  };
  auto region_all = fetch("Region", ALLFilterStates);
  ASSERT_EQ(region_all.size(), 10u);
  EXPECT_EQ(region_all[0].state, fs_Visible);
  for (int i = 1; i < 10; ++i) EXPECT_EQ(region_all[size_t(i)].state, fs_FilteredOut) << i;
  EXPECT_EQ(fetch("Region", ALLFilterStates, 3).size(), 3u) << "stop ends the enumeration";
  // Product has no filter of its own; members that no remaining record carries are hidden.
  auto products = fetch("Product", TFilterStates{fs_FilteredOut, fs_Hidden});
  // Two reasons for absence are kept apart: fs_FilteredOut comes from the dimension's own filter,
  // fs_Hidden from the filters of others. What is missing here is 5 minus the products seen with
  // Region 0.
  EXPECT_EQ(products.size(), 5 - seen_products.size());
  for (const Seen& p : products) {
    EXPECT_EQ(p.state, fs_Hidden);
    EXPECT_EQ(seen_products.count(p.value), 0u);
  }
  EXPECT_TRUE(fetch("Product", TFilterStates{fs_FilteredOut}).empty());
  EXPECT_EQ(fetch("Product", TFilterStates{fs_Visible}).size(), seen_products.size());
  EXPECT_TRUE(fetch("Product", TFilterStates{}).empty());
}

// ---- the slice's block in the cube file's metadata -----------------------------------------------------------

std::vector<uint8_t> write_block(TQuorinSlice* s) {
  vcl::TMemoryStream m;
  {
    vcl::TWriter w(&m, 4096);
    s->cube_item()._write_component(&w);
    // The writer collects bytes in its own buffer. Without the flush the stream could still lack
    // the last of them when its memory is copied below.
    w.FlushBuffer();
  }
  return std::vector<uint8_t>(m.Memory(), m.Memory() + m.Size());
}

void read_block(TQuorinSlice* s, const std::vector<uint8_t>& bytes) {
  vcl::TMemoryStream m;
  m.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  // Writing leaves the position at the end, where the reader would find nothing.
  m.Seek(0, vcl::soBeginning);
  vcl::TReader r(&m, 4096);
  s->cube_item()._read_component(&r);
}

std::vector<uint8_t> bytes_of(std::initializer_list<int> parts) {
  return std::vector<uint8_t>(parts.begin(), parts.end());
}
// Adds the characters alone. The caller pushes the length byte first and must keep it right, for
// example 0x09 before the nine letters of FieldName.
void append(std::vector<uint8_t>& v, const std::string& s) {
  v.insert(v.end(), s.begin(), s.end());
}

// The golden block: Region vertical with its caption, Year horizontal in group 1 with a ban, Product outside,
// group 1 with a fixed order, and members 1 and 9 of Region's 10 filtered out.
std::vector<uint8_t> golden() {
  // Bytes 1 and 2 are the format version, low byte first: 0xE9, 0x03 is 0x03E9, or 1001, the
  // version that has a filter part.
  std::vector<uint8_t> g = bytes_of({0x03, 0xE9, 0x03, 0x04});
  append(g, "Dims");
  g.push_back(0x0E);
  g.push_back(0x01);
  g.push_back(0x09);
  append(g, "FieldName");
  g.push_back(0x06);
  g.push_back(0x06);
  append(g, "Region");
  g.push_back(0x07);
  append(g, "Caption");
  g.push_back(0x06);
  g.push_back(0x06);
  append(g, "Region");
  g.push_back(0x07);
  append(g, "DimAxis");
  g.push_back(0x07);
  g.push_back(0x0B);
  append(g, "da_vertical");
  g.push_back(0x00);
  g.push_back(0x01);
  g.push_back(0x09);
  append(g, "FieldName");
  g.push_back(0x06);
  g.push_back(0x04);
  append(g, "Year");
  g.push_back(0x07);
  append(g, "DimAxis");
  g.push_back(0x07);
  g.push_back(0x0D);
  append(g, "da_horizontal");
  g.push_back(0x07);
  append(g, "Options");
  g.push_back(0x0B);
  g.push_back(0x12);
  append(g, "do_ban_outside_pos");
  g.push_back(0x00);
  g.push_back(0x07);
  append(g, "GroupNo");
  g.push_back(0x02);
  g.push_back(0x01);
  g.push_back(0x00);
  g.push_back(0x01);
  g.push_back(0x09);
  append(g, "FieldName");
  g.push_back(0x06);
  g.push_back(0x07);
  append(g, "Product");
  // Product has no DimAxis entry: outside is the default and is not written. The two zeros end the
  // item and then the list of dimensions.
  g.push_back(0x00);
  g.push_back(0x00);
  g.push_back(0x09);
  append(g, "DimGroups");
  g.push_back(0x0E);
  g.push_back(0x01);
  g.push_back(0x07);
  append(g, "GroupNo");
  g.push_back(0x02);
  g.push_back(0x01);
  g.push_back(0x07);
  append(g, "Options");
  g.push_back(0x0B);
  g.push_back(0x0F);
  append(g, "dgo_fixed_order");
  // Four zeros close four levels from the inside out: the option set, the group item, the list of
  // groups and the properties of the whole block. Dropping one would shift the filter part that
  // follows.
  g.push_back(0x00);
  g.push_back(0x00);
  g.push_back(0x00);
  g.push_back(0x00);
  // The filter part: one record of 14 bytes (0x0E), made of 2 + 6 for the name with its prefix and
  // 6 for what follows it.
  for (int b : {0x02, 0x01, 0x02, 0x0E, 0x06, 0x06}) g.push_back(uint8_t(b));
  append(g, "Region");
  // Ten bits (0x0A) in two bytes. Member 1 is bit 1 of the first byte, 0x02, and member 9 is bit 1
  // of the second, 0x02 again.
  for (int b : {0x02, 0x0A, 0x02, 0x02, 0x02, 0x02}) g.push_back(uint8_t(b));
  return g;
}

void golden_layout(SliceWorld& w) {
  // These calls must produce exactly the layout in the golden bytes. Region's caption is set
  // explicitly, so it is stored even though it equals the field name.
  TSliceDims* d = w.slice->Dims();
  d->Add("Region", da_vertical, 0xFFFF)->set_caption("Region");
  TSliceDim* y = d->Add("Year", da_horizontal, 0xFFFF);
  y->set_options(TDimOptions{do_ban_outside_pos});
  y->set_group_no(1);
  d->Add("Product", da_outside, 0xFFFF);
  TDimGroup* g = w.slice->DimGroups()->Add();
  g->set_group_no(1);
  g->set_options(TDimGroupOptions{dgo_fixed_order});
}

TEST(SliceBlock, GoldenBytesAndRoundTrip) {
  SliceWorld w;
  golden_layout(w);
  EXPECT_FALSE(w.slice->cube_item().stored());
  EXPECT_TRUE(write_block(w.slice).empty()) << "an inactive slice writes nothing";
  w.slice->set_active(true);
  EXPECT_TRUE(w.slice->cube_item().stored());
  bitarray_t b(10);
  b.set(1);
  b.set(9);
  w.slice->set_dim_filter(w.dim("Region"), b);
  EXPECT_EQ(write_block(w.slice), golden());

  // Read into a fresh slice over the same cube: layout now, filters at activation.
  auto* s2 = new TQuorinSlice(&w.root);
  s2->set_cube(w.cube);
  read_block(s2, golden());
  ASSERT_EQ(s2->Dims()->Count(), 3);
  EXPECT_EQ(s2->Dims()->Find("Year", true)->get_axis(), da_horizontal);
  EXPECT_EQ(s2->Dims()->Find("Year", true)->GroupNo(), 1);
  EXPECT_EQ(s2->Dims()->Find("Region", true)->Caption(), "Region");
  ASSERT_EQ(s2->DimGroups()->Count(), 1);
  EXPECT_TRUE(s2->DimGroups()->Items(0)->Options().Contains(dgo_fixed_order));
  // Until this call the filter bytes are merely kept; activation matches them to the dimensions
  // and applies them.
  s2->set_active(true);
  bitarray_t r = s2->get_dim_filter(w.dim("Region"));
  EXPECT_EQ(r.count(), 2);
  EXPECT_TRUE(r.test(1) && r.test(9));
  EXPECT_EQ(s2->filter_data(false), nullptr) << "pending filters are freed once applied";
}

TEST(SliceBlock, NoFiltersWritesACountOfZeroWithoutSize) {
  SliceWorld w;
  golden_layout(w);
  w.slice->set_active(true);
  std::vector<uint8_t> bytes = write_block(w.slice);
  std::vector<uint8_t> expect = golden();
  // The 18 bytes are 2 for the count, 2 for the size and 14 for the record. With a count of 0 the
  // size is left out too, so two bytes take their place.
  expect.resize(expect.size() - 18);  // n, size and the record
  expect.push_back(0x02);
  expect.push_back(0x00);
  ASSERT_GE(expect.size(), 3u);
  EXPECT_EQ(bytes, expect);
}

TEST(SliceBlock, Version1000HasNoFilterPart) {
  SliceWorld w;
  std::vector<uint8_t> g = golden();
  g[1] = 0xE8;  // 1000
  // The filter part goes together with the version: a block marked 1000 ends after its properties.
  g.resize(g.size() - 18);
  read_block(w.slice, g);
  EXPECT_EQ(w.slice->Dims()->Count(), 3);
  EXPECT_EQ(w.slice->filter_data(false), nullptr);
  w.slice->set_active(true);
  EXPECT_FALSE(w.slice->get_dim_filter(w.dim("Region")).any());
}

TEST(SliceBlock, StaleFilterRecordsAreSkippedAndTheRestApplied) {
  // Records: an unknown dimension, Region with a wrong bit count, Year with a byte count that disagrees with its
  // bits, then Product (5 members, member 4 filtered) which must still be applied.
  std::vector<uint8_t> recs;
  // Builds one record: the name with its length, the number of bits, the number of data bytes, the
  // data. The byte count is taken from the array, while bits is free to contradict it.
  auto rec = [&](const std::string& name, int bits, std::vector<uint8_t> data) {
    recs.push_back(0x06);
    recs.push_back(uint8_t(name.size()));
    append(recs, name);
    recs.push_back(0x02);
    recs.push_back(uint8_t(bits));
    recs.push_back(0x02);
    recs.push_back(uint8_t(data.size()));
    recs.insert(recs.end(), data.begin(), data.end());
  };
  rec("Gone", 8, {0xFF});
  // 12 bits and 2 bytes agree with each other, but Region has 10 members.
  rec("Region", 12, {0xFF, 0x0F});
  rec("Year", 4, {0x01, 0x00});
  // 0x10 is bit 4. As the last record it is reached only if the three bad ones before it are
  // stepped over by their own lengths.
  rec("Product", 5, {0x10});
  SliceWorld w;
  std::vector<uint8_t> g = golden();
  g.resize(g.size() - 18);
  g.push_back(0x02);
  g.push_back(0x04);  // n
  g.push_back(0x02);
  // The records take 11 + 14 + 12 + 14 = 51 bytes, so the size still fits in one byte.
  g.push_back(uint8_t(recs.size()));
  g.insert(g.end(), recs.begin(), recs.end());
  read_block(w.slice, g);
  w.slice->set_active(true);
  EXPECT_TRUE(w.slice->get_active());
  EXPECT_FALSE(w.slice->get_dim_filter(w.dim("Region")).any());
  EXPECT_FALSE(w.slice->get_dim_filter(w.dim("Year")).any());
  bitarray_t p = w.slice->get_dim_filter(w.dim("Product"));
  EXPECT_EQ(p.count(), 1);
  EXPECT_TRUE(p.test(4));
}

TEST(SliceBlock, FilterLengthsBeyondTheBlockAreRefused) {
  SliceWorld w;
  std::vector<uint8_t> g = golden();
  g.resize(g.size() - 18);
  for (int b : {0x02, 0x01, 0x04, 0xFF, 0xFF, 0xFF, 0x7F}) g.push_back(uint8_t(b));  // n 1, size 2^31-1
  EXPECT_THROW(read_block(w.slice, g), OLAPException);
  EXPECT_EQ(w.slice->filter_data(false), nullptr);
  // A record whose byte count runs past the pending data ends the restore without failing activation.
  std::vector<uint8_t> h = golden();
  h.resize(h.size() - 18);
  // The size is true this time: 13 is 2 + 7 for the name and 4 for the numbers, so reading
  // succeeds. The byte count inside is not: 0x70 promises 112 bytes and none follow, which comes
  // out at activation.
  for (int b : {0x02, 0x01, 0x02, 0x0D, 0x06, 0x07}) h.push_back(uint8_t(b));
  append(h, "Product");
  for (int b : {0x02, 0x05, 0x02, 0x70}) h.push_back(uint8_t(b));
  read_block(w.slice, h);
  w.slice->set_active(true);
  EXPECT_TRUE(w.slice->get_active());
  EXPECT_FALSE(w.slice->get_dim_filter(w.dim("Product")).any());
}

TEST(SliceBlock, AForeignOrderIsSortedByAxis) {
  // Product (outside) stored before Region (vertical).
  std::vector<uint8_t> g = bytes_of({0x03, 0xE8, 0x03, 0x04});
  append(g, "Dims");
  g.push_back(0x0E);
  g.push_back(0x01);
  g.push_back(0x09);
  append(g, "FieldName");
  g.push_back(0x06);
  g.push_back(0x07);
  append(g, "Product");
  g.push_back(0x00);
  g.push_back(0x01);
  g.push_back(0x09);
  append(g, "FieldName");
  g.push_back(0x06);
  g.push_back(0x06);
  append(g, "Region");
  g.push_back(0x07);
  append(g, "DimAxis");
  g.push_back(0x07);
  g.push_back(0x0B);
  append(g, "da_vertical");
  g.push_back(0x00);
  g.push_back(0x00);
  g.push_back(0x00);
  SliceWorld w;
  read_block(w.slice, g);
  // Reading puts the vertical Region before the outside Product. As Region alone is on an axis,
  // the engine order below has the single entry 0.
  EXPECT_EQ(w.slice->Dims()->Items(0)->FieldName(), "Region");
  EXPECT_EQ(w.slice->Dims()->axis_size(da_vertical), 1);
  w.slice->set_active(true);
  EXPECT_EQ(w.slice->slice(true)->order(), (std::vector<int32_t>{0}));
}

}  // namespace
}  // namespace slice_test
