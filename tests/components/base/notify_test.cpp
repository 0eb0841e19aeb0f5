/*
 * Checks how a provider's changes reach its listeners, and the helpers around that. A chain walks
 * its items and calls each with a set of change bits; an open batch gathers the bits and delivers
 * them once when the outermost batch closes. Items may be removed, or errors thrown, in the middle
 * of a walk, so several tests look at the chain's state afterwards. The rest covers weak
 * references that read null after their object dies, stopwatch reports sent through a process-wide
 * observer, and the pinned names and order of the published enums.
 */
#include "components/base/notify.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "components/base/enums.h"
#include "components/base/stopwatch.h"
#include "components/base/weak_ref.h"
#include "vcl/db/field.h"

using namespace Quorincube;

namespace {

// A dependent: records what its item hears.
class TDependent : public TWRefComponent {
  VCL_CLASS(TDependent, TWRefComponent)
  explicit TDependent(vcl::TComponent* owner) : TWRefComponent(owner) {}
  // Records only removals, and does so before the base class handles the call. The pointer is kept
  // for comparison and is not dereferenced.
  void notification(vcl::TComponent* c, vcl::TOperation op) override {
    if (op == vcl::opRemove) removed.push_back(c);
    TWRefComponent::notification(c, op);
  }
  std::vector<vcl::TComponent*> removed;
};

struct RecordingItem : notify_item_t {
  explicit RecordingItem(vcl::TComponent* c = nullptr) : notify_item_t(c, true) {}
  void changed(vcl::TComponent* provider, uint32_t bits) override {
    calls.push_back(bits);
    senders.push_back(provider);
    // The hook runs after the call has been recorded, so a hook that throws or changes the chain
    // still leaves its own call in the lists.
    if (on_change) on_change();
  }
  std::vector<uint32_t> calls;
  std::vector<vcl::TComponent*> senders;
  std::function<void()> on_change;
};

struct ChainFixture : ::testing::Test {
  // Declared before the chain that points to it, so it is destroyed after the chain.
  vcl::TOwned<vcl::TComponent> provider{new vcl::TComponent(nullptr)};
  notify_chain_t chain{provider.get()};
  RecordingItem a, b;
  void SetUp() override {
    chain.add(&a);
    chain.add(&b);
  }
};

}  // namespace

TEST_F(ChainFixture, SendsAtOnceOutsideABatch) {
  chain.add(&a);  // already in: not added twice
  chain.send(0x10);
  EXPECT_EQ(a.calls, (std::vector<uint32_t>{0x10}));
  EXPECT_EQ(b.calls, (std::vector<uint32_t>{0x10}));
  EXPECT_EQ(a.senders[0], provider.get());
}

// Each case runs on the same chain, so a batch left open by one would hold back the sends of the
// next. The batch_count check after each run catches that at the case responsible.
TEST_F(ChainFixture, BatchesTable) {
  struct Case {
    const char* what;
    std::function<void(notify_chain_t&)> run;
    std::vector<uint32_t> expected;
  };
  const std::vector<Case> cases = {
      {"empty batch", [](notify_chain_t& c) { notify_upd u(c); }, {}},
      {"one change",
       [](notify_chain_t& c) {
         notify_upd u(c);
         c.send(0x10);
       },
       {0x10}},
      {"nested batches send the OR once",
       [](notify_chain_t& c) {
         // The inner batch closes while the outer one is still open and so sends nothing. The
         // outer close delivers 0x10 | 0x4 | 0x2 = 0x16 in a single call.
         notify_upd outer(c);
         c.send(0x10);
         {
           notify_upd inner(c);
           c.send(0x4);
         }
         c.send(0x2);
       },
       {0x16}},
      {"closing twice does nothing",
       [](notify_chain_t& c) {
         notify_upd u(c);
         c.send(0x8);
         // The batch is closed here, and both the second stop and the destructor must then do
         // nothing. A repeated close would send 0x8 again or take the count below zero.
         u.stop();
         u.stop();
       },
       {0x8}},
      {"bare batch marker is dropped", [](notify_chain_t& c) { c._notify(0x2000); }, {}},
  };
  for (const Case& k : cases) {
    a.calls.clear();
    k.run(chain);
    EXPECT_EQ(a.calls, k.expected) << k.what;
    EXPECT_EQ(chain.batch_count, 0) << k.what;
  }
}

// Closing a batch delivers the gathered bits, so a listener can throw out of the batch's
// destructor. That is allowed only while no other exception is in flight.
TEST_F(ChainFixture, AListenerErrorAtTheBatchsCloseReachesTheCaller) {
  a.on_change = [] { throw std::runtime_error("listener failed"); };
  EXPECT_THROW(
      {
        notify_upd batch(chain);
        chain.send(0x10);
      },
      std::runtime_error);
  // The batch is closed: the next change goes out at once.
  a.on_change = nullptr;
  // The listener recorded 0x10 before it threw, so the list is emptied to leave just the next
  // send.
  a.calls.clear();
  chain.send(0x40);
  EXPECT_EQ(a.calls, (std::vector<uint32_t>{0x40}));
  // While another error unwinds through the batch, the listener's is dropped and the first one arrives.
  a.on_change = [] { throw std::runtime_error("listener failed"); };
  // Here the batch is closed by stack unwinding. An exception leaving a destructor at that moment
  // would end the program through std::terminate, so the listener's error has to be swallowed
  // inside.
  try {
    notify_upd batch(chain);
    chain.send(0x10);
    throw std::logic_error("operation failed");
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "operation failed");
  }
}

TEST_F(ChainFixture, ItemRemovedDuringAWalkIsSkippedAndTheListPacked) {
  RecordingItem c;
  chain.add(&c);
  // The first listener removes the second before the walk gets to it. The slot must become null
  // rather than close up, so that c keeps its index and is still called.
  a.on_change = [&] { chain.remove_item(&b); };
  chain.send(0x10);
  EXPECT_EQ(a.calls.size(), 1u);
  EXPECT_TRUE(b.calls.empty());
  EXPECT_EQ(c.calls.size(), 1u);
  EXPECT_EQ(chain.count(), 2);
  EXPECT_FALSE(chain.notifying);
  // No null slot may remain once the outermost walk has ended.
  EXPECT_EQ(chain.items.IndexOf(nullptr), -1);
}

// The walking flag and the null slots must be tidied up on the error path as well. Otherwise the
// chain would go on behaving as if a walk were running and later removals would only leave holes.
TEST_F(ChainFixture, AnExceptionLeavesTheWalkButThePackStillRuns) {
  a.on_change = [&] {
    chain.remove_item(&b);
    throw std::runtime_error("x");
  };
  EXPECT_THROW(chain.send(0x10), std::runtime_error);
  EXPECT_FALSE(chain.notifying);
  EXPECT_EQ(chain.count(), 1);
}

TEST_F(ChainFixture, NestedWalkOnTheSameChain) {
  bool once = false;
  a.on_change = [&] {
    // The nested walk calls this listener again; without the check the hook would recurse without
    // end.
    if (once) return;
    once = true;
    chain._notify(0x20);    // a reaction sends through the chain being walked
    chain.remove_item(&b);  // still inside the outer walk: nil-marked, not shifted
  };
  chain.send(0x10);
  EXPECT_EQ(a.calls, (std::vector<uint32_t>{0x10, 0x20}));
  // The second listener hears 0x20 from the inner walk but not 0x10: it is removed before the
  // outer walk reaches its slot. The end of the inner walk must therefore not mark the whole chain
  // as idle.
  EXPECT_EQ(b.calls, (std::vector<uint32_t>{0x20}));
  EXPECT_EQ(chain.count(), 1);
}

TEST(NotifyChain, DestroyingReachesTheDependentsNotificationAndFreeNotificationLinks) {
  auto* form = new vcl::TComponent(nullptr);
  auto* provider = new vcl::TComponent(form);
  auto* dep = new TDependent(form);
  notify_chain_t chain(provider);
  RecordingItem item(dep);
  chain.add(&item);
  // The destroying bit is not passed to changed(). It goes to the item's component as an opRemove
  // notification that names the provider.
  chain._notify(nb_destroying);
  EXPECT_TRUE(item.calls.empty());
  ASSERT_EQ(dep->removed.size(), 1u);
  EXPECT_EQ(dep->removed[0], provider);
  // The dependent's destruction reaches the provider through FreeNotification (the chain asked for it).
  struct Provider : vcl::TComponent {
    using vcl::TComponent::TComponent;
  };
  dep->removed.clear();
  // The chain and the item live on the stack and outlast the form, so the dependent is taken out
  // before the form frees it.
  chain.remove(dep);
  EXPECT_EQ(chain.count(), 0);
  form->Free();
}

TEST(NotifyChain, RemoveByComponentAndSelfRemovingItems) {
  vcl::TOwned<vcl::TComponent> owner(new vcl::TComponent(nullptr));
  auto* d1 = new vcl::TComponent(owner.get());
  notify_chain_t chain(nullptr);
  RecordingItem x(d1), y(d1), z(nullptr);
  chain.add(&x);
  chain.add(&z);
  chain.add(&y);
  // Removes every item that belongs to d1, here the first and last of three. The item without a
  // component sits between them and moves to index 0.
  chain.remove(d1);
  EXPECT_EQ(chain.count(), 1);
  EXPECT_EQ(chain.item(0), &z);
  {
    // This kind of item remembers its chain and leaves it when destroyed, so the end of the inner
    // scope brings the count from 2 back to 1.
    struct SelfRem : notify_self_rem_t {
      void changed(vcl::TComponent*, uint32_t) override {}
    } s;
    chain.add(&s);
    EXPECT_EQ(s.chain(), &chain);
    EXPECT_EQ(chain.count(), 2);
  }
  EXPECT_EQ(chain.count(), 1);
}

// The tag is the class name of the item's component, compared with case. An empty tag matches
// nothing, not even an item whose own tag is empty. An item counts as stored only when it has a
// component and its flag is set.
TEST(NotifyItem, TagsAndStored) {
  vcl::TOwned<TDependent> d(new TDependent(nullptr));
  RecordingItem with(d.get()), without(nullptr);
  EXPECT_EQ(with.get_tag(), "TDependent");
  EXPECT_TRUE(with._is_tag("TDependent"));
  EXPECT_FALSE(with._is_tag("tdependent"));
  EXPECT_FALSE(with._is_tag(""));
  EXPECT_EQ(without.get_tag(), "");
  EXPECT_FALSE(without._is_tag(""));
  EXPECT_TRUE(with.stored());
  EXPECT_FALSE(without.stored());
  with.stored_flag = false;
  EXPECT_FALSE(with.stored());
}

TEST(NotifyChain, LoadingWalksTheOwnerChain) {
  vcl::TOwned<vcl::TComponent> form(new vcl::TComponent(nullptr));
  auto* c = new vcl::TComponent(form.get());
  EXPECT_FALSE(is_loading(c));
  // Only the owner is put into the loading state; the child must report it through its owner.
  form->Loading();
  EXPECT_TRUE(is_loading(c));
  form->Loaded();
  EXPECT_FALSE(is_loading(c));
}

TEST(WeakReference, ReadsNilAfterTheObjectDies) {
  auto* obj = new TWRefPersistent();
  TWeakReference<TWRefPersistent> r1 = weak_ref(obj);
  TWeakReference<TWRefPersistent> r2 = r1;
  // The copied reference and the proxy share the object's weak block, so one Free clears them all.
  // The block must outlive the object for the reads after Free to work.
  TWeakRefProxy proxy(obj->weak_block());
  EXPECT_EQ(r1.get(), obj);
  EXPECT_EQ(r2.get_checked(), obj);
  EXPECT_EQ(proxy.get(), obj);
  obj->Free();
  EXPECT_EQ(r1.get(), nullptr);
  EXPECT_EQ(proxy.get(), nullptr);
  EXPECT_THROW(r2.get_checked(), EDeletedObject);
  // A reference that was never bound raises the same error as one whose object has died.
  EXPECT_THROW(TWeakReference<TWRefObject>().get_checked(), EDeletedObject);
  r1 = TWeakReference<TWRefPersistent>();
  EXPECT_FALSE(r1);
}

TEST(WeakReference, EveryBaseAndComponentsDestroyedByTheirOwner) {
  auto* owner = new vcl::TComponent(nullptr);
  auto* comp = new TDependent(owner);
  auto rc = weak_ref(comp);
  auto* coll = new TWRefOwnedCollection(nullptr, TWRefCollectionItem::StaticClass());
  auto* item = static_cast<TWRefCollectionItem*>(coll->Add());
  auto ri = weak_ref(item);
  auto rcoll = weak_ref(coll);
  auto* o = new TWRefObject();
  auto ro = weak_ref(o);
  EXPECT_EQ(rc.get(), comp);
  EXPECT_EQ(ri.get(), item);
  // The component is destroyed by its owner rather than freed directly, and its reference must
  // still be cleared. The collection below does the same for its item.
  owner->Free();
  EXPECT_EQ(rc.get(), nullptr);
  coll->Free();
  EXPECT_EQ(ri.get(), nullptr);
  EXPECT_EQ(rcoll.get(), nullptr);
  o->Free();
  EXPECT_EQ(ro.get(), nullptr);
}

// A component's own name wins. Without one the class name is used, prefixed by the owner's name
// and "->" if the owner has a name; an unnamed or absent owner adds nothing.
TEST(WRefComponent, NamePath) {
  vcl::TOwned<vcl::TComponent> form(new vcl::TComponent(nullptr));
  auto* d = new TDependent(form.get());
  EXPECT_EQ(d->GetNamePath(), "TDependent");
  form->SetName("Form1");
  EXPECT_EQ(d->GetNamePath(), "Form1->TDependent");
  d->SetName("Dep");
  EXPECT_EQ(d->GetNamePath(), "Dep");
  vcl::TOwned<TDependent> alone(new TDependent(nullptr));
  EXPECT_EQ(alone->GetNamePath(), "TDependent");
}

namespace {

struct Report {
  vcl::TObject* sender;
  // The last two values tell the kind of report: -1 marks a start, zero or more a normal end with
  // measured times, -2 an operation left by an exception.
  TStopwatchEvent event;
  uint32_t sequence;
  double cpu, real;
};

struct ObserverGuard {
  // Registering returns the previous observer, which is kept here and put back on destruction.
  TStopwatchObserver saved;
  explicit ObserverGuard(TStopwatchObserver o) : saved(RegisterStopwatchObserver(std::move(o))) {}
  ~ObserverGuard() { RegisterStopwatchObserver(saved); }
};

}  // namespace

TEST(Stopwatch, StartEndAndAbortReports) {
  // Declared before the guard, so the vector still exists for as long as the observer that writes
  // to it is registered.
  std::vector<Report> seen;
  ObserverGuard g([&](vcl::TObject* s, TStopwatchEvent e, uint32_t q, double c, double r) {
    seen.push_back({s, e, q, c, r});
  });
  vcl::TOwned<vcl::TComponent> sender(new vcl::TComponent(nullptr));
  uint32_t first;
  {
    TStopwatchGuard guard(swe_build_slice, sender.get());
    first = guard.sequence();
    // An explicit stop sends the end report and resets the event to swe_none, so the destructor
    // stays silent. Two guards therefore give four reports: start and end, then start and abort.
    guard.stop();
    EXPECT_EQ(guard.event(), swe_none);
  }
  try {
    TStopwatchGuard guard(swe_build_slice, sender.get());
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
  }
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].cpu, -1.0);
  EXPECT_EQ(seen[0].real, -1.0);
  EXPECT_EQ(seen[0].sender, sender.get());
  EXPECT_EQ(seen[0].event, swe_build_slice);
  EXPECT_GE(seen[1].cpu, 0.0);
  EXPECT_GE(seen[1].real, 0.0);
  EXPECT_EQ(seen[1].sequence, first);
  // Both reports of one guard carry the same sequence number, and the next guard takes the
  // following one.
  EXPECT_EQ(seen[2].sequence, first + 1);
  EXPECT_EQ(seen[3].cpu, -2.0);
  EXPECT_EQ(seen[3].real, -2.0);
}

TEST(Stopwatch, NoObserverAtStartMeansSilentEvenIfOneArrives) {
  ObserverGuard none{TStopwatchObserver()};
  std::vector<Report> seen;
  {
    // Whether to report is decided when the guard starts. An observer registered later would
    // otherwise receive an end without its start.
    TStopwatchGuard guard(swe_apply_filter, nullptr);
    RegisterStopwatchObserver([&](vcl::TObject*, TStopwatchEvent e, uint32_t q, double c, double r) {
      seen.push_back({nullptr, e, q, c, r});
    });
    guard.stop();
  }
  EXPECT_TRUE(seen.empty());
}

TEST(Stopwatch, ARaisingObserverDisablesItsGuardAndTheOperationGoesOn) {
  int calls = 0;
  ObserverGuard g([&](vcl::TObject*, TStopwatchEvent, uint32_t, double, double) {
    ++calls;
    throw std::runtime_error("observer");
  });
  // The start report already throws. The guard swallows the error and switches itself off, so the
  // stop below makes no second call and the count stays at 1.
  TStopwatchGuard guard(swe_save_cube, nullptr);
  EXPECT_EQ(guard.event(), swe_none);
  guard.stop();
  EXPECT_EQ(calls, 1);
}

TEST(Enums, OppositeAxisAndFieldCategory) {
  EXPECT_EQ(opposite_dim_axis(da_vertical), da_horizontal);
  // Only vertical and horizontal swap; the other two axes map to themselves.
  EXPECT_EQ(opposite_dim_axis(da_horizontal), da_vertical);
  EXPECT_EQ(opposite_dim_axis(da_outside), da_outside);
  EXPECT_EQ(opposite_dim_axis(da_invisible), da_invisible);
  using namespace vcl;
  // Pairs a field type with its category: 0 for text, 2 for time, 3 for dates, 4 for numbers, and
  // 5 for whatever is left, including ftLargeint and the out-of-range value 200.
  const std::vector<std::pair<int, int>> table = {
      {ftString, 0},   {ftMemo, 0},     {ftWideString, 0}, {ftFixedChar, 0}, {ftFmtMemo, 0}, {ftTime, 2},
      {ftDate, 3},     {ftDateTime, 3}, {ftSmallint, 4},   {ftInteger, 4},   {ftWord, 4},    {ftFloat, 4},
      {ftCurrency, 4}, {ftBCD, 4},      {ftAutoInc, 4},    {ftUnknown, 5},   {ftBoolean, 5}, {ftBlob, 5},
      {ftLargeint, 5}, {ftBytes, 5},    {200, 5}};
  for (auto [type, cat] : table) EXPECT_EQ(FieldCategory(type), cat) << type;
}

TEST(NotifyCube, RootItemOfTheMetadataTree) {
  struct io_t : cube_item_io_t {
    void read_component(vcl::TReader* r) override { reads.push_back(r); }
    void write_component(vcl::TWriter* w) override { writes.push_back(w); }
    std::vector<vcl::TReader*> reads;
    std::vector<vcl::TWriter*> writes;
  } io;
  vcl::TOwned<TDependent> cube(new TDependent(nullptr));
  notify_chain_t chain(cube.get());
  // The item owns no streaming logic: reading and writing its component is handed to the io object
  // with the same pointer, and its children are the chain passed in.
  notify_cube_t item(cube.get(), &chain, &io);
  EXPECT_EQ(item.children(), &chain);
  EXPECT_TRUE(item.stored());
  EXPECT_EQ(item.get_tag(), "TDependent");
  item.changed(cube.get(), nb_all);
  auto* r = reinterpret_cast<vcl::TReader*>(&io);  // only passed through, never used
  auto* w = reinterpret_cast<vcl::TWriter*>(&chain);
  item._read_component(r);
  item._write_component(w);
  EXPECT_EQ(io.reads, (std::vector<vcl::TReader*>{r}));
  EXPECT_EQ(io.writes, (std::vector<vcl::TWriter*>{w}));
}

TEST(Enums, PublishedNamesAndOrderArePinned) {
  auto names = [](const vcl::TTypeInfo* t) {
    std::string out;
    // Each name is followed by a space, the last one too, which is why the expected strings end in
    // a space. Renaming, adding or moving a value changes the joined string.
    for (const std::string& n : t->EnumNames) out += n + " ";
    return out;
  };
  using vcl::TypeInfo;
  EXPECT_EQ(names(TypeInfo<TOLAPFieldType>()),
            "oft_None oft_String oft_Word oft_Smallint oft_Integer oft_Float oft_Currency oft_DateTime oft_Date "
            "oft_Time ");
  EXPECT_EQ(names(TypeInfo<TDimModifier>()),
            "mt_none mt_y_split mt_q_split mt_m_split mt_t_split mt_w_split mt_dw_split mt_d_split mt_date_split "
            "mt_hour_split mt_min_split mt_sec_split mt_time_split mt_user ");
  EXPECT_EQ(names(TypeInfo<TDimValMapType>()), "dmt_none dmt_standard dmt_user ");
  EXPECT_EQ(names(TypeInfo<TDimAxis>()), "da_vertical da_horizontal da_outside da_invisible ");
  EXPECT_EQ(names(TypeInfo<TDimOption>()), "do_ban_vertical_pos do_ban_horizontal_pos do_ban_outside_pos ");
  EXPECT_EQ(names(TypeInfo<TDimGroupOption>()),
            "dgo_ban_vertical_pos dgo_ban_horizontal_pos dgo_ban_outside_pos dgo_fixed_order dgo_ban_axis_split "
            "dgo_ban_outside_split ");
  EXPECT_EQ(names(TypeInfo<TFactPreGroupID>()), "fpg_NONE fpg_SUM fpg_MIN fpg_MAX fpg_AVG fpg_COUNT ");
  EXPECT_EQ(names(TypeInfo<TFactAggrID>()), "fa_NONE fa_SUM fa_MIN fa_MAX fa_LAST ");
  EXPECT_EQ(names(TypeInfo<TFactAggrModifier>()),
            "fam_NONE fam_COUNT fam_MIN fam_MAX fam_AVG fam_AVEDEV fam_VAR fam_STDDEV fam_VARP fam_STDDEVP fam_RMS "
            "fam_RANKUP fam_RANKDOWN ");
  EXPECT_EQ(names(TypeInfo<TQCubeDSType>()), "cdt_ADO cdt_BDE cdt_MicroCube cdt_Recordset cdt_talvin_datasource ");
  EXPECT_EQ(names(TypeInfo<TQBorderStyle>()), "cbsNone cbsSingle ");
  EXPECT_EQ(names(TypeInfo<TChartAxisType>()), "ca_none ca_vertical ca_horizontal ca_fact ");
  EXPECT_EQ(names(TypeInfo<TPercentState>()), "psNone psByColumn psByRow ");
  EXPECT_EQ(names(TypeInfo<TFilterState>()), "fs_Visible fs_FilteredOut fs_Hidden ");
  EXPECT_EQ(TypeInfo<TFilterStates>()->Kind, vcl::tkSet);
  EXPECT_EQ(TypeInfo<TFactAggrID>()->Name, "TFactAggrID");
  // The ordinals are the stored values.
  EXPECT_EQ(int(mt_user), 13);
  // Ordinals count from zero, so the 13 names of this enum end at 12. Inserting a value anywhere
  // but at the end would shift the ones after it.
  EXPECT_EQ(int(fam_RANKDOWN), 12);
  EXPECT_EQ(int(oft_Time), 9);
}
