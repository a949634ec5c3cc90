#include "print/document_pages.h"

#include <QPainter>
#include <algorithm>

#include "common/codecs.h"
#include "ofd/ofd_loader.h"
#include "ofd/ofd_page_composer.h"
#include "pdf/image_decode.h"
#include "pdf/qr_image.h"

namespace quillet {
namespace {

constexpr double kMillimetresPerInch = 25.4;

// A deep copy of an engine image (B, G, R, A bytes are Format_ARGB32 on little-endian machines).
QImage CopyOf(const std::shared_ptr<const PageImage>& image) {
  if (!image || image->Width() <= 0 || image->Height() <= 0) return {};
  return QImage(image->Data(), image->Width(), image->Height(), image->Stride(), QImage::Format_ARGB32).copy();
}

// Paper is white: transparent parts of the page print as white.
QImage OnWhite(const QImage& page) {
  if (page.isNull()) return {};
  QImage opaque(page.size(), QImage::Format_RGB32);
  opaque.fill(Qt::white);
  QPainter painter(&opaque);
  painter.drawImage(0, 0, page);
  painter.end();
  return opaque;
}

}  // namespace

DocumentPages::DocumentPages(const std::string& path, bool ofd, int dpi, PdfHost* host)
    : path_(path), ofd_(ofd), dpi_(dpi), engine_(host) {
  if (ofd_) {
    model_ = std::make_unique<OfdModel>(LoadOfdDocument(path_));
    // Every page, as the windows show it, with the annotations marked for print.
    count_ = model_->opened ? int(std::max<size_t>(1, model_->pages.size())) : 0;
    return;
  }
  engine_.Reset();
  engine_.SetResolution(dpi_);
  engine_.SetCurrentPage(1);
  engine_.Open(AnsiToUtf8(path_));
  count_ = engine_.State().document ? engine_.PageCount() : 0;
}

DocumentPages::~DocumentPages() = default;

QImage DocumentPages::Page(int number) {
  if (number < 1 || number > count_) return {};
  return OnWhite(ofd_ ? OfdPage(number) : EnginePage(number));
}

QImage DocumentPages::OfdPage(int number) {
  const float scale = float(dpi_ / kMillimetresPerInch);
  OfdRenderOptions options;
  options.pageIndex = size_t(number - 1);
  options.printing = true;
  options.decoder = [this](const std::string& bytes) { return CopyOf(DecodePicture(engine_, bytes)); };
  if (!pictures_) pictures_ = std::make_shared<OfdPictureCache>();
  options.pictures = pictures_;
  const OfdPageImages images = RenderOfdPageImages(*model_, scale, options);
  QImage qr;
  if (model_->hasQrImage && number == 1) qr = CopyOf(DecodeQrImage(engine_, model_->qrImage));
  return ComposeOfdPage(images, qr.isNull() ? nullptr : &qr);
}

QImage DocumentPages::EnginePage(int number) {
  if (number != engine_.CurrentPage()) {
    engine_.SetCurrentPage(number);
    engine_.ShowPage(true, true);
  }
  // Not copied: Page() paints it onto white at once, while the engine still holds it.
  const std::shared_ptr<const PageImage> image = engine_.Image();
  if (!image || image->Width() <= 0 || image->Height() <= 0) return {};
  return QImage(image->Data(), image->Width(), image->Height(), image->Stride(), QImage::Format_ARGB32);
}

PrintRect ContentBoxOf(const QImage& image) {
  constexpr int kNearWhite = 245;  // paler than this does not show on paper
  const QImage page = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                          ? image
                          : image.convertToFormat(QImage::Format_ARGB32);
  int left = page.width(), right = -1, top = page.height(), bottom = -1;
  for (int y = 0; y < page.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(page.constScanLine(y));
    for (int x = 0; x < page.width(); ++x) {
      const QRgb p = row[x];
      if (qRed(p) >= kNearWhite && qGreen(p) >= kNearWhite && qBlue(p) >= kNearWhite) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {};
  return {double(left), double(top), double(right - left + 1), double(bottom - top + 1)};
}

}  // namespace quillet
