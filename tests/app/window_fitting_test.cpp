// How the main window and the invoice file window fit themselves to a new page.
#include "app/window_fitting.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillet {
namespace {

using Kind = FitAction::Kind;

// w and h are the page's size in pixels as it would be drawn; width and height are the window size
// expected back. Rows that expect kNone or kMaximize leave both at 0, because the loop compares
// sizes for kResize alone.
struct FitCase {
  const char* what;
  float w, h;
  bool maximized;
  FitRules rules;
  Kind kind;
  int width, height;
};

TEST(AppWindowFitting, MainAndInvoiceWindowRules) {
  const int cx = 1920, cy = 1040;
  // The expected sizes are the page plus an allowance taken from the rules: 320 by 160 in the main
  // window, so 797 × 531 gives 1117 × 691, and 20 by 160 in the invoice window, so 400 × 300 gives
  // 420 × 460. A sum past the screen is held to it: 900 + 160 = 1060 becomes 1040. Fractions go
  // first, so 500.9 gives 820 and 660.
  const FitCase cases[] = {
      {"small page leaves the main window alone", 400, 300, false, kMainWindowFit, Kind::kNone, 0, 0},
      {"small page resizes the invoice window", 400, 300, false, kInvoiceWindowFit, Kind::kResize, 420, 460},
      {"wide and tall page in the main window", 797, 531, false, kMainWindowFit, Kind::kResize, 1117, 691},
      {"wide only: large on one side is not enough", 797, 300, false, kMainWindowFit, Kind::kNone, 0, 0},
      {"too large both ways maximises", 1700, 900, false, kMainWindowFit, Kind::kMaximize, 0, 0},
      {"maximises again when maximised", 1700, 900, true, kMainWindowFit, Kind::kMaximize, 0, 0},
      {"too wide: screen width", 1650, 500, false, kMainWindowFit, Kind::kResize, cx, 660},
      {"too tall: screen height", 700, 900, false, kMainWindowFit, Kind::kResize, 1020, cy},
      {"too tall in the invoice window", 700, 900, false, kInvoiceWindowFit, Kind::kResize, 720, cy},
      {"a maximised window is not resized", 700, 900, true, kMainWindowFit, Kind::kNone, 0, 0},
      {"fractions are cut", 500.9f, 500.9f, false, kMainWindowFit, Kind::kResize, 820, 660},
      {"exactly at the screen width counts as too wide", 1600, 500, false, kMainWindowFit, Kind::kResize, cx, 660},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.what);
    const FitAction a = FitWindowToPage(c.w, c.h, cx, cy, c.maximized, c.rules);
    EXPECT_EQ(a.kind, c.kind);
    if (c.kind == Kind::kResize) {
      EXPECT_EQ(a.width, c.width);
      EXPECT_EQ(a.height, c.height);
    }
  }
}

// The window keeps the size the user gave it: a page fits it only when a document is first shown and the
// window is still as the window itself sized it.
TEST(AppWindowFitting, TheWindowKeepsTheSizeTheUserGaveIt) {
  // One call of MayFit and its expected answer.
  struct Step {
    bool newDocument;
    int width, height;
    bool maximizedOrFullScreen;
    bool mayFit;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"first show of a window as created", {{true, 800, 572, false, true}}},
      {"a page turn or a zoom step never fits", {{false, 800, 572, false, false}}},
      {"the next document fits an untouched window", {{true, 800, 572, false, true}, {true, 800, 572, false, true}}},
      {"resized by the user before the first show", {{true, 1000, 700, false, false}}},
      {"resized by the user later: never again",
       {{true, 800, 572, false, true}, {true, 1000, 700, false, false}, {true, 800, 572, false, false}}},
      {"maximised", {{true, 800, 572, true, false}, {true, 800, 572, false, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rule remembers what earlier calls saw, so each case starts with a new one.
    WindowSizeRule rule;
    // Tells the rule which size the window took by itself; a step that reports another size, such
    // as 1000 × 700, counts as the user's doing.
    rule.Sized(800, 572);
    // The order of the steps matters: after 1000 × 700 has been seen, going back to 800 × 572 does
    // not allow fitting again.
    for (const Step& s : c.steps)
      EXPECT_EQ(rule.MayFit(s.newDocument, s.width, s.height, s.maximizedOrFullScreen), s.mayFit);
  }
  // A size the window gave itself by fitting stays its own.
  WindowSizeRule rule;
  rule.Sized(800, 572);
  ASSERT_TRUE(rule.MayFit(true, 800, 572, false));
  // Reports the fitted size before the next question; without this call 1117 × 691 would differ
  // from 800 × 572 and pass for a size the user chose.
  rule.Sized(1117, 691);
  EXPECT_TRUE(rule.MayFit(true, 1117, 691, false));
  EXPECT_FALSE(rule.UserSized());
}

}  // namespace
}  // namespace quillet
