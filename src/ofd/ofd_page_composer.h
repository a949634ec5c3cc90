#pragma once
// The invoice page as shown and printed: the rendered page, the seal picture over it and the QR image.
//
// One paint path for the page widget, printing and quillet-render. The seal sits 90 mm from the left and
// 8 mm from the top at its own pixel size; the QR image is a 20 mm square 8.5 mm from the left and
// 3.5 mm from the top. QtGui only; needs a QGuiApplication.
#include <QImage>

#include "ofd/ofd_loader.h"

class QPainter;

namespace quillet {

inline constexpr float kSealLeftMm = 90;
inline constexpr float kSealTopMm = 8;
inline constexpr float kQrLeftMm = 8.5f;
inline constexpr float kQrTopMm = 3.5f;
inline constexpr float kQrSideMm = 20;

struct OfdPageImages {
  QImage page;        // the document's first page (white)
  QImage seal;        // the seal picture (transparent); null when the invoice has no decoded seal
  float widthPx = 0;  // the page's size as the renderer computed it (the image's size before cutting)
  float heightPx = 0;
  float scale = 0;    // pixels per millimetre
};

// Renders the page and the seal picture of a loaded invoice at `scale` pixels per millimetre.
OfdPageImages RenderOfdPageImages(const OfdModel& model, float scale);

// Paints page, seal and QR image with `painter` in page pixels (the page's top-left at the origin). The
// seal and the QR image may be null; the QR image is scaled into its square (whole pixels) and
// drawn in black and white.
void ComposeOfdPage(QPainter& painter, const QImage& page, const QImage& seal, const QImage* qr, float scale);
// The same into a new image of the page's size (Format_ARGB32_Premultiplied).
QImage ComposeOfdPage(const QImage& page, const QImage& seal, const QImage* qr, float scale);

}  // namespace quillet
