#pragma once
// The engine's BGRA page image as a QImage, and the pictures of an OFD document that only MuPDF decodes.
// Header-only and QtGui-only.
#include <QImage>
#include <QtGlobal>
#include <memory>
#include <utility>

#include "ofd/ofd_loader.h"
#include "ofd/ofd_renderer.h"
#include "pdf/image_decode.h"
#include "pdf/page_image.h"
#include "pdf/qr_image.h"

namespace quillet {

// A QImage over the same pixels (no copy). Every copy of the QImage holds a reference to the page
// image, so the pixels outlive the engine's next draw while shown.
inline QImage WrapPageImage(std::shared_ptr<const PageImage> image) {
  if (!image || image->Width() <= 0 || image->Height() <= 0) return QImage();
  // B, G, R, A bytes are Format_ARGB32 on little-endian machines.
  static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "page images are BGRA in memory");
  auto* keep = new std::shared_ptr<const PageImage>(std::move(image));
  const PageImage& pixels = **keep;
  return QImage(
      pixels.Data(), pixels.Width(), pixels.Height(), pixels.Stride(), QImage::Format_ARGB32,
      [](void* holder) { delete static_cast<std::shared_ptr<const PageImage>*>(holder); }, keep);
}

// The invoice's QR image decoded with `engine` (which is reset), or a null QImage when the invoice has
// none or it does not decode.
inline QImage DecodeOfdQrImage(PdfEngine& engine, const OfdModel& model) {
  if (!model.hasQrImage) return {};
  return WrapPageImage(DecodeQrImage(engine, model.qrImage));
}

// A picture decoder for the OFD renderer (JBIG2 and TIFF pictures) over `engine`. The engine must outlive
// the decoder; the pictures are copied out of it.
inline OfdRenderer::PictureDecoder OfdPictureDecoder(PdfEngine& engine) {
  return [&engine](const std::string& bytes) { return WrapPageImage(DecodePicture(engine, bytes)).copy(); };
}

}  // namespace quillet
