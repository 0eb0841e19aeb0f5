// The pictures of the main form's tool buttons: 24 x 24, drawn in code (the program ships no image files). The
// hot set, shown while the pointer is over a button, is the same picture on a lit tile.
#pragma once

#include "vcl/controls/imglist.h"

namespace demo {

// Image indices, in the order FillToolImages adds them.
enum ToolImage {
  tiSwap,
  tiExpand,
  tiCollapse,
  tiRowsPercent,
  tiColsPercent,
  tiZero,
  tiVerticalMA,
  tiHorizontalMA,
  tiSortRows,
  tiSortCols,
  tiScale,
  tiWithChart,
  tiHTML,
  tiExcel,
  tiWord,
  tiLegend,
  tiMarks,
  tiAxis,
  tiZoomIn,
  tiZoomOut,
  tiZoomUndo,
  tiChartType,
  ti3D,
  tiGrid,
  tiChart,
  tiClose,
  tiLabels90,
  tiLabels0,
  tiSwapChart,
  tiCount
};

// Sets both lists to 24 x 24 and fills them with every picture (plain and hot).
void FillToolImages(vcl::TCustomImageList* images, vcl::TCustomImageList* hot_images);

}  // namespace demo
