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

// A QR picture whose symbol leaves a quiet zone, as most issuers draw it.
QImage QrWithQuietZone(PdfEngine& engine) {
  const QImage symbol = UnevenQrImage(engine, 2.7);
  QImage square(144, 144, QImage::Format_ARGB32);
  square.fill(Qt::white);
  QPainter(&square).drawImage(QRect(12, 12, 120, 120), symbol);
  return square;
}

// Every zoom step of the document windows and two printer resolutions. Rounding modules up, or to at
// least one pixel, once drew the symbol over the "机器编号" text at 120 dpi and over the buyer box at 24.
TEST(OfdQrComposition, StaysInsideItsSquareAtEveryZoomStepAndInPrint) {
  PdfEngine engine;
  const QRgb paper = qRgb(210, 230, 250);
  for (const QImage& qr : {UnevenQrImage(engine, 2.18), UnevenQrImage(engine, 3.3), QrWithQuietZone(engine)}) {
    for (int dpi : {18, 24, 36, 54, 72, 96, 120, 144, 180, 216, 288, 360, 432, 300, 600}) {
      SCOPED_TRACE(std::to_string(dpi) + " dpi");
      const float scale = dpi / 25.4f;
      QImage page(int(60 * scale), int(40 * scale), QImage::Format_ARGB32_Premultiplied);
      page.fill(paper);
      const QImage composed = ComposeOfdPage(page, QImage(), &qr, scale);
      // The square in page pixels, widened by the pixel that rounding its corners may add.
      const QRect square = QRectF(kQrLeftMm * scale, kQrTopMm * scale, kQrSideMm * scale, kQrSideMm * scale)
                               .toAlignedRect()
                               .adjusted(-1, -1, 1, 1);
      int outside = 0, inside = 0;
      for (int y = 0; y < composed.height(); ++y)
        for (int x = 0; x < composed.width(); ++x) {
          const bool changed = composed.pixel(x, y) != paper;
          if (square.contains(x, y))
            inside += changed;
          else
            outside += changed;
        }
      EXPECT_EQ(outside, 0);
      EXPECT_GT(inside, square.width() * square.height() / 10);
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
