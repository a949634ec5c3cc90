/*
 * Draws document pages as opaque images for printing and measures which part of an image leaves
 * ink. RenderPageForPrint works on any open document, while DocumentPages owns its document and
 * draws through it at one fixed resolution. ContentBoxOf scans a finished image, and its box tells
 * the placement which margins may be cut.
 */
#include "print/document_pages.h"

#include <QPainter>
#include <algorithm>

#include "document/open_document.h"
#include "document/qt_page_image.h"

namespace quillet {

QImage RenderPageForPrint(Document& document, int number, float dpi, const std::atomic<bool>* stop) {
  if (number < 1 || number > document.PageCount()) return {};
  PageRequest request;
  request.page = number;
  request.dpi = dpi;
  request.printing = true;
  request.stop = stop;
  const RenderedPage rendered = document.Render(request);
  const QImage page = WrapPageImage(rendered.image);
  if (page.isNull()) return {};
  // Paper is white: transparent parts of the page print as white.
  QImage opaque(page.size(), QImage::Format_RGB32);
  opaque.fill(Qt::white);
  QPainter painter(&opaque);
  painter.drawImage(0, 0, page);
  painter.end();
  return opaque;
}

DocumentPages::DocumentPages(const std::string& path, int dpi, PdfHost* host)
    : document_(OpenDocument(path, host)), dpi_(dpi) {}

DocumentPages::~DocumentPages() = default;

QImage DocumentPages::Page(int number) {
  if (!document_) return {};
  return RenderPageForPrint(*document_, number, float(dpi_));
}

PrintRect ContentBoxOf(const QImage& image) {
  constexpr int kNearWhite = 245;  // paler than this does not show on paper
  // The scan reads each row as QRgb, so other formats are converted to 32 bits first.
  const QImage page = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                          ? image
                          : image.convertToFormat(QImage::Format_ARGB32);
  // The bounds start inverted so that the first inked pixel sets all four; right stays -1 on a
  // blank page.
  int left = page.width(), right = -1, top = page.height(), bottom = -1;
  for (int y = 0; y < page.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(page.constScanLine(y));
    for (int x = 0; x < page.width(); ++x) {
      const QRgb p = row[x];
      // One channel below the limit is enough to count: pure yellow (255, 255, 0) prints.
      if (qRed(p) >= kNearWhite && qGreen(p) >= kNearWhite && qBlue(p) >= kNearWhite) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {};
  // Both edges are inclusive, hence the + 1: ink in columns 10 to 19 is 10 wide.
  return {double(left), double(top), double(right - left + 1), double(bottom - top + 1)};
}

}  // namespace quillet
