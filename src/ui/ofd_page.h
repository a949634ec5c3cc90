#pragma once
// The OFD page control: the page with its seal and QR image placed exactly as they are printed.
#include <memory>

#include "ofd/ofd_page_composer.h"

namespace quillet {
class PageImage;
}

namespace quillet::ui {

class PageView;

// Composes page, seal and QR image (null when the invoice has none; the engine's 144 × 144 BGRA image)
// with the composition shared with printing, and shows the result.
PageView* NewOfdPageView(const OfdPageImages& images, const std::shared_ptr<const PageImage>& qr);

}  // namespace quillet::ui
