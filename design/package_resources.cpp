// The design-time package's resources: its description and the palette bitmaps of the classes it registers (24 x 24,
// 16 colours, named by the class name in capitals; the chart's too, though the chart package registers the class).
// The bitmaps are the files of design/resources, built in as bytes.
#include <cstddef>

#include "designer/packages.h"

namespace {

#include "package_bitmaps.inc"

const char kDescription[] = "QuorinCube Components DesignTime";

const unsigned char* Text(const char* text) {
  return reinterpret_cast<const unsigned char*>(text);
}

}  // namespace

Q_PACKAGE_RESOURCES_BEGIN
Q_PACKAGE_RESOURCE("DESCRIPTION", "DESCRIPTION", Text(kDescription), sizeof kDescription - 1)
Q_PACKAGE_RESOURCE("BITMAP", "TQUORINCUBE", kTQUORINCUBE, sizeof kTQUORINCUBE)
Q_PACKAGE_RESOURCE("BITMAP", "TQUORINSLICE", kTQUORINSLICE, sizeof kTQUORINSLICE)
Q_PACKAGE_RESOURCE("BITMAP", "TQUORINGRID", kTQUORINGRID, sizeof kTQUORINGRID)
Q_PACKAGE_RESOURCE("BITMAP", "TQUORINCHART", kTQUORINCHART, sizeof kTQUORINCHART)
Q_PACKAGE_RESOURCES_END
