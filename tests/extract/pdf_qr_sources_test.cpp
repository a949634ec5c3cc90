// Where the PDF reader finds an invoice's QR symbol: a picture of the page read alone (grey or a
// stencil mask, anywhere on the page), the top-left corner drawn alone, or the whole page as last resort.
#include <gtest/gtest.h>

#include <algorithm>

#include "extract/pdf_invoice.h"
#include "extract/qr_reader.h"
#include "pdf/page_pictures.h"
#include "pdf/pdf_fixtures.h"
#include "support/test_env.h"

namespace quillet {
namespace {

constexpr float kWidth = 595, kHeight = 842;
const char* const kQr = "01,10,032001900311,25577301,181.14,20201112,58569302723370975117,989C,";

std::string WriteFixture(const std::string& name, const test::FixturePage& page) {
  const std::string path = test::MakeTempDir("qr") + "/" + name;
  EXPECT_TRUE(test::WritePdf(path, {page}));
  return path;
}

TEST(PdfQrSources, InvoiceReadFromEachSource) {
  struct Case {
    const char* name;
    test::FixturePage page;
  } cases[] = {
      // Bottom right: outside the corner drawn alone, so only the picture path reads it.
      {"grey_picture.pdf",
       {kWidth, kHeight, test::ImageContents("Qr", 470, 720, 80, kHeight), {test::QrImage("Qr", kQr, 2, false)}}},
      {"stencil_picture.pdf",
       {kWidth, kHeight, test::ImageContents("Qr", 470, 720, 80, kHeight), {test::QrImage("Qr", kQr, 1, true)}}},
      // Drawn as paths: no picture holds it.
      {"paths_corner.pdf", {kWidth, kHeight, test::QrContents(kQr, 30, 30, 2.2f, kHeight)}},
      {"paths_elsewhere.pdf", {kWidth, kHeight, test::QrContents(kQr, 470, 700, 2.2f, kHeight)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InvoiceData d;
    ASSERT_EQ(extract::ReadPdfInvoice(WriteFixture(c.name, c.page), "", &d), extract::PdfReadStatus::Read);
    EXPECT_EQ(d.code, "032001900311");
    EXPECT_EQ(d.number, "25577301");
    EXPECT_EQ(d.issueDate, "2020-11-12");
    EXPECT_EQ(d.amount, "181.14");
    EXPECT_EQ(d.source, InvoiceSource::QrText);
  }
}

TEST(PdfQrSources, PicturesAreLookedAtAloneAndOnlyNearlySquareOnes) {
  test::FixtureImage wide{"Wide", 300, 60, std::string(300 * 60, '\x80')};
  test::FixturePage page{
      kWidth,
      kHeight,
      test::ImageContents("Wide", 30, 30, 100, kHeight) + test::ImageContents("Qr", 470, 720, 80, kHeight),
      {wide, test::QrImage("Qr", kQr, 3, false)}};
  PdfEngine engine;
  engine.Reset();
  engine.SetDrawOnOpen(false);
  engine.Open(WriteFixture("pictures.pdf", page));
  ASSERT_EQ(engine.PageCount(), 1);
  EXPECT_EQ(engine.Image(), nullptr);  // nothing drawn on open
  std::vector<std::string> seen;
  std::vector<int> sides;
  LookAtPagePictures(engine, [&](const PageImage& picture) {
    sides.push_back(picture.Width());
    for (const auto& text : extract::ReadQrCodes(picture)) seen.push_back(text);
    return false;
  });
  EXPECT_EQ(seen, std::vector<std::string>{kQr});
  ASSERT_EQ(sides.size(), 1u);                                    // the wide picture is no QR symbol's
  EXPECT_GT(sides[0], test::QrImage("Qr", kQr, 3, false).width);  // drawn with a margin
}

TEST(PdfQrSources, RegionDrawnAtItsOwnSize) {
  PdfEngine engine;
  engine.Reset();
  engine.SetDrawOnOpen(false);
  engine.Open(WriteFixture("corner.pdf", {kWidth, kHeight, test::QrContents(kQr, 30, 30, 2.2f, kHeight)}));
  auto corner = DrawPageRegion(engine, PdfRect{0, 0, kWidth / 2, kHeight / 2}, 144);
  ASSERT_TRUE(corner);
  EXPECT_NEAR(corner->Width(), kWidth, 1);
  EXPECT_NEAR(corner->Height(), kHeight, 1);
  EXPECT_EQ(extract::ReadQrCodes(*corner), std::vector<std::string>{kQr});
  auto elsewhere = DrawPageRegion(engine, PdfRect{kWidth / 2, kHeight / 2, kWidth, kHeight}, 144);
  ASSERT_TRUE(elsewhere);
  EXPECT_TRUE(extract::ReadQrCodes(*elsewhere).empty());
  EXPECT_EQ(DrawPageRegion(engine, PdfRect{kWidth + 10, 0, kWidth + 20, 10}, 144), nullptr);  // off the page
}

TEST(PdfQrSources, EverySymbolOfASquareImageIsRead) {
  // A lone symbol reads as itself; two side by side in a square region are no lone symbol, and both are
  // found.
  const std::string other = "01,10,032001900311,25577302,18.00,20201112,58569302723370975117,989D,";
  const std::string contents =
      test::QrContents(kQr, 30, 30, 2.0f, kHeight) + test::QrContents(other, 150, 30, 2.0f, kHeight);
  PdfEngine engine;
  engine.Reset();
  engine.SetDrawOnOpen(false);
  engine.Open(WriteFixture("two.pdf", {kWidth, kHeight, contents}));
  auto lone = DrawPageRegion(engine, PdfRect{20, 20, 140, 140}, 144);
  ASSERT_TRUE(lone);
  EXPECT_EQ(extract::ReadQrCodes(*lone), std::vector<std::string>{kQr});
  auto both = DrawPageRegion(engine, PdfRect{20, 20, 270, 270}, 144);
  ASSERT_TRUE(both);
  ASSERT_EQ(both->Width(), both->Height());
  std::vector<std::string> texts = extract::ReadQrCodes(*both);
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{kQr, other}));
}

}  // namespace
}  // namespace quillet
