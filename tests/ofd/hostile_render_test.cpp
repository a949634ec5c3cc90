// Hostile files against the renderer's budgets: small inputs asking for seconds and gigabytes are drawn
// in part, quickly, and say that they are incomplete. Times are generous bounds (the same files took
// minutes before the budgets), not speed goals.
#include <gtest/gtest.h>

#include <chrono>

#include "hostile_fixtures.h"
#include "ofd/ofd_page_composer.h"
#include "ofd/ofd_path_data.h"
#include "ofd_fixtures.h"
#include "render_test_util.h"

namespace quillet {
namespace {

constexpr float kScreenScale = 96 / 25.4f;

struct Timed {
  OfdPageImages images;
  double seconds = 0;
};

Timed RenderTimed(const std::string& package, const OfdRenderOptions& options = {}) {
  const auto start = std::chrono::steady_clock::now();
  const OfdModel model = LoadOfdDocumentFromMemory(package);
  Timed timed{RenderOfdPageImages(model, kScreenScale, options), 0};
  timed.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return timed;
}

TEST(HostileRender, ObjectsOfASquareMetreAreClippedToThePageAndBudgeted) {
  // 100 such objects took 21 s, 2,000 did not finish in 180 s.
  for (int count : {100, 2000}) {
    const std::string package = fixtures::MakeHugeBoundaryInvoice(count);
    ASSERT_LT(package.size(), 250u * 1024);
    const Timed timed = RenderTimed(package);
    EXPECT_LT(timed.seconds, 5) << count;
    EXPECT_TRUE(timed.images.incomplete) << count;
    // What fits is drawn: the first paths cover the page.
    EXPECT_EQ(timed.images.page.pixel(100, 300), qRgb(200, 200, 255)) << count;
  }
}

TEST(HostileRender, APictureDrawnByManyObjectsIsDecodedOncePerDocument) {
  const std::string package = fixtures::MakeRepeatedPictureInvoice(2000, 500);
  ASSERT_LT(package.size(), 250u * 1024);
  OfdRenderOptions options;
  options.pictures = std::make_shared<OfdPictureCache>();
  const OfdModel model = LoadOfdDocumentFromMemory(package);
  const OfdPageImages first = RenderOfdPageImages(model, kScreenScale, options);
  EXPECT_EQ(options.pictures->decodes(), 1u);
  // Drawn again (another zoom, another page of the document, printing): still once.
  RenderOfdPageImages(model, 2 * kScreenScale, options);
  EXPECT_EQ(options.pictures->decodes(), 1u);
  EXPECT_FALSE(first.incomplete);
  EXPECT_EQ(first.page.pixel(20, 20), qRgb(90, 90, 90));
}

// A picture over the bound was dropped by Qt (over its 128 MB allocation limit) with only a line on
// standard error; now it is refused before decoding and the page says so.
TEST(HostileRender, APictureOverThePixelBoundIsLeftOutAndSaidSo) {
  struct Case {
    int side;
    bool tooLarge;
  } cases[] = {{2000, false}, {5600, true}};  // 4 and 31.4 million pixels
  for (const Case& c : cases) {
    const Timed timed = RenderTimed(fixtures::MakeRepeatedPictureInvoice(c.side, 1));
    EXPECT_EQ(timed.images.picturesTooLarge, c.tooLarge) << c.side;
    EXPECT_FALSE(timed.images.incomplete) << c.side;
    EXPECT_EQ(timed.images.page.pixel(20, 20), c.tooLarge ? qRgb(255, 255, 255) : qRgb(90, 90, 90)) << c.side;
  }
  // An undecodable picture is no large one (the fixtures' logo is not really a PNG).
  EXPECT_FALSE(RenderTimed(fixtures::MakeInvoice(fixtures::DefaultInvoiceParts())).images.picturesTooLarge);
}

TEST(HostileRender, PathCommandsAndCharactersBeyondThePageBudgetAreLeftOut) {
  struct Case {
    const char* what;
    std::string package;
    bool incomplete;
  };
  const Case cases[] = {
      {"a real invoice", fixtures::MakeInvoice(), false},
      {"commands within", fixtures::MakeLongContentInvoice(20000, 0, 0.1), false},
      {"characters within", fixtures::MakeLongContentInvoice(0, 20000), false},
      {"too many commands", fixtures::MakeLongContentInvoice(kMaxPagePathCommands + 100, 0, 0.1), true},
      {"long edges over one another", fixtures::MakeLongContentInvoice(20000, 0), true},
      {"too many characters", fixtures::MakeLongContentInvoice(0, int(kMaxPageCharacters) + 100), true},
      {"a seal picture of too many commands", fixtures::MakeLongSealPictureInvoice(kMaxPagePathCommands + 100), true},
  };
  for (const Case& c : cases) {
    ASSERT_LT(c.package.size(), 250u * 1024) << c.what;
    const Timed timed = RenderTimed(c.package);
    EXPECT_EQ(timed.images.incomplete, c.incomplete) << c.what;
    EXPECT_LT(timed.seconds, 20) << c.what;  // 5 million commands took 65 s and 625 MB
  }
}

TEST(HostileRender, PathDataTakesNoMoreCommandsThanAllowed) {
  PathDataUse use;
  QPainterPath path = ParseAbbreviatedData("M 0 0 L 1 1 L 2 2 C M 5 5 L 6 6", 3, &use);
  EXPECT_EQ(use.commands, 3u);
  EXPECT_TRUE(use.cut);
  EXPECT_EQ(path.elementCount(), 3);
  ParseAbbreviatedData("M 0 0 L 1 1 L 2 2 C", SIZE_MAX, &use);
  EXPECT_EQ(use.commands, 4u);
  EXPECT_FALSE(use.cut);
}

}  // namespace
}  // namespace quillet
