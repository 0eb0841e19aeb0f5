// The grid's export entry points.
#include "components/export/export_model.h"
#include "components/export/html_export.h"
#include "components/grid/quorin_grid.h"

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

// The header or footer goes into the export when it is meant for it and has something to show: a text, or an
// explicit height (an empty band of that height).
void TQuorinGrid::export_band(bool footer, export_band_t& band) {
  band = export_band_t();
  TFooterSettings* settings = footer ? footer_ : header_;
  if (!settings || !settings->UseOnExport()) return;
  vcl::TStrings* lines = settings->Text();
  if (lines->Count() == 0 && settings->Height() < 1) return;
  band.exported = true;
  for (int i = 0; i < lines->Count(); ++i) {
    if (i > 0) band.text += "\r\n";
    band.text += lines->Get(i);
  }
  band.color = settings->BkColor();
  if (!footer) band.above_title = header_->AboveTitle();
}

}  // namespace Quorincube
