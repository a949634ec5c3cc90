// Zoom steps of the document windows and the zoom a window starts with.
#include "app/zoom_table.h"

#include <gtest/gtest.h>

#include <utility>

namespace quillet {
namespace {

struct StepCase {
  float from;
  int in, inIndex, out, outIndex;
};

TEST(AppZoomTable, StepsStopAtTheEndsAndMoveBetweenSteps) {
  const StepCase cases[] = {
      {432, 432, 12, 360, 11},  // in from the top stays
      {18, 24, 1, 18, 0},       // out from the bottom stays
      {100, 120, 6, 96, 5},     // between two steps
      {96, 120, 6, 72, 4},      // on a step
      {10, 432, 12, 18, 0},     // below the table: in jumps to the top
      {500, 432, 12, 18, 0},    // above the table: out jumps to the bottom
      {431.5f, 432, 12, 360, 11},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(ZoomIn(c.from).value, c.in);
    EXPECT_EQ(ZoomIn(c.from).index, c.inIndex);
    EXPECT_EQ(ZoomOut(c.from).value, c.out);
    EXPECT_EQ(ZoomOut(c.from).index, c.outIndex);
  }
}

TEST(AppZoomTable, RepeatedStepsEndAtTheTableEnds) {
  float z = 96;
  for (int i = 0; i < 20; ++i) z = float(ZoomIn(z).value);
  EXPECT_EQ(z, 432);
  for (int i = 0; i < 20; ++i) z = float(ZoomOut(z).value);
  EXPECT_EQ(z, 18);
}

TEST(AppZoomTable, InitialZoomFollowsTheScreenResolution) {
  struct Case {
    double dpi;
    int estimate, zoom, index;
  };
  const Case cases[] = {{96, 92, 96, 5}, {120, 115, 120, 6}, {144, 138, 144, 7}, {72, 69, 72, 4}, {500, 480, 432, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    EXPECT_EQ(EstimatedZoom(c.dpi, c.dpi), c.estimate);
    EXPECT_EQ(InitialZoom(c.dpi, c.dpi).value, c.zoom);
    EXPECT_EQ(InitialZoom(c.dpi, c.dpi).index, c.index);
  }
  EXPECT_EQ(EstimatedZoom(96, 144), 115);  // the mean of the two directions
}

TEST(AppZoomTable, PercentCountsNinetySixDotsPerInchAsAHundred) {
  const std::pair<double, int> cases[] = {{18, 19},   {24, 25},   {72, 75},   {96, 100},
                                          {120, 125}, {180, 188}, {432, 450}, {40.3, 42}};
  for (const auto& [dpi, percent] : cases) EXPECT_EQ(ZoomPercent(dpi), percent) << dpi;
}

// Pages measured at 96 dpi (A4 upright 794 × 1123, an invoice 796 × 533) in a page area with a 12 pixel
// margin around the page and a 10 pixel scroll bar. The fit is the largest whole zoom, not a table step.
TEST(AppZoomTable, FitPicksTheLargestZoomThatFits) {
  struct Case {
    const char* what;
    double w, h;
    FitRoom room;
    FitMode mode;
    int zoom;
  } cases[] = {
      {"A4 width: the taller page brings a bar", 794, 1123, {900, 700, 12, 10}, FitMode::kWidth, 104},
      {"A4 whole page", 794, 1123, {900, 700, 12, 10}, FitMode::kPage, 57},
      {"invoice width", 796, 533, {900, 700, 12, 10}, FitMode::kWidth, 105},
      {"invoice whole page, a wide area", 796, 533, {1600, 700, 12, 10}, FitMode::kPage, 121},
      {"invoice width, a wide area", 796, 533, {1600, 700, 12, 10}, FitMode::kWidth, 188},
      {"as wide as the area fits", 376, 100, {376, 700, 0, 10}, FitMode::kWidth, 96},
      {"a pixel wider does not", 377, 100, {376, 700, 0, 10}, FitMode::kWidth, 95},
      {"the bar's width counts", 376, 1000, {385, 700, 0, 10}, FitMode::kWidth, 95},
      {"a tiny page stops at the largest step", 10, 10, {900, 700, 12, 10}, FitMode::kPage, 432},
      {"nothing fits: the smallest step", 794, 1123, {50, 50, 12, 10}, FitMode::kPage, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FittingZoom(c.w, c.h, 96, c.room, c.mode), c.zoom);
  }
  // The page's size may be measured at any zoom: at 192 dpi the same A4 page fits the same.
  EXPECT_EQ(FittingZoom(1588, 2246, 192, {900, 700, 12, 10}, FitMode::kPage), 57);
}

TEST(AppZoomTable, TheSliderShowsTheNearestStep) {
  const std::pair<float, int> cases[] = {{100, 96}, {110, 120}, {108, 96}, {57, 54}, {10, 18}, {500, 432}, {432, 432}};
  for (const auto& [zoom, step] : cases) {
    SCOPED_TRACE(zoom);
    const ZoomStep nearest = NearestStep(zoom);
    EXPECT_EQ(nearest.value, step);
    EXPECT_EQ(kZoomTable[size_t(nearest.index)], step);
  }
}

}  // namespace
}  // namespace quillet
