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

int ZoomPercent(double dpi) { return int(std::lround(dpi * 100.0 / 96.0)); }

int FittingZoom(double pageWidth, double pageHeight, double dpi, const FitRoom& room, FitMode mode) {
  const int smallest = kZoomTable.front();
  if (dpi <= 0 || pageWidth <= 0 || pageHeight <= 0) return smallest;
  // Every whole zoom from the top down: a few hundred cheap tests, and the same rounding as the drawing.
  for (int zoom = kZoomTable.back(); zoom > smallest; --zoom) {
    const double factor = zoom / dpi;
    // A page control as large as the area still shows whole; a taller one brings the vertical bar.
    const double w = std::ceil(pageWidth * factor) + 2 * room.margin;
    const double h = std::ceil(pageHeight * factor) + 2 * room.margin;
    const bool tallFits = h <= room.height;
    if (mode == FitMode::kPage ? (tallFits && w <= room.width) : w <= room.width - (tallFits ? 0 : room.scrollBar))
      return zoom;
  }
  return smallest;
}

ZoomStep NearestStep(float value) {
  int best = 0;
  for (int i = 1; i < int(kZoomTable.size()); ++i) {
    if (std::fabs(kZoomTable[size_t(i)] - value) < std::fabs(kZoomTable[size_t(best)] - value)) best = i;
  }
  return {kZoomTable[size_t(best)], best};
}

}  // namespace quillet
