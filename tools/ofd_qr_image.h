#pragma once
// Glue between the two engines for an OFD invoice's JBIG2 QR image: the PDF engine decodes it, the OFD
// page composer draws it. Header-only so every caller (the tool now; the page widget and printing later)
// uses the same few lines without the engines including each other.
#include <QImage>

#include <memory>
#include <utility>

#include "ofd/ofd_loader.h"
#include "pdf/page_image.h"
#include "pdf/qr_image.h"

namespace quillet {

// A QImage over the engine's BGRA pixels, without copying. The QImage holds a reference to the page
// image, released when the last QImage sharing these pixels is destroyed.
inline QImage WrapPageImage(std::shared_ptr<const PageImage> image) {
  if (!image) return {};
  auto* keep = new std::shared_ptr<const PageImage>(std::move(image));
  const PageImage& pixels = **keep;
  return QImage(
      pixels.Data(), pixels.Width(), pixels.Height(), pixels.Stride(), QImage::Format_ARGB32,
      [](void* info) { delete static_cast<std::shared_ptr<const PageImage>*>(info); }, keep);
}

// The invoice's QR image decoded with `engine` (which is reset), or a null QImage when the invoice has
// none or it does not decode.
inline QImage DecodeOfdQrImage(PdfEngine& engine, const OfdModel& model) {
  if (!model.hasQrImage) return {};
  return WrapPageImage(DecodeQrImage(engine, model.qrImage));
}

}  // namespace quillet
