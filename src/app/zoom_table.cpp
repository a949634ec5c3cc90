#include "app/zoom_table.h"

#include <cmath>

namespace quillet {

ZoomStep ZoomIn(float value) {
  for (int i = 0; i + 1 < int(kZoomTable.size()); ++i) {
    if (float(kZoomTable[i]) <= value && value < float(kZoomTable[i + 1])) return {kZoomTable[i + 1], i + 1};
  }
  const int last = int(kZoomTable.size()) - 1;
  return {kZoomTable[last], last};
}

ZoomStep ZoomOut(float value) {
  for (int i = 0; i + 1 < int(kZoomTable.size()); ++i) {
    if (float(kZoomTable[i]) < value && value <= float(kZoomTable[i + 1])) return {kZoomTable[i], i};
  }
  return {kZoomTable[0], 0};
}

int EstimatedZoom(double logicalDpiX, double logicalDpiY) {
  return int(std::floor(((logicalDpiX + logicalDpiY) * 96 + 0.5) / 200));
}

ZoomStep InitialZoom(double logicalDpiX, double logicalDpiY) {
  return ZoomIn(float(EstimatedZoom(logicalDpiX, logicalDpiY)));
}

}  // namespace quillet
