#pragma once
// The page controls the document controller puts into "mainframe": the ui page control over a PDF
// engine image (shared pixels, no copy) or over an OFD page composed as it is printed.
#include <memory>

#include "ofd/ofd_page_composer.h"
#include "pdf/page_image.h"
#include "ui/page_view.h"

namespace quillet {

ui::PageView* NewPdfPageWidget(std::shared_ptr<const PageImage> image);
// The page with its seal and QR image (null when the invoice has none) placed as printed.
ui::PageView* NewOfdPageWidget(const OfdPageImages& images, const std::shared_ptr<const PageImage>& qr);

}  // namespace quillet
