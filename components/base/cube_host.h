#pragma once
// What the cube's field collections need of the cube component that owns them. The cube component implements
// this interface; the fields find it through their collection's owner, so they never depend on the component
// itself. A collection whose owner does not implement it behaves as if its cube held no data and no source.
#include <string>

#include "vcl/classes/closure.h"
#include "vcl/rtl/variant.h"

namespace VXOLAP {
class HyperCube;
}
namespace vcl {
class TDataSet;
class TPersistent;
class TStrings;
}  // namespace vcl

namespace Quorincube {

class TQuorinCube;  // the cube component
class TCubeDim;

class cube_host_t {
 public:
  virtual ~cube_host_t() = default;
  // The built engine cube, nil while the cube holds none.
  virtual VXOLAP::HyperCube* data_cube() const = 0;
  // Raises message 34 "Cannot perform operation on inactive cude." unless the cube is active.
  virtual void check_active_state() const = 0;
  // Adds newly defined derived dimensions to the built cube without a rebuild.
  virtual void update_virtual_dims() = 0;
  // The dataset of the cube's data source, nil when there is none.
  virtual vcl::TDataSet* source_dataset() const = 0;
};

// The cube host that owns a persistent (directly, or through nested field collections); nil when none.
cube_host_t* find_cube_host(vcl::TPersistent* owner);

// The owner of per-dimension aggregations that can list dimension names for them (the slice component).
class dim_names_source_t {
 public:
  virtual ~dim_names_source_t() = default;
  // Appends the non-empty names of its dimensions.
  virtual void get_dim_names(vcl::TStrings* list) = 0;
};

// (dimension, member value, in/out text): the cube's mapping hook, which raises its OnDimMapping event.
using TDimMappingHandler = vcl::TClosure<void(TCubeDim* dim, const vcl::Variant& value, std::string& text)>;

}  // namespace Quorincube
