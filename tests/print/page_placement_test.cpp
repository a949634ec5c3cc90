// Where a page lands on the paper: real size, margins of white cut first, scaled only when the content
// itself is larger than the printable area.
#include "print/page_placement.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

// One row of the table: a page size, the box of its content and the printable area go in; source,
// the part of the page to print, and target, where that part lands, come out with the scale
// between them. Source is measured on the page and target on the paper, so target includes the
// printable area's offset.
struct Case {
  const char* what;
  double pageW, pageH;
  // Empty in the blank-page row, where the page is placed whole.
  PrintRect content;
  PrintRect printable;
  bool centreH, centreV;
  PrintRect source;
  PrintRect target;
  double scale;
};

// The row's name goes into each failure, because a failure here is reported at this helper's lines
// and not at the row. EXPECT lets the remaining sides be checked after one is wrong.
void ExpectRect(const PrintRect& actual, const PrintRect& expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-6) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-6) << what;
  EXPECT_NEAR(actual.width, expected.width, 1e-6) << what;
  EXPECT_NEAR(actual.height, expected.height, 1e-6) << what;
}

TEST(PagePlacement, TableOfPagesAndPapers) {
  // Printable areas with uneven margins, as real printers have (the bottom margin is often wider).
  const PrintRect a4 = {50, 50, 2380, 3358};  // A4 at 300 dpi, 50 px left/top/right, 100 px bottom
  // The small page leaves 2380 - 1000 = 1380 across and 3358 - 600 = 2758 down, so centring adds
  // 690 and 1379 to the corner at 50, 50. A page 2480 wide must lose 100 px: 50 from each side
  // when centred, moved to one side where an even cut would reach the content. The content 4760
  // wide cannot fit by cutting, hence 2380 / 4760 = 0.5.
  const Case cases[] = {
      {"small page, no centring: top-left printable corner",
       1000,
       600,
       {10, 10, 900, 500},
       a4,
       false,
       false,
       {0, 0, 1000, 600},
       {50, 50, 1000, 600},
       1},
      {"small page centred both ways on the printable area",
       1000,
       600,
       {10, 10, 900, 500},
       a4,
       true,
       true,
       {0, 0, 1000, 600},
       {50 + 690, 50 + 1379, 1000, 600},
       1},
      {"centred across only",
       1000,
       600,
       {10, 10, 900, 500},
       a4,
       true,
       false,
       {0, 0, 1000, 600},
       {740, 50, 1000, 600},
       1},
      {"page as wide as the paper: white margin cut on the right, no scaling",
       2480,
       600,
       {100, 0, 2200, 600},
       a4,
       false,
       false,
       {0, 0, 2380, 600},
       {50, 50, 2380, 600},
       1},
      {"content reaching the right edge: the left margin goes",
       2480,
       600,
       {200, 0, 2280, 600},
       a4,
       false,
       false,
       {100, 0, 2380, 600},
       {50, 50, 2380, 600},
       1},
      {"wide page centred: cut evenly from both sides",
       2480,
       600,
       {200, 0, 2000, 600},
       a4,
       true,
       false,
       {50, 0, 2380, 600},
       {50, 50, 2380, 600},
       1},
      {"wide page centred, content off-centre: the cut keeps all content",
       2480,
       600,
       {0, 0, 2300, 600},
       a4,
       true,
       false,
       {0, 0, 2380, 600},
       {50, 50, 2380, 600},
       1},
      {"content wider than the printable area: scaled to fit exactly",
       4760,
       600,
       {0, 0, 4760, 600},
       a4,
       false,
       false,
       {0, 0, 4760, 600},
       {50, 50, 2380, 300},
       0.5},
      {"full A4 page on A4 paper, centred: real size, white edges cut",
       2480,
       3508,
       {150, 150, 2180, 3208},
       a4,
       true,
       true,
       {50, 75, 2380, 3358},
       {50, 50, 2380, 3358},
       1},
      {"blank page", 800, 800, {}, a4, false, false, {0, 0, 800, 800}, {50, 50, 800, 800}, 1},
  };
  for (const Case& c : cases) {
    const PagePlacement p = PlacePage(c.pageW, c.pageH, c.content, c.printable, c.centreH, c.centreV);
    ExpectRect(p.source, c.source, c.what);
    ExpectRect(p.target, c.target, c.what);
    EXPECT_NEAR(p.scale, c.scale, 1e-9) << c.what;
  }
}

TEST(PagePlacement, ContentIsNeverCut) {
  const PrintRect printable = {30, 40, 1000, 700};
  for (double w : {500.0, 1000.0, 1500.0, 3000.0})
    for (double h : {300.0, 700.0, 900.0, 2800.0})
      for (bool centre : {false, true}) {
        // The box lies off-centre, from 10% to 80% across and 20% to 95% down. At h = 900 it ends
        // at 855, so an even cut keeping 100 to 800 would lose some and the source has to start at
        // 155 or lower down. At w = 1500 it is 1050 wide, more than the 1000 printable, and must
        // be scaled.
        const PrintRect content = {w * 0.1, h * 0.2, w * 0.7, h * 0.75};
        const PagePlacement p = PlacePage(w, h, content, printable, centre, centre);
        // Source has to enclose the content on all four sides, and target has to stay inside the
        // printable area.
        EXPECT_LE(p.source.x, content.x + 1e-9);
        EXPECT_LE(p.source.y, content.y + 1e-9);
        EXPECT_GE(p.source.x + p.source.width, content.x + content.width - 1e-9);
        EXPECT_GE(p.source.y + p.source.height, content.y + content.height - 1e-9);
        EXPECT_GE(p.target.x, printable.x - 1e-9);
        EXPECT_GE(p.target.y, printable.y - 1e-9);
        EXPECT_LE(p.target.x + p.target.width, printable.x + printable.width + 1e-9);
        EXPECT_LE(p.target.y + p.target.height, printable.y + printable.height + 1e-9);
        EXPECT_NEAR(p.target.width, p.source.width * p.scale, 1e-6);
      }
}

}  // namespace
}  // namespace quillet
