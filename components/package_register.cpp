// The runtime package's registration: its components on the "Quorin Cube" palette page, and its entry points in
// the package's export table, where a design-time package finds them by their exported names.
#include "components/quorin_cube.h"
#include "components/quorin_grid.h"
#include "components/quorin_slice.h"
#include "vcl/classes/component.h"
#include "win/module.h"

namespace Quorincube {

void Register() {
  vcl::RegisterComponents("Quorin Cube",
                          {TQuorinCube::StaticClass(), TQuorinSlice::StaticClass(), TQuorinGrid::StaticClass()});
}

}  // namespace Quorincube

Q_PACKAGE_EXPORTS_BEGIN
Q_PACKAGE_EXPORT("@Quorincube@Register$qqrv", &Quorincube::Register)
Q_PACKAGE_EXPORTS_END
