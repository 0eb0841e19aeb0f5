// The runtime package's entry points in its export table, where a design-time package finds them by their
// exported names.
#include "components/grid/grid_frame.h"
#include "win/module.h"

Q_PACKAGE_EXPORTS_BEGIN
Q_PACKAGE_EXPORT("@Quorincube@Register$qqrv", &Quorincube::Register)
Q_PACKAGE_EXPORTS_END
