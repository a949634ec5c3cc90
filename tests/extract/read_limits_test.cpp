// Files made to cost the reader far more than their size: a page of endless operators, a page of
// 14,400 points, an OFD package of hundreds of large pictures and one whose QR image decodes to tens of
// millions of pixels. Each read returns, within the reader's limits, with the reason; the memory a read
// takes is checked by the growth of the process's peak (each test runs in a process of its own under
// ctest; run together in one process the later checks only get weaker).
#include <gtest/gtest.h>
#include <mupdf/fitz.h>
#include <sys/resource.h>

#include <string>

#include "extract/invoice_reader.h"
#include "hostile_fixtures.h"
#include "pdf/pdf_fixtures.h"
#include "support/test_env.h"

namespace quillet {
namespace {

constexpr float kHugeSide = 14400;  // the largest page a PDF may declare
const char* const kQr = "01,10,032001900311,25577301,181.14,20201112,58569302723370975117,989C,";
const char* const kNotOfdInvoice = "不是发票：OFD 文件中没有发票号码和开票日期";

// Peak resident memory of the process so far, in MiB.
double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;  // Linux counts in KiB
}

std::string WritePdfFixture(const std::string& name, const test::FixturePage& page, bool compress = false) {
  const std::string path = test::MakeTempDir("limits") + "/" + name;
  test::FixtureOptions options;
  options.compress = compress;
  EXPECT_TRUE(test::WritePdf(path, {page}, options));
  return path;
}

// A PNG of one grey level, compressed by MuPDF's own writer (a few KB however many pixels).
std::string GreyPng(int width, int height) {
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  fz_pixmap* volatile pixels = nullptr;
  fz_buffer* volatile png = nullptr;
  std::string bytes;
  fz_try(ctx) {
    pixels = fz_new_pixmap(ctx, fz_device_gray(ctx), width, height, nullptr, 0);
    fz_clear_pixmap_with_value(ctx, pixels, 0x60);
    png = fz_new_buffer_from_pixmap_as_png(ctx, pixels, fz_default_color_params);
  }
  fz_always(ctx) { fz_drop_pixmap(ctx, pixels); }
  fz_catch(ctx) {}
  if (png) {
    unsigned char* data = nullptr;
    const size_t size = fz_buffer_storage(ctx, png, &data);
    bytes.assign(reinterpret_cast<const char*>(data), size);
  }
  fz_drop_buffer(ctx, png);
  fz_drop_context(ctx);
  EXPECT_FALSE(bytes.empty());
  return bytes;
}

// The code-built invoice without what identifies it (its QR image and custom data): only pictures
// could still make it an invoice.
fixtures::InvoiceParts UnidentifiedParts() {
  fixtures::InvoiceParts p = fixtures::DefaultInvoiceParts();
  p.qrImage.clear();
  const size_t from = p.ofdXml.find("<ofd:CustomDatas>");
  const size_t to = p.ofdXml.find("</ofd:CustomDatas>") + std::string("</ofd:CustomDatas>").size();
  p.ofdXml.erase(from, to - from);
  return p;
}

TEST(ReadLimits, PageOfEndlessOperatorsRunsOutOfTime) {
  // Two million fills of the whole page: interpreting them alone takes seconds, drawing them minutes.
  const std::string path = WritePdfFixture("endless.pdf", test::EndlessPage(2000000), true);
  ReadLimits limits;
  limits.timeMs = 300;
  InvoiceReader reader(limits);
  const InvoiceReadResult result = reader.Read(path);
  EXPECT_FALSE(result.invoice);
  EXPECT_EQ(result.error, kReadOutOfTimeText);
}

TEST(ReadLimits, HugePageIsLookedAtWithinThePixelBudget) {
  // A 14,400 pt page drawn at the reader's resolutions would take gigabytes. Its QR symbol as a picture
  // is still read (pictures are drawn alone at their own size); drawn as paths it would need the page at
  // a resolution the budget does not allow, and the read says so.
  struct Case {
    const char* name;
    test::FixturePage page;
    bool invoice;
  } cases[] = {
      {"picture_qr.pdf",
       {kHugeSide, kHugeSide, test::ImageContents("Qr", 30, 30, 80, kHugeSide), {test::QrImage("Qr", kQr, 2, false)}},
       true},
      {"path_qr.pdf",
       {kHugeSide, kHugeSide,
        "0.9 g 0 0 " + std::to_string(kHugeSide) + " " + std::to_string(kHugeSide) + " re f 0 g\n" +
            test::QrContents(kQr, 30, 30, 2.2f, kHugeSide)},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WritePdfFixture(c.name, c.page);
    const double before = PeakMiB();
    InvoiceReader reader;
    const InvoiceReadResult result = reader.Read(path);
    EXPECT_LT(PeakMiB() - before, 256) << "one image of at most 16 million pixels and what reads it";
    if (c.invoice) {
      ASSERT_TRUE(result.invoice) << result.error;
      EXPECT_EQ(result.invoice->number, "25577301");
    } else {
      EXPECT_FALSE(result.invoice);
      EXPECT_EQ(result.error, kReadTooLargeText);
    }
  }
}

TEST(ReadLimits, OfdQrSearchDecodesFewPlausiblePictures) {
  // Hundreds of pictures that no QR symbol could be (too large, too oblong), or that could but are far
  // more than an invoice holds: a handful are decoded at most, and the read stays small.
  struct Case {
    const char* name;
    int width, height;
  } cases[] = {{"large", 4000, 4000}, {"oblong", 2000, 600}, {"square", 2000, 2000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = test::MakeTempDir("limits") + "/pictures.ofd";
    test::WriteFile(path, fixtures::MakeManyPicturesInvoice(UnidentifiedParts(), 500, GreyPng(c.width, c.height)));
    const double before = PeakMiB();
    InvoiceReader reader;
    const InvoiceReadResult result = reader.Read(path);
    EXPECT_LT(PeakMiB() - before, 128);
    EXPECT_FALSE(result.invoice);
    EXPECT_EQ(result.error, kNotOfdInvoice);
  }
}

TEST(ReadLimits, OfdQrImageBeyondThePixelBudget) {
  // The QR image's header promises 36 million pixels: never decoded, and the read says why.
  fixtures::InvoiceParts p = UnidentifiedParts();
  p.qrImage = GreyPng(6000, 6000);
  const std::string path = test::MakeTempDir("limits") + "/qr.ofd";
  test::WriteFile(path, fixtures::MakeInvoice(p));
  const double before = PeakMiB();
  InvoiceReader reader;
  const InvoiceReadResult result = reader.Read(path);
  EXPECT_LT(PeakMiB() - before, 64);
  EXPECT_FALSE(result.invoice);
  EXPECT_EQ(result.error, kReadTooLargeText);
}

}  // namespace
}  // namespace quillet
