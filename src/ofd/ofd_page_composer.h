#pragma once
// The invoice page as shown and printed: the rendered page, the seal picture over it and the QR image.
//
// One paint path for the page widget, printing and quillet-render. The seal sits in the Boundary of its
// signature's stamp annotation, on that annotation's page; a file that gives no Boundary has it 90 mm
// from the left and 8 mm from the top of the first page at its own pixel size. The QR image is a 20 mm
// square 8.5 mm from the left and 3.5 mm from the top of the first page. QtGui only; needs a
// QGuiApplication.
#include <QImage>
#include <QRectF>
#include <cstddef>
#include <memory>

#include "ofd/ofd_loader.h"
#include "ofd/ofd_renderer.h"

class QPainter;

namespace quillet {

inline constexpr float kSealLeftMm = 90;
inline constexpr float kSealTopMm = 8;
inline constexpr float kQrLeftMm = 8.5f;
inline constexpr float kQrTopMm = 3.5f;
inline constexpr float kQrSideMm = 20;

struct OfdPageImages {
  QImage page;        // the page (white)
  QImage seal;        // the seal picture (transparent); null when the page shows no decoded seal
  float widthPx = 0;  // the page's size as the renderer computed it (the image's size before cutting)
  float heightPx = 0;
  float scale = 0;  // pixels per millimetre
  size_t pageIndex = 0;
  size_t pageCount = 1;
  bool sealInBoundary = false;  // the seal goes into sealBoundary (millimetres on the page)
  Box sealBoundary;
  QRectF sealPictureRect;  // the part of the seal image that is the seal's own page, in its pixels
  // The page or a seal picture on it went beyond its budgets (ofd_budget.h) and shows only what fit.
  bool incomplete = false;
  bool cutShort = false;  // the stop flag or the time budget ended the drawing: the page is incomplete
  // A picture of the page is left out for its size (OfdRenderer::kMaxPicturePixels).
  bool picturesTooLarge = false;
};

struct OfdRenderOptions {
  // Drawing a page stops between objects after this long (a page of endless objects); 0 or less: no limit.
  static constexpr int kDefaultTimeBudgetMs = 10000;

  size_t pageIndex = 0;
  bool printing = false;
  OfdRenderer::PictureDecoder decoder;  // for JBIG2 and TIFF pictures; none: such pictures are skipped
  // Decoded pictures kept across the pages of one document (printing); none: kept for this page only.
  std::shared_ptr<OfdPictureCache> pictures;
  const std::atomic<bool>* stop = nullptr;  // set by another thread: the drawing ends early
  int timeBudgetMs = kDefaultTimeBudgetMs;
};

// Renders a page and, on the stamp's page, the seal picture of a loaded invoice at `scale` pixels per
// millimetre.
OfdPageImages RenderOfdPageImages(const OfdModel& model, float scale, const OfdRenderOptions& options = {});

// Paints page, seal and QR image with `painter` in page pixels (the page's top-left at the origin). The
// seal and the QR image may be null; the QR image stays inside its square: whole-pixel modules in black
// and white where they fit, smoothly scaled where a module would be less than a pixel.
void ComposeOfdPage(QPainter& painter, const QImage& page, const QImage& seal, const QImage* qr, float scale);
// The same into a new image of the page's size (Format_ARGB32_Premultiplied).
QImage ComposeOfdPage(const QImage& page, const QImage& seal, const QImage* qr, float scale);
// Page, seal where the images say, and (on the first page) the QR image.
void ComposeOfdPage(QPainter& painter, const OfdPageImages& images, const QImage* qr);
QImage ComposeOfdPage(const OfdPageImages& images, const QImage* qr);

}  // namespace quillet
