#include "ofd/ofd_page_composer.h"

#include <QPainter>

#include "ofd/ofd_renderer.h"

namespace quillet {
namespace {

// The QR symbol is two-level: scaled smoothly to its square and cut back to black and white, its modules
// keep sharp edges, which QR readers need at screen resolutions (three pixels a module at 150 dpi).
QImage TwoLevelSquare(const QImage& qr, int side) {
  QImage gray = qr.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_Grayscale8);
  for (int y = 0; y < gray.height(); ++y) {
    uchar* row = gray.scanLine(y);
    for (int x = 0; x < gray.width(); ++x) row[x] = row[x] < 128 ? 0 : 255;
  }
  return gray;
}

}  // namespace

OfdPageImages RenderOfdPageImages(const OfdModel& model, float scale) {
  OfdPageImages images;
  images.scale = scale;
  OfdRenderer page(model, scale);
  images.page = page.RenderPage();
  images.widthPx = page.pageWidthPx();
  images.heightPx = page.pageHeightPx();
  if (model.seal.decoded()) {
    const OfdModel sealModel = LoadSealPicture(model.seal);
    images.seal = OfdRenderer(sealModel, scale).RenderPage();
  }
  return images;
}

void ComposeOfdPage(QPainter& painter, const QImage& page, const QImage& seal, const QImage* qr, float scale) {
  painter.save();
  if (!page.isNull()) painter.drawImage(QPointF(0, 0), page);
  if (!seal.isNull()) painter.drawImage(QPointF(kSealLeftMm * scale, kSealTopMm * scale), seal);
  const int side = qRound(kQrSideMm * scale);
  if (qr && !qr->isNull() && side > 0)
    painter.drawImage(QPoint(qRound(kQrLeftMm * scale), qRound(kQrTopMm * scale)), TwoLevelSquare(*qr, side));
  painter.restore();
}

QImage ComposeOfdPage(const QImage& page, const QImage& seal, const QImage* qr, float scale) {
  if (page.isNull()) return {};
  QImage composed(page.size(), QImage::Format_ARGB32_Premultiplied);
  composed.fill(Qt::transparent);
  QPainter painter(&composed);
  ComposeOfdPage(painter, page, seal, qr, scale);
  painter.end();
  return composed;
}

}  // namespace quillet
