// Zoom steps of the document windows and the zoom a window starts with.
#include "app/zoom_table.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quillet
