#pragma once
// A cube for the slice and view tests: a component with dimension and fact definitions over an engine cube built
// from explicit records (the engine tests' CubeData, so SQLite can check aggregates), answering what a slice
// asks of its cube. It can pretend to load a cube file in the background (stays inactive until told).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cube_world.h"
#include "components/cube/cube_dims.h"
#include "components/cube/cube_facts.h"
#include "components/base/notify.h"
#include "components/slice/quorin_slice.h"
#include "components/base/slice_cube.h"
#include "olap/facts/facts_registry.h"
#include "olap/store/hypercube.h"

namespace slice_test {

using namespace Quorincube;

class TSliceTestCube : public TWRefComponent, public slice_cube_t {
  VCL_CLASS(TSliceTestCube, TWRefComponent)
  explicit TSliceTestCube(vcl::TComponent* owner) : TWRefComponent(owner), chain(this) {
    dims = new TCubeDims(this, TFieldsChangeHandler());
    facts = new TCubeFacts(this, TFieldsChangeHandler());
  }
  ~TSliceTestCube() override {
    chain._notify(nb_destroying);
    dims->Free();
    facts->Free();
  }

  // Dimension names with their member counts, facts with their aggregators, and the records.
  void define(const std::vector<std::string>& dim_names, const std::vector<std::string>& fact_names,
              VXOLAP::testing::CubeData s, const std::vector<TFactAggrID>& aggrs = {}) {
    cube_data = std::move(s);
    for (const auto& n : dim_names) dims->Add(n, oft_Integer);
    for (size_t i = 0; i < fact_names.size(); ++i)
      facts->Add(fact_names[i], "f" + std::to_string(i), i < aggrs.size() ? aggrs[i] : fa_SUM);
  }

  // slice_cube_t
  VXOLAP::HyperCube* data_cube() const override { return cube.get(); }
  void check_active_state() const override {
    if (!active) throw EOLAPResError(34);
  }
  void update_virtual_dims() override {}
  vcl::TDataSet* source_dataset() const override { return nullptr; }
  TCubeDims* cube_dims() const override { return dims; }
  TCubeFacts* cube_facts() const override { return facts; }
  bool cube_active() const override { return active; }
  void activate_cube() override {
    if (active || loading_file) return;
    cube = VXOLAP::testing::make_cube(cube_data);
    for (int i = 0; i < dims->Count(); ++i) dims->Items(i)->engine_pos = i;
    active = true;
  }
  notify_chain_t& cube_chain() override { return chain; }
  TActionWaitEvent cube_wait_event() override { return TActionWaitEvent(this, &TSliceTestCube::wait); }
  int cube_source_type() const override { return source_type; }
  void wait(vcl::TObject* sender, TWaitActionType kind, bool start) { waits.push_back({sender, kind, start}); }
  int32_t get_dim_no(const std::string& name, bool raise) const override {
    TCubeDim* d = dims->Find(name, raise);
    return d && active ? d->engine_pos : -1;
  }
  VXOLAP::FactsRegistry* facts_registry() const override { return registry.get(); }
  VXOLAP::FactsRegistry* create_facts() override {
    if (!registry) {
      registry = new VXOLAP::FactsRegistry(cube.get());
      for (int i = 0; i < facts->Count(); ++i) {
        TCubeFact* f = facts->Items(i);
        if (f->Modifier() == fam_NONE) {
          f->engine_pos = registry->add_basic_fact(i, static_cast<int8_t>(f->AggrID()), nullptr)->number;
        } else {
          TCubeFact* base = facts->Find(f->SrcName(), true);
          const bool down = f->Modifier() == fam_RANKDOWN;
          f->engine_pos = registry->add_derived_fact(base->engine_pos, 1, down ? 4 : 0)->number;
        }
      }
    }
    return registry.get();
  }

  // The background load ends: the cube becomes active and tells its chain.
  void finish_loading() {
    loading_file = false;
    activate_cube();
    chain.send(nb_activate);
  }

  TCubeDims* dims;
  TCubeFacts* facts;
  notify_chain_t chain;
  VXOLAP::testing::CubeData cube_data;
  nucla::PTDirectSmartPtr<VXOLAP::HyperCube> cube;
  nucla::PTDirectSmartPtr<VXOLAP::FactsRegistry> registry;
  bool active = false;
  bool loading_file = false;
  int source_type = 2;
  struct Wait {
    vcl::TObject* sender;
    TWaitActionType kind;
    bool start;
  };
  std::vector<Wait> waits;  // the busy reports heard
};

// Records the bits a provider's chain sends.
class Recorder : public notify_item_t {
 public:
  Recorder() : notify_item_t(nullptr, false) {}
  void changed(vcl::TComponent*, uint32_t bits) override { bits_.push_back(bits); }
  void component_destroying(vcl::TComponent*) override { bits_.push_back(nb_destroying); }
  std::vector<uint32_t> take() { return std::exchange(bits_, {}); }

 private:
  std::vector<uint32_t> bits_;
};

// Region (10 members), Year (4), Product (5), one fact, random records over all members.
inline VXOLAP::testing::CubeData small_cube_data(uint32_t seed = 7, int records = 200) {
  std::mt19937 rng(seed);
  return VXOLAP::testing::random_cube_data(rng, records, {10, 4, 5}, 2);
}

struct SliceWorld {
  vcl::TComponent root{nullptr};
  TSliceTestCube* cube;
  TQuorinSlice* slice;
  explicit SliceWorld(VXOLAP::testing::CubeData cube_data = small_cube_data()) {
    cube = new TSliceTestCube(&root);
    cube->define({"Region", "Year", "Product"}, {"Sales", "Qty"}, std::move(cube_data));
    slice = new TQuorinSlice(&root);
    slice->set_cube(cube);
  }
  // Region and Product on rows, Year on columns.
  void layout() {
    slice->Dims()->Add("Region", da_vertical, 0xFFFF);
    slice->Dims()->Add("Product", da_vertical, 0xFFFF);
    slice->Dims()->Add("Year", da_horizontal, 0xFFFF);
  }
  TCubeDim* dim(const char* name) { return cube->dims->Find(name, true); }
};

// Runs f and expects a component error of that message id.
template <class F>
void expect_res_error(F&& f, uint32_t id) {
  try {
    f();
    ADD_FAILURE() << "no exception, expected message " << id;
  } catch (const OLAPException& e) {
    EXPECT_EQ(static_cast<uint32_t>(e.code()), id | 0x10000000u) << e.Message();
  }
}

}  // namespace slice_test
