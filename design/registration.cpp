/*
 * Prepares the design-time side of the components: Register calls into two other packages by
 * exported name, then ties editors to component classes and property types. package_export
 * resolves each name and notes in one static list the modules it had to load itself. That list is
 * filled during registration and emptied by its destructor, which hands the handles back in
 * reverse order. The type records that select the string and axis editors come from a throwaway
 * comp_types_t object.
 */
#include "design/registration.h"

#include "components/cube/cube_dims.h"
#include "components/cube/cube_facts.h"
#include "components/cube/dim_aggrs.h"
#include "components/base/fields.h"
#include "components/grid/grid_header.h"
#include "components/cube/quorin_cube.h"
#include "components/grid/quorin_grid.h"
#include "components/view/quorin_view.h"
#include "design/comp_editors.h"
#include "design/prop_editors.h"
#include "designer/packages.h"
#include "win/module.h"

namespace Quorincube {

// Each property reads and writes its field directly. The two names must match the strings Register
// passes to GetPropInfo.
void comp_types_t::Published(vcl::TPropList& p) {
  p.Add<comp_types_t>("ansi_prop", &comp_types_t::ansi_prop_, &comp_types_t::ansi_prop_);
  p.Add<comp_types_t>("main_axis", &comp_types_t::main_axis_, &comp_types_t::main_axis_);
}

void package_list_t::add(HMODULE module) {
  // The first add makes room for 256 handles, so the vector does not reallocate before the 257th.
  if (items_.capacity() == 0) items_.reserve(256);
  items_.push_back(module);
}

void package_list_t::unload_all(const std::function<void(HMODULE)>& unload) {
  while (!items_.empty()) {
    HMODULE module = items_.back();
    // The handle leaves the list before the call, so an unload that throws is not tried again and
    // the loop still ends.
    items_.pop_back();
    try {
      unload(module);
    } catch (...) {
      // Finalisation goes on with the others.
    }
  }
}

namespace {

// Lives as long as this package: its end is the package's finalisation.
struct loaded_packages_t {
  package_list_t list;
  ~loaded_packages_t() {
    list.unload_all([](HMODULE module) { vcl::UnloadPackage(module); });
  }
};

// Built on the first call, so the list exists before its first handle is added, whatever the order
// of static initialisation.
loaded_packages_t& loaded() {
  static loaded_packages_t packages;
  return packages;
}

}  // namespace

FARPROC package_export(const std::string& file, const std::string& entry) {
  HMODULE module = vcl::GetModuleHandle(file);
  if (!module) {
    module = vcl::LoadPackage(file);
    // Only a module loaded here is listed; one found by GetModuleHandle belongs to whoever loaded
    // it and must not be unloaded from here. The handle is listed even if the export lookup below
    // then fails.
    if (module) loaded().list.add(module);
  }
  if (!module) return nullptr;
  // With the default entry the name looked up is "@Quorincube@Register$qqrv".
  return GetProcAddress(module, ("@Quorincube" + entry).c_str());
}

namespace Qcubedsn {

// A reference to the live list, not a snapshot: later loads show up in it.
const std::vector<HMODULE>& loaded_packages() {
  return loaded().list.items();
}

void Register() {
  if (FARPROC runtime_register = package_export("QCube60.bpl")) runtime_register();
  // Stays null when the chart package has no such export; registration carries on regardless.
  vcl::TClass chart_class = nullptr;
  if (FARPROC chart_class_proc = package_export("QChart60.bpl", "@QChartClass$qqrv"))
    chart_class = reinterpret_cast<vcl::TClass (*)()>(chart_class_proc)();

  vcl::RegisterComponentEditor(TQuorinCube::StaticClass(), vcl::ComponentEditorClass<TQuorinCubeEditor>());
  vcl::RegisterComponentEditor(TQuorinSlice::StaticClass(), vcl::ComponentEditorClass<TQuorinSliceEditor>());
  vcl::RegisterComponentEditor(TQuorinGrid::StaticClass(), vcl::ComponentEditorClass<TQuorinGridEditor>());

  // Needs no owner: it lives on the stack and serves only to look up property types.
  comp_types_t types(nullptr);
  const vcl::TTypeInfo* string_type = vcl::GetPropInfo(&types, "ansi_prop")->PropType;
  const vcl::TTypeInfo* main_axis_type = vcl::GetPropInfo(&types, "main_axis")->PropType;
  using vcl::PropertyEditorClass;
  using vcl::RegisterPropertyEditor;
  RegisterPropertyEditor(vcl::TypeInfo<TQuorinViewSettings*>(), nullptr, "",
                         PropertyEditorClass<vcl::TClassProperty>());
  RegisterPropertyEditor(string_type, TOLAPFieldItem::StaticClass(), "FieldName",
                         PropertyEditorClass<TQOLAPFieldNames>());
  RegisterPropertyEditor(string_type, TCubeDim::StaticClass(), "SrcName", PropertyEditorClass<TQOLAPAllFieldNames>());
  RegisterPropertyEditor(string_type, TCubeFact::StaticClass(), "SrcName", PropertyEditorClass<TQOLAPAllFieldNames>());
  RegisterPropertyEditor(string_type, TViewFact::StaticClass(), "FieldName",
                         PropertyEditorClass<TQOLAPAllFieldNames>());
  RegisterPropertyEditor(vcl::TypeInfo<TDimAggrs*>(), TCubeFact::StaticClass(), "DimAggrs",
                         PropertyEditorClass<TDimAggrsProperty>());
  RegisterPropertyEditor(string_type, TQuorinCube::StaticClass(), "Version", PropertyEditorClass<TVersionProperty>());
  RegisterPropertyEditor(string_type, TQuorinSlice::StaticClass(), "MainAxisDim",
                         PropertyEditorClass<TMainAxisDimProperty>());
  RegisterPropertyEditor(string_type, chart_class, "SingleFact", PropertyEditorClass<TSingleFactProperty>());
  // Selected by the axis type, with no component class named.
  RegisterPropertyEditor(main_axis_type, nullptr, "", PropertyEditorClass<mainaxis_prop_t>());
  RegisterPropertyEditor(vcl::TypeInfo<vcl::TStrings*>(), TFooterSettings::StaticClass(), "Text",
                         PropertyEditorClass<TFooterTextProperty>());
}

}  // namespace Qcubedsn

}  // namespace Quorincube

Q_PACKAGE_EXPORTS_BEGIN
Q_PACKAGE_EXPORT("@Qcubedsn@Register$qqrv", &Quorincube::Qcubedsn::Register)
Q_PACKAGE_EXPORTS_END
