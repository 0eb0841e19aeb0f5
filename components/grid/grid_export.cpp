// The grid's export entry points, and what the export model reads of the grid (export_grid_t).
#include "components/export/export_model.h"
#include "components/export/html_export.h"
#include "components/grid/grid_pivot.h"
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

bool TQuorinGrid::export_title(std::string& text, uint8_t& alignment) const {
  if (!AllowTitle()) return false;
  text = Title();
  alignment = TitleAlign() == vcl::taLeftJustify ? 0 : TitleAlign() == vcl::taRightJustify ? 1 : 2;
  return true;
}

void TQuorinGrid::export_fact_layout(int32_t& entries, bool& title_row) {
  CubeDrawInfo info;
  GetDrawInfo(info);
  entries = info.fact_entries;
  title_row = info.fact_title;
}

std::string TQuorinGrid::export_dim_title(int32_t dim_no) const {
  TDimFilterItem* button = GetDimByNo(dim_no);
  return button ? button->GetText() : std::string();
}

bool TQuorinGrid::export_cell(int col, int row, std::string& text, TCellType& type) {
  return GetCellData(col, row, text, type);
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
