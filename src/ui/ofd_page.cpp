/*
 * Composes the OFD page into one image, passing a null pointer when the QR image is null, and
 * returns it in a new view without a parent.
 */
#include "ui/ofd_page.h"

#include "ui/page_view.h"

namespace quillet::ui {

PageView* NewOfdPageView(const OfdPageImages& images, const std::shared_ptr<const PageImage>& qr) {
  const QImage qr_image = WrapPageImage(qr);
  return new PageView(ComposeOfdPage(images, qr_image.isNull() ? nullptr : &qr_image));
}

}  // namespace quillet::ui
