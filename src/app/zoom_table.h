#pragma once
// The zoom steps of a document window, in dots per inch. The zoom slider shows the step's index.
#include <array>

namespace quillet {

inline constexpr std::array<int, 13> kZoomTable = {18, 24, 36, 54, 72, 96, 120, 144, 180, 216, 288, 360, 432};

struct ZoomStep {
  int value;  // dots per inch, one of kZoomTable
  int index;  // its index in kZoomTable, the slider's position
};

// The next step above `value`; 432 (index 12) when there is none (below 18 or at least 432).
ZoomStep ZoomIn(float value);
// The next step below `value`; 18 (index 0) when there is none (at most 18 or above 432).
ZoomStep ZoomOut(float value);

// The whole part of 0.96 × the mean of the two resolutions: 96 dpi gives 92.
int EstimatedZoom(double logicalDpiX, double logicalDpiY);
// The step above that estimate, so a 96 dpi screen starts at 96, 120 at 120 and 144 at 144.
ZoomStep InitialZoom(double logicalDpiX, double logicalDpiY);

// The zoom as users read it beside the slider: 96 dots per inch is 100 %, rounded to a whole percent.
int ZoomPercent(double dpi);

// What the fit buttons fit into the page area: its width alone, or the whole page.
enum class FitMode { kWidth, kPage };

// The page area and what it adds around a page.
struct FitRoom {
  int width = 0;  // the area's size in pixels
  int height = 0;
  int margin = 0;     // room the page control keeps on each side of the page
  int scrollBar = 0;  // width of the vertical scroll bar a taller page brings
};

// The largest whole zoom (dots per inch, within the table's ends) at which a page of `pageWidth` ×
// `pageHeight` pixels at `dpi` shows in `room` without a horizontal scroll bar (kWidth) or without any
// (kPage); the table's smallest step when even that does not fit. Not bound to the steps: the page fills
// the room.
int FittingZoom(double pageWidth, double pageHeight, double dpi, const FitRoom& room, FitMode mode);

// The step nearest to `value` (the lower one when halfway), for the slider's position at a zoom between
// steps.
ZoomStep NearestStep(float value);

}  // namespace quillet
