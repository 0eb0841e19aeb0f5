#pragma once
// The package's registration: the runtime package's palette registration and the chart package's chart class,
// both reached by their exported names, then the component and property editors of the components. The packages
// that registration had to load are unloaded again when this package is, the last loaded first.
#include <functional>
#include <string>
#include <vector>

#include "components/slice/quorin_slice.h"
#include "vcl/classes/component.h"
#include "win/windows.h"

namespace Quorincube {

// Never placed on a form: registration reads the string and main-axis types from its published properties.
class comp_types_t : public vcl::TComponent {
  VCL_CLASS(comp_types_t, vcl::TComponent)
 public:
  explicit comp_types_t(vcl::TComponent* owner) : vcl::TComponent(owner) {}
  static void Published(vcl::TPropList& p);

 private:
  std::string ansi_prop_;
  TMainAxis main_axis_ = ma_vertical;
};

// A list of package handles, unloaded in reverse order.
class package_list_t {
 public:
  void add(HMODULE module);
  const std::vector<HMODULE>& items() const { return items_; }
  // Empties the list, handing every handle to `unload`, the last added first; a failing unload does not stop the
  // others.
  void unload_all(const std::function<void(HMODULE)>& unload);

 private:
  std::vector<HMODULE> items_;
};

// The export "@Quorincube" + entry of the package file: the module is taken by file name, or loaded (and then
// listed among the packages to unload) when it is not loaded yet; nil when the package has no such export.
// A package that cannot be loaded raises the package error.
FARPROC package_export(const std::string& file, const std::string& entry = "@Register$qqrv");

namespace Qcubedsn {

// The registration entry point.
void Register();
// The packages that registration loaded itself, in loading order.
const std::vector<HMODULE>& loaded_packages();

}  // namespace Qcubedsn

}  // namespace Quorincube
