// The grid's export entry points.
#include "components/export_model.h"
#include "components/html_export.h"
#include "components/quorin_grid.h"

namespace Quorincube {

bool TQuorinGrid::ExportToFile(const std::string& FileName, const std::string& ImageFileName, TOlapExportType Type) {
  if (Type != oet_HTML) return false;
  f_html_export_t exporter(FileName, ImageFileName);
  exporter.owns_streams = true;
  exporter.black_on_white = true;
  return ExportCube(&exporter);
}

bool TQuorinGrid::ExportCube(export_base_t* Exporter) {
  if (!Exporter) return false;
  export_cube_t model(Exporter);
  return model.run(this);
}

// The grid has no header or footer of its own yet: nothing to export.
void TQuorinGrid::export_band(bool, export_band_t& band) {
  band = export_band_t();
}

}  // namespace Quorincube
