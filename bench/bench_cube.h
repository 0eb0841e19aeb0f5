// What the component benchmarks stand on: the generated engine cube, and the smallest cube component a slice can
// stand on, serving a built engine cube and its definitions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "components/cube/cube_dims.h"
#include "components/cube/cube_facts.h"
#include "components/base/notify.h"
#include "components/base/slice_cube.h"
#include "generated_cube.h"
#include "olap/facts/facts_registry.h"
#include "olap/store/hypercube.h"

namespace bench {

using namespace Quorincube;

class BenchCubeComponent : public TWRefComponent, public slice_cube_t {
  VCL_CLASS(BenchCubeComponent, TWRefComponent)
  explicit BenchCubeComponent(vcl::TComponent* owner) : TWRefComponent(owner), chain(this) {
    dims = new TCubeDims(this, TFieldsChangeHandler());
    facts = new TCubeFacts(this, TFieldsChangeHandler());
  }
  ~BenchCubeComponent() override {
    chain._notify(nb_destroying);
    dims->Free();
    facts->Free();
  }
  VXOLAP::HyperCube* data_cube() const override { return cube.get(); }
  void check_active_state() const override {}
  void update_virtual_dims() override {}
  vcl::TDataSet* source_dataset() const override { return nullptr; }
  TCubeDims* cube_dims() const override { return dims; }
  TCubeFacts* cube_facts() const override { return facts; }
  bool cube_active() const override { return true; }
  void activate_cube() override {}
  notify_chain_t& cube_chain() override { return chain; }
  TActionWaitEvent cube_wait_event() override { return TActionWaitEvent(); }
  int cube_source_type() const override { return 0; }
  int32_t get_dim_no(const std::string& name, bool raise) const override {
    TCubeDim* d = dims->Find(name, raise);
    return d ? d->engine_pos : -1;
  }
  VXOLAP::FactsRegistry* facts_registry() const override { return registry.get(); }
  VXOLAP::FactsRegistry* create_facts() override {
    if (!registry) {
      registry = new VXOLAP::FactsRegistry(cube.get());
      for (int i = 0; i < facts->Count(); ++i)
        facts->Items(i)->engine_pos =
            registry->add_basic_fact(i, static_cast<int8_t>(facts->Items(i)->AggrID()), nullptr)->number;
    }
    return registry.get();
  }
  TCubeDims* dims;
  TCubeFacts* facts;
  notify_chain_t chain;
  nucla::PTDirectSmartPtr<VXOLAP::HyperCube> cube;
  nucla::PTDirectSmartPtr<VXOLAP::FactsRegistry> registry;
};

// A cube component owned by `root` over a generated cube: its columns the integer dimensions `names[0..count)`,
// its facts Sales (column f0, summed) and Qty (column f1, the largest).
inline BenchCubeComponent* generated_cube_component(vcl::TComponent* root, VXOLAP::HyperCube* cube,
                                                    const char* const* names, uint32_t count) {
  auto* component = new BenchCubeComponent(root);
  component->cube = cube;
  for (uint32_t dim = 0; dim < count; ++dim)
    component->dims->Add(names[dim], oft_Integer)->engine_pos = static_cast<int32_t>(dim);
  component->facts->Add("Sales", "f0", fa_SUM);
  component->facts->Add("Qty", "f1", fa_MAX);
  return component;
}

}  // namespace bench
