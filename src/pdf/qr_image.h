#pragma once
// Decoding of an OFD invoice's JBIG2 QR image through MuPDF.
#include <memory>
#include <string>

#include "pdf/page_image.h"
#include "pdf/pdf_engine.h"

namespace quillet {

inline constexpr int kQrImageSize = 144;

// Draws the first image of a JBIG2 file (the whole entry's bytes) into a 144 × 144 BGRA image, on
// white. Borrows `engine`: it is reset (any open document is dropped) and the result becomes its page
// image. Null when MuPDF cannot decode the bytes, or under the engine's read budget (read_budget.h) when
// it is out of time or the page the header states has more pixels than the budget has room for.
std::shared_ptr<const PageImage> DecodeQrImage(PdfEngine& engine, const std::string& jbig2);
// Any other picture: DecodePicture (image_decode.h).

}  // namespace quillet
