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

int ZoomPercent(int dpi) { return int(std::lround(dpi * 100.0 / 96.0)); }

ZoomStep LargestFittingStep(double pageWidth, double pageHeight, double dpi, const FitRoom& room, FitMode mode) {
  if (dpi <= 0) return {kZoomTable[0], 0};
  for (int i = int(kZoomTable.size()) - 1; i > 0; --i) {
    const double factor = kZoomTable[size_t(i)] / dpi;
    // A page control as large as the area still shows whole; a taller one brings the vertical bar.
    const double w = std::ceil(pageWidth * factor) + 2 * room.margin;
    const double h = std::ceil(pageHeight * factor) + 2 * room.margin;
    const bool tallFits = h <= room.height;
    if (mode == FitMode::kPage ? (tallFits && w <= room.width) : w <= room.width - (tallFits ? 0 : room.scrollBar))
      return {kZoomTable[size_t(i)], i};
  }
  return {kZoomTable[0], 0};
}

}  // namespace quillet
