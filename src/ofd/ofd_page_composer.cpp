#include "ofd/ofd_page_composer.h"

#include <QByteArray>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>

#include "ofd/ofd_renderer.h"

namespace quillet {
namespace {

// The QR symbol is two-level: scaled smoothly to its square and cut back to black and white, its modules
// keep sharp edges, which QR readers need at screen resolutions (three pixels a module at 150 dpi).
QImage TwoLevelSquare(const QImage& qr, int side) {
  QImage gray =
      qr.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_Grayscale8);
  for (int y = 0; y < gray.height(); ++y) {
    uchar* row = gray.scanLine(y);
    for (int x = 0; x < gray.width(); ++x) row[x] = row[x] < 128 ? 0 : 255;
  }
  return gray;
}

struct QrGrid {
  QRect symbol;     // the dark symbol's bounding box in the source image
  int modules = 0;  // modules per side
};

// Finds the module grid of a QR symbol. The invoice's own bitmap often has modules of uneven width, so
// the top-left finder pattern (seven modules) only gives an estimate; the module count is the symbol
// size whose timing patterns (row and column six alternate dark and light) match the picture best.
// Nullopt when the picture does not look like a QR symbol.
std::optional<QrGrid> FindQrGrid(const QImage& gray) {
  auto dark = [&](int x, int y) { return gray.constScanLine(y)[x] < 128; };
  QRect box;
  for (int y = 0; y < gray.height(); ++y)
    for (int x = 0; x < gray.width(); ++x)
      if (dark(x, y)) box |= QRect(x, y, 1, 1);
  if (box.width() < 21 || std::abs(box.width() - box.height()) > box.width() / 20) return std::nullopt;
  int run = 0;
  const int row = box.top() + 1;
  while (box.left() + run <= box.right() && dark(box.left() + run, row)) ++run;
  if (run < 7) return std::nullopt;
  const double estimate = box.width() / (run / 7.0);
  std::optional<QrGrid> best;
  double bestScore = 0.9;  // a real symbol matches nearly every timing module
  for (int modules = 21; modules <= 177; modules += 4) {
    if (std::abs(modules - estimate) > estimate * 0.25 + 2) continue;
    const double step = double(box.width()) / modules;
    auto at = [&](int i, int j) {
      return dark(std::min(box.right(), box.left() + int((i + 0.5) * step)),
                  std::min(box.bottom(), box.top() + int((j + 0.5) * double(box.height()) / modules)));
    };
    int match = 0, total = 0;
    for (int k = 8; k < modules - 8; ++k, total += 2) match += (at(k, 6) == (k % 2 == 0)) + (at(6, k) == (k % 2 == 0));
    const double score = total ? double(match) / total : 0;
    if (score > bestScore) {
      bestScore = score;
      best = QrGrid{box, modules};
    }
  }
  return best;
}

// The symbol's modules, one pixel each, each sampled at its centre: the uneven source made regular.
QImage ModuleImage(const QImage& gray, const QrGrid& grid) {
  QImage modules(grid.modules, grid.modules, QImage::Format_Grayscale8);
  const double step = double(grid.symbol.width()) / grid.modules;
  const double rowStep = double(grid.symbol.height()) / grid.modules;
  for (int j = 0; j < grid.modules; ++j) {
    const int sy = std::min(gray.height() - 1, grid.symbol.top() + int((j + 0.5) * rowStep));
    for (int i = 0; i < grid.modules; ++i) {
      const int sx = std::min(gray.width() - 1, grid.symbol.left() + int((i + 0.5) * step));
      modules.scanLine(j)[i] = gray.constScanLine(sy)[sx] < 128 ? 0 : 255;
    }
  }
  return modules;
}

// Redraws a QR symbol into a square of `side` pixels, always inside it: a symbol that grew out of the
// square covered the text beside it. Modules are whole pixels (the nearest size the picture asks for,
// cut down until the symbol fits), which scanners read at any zoom step where resampling the uneven
// source alone leaves modules some readers reject. Where modules of two pixels do not fit, the regular
// symbol is scaled to the size and place the picture gives it: sharp while a module still has a pixel
// (modules of one and two pixels still scan), smooth below that, where sampling would drop modules.
QImage CrispQrSquare(const QImage& qr, int side) {
  const QImage gray = qr.convertToFormat(QImage::Format_Grayscale8);
  const std::optional<QrGrid> grid = FindQrGrid(gray);
  if (!grid) return TwoLevelSquare(qr, side);
  const QImage modules = ModuleImage(gray, *grid);
  const double toSide = double(side) / gray.width();
  QImage out(side, side, QImage::Format_Grayscale8);
  out.fill(255);
  const double wanted = grid->symbol.width() * toSide / grid->modules;
  const int module = std::min(int(std::lround(wanted)), side / grid->modules);
  if (module < 2) {
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, wanted < 1);
    painter.drawImage(QRectF(QRectF(grid->symbol).topLeft() * toSide, QRectF(grid->symbol).size() * toSide), modules);
    return out;
  }
  const int symbolSide = module * grid->modules;
  // Keep the symbol where the source has it, centred on the same point.
  const QPointF centre = QRectF(grid->symbol).center() * toSide;
  const int left = std::clamp(int(std::lround(centre.x() - symbolSide / 2.0)), 0, side - symbolSide);
  const int top = std::clamp(int(std::lround(centre.y() - symbolSide / 2.0)), 0, side - symbolSide);
  for (int j = 0; j < grid->modules; ++j)
    for (int i = 0; i < grid->modules; ++i) {
      if (modules.constScanLine(j)[i]) continue;
      for (int y = 0; y < module; ++y)
        std::memset(out.scanLine(top + j * module + y) + left + i * module, 0, size_t(module));
    }
  return out;
}

// A seal's picture at `scale` and the part of it that is the seal's own page (its pixels).
// `incomplete` is set when the picture went beyond its budgets.
QImage SealPicture(const ElectronicSeal& seal, float scale, QRectF& pictureRect, bool& incomplete) {
  const OfdModel sealModel = LoadSealPicture(seal);
  if (sealModel.opened) {
    OfdRenderer renderer(sealModel, scale);
    QImage picture = renderer.RenderPage();
    incomplete = incomplete || renderer.incomplete();
    // The seal's own page is its PhysicalBox; the renderer adds a millimetre of margin each way.
    const Box& box = sealModel.pages.empty() || sealModel.pages[0].content.PhysicalBox.width <= 0
                         ? sealModel.document.PageArea.PhysicalBox
                         : sealModel.pages[0].content.PhysicalBox;
    pictureRect = QRectF(0, 0, box.width * scale, box.height * scale);
    return picture;
  }
  // Seals whose picture is a plain image (PNG, JPEG, ...).
  const std::string_view data = seal.PictureData();
  QImage picture = QImage::fromData(QByteArray::fromRawData(data.data(), qsizetype(data.size())));
  pictureRect = picture.rect();
  return picture;
}

}  // namespace

OfdPageImages RenderOfdPageImages(const OfdModel& model, float scale, const OfdRenderOptions& options) {
  OfdPageImages images;
  images.scale = scale;
  OfdRenderer page(model, scale);
  page.SetPictureDecoder(options.decoder);
  page.SetPrinting(options.printing);
  page.SetPictureCache(options.pictures);
  const auto now = std::chrono::steady_clock::now();
  page.SetStop(options.stop, options.timeBudgetMs > 0 ? now + std::chrono::milliseconds(options.timeBudgetMs)
                                                      : std::chrono::steady_clock::time_point::max());
  images.pageCount = page.pageCount();
  images.pageIndex = std::min(options.pageIndex, images.pageCount - 1);
  images.page = page.RenderPage(images.pageIndex);
  images.widthPx = page.pageWidthPx();
  images.heightPx = page.pageHeightPx();
  images.incomplete = page.incomplete();
  images.picturesTooLarge = page.picturesTooLarge();
  images.cutShort = page.CutShort();
  if (options.stop && options.stop->load()) return images;  // nobody waits for this page any more
  const Box& stamp = model.signature.StampBoundary;
  images.sealInBoundary = stamp.width > 0 && stamp.height > 0 && stamp.width < 1e4 && stamp.height < 1e4;
  images.sealBoundary = stamp;
  const size_t sealPage = images.sealInBoundary ? model.sealPage : 0;
  if (model.seal.decoded() && images.pageIndex == sealPage)
    images.seal = SealPicture(model.seal, scale, images.sealPictureRect, images.incomplete);
  // Further signatures' seals go straight onto the page, each in its stamp annotation's Boundary.
  QPainter painter;
  for (const OfdStamp& stamp : model.furtherStamps) {
    if (stamp.page != images.pageIndex || stamp.seal > model.furtherSeals.size() || images.page.isNull()) continue;
    QRectF source;
    const QImage seal = SealPicture(stamp.seal == 0 ? model.seal : model.furtherSeals[stamp.seal - 1], scale, source,
                                    images.incomplete);
    if (seal.isNull() || source.isEmpty()) continue;
    if (!painter.isActive()) painter.begin(&images.page);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const Box& b = stamp.boundary;
    painter.drawImage(QRectF(b.x * scale, b.y * scale, b.width * scale, b.height * scale), seal, source);
  }
  if (painter.isActive()) painter.end();
  return images;
}

void ComposeOfdPage(QPainter& painter, const QImage& page, const QImage& seal, const QImage* qr, float scale) {
  painter.save();
  if (!page.isNull()) painter.drawImage(QPointF(0, 0), page);
  if (!seal.isNull()) painter.drawImage(QPointF(kSealLeftMm * scale, kSealTopMm * scale), seal);
  const int side = qRound(kQrSideMm * scale);
  if (qr && !qr->isNull() && side > 0)
    painter.drawImage(QPoint(qRound(kQrLeftMm * scale), qRound(kQrTopMm * scale)), CrispQrSquare(*qr, side));
  painter.restore();
}

void ComposeOfdPage(QPainter& painter, const OfdPageImages& images, const QImage* qr) {
  if (!images.sealInBoundary || images.seal.isNull() || images.sealPictureRect.isEmpty()) {
    ComposeOfdPage(painter, images.page, images.seal, images.pageIndex == 0 ? qr : nullptr, images.scale);
    return;
  }
  ComposeOfdPage(painter, images.page, QImage(), images.pageIndex == 0 ? qr : nullptr, images.scale);
  const float s = images.scale;
  const Box& b = images.sealBoundary;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(b.x * s, b.y * s, b.width * s, b.height * s), images.seal, images.sealPictureRect);
  painter.restore();
}

QImage ComposeOfdPage(const OfdPageImages& images, const QImage* qr) {
  if (images.page.isNull()) return {};
  QImage composed(images.page.size(), QImage::Format_ARGB32_Premultiplied);
  composed.fill(Qt::transparent);
  QPainter painter(&composed);
  ComposeOfdPage(painter, images, qr);
  painter.end();
  return composed;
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
