#pragma once
// The page controls the document controller puts into "mainframe".
#include <QWidget>
#include <memory>

#include "ofd/ofd_page_composer.h"
#include "pdf/page_image.h"

namespace quillet {

// A PDF engine page; the widget keeps the image alive while it shows it.
QWidget* NewPdfPageWidget(std::shared_ptr<const PageImage> image);
// An OFD page with its seal and QR image (null when the invoice has none), placed as printed.
QWidget* NewOfdPageWidget(OfdPageImages images, std::shared_ptr<const PageImage> qr);

}  // namespace quillet
