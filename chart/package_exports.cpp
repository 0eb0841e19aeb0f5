// The chart package's entry points, found by their exported names: its palette registration and the chart class
// a design-time package asks for; and its description, which the environment shows in its package list.
#include "chart/quorin_chart.h"
#include "win/module.h"

Q_PACKAGE_EXPORTS_BEGIN
Q_PACKAGE_EXPORT("@Qchartbuilder@Register$qqrv", &Quorincube::Qchartbuilder::Register)
Q_PACKAGE_EXPORT("@Quorincube@QChartClass$qqrv", &Quorincube::QChartClass)
Q_PACKAGE_EXPORTS_END

namespace {
const char kChartPackageDescription[] = "QuorinChart Components";
}  // namespace

Q_PACKAGE_RESOURCES_BEGIN
Q_PACKAGE_RESOURCE("DESCRIPTION", "DESCRIPTION", reinterpret_cast<const unsigned char*>(kChartPackageDescription),
                   sizeof kChartPackageDescription - 1)
Q_PACKAGE_RESOURCES_END
