#pragma once
// A cube stand-in for the field tests: a component that owns dimensions, facts and a calculation context and
// answers what the fields ask of their cube. It streams like the cube component (Dims, Facts, and the context
// under the defined property "CalculateContext").
#include <string>
#include <vector>

#include "components/cube/calc_context.h"
#include "components/cube/cube_dims.h"
#include "components/cube/cube_facts.h"
#include "components/base/cube_host.h"
#include "components/base/weak_ref.h"
#include "vcl/classes/filer.h"

namespace cube_test {

using namespace Quorincube;

struct Notice {
  vcl::TObject* sender;
  uint32_t bits;
  bool before;
};

class TTestCube : public TWRefComponent, public cube_host_t {
  VCL_CLASS(TTestCube, TWRefComponent)
  explicit TTestCube(vcl::TComponent* owner) : TWRefComponent(owner) {
    TFieldsChangeHandler h(this, &TTestCube::changed);
    dims = new TCubeDims(this, h, TDimMappingHandler(this, &TTestCube::map_value));
    facts = new TCubeFacts(this, h);
    context = new TCalcContext(this, h);
  }
  ~TTestCube() override {
    dims->Free();
    facts->Free();
    context->Free();
  }

  TCubeDims* Dims() const { return dims; }
  TCubeFacts* Facts() const { return facts; }
  static void Published(vcl::TPropList& p) {
    p.Add<TTestCube>("Dims", &TTestCube::Dims, [](TTestCube* c, TCubeDims* v) { c->dims->Assign(v); });
    p.Add<TTestCube>("Facts", &TTestCube::Facts, [](TTestCube* c, TCubeFacts* v) { c->facts->Assign(v); });
  }
  void DefineProperties(vcl::TFiler* filer) override {
    TWRefComponent::DefineProperties(filer);
    filer->DefineProperty(
        "CalculateContext", [this](vcl::TReader* r) { context->load(r); },
        [this](vcl::TWriter* w) { context->save(w); }, !context->empty());
  }

  // cube_host_t
  VXOLAP::HyperCube* data_cube() const override { return cube; }
  void check_active_state() const override {
    if (!active) throw EOLAPResError(34);
  }
  void update_virtual_dims() override { ++virtual_updates; }
  vcl::TDataSet* source_dataset() const override { return dataset; }

  void changed(vcl::TObject* sender, uint32_t bits, bool before) { notices.push_back({sender, bits, before}); }
  void map_value(TCubeDim*, const vcl::Variant& value, std::string& text) {
    if (mapper) mapper(value, text);
  }

  TCubeDims* dims;
  TCubeFacts* facts;
  TCalcContext* context;
  std::vector<Notice> notices;
  std::function<void(const vcl::Variant&, std::string&)> mapper;
  VXOLAP::HyperCube* cube = nullptr;
  bool active = false;
  int virtual_updates = 0;
  vcl::TDataSet* dataset = nullptr;
};

// (bits, before) pairs of the notices, the senders left out.
inline std::vector<std::pair<uint32_t, bool>> bits_of(const std::vector<Notice>& n) {
  std::vector<std::pair<uint32_t, bool>> out;
  for (const Notice& x : n) out.emplace_back(x.bits, x.before);
  return out;
}

}  // namespace cube_test
