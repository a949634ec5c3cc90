/*
 * Builds page controls from engine images: a PDF image is wrapped as it is, an OFD page is first
 * composed with its seal and QR.
 */
#include "app/page_widgets.h"

namespace quillet {

ui::PageView* NewPdfPageWidget(std::shared_ptr<const PageImage> image) {
  return new ui::PageView(ui::WrapPageImage(std::move(image)));
}

ui::PageView* NewOfdPageWidget(const OfdPageImages& images, const std::shared_ptr<const PageImage>& qr) {
  const QImage qrImage = ui::WrapPageImage(qr);
  // The composer gets a null pointer, not an empty image, when there is no QR.
  return new ui::PageView(ComposeOfdPage(images.page, images.seal, qrImage.isNull() ? nullptr : &qrImage, images.scale));
}

}  // namespace quillet
