#pragma once
// What a slice needs of its cube component. The cube component implements it (beside cube_host_t, which the
// field collections use); a slice's Cube is any component that does, so the slice never includes the cube.
#include <cstdint>
#include <string>

#include "components/base/action_wait.h"
#include "components/base/cube_host.h"

namespace VXOLAP {
class FactsRegistry;
}

namespace Quorincube {

class TCubeDims;
class TCubeFacts;
class notify_chain_t;

class slice_cube_t : public cube_host_t {
 public:
  virtual TCubeDims* cube_dims() const = 0;
  virtual TCubeFacts* cube_facts() const = 0;
  virtual bool cube_active() const = 0;
  // Activates the cube; it may stay inactive while a cube file loads in the background, and announces nb_activate
  // through its chain when that load has finished.
  virtual void activate_cube() = 0;
  // The chain of the cube's dependants (the slices' items).
  virtual notify_chain_t& cube_chain() = 0;
  // The engine number of a dimension (-1 for one the built cube lacks); while the cube is inactive -1, or
  // message 34 with `raise`; message 12 for a name the cube does not define.
  virtual int32_t get_dim_no(const std::string& name, bool raise) const = 0;
  // The facts registry of the built cube, nil when none.
  virtual VXOLAP::FactsRegistry* facts_registry() const = 0;
  // Builds the facts registry when missing and answers it.
  virtual VXOLAP::FactsRegistry* create_facts() = 0;
  // The cube's busy handler; the slice and its views report their long operations through it.
  virtual TActionWaitEvent cube_wait_event() = 0;
  // 1 when the cube reads a cube file, 2 with a data source, else 0.
  virtual int cube_source_type() const = 0;
};

}  // namespace Quorincube
