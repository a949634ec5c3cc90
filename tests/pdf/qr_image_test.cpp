// QR images of OFD invoices: JBIG2 bytes drawn through a borrowed engine into a 144 × 144 image.
#include "pdf/qr_image.h"

#include <gtest/gtest.h>
#include <zip.h>

#include "jbig2_writer.h"
#include "pdf_fixtures.h"
#include "qr_reader.h"
#include "support/test_env.h"

namespace quillet {
namespace {

const char kInvoiceText[] = "01,10,032001900311,25577301,181.14,20201112,58569302723370975117,989C,";

// Pixels are four bytes wide. The first three must all be below half intensity, and the fourth is
// ignored.
bool IsBlack(const PageImage& image, int x, int y) {
  const unsigned char* p = image.Data() + y * image.Stride() + 4 * x;
  return p[0] < 128 && p[1] < 128 && p[2] < 128;
}

TEST(QrImage, EncodedSymbolDecodesPixelForPixel) {
  const auto modules = test::QrModules(kInvoiceText);
  ASSERT_FALSE(modules.empty());
  PdfEngine engine;
  auto image = DecodeQrImage(engine, test::EncodeJbig2(modules, 3));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->Width(), kQrImageSize);
  EXPECT_EQ(image->Height(), kQrImageSize);
  EXPECT_EQ(image->Stride(), 4 * kQrImageSize);
  // The symbol is stretched over the whole image, so a module need not be a whole number of
  // pixels. Sampling at centres keeps clear of blended edges: with 37 modules a cell is about 3.89
  // pixels, and module 4 is read at 17.
  const double cell = double(kQrImageSize) / double(modules.size());
  for (size_t row = 0; row < modules.size(); ++row) {
    for (size_t col = 0; col < modules.size(); ++col) {
      const int x = int((col + 0.5) * cell), y = int((row + 0.5) * cell);
      ASSERT_EQ(IsBlack(*image, x, y), bool(modules[row][col])) << "module " << col << "," << row;
    }
  }
  // Placed after the pixel checks so that they run even where zbarimg is missing.
  if (!test::ZbarAvailable()) GTEST_SKIP() << "zbarimg not installed";
  EXPECT_EQ(test::ReadQr(*image), kInvoiceText);
}

TEST(QrImage, LargerFilesAreReadWhole) {
  // A longer text at two pixels per module makes a file well over 391 bytes, which a cut would lose.
  const std::string text = std::string(kInvoiceText) + kInvoiceText;
  const std::string jbig2 = test::EncodeJbig2(test::QrModules(text), 2);
  ASSERT_GT(jbig2.size(), 391u);
  PdfEngine engine;
  auto image = DecodeQrImage(engine, jbig2);
  ASSERT_TRUE(image);
  // The cut file may give no image or an unreadable one; the last check accepts either, as long as
  // the full text does not come back.
  auto cut = DecodeQrImage(engine, jbig2.substr(0, 391));
  if (!test::ZbarAvailable()) GTEST_SKIP() << "zbarimg not installed";
  EXPECT_EQ(test::ReadQr(*image), text);
  EXPECT_FALSE(cut && test::ReadQr(*cut) == text);
}

// Decoding takes the engine over: the open document is gone afterwards and the engine's current
// image is the very one returned.
TEST(QrImage, BorrowsTheEngine) {
  const std::string pdf = test::MakeTempDir("qr") + "/doc.pdf";
  ASSERT_TRUE(test::WritePdf(pdf, {{100, 100, ""}}));
  test::RecordingHost host;
  PdfEngine engine(&host);
  engine.Reset();
  engine.Open(pdf);
  // Proves a document was open, without which the zero page count below would mean nothing.
  ASSERT_EQ(engine.PageCount(), 1);
  auto image = DecodeQrImage(engine, test::EncodeJbig2(test::QrModules("x"), 2));
  ASSERT_TRUE(image);
  EXPECT_FALSE(engine.State().document);
  EXPECT_EQ(engine.PageCount(), 0);
  EXPECT_EQ(engine.Image(), image);
  EXPECT_TRUE(host.warnings.empty());
}

TEST(QrImage, UndecodableBytesGiveNoImage) {
  const std::string good = test::EncodeJbig2(test::QrModules(kInvoiceText), 3);
  // Covers empty, non-JBIG2 and truncated input. The lengths 0, 7, 400, 13 and 40 all differ, so
  // the traced size identifies the case.
  const std::string cases[] = {"", "garbage", std::string(400, '\0'), good.substr(0, 13), good.substr(0, 40)};
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    PdfEngine engine;
    EXPECT_FALSE(DecodeQrImage(engine, bytes));
  }
}

// The .jb2 QR images inside the sample OFD invoices, with the text qr.tsv records for each.
TEST(QrImage, SampleInvoiceImagesReadBack) {
  QUILLET_REQUIRE_SAMPLES(samples);
  if (!test::ZbarAvailable()) GTEST_SKIP() << "zbarimg not installed";
  int checked = 0;
  for (const auto& [name, text] : test::SampleQrTexts(samples)) {
    if (name.rfind("ofd/", 0) != 0) continue;
    zip_t* archive = zip_open((samples + "/" + name).c_str(), ZIP_RDONLY, nullptr);
    // An archive that does not open is passed over; the count at the end still requires one image
    // to have been checked.
    if (!archive) continue;
    std::string jbig2;
    // Stops at the first .jb2 entry that has content.
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0) && jbig2.empty(); ++i) {
      const std::string entry = zip_get_name(archive, i, 0);
      zip_stat_t st;
      // The order matters: the length check keeps substr in range, and `st` is filled before its
      // size is used below.
      if (entry.size() < 4 || entry.substr(entry.size() - 4) != ".jb2" || zip_stat_index(archive, i, 0, &st) != 0)
        continue;
      // Bounds the size stated in the archive to under 1 MiB before memory is allocated for it.
      ASSERT_LT(st.size, 1u << 20);
      jbig2.resize(st.size);
      zip_file_t* file = zip_fopen_index(archive, i, 0);
      ASSERT_TRUE(file);
      // The stated size is the uncompressed one, so a single read must return exactly that many
      // bytes.
      ASSERT_EQ(zip_fread(file, jbig2.data(), st.size), zip_int64_t(st.size));
      zip_fclose(file);
    }
    zip_close(archive);
    if (jbig2.empty()) continue;
    SCOPED_TRACE(name);
    PdfEngine engine;
    auto image = DecodeQrImage(engine, jbig2);
    ASSERT_TRUE(image);
    EXPECT_EQ(test::ReadQr(*image), text);
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace quillet
