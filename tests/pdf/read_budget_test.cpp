// A read's budget (read_budget.h) lent to the engine: every MuPDF call of the read stops at its one
// deadline, and every image it draws or decodes stays within its pixels.
#include "pdf/read_budget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "jbig2_writer.h"
#include "pdf/image_decode.h"
#include "pdf/page_pictures.h"
#include "pdf/page_text.h"
#include "pdf/qr_image.h"
#include "pdf_fixtures.h"
#include "support/test_env.h"

namespace quillet {
namespace {

constexpr float kWidth = 595, kHeight = 842;
const char* const kQr = "01,10,032001900311,25577301,181.14,20201112,58569302723370975117,989C,";

// A page with some of everything a read looks at: a QR symbol drawn as paths, one as a picture, a line
// of text.
std::string WriteInvoiceLikePage() {
  const std::string path = test::MakeTempDir("budget") + "/page.pdf";
  test::FixturePage page{kWidth,
                         kHeight,
                         test::QrContents(kQr, 30, 30, 2.2f, kHeight) +
                             test::ImageContents("Qr", 470, 720, 80, kHeight) +
                             "BT /F1 12 Tf 100 400 Td (Invoice 25577301) Tj ET\n",
                         {test::QrImage("Qr", kQr, 2, false)}};
  EXPECT_TRUE(test::WritePdf(path, {page}));
  return path;
}

ReadBudget SpentBudget() {
  ReadLimits limits;
  limits.timeMs = 1;
  ReadBudget budget(limits);
  while (!budget.Expired()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return budget;
}

TEST(ReadBudget, EveryCallOfAReadStopsAtItsDeadline) {
  PdfEngine engine;
  engine.Reset();
  engine.SetDrawOnOpen(false);
  engine.Open(WriteInvoiceLikePage());
  ASSERT_EQ(engine.PageCount(), 1);
  const std::string jbig2 = test::EncodeJbig2(test::QrModules(kQr), 1);
  struct Call {
    const char* name;
    std::function<bool(PdfEngine&)> gives;
  } calls[] = {
      {"pictures", [](PdfEngine& e) { return LookAtPagePictures(e, [](const PageImage&) { return true; }); }},
      {"region",
       [](PdfEngine& e) {
         return DrawPageRegion(e, PdfRect{0, 0, kWidth / 2, kHeight / 2}, 150) != nullptr;
       }},
      {"text", [](PdfEngine& e) { return !ReadPageText(e).empty(); }},
      {"page",
       [](PdfEngine& e) {
         e.SetResolution(150);
         e.ShowPage(false, true);
         return e.Image() != nullptr;
       }},
      {"page loaded again",
       [](PdfEngine& e) {
         e.ShowPage(true, false);
         return !ReadPageText(e).empty();
       }},
      {"picture decoded", [&](PdfEngine& e) { return DecodePicture(e, jbig2, 300) != nullptr; }},
      // Last: it resets the engine.
      {"QR image", [&](PdfEngine& e) { return DecodeQrImage(e, jbig2) != nullptr; }},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.name);
    ReadBudget spent = SpentBudget();
    engine.SetReadBudget(&spent);
    EXPECT_FALSE(call.gives(engine));
    EXPECT_TRUE(spent.OutOfTime());
    ReadBudget ample{ReadLimits{}};
    engine.SetReadBudget(&ample);
    EXPECT_TRUE(call.gives(engine));
    EXPECT_FALSE(ample.OutOfTime());
    engine.SetReadBudget(nullptr);
  }
}

TEST(ReadBudget, ImagesStayWithinTheirPixels) {
  PdfEngine engine;
  engine.Reset();
  engine.SetDrawOnOpen(false);
  engine.Open(WriteInvoiceLikePage());
  ReadLimits limits;
  limits.maxImagePixels = 1'000'000;
  limits.maxTotalPixels = 2'500'000;
  ReadBudget budget(limits);
  engine.SetReadBudget(&budget);
  // A4 at 300 dpi is 8.7 million pixels: drawn at the resolution that fits.
  engine.SetResolution(300);
  engine.ShowPage(false, true);
  ASSERT_TRUE(engine.Image());
  EXPECT_LE(int64_t(engine.Image()->Width()) * engine.Image()->Height(), limits.maxImagePixels);
  EXPECT_LT(engine.State().resolution, 300);
  EXPECT_TRUE(budget.TooLarge());
  // The page's region likewise, until the read's pixels are spent.
  const auto region = DrawPageRegion(engine, PdfRect{0, 0, kWidth, kHeight}, 300);
  ASSERT_TRUE(region);
  EXPECT_LE(int64_t(region->Width()) * region->Height(), limits.maxImagePixels);
  EXPECT_FALSE(DrawPageRegion(engine, PdfRect{0, 0, kWidth, kHeight}, 300));
  engine.SetReadBudget(nullptr);
}

}  // namespace
}  // namespace quillet
