// The QR image on a composed invoice page must scan at every zoom step. Invoices carry small one-bit
// symbols whose modules were rasterised unevenly (one pixel here, two there); resampled once more into
// the page's 20 mm square, some zoom steps (144 dpi among them) gave symbols that readers rejected.
#include <gtest/gtest.h>
#include <qrencode.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "jbig2_writer.h"
#include "ofd/ofd_page_composer.h"
#include "pdf/pdf_engine.h"
#include "pdf/qr_image.h"
#include "render_test_util.h"

namespace quillet {
namespace {

constexpr const char* kQrText = "01,10,032001900311,25577301,181.14,20201112,58569302723370975117,989C,";

// The symbol as an issuer's bitmap has it: drawn at a fractional number of pixels per module with edges
// cut to whole pixels (modules two or three pixels wide), stored as JBIG2 and decoded into the 144 × 144
// square the document windows hand to the page.
QImage UnevenQrImage(PdfEngine& engine, double pixelsPerModule) {
  QRcode* code = QRcode_encodeString(kQrText, 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  EXPECT_NE(code, nullptr);
  const int n = code->width;
  const int side = int(std::ceil(n * pixelsPerModule));
  std::vector<std::vector<bool>> rows(side, std::vector<bool>(side));
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const int mx = std::min(n - 1, int(x / pixelsPerModule)), my = std::min(n - 1, int(y / pixelsPerModule));
      rows[y][x] = code->data[my * n + mx] & 1;
    }
  QRcode_free(code);
  std::shared_ptr<const PageImage> image = DecodeQrImage(engine, test::EncodeJbig2(rows));
  EXPECT_NE(image, nullptr);
  return image ? QImage(image->Data(), image->Width(), image->Height(), image->Stride(), QImage::Format_ARGB32).copy()
               : QImage();
}

TEST(OfdQrComposition, UnevenSymbolScansAtEveryZoomStep) {
  if (!test::ZbarAvailable()) GTEST_SKIP() << "zbarimg not installed";
  PdfEngine engine;
  for (double pixelsPerModule : {2.18, 2.7, 3.3}) {
    const QImage qr = UnevenQrImage(engine, pixelsPerModule);
    for (int dpi : {72, 96, 120, 144, 180, 216, 288}) {
      SCOPED_TRACE("module " + std::to_string(pixelsPerModule) + " px, " + std::to_string(dpi) + " dpi");
      const float scale = dpi / 25.4f;
      QImage page(int(40 * scale), int(30 * scale), QImage::Format_ARGB32_Premultiplied);
      page.fill(Qt::white);
      EXPECT_EQ(test::ReadQrCode(ComposeOfdPage(page, QImage(), &qr, scale)), kQrText);
    }
  }
}

TEST(OfdQrComposition, PictureThatIsNoSymbolIsStillDrawn) {
  QImage square(144, 144, QImage::Format_ARGB32);
  square.fill(Qt::white);
  QPainter(&square).fillRect(20, 20, 60, 30, Qt::black);
  const float scale = 96 / 25.4f;
  QImage page(int(40 * scale), int(30 * scale), QImage::Format_ARGB32_Premultiplied);
  page.fill(Qt::white);
  const QImage composed = ComposeOfdPage(page, QImage(), &square, scale);
  EXPECT_GT(test::InkCount(composed), 100);
}

}  // namespace
}  // namespace quillet
