#pragma once
// Decoding of a picture file's bytes (PNG, JPEG, JBIG2, ... what MuPDF reads) into a BGRA image on white.
#include <memory>
#include <string>

#include "pdf/page_image.h"
#include "pdf/pdf_engine.h"

namespace quillet {

// The picture at its own size, or scaled up so its shorter side has at least `minSide` pixels (small
// QR images read better with room around each module). Borrows `engine` as DecodeQrImage does. Null when
// MuPDF cannot decode the bytes or the picture is larger than kMaxDecodedSide on a side.
inline constexpr int kMaxDecodedSide = 8192;
std::shared_ptr<const PageImage> DecodePicture(PdfEngine& engine, const std::string& bytes, int minSide = 0);

}  // namespace quillet
