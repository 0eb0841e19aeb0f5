// The runtime package as a whole: its palette registration, and its entry points in its export table, where a
// design-time package finds them by their exported names.
#include "components/package.h"

#include "components/cube/quorin_cube.h"
#include "components/grid/grid_frame.h"
#include "components/grid/quorin_grid.h"
#include "components/slice/quorin_slice.h"
#include "vcl/classes/component.h"
#include "win/module.h"

namespace Quorincube {

void Register() {
  vcl::RegisterComponents("Quorin Cube", {TQuorinCube::StaticClass(), TQuorinSlice::StaticClass(),
                                          TQuorinGrid::StaticClass(), TQuorinScrollBox::StaticClass()});
}

}  // namespace Quorincube

Q_PACKAGE_EXPORTS_BEGIN
Q_PACKAGE_EXPORT("@Quorincube@Register$qqrv", &Quorincube::Register)
Q_PACKAGE_EXPORTS_END
