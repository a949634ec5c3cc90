#pragma once
// Decoding of a picture file's bytes (PNG, JPEG, JBIG2, ... what MuPDF reads) into a BGRA image on white.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "pdf/page_image.h"
#include "pdf/pdf_engine.h"

namespace quillet {

struct PictureSize {
  int width = 0;
  int height = 0;
};

// The size a picture's header states, read without decoding a pixel (with the engine's context, made
// when it has none); nullopt when MuPDF does not know the bytes.
std::optional<PictureSize> PictureHeaderSize(PdfEngine& engine, const std::string& bytes);

// The picture at its own size, or scaled up by a whole factor (each pixel repeated, at most 16 times) so
// its shorter side has at least `minSide` pixels: small QR images read better with room around each
// module. Decodes with the engine's context (made when it has none; an open document stays open) and
// makes the result its page image. Null when MuPDF cannot decode the bytes, the picture is larger than
// kMaxDecodedSide on a side or kMaxDecodedPixels in all, or the engine's read budget (read_budget.h) is out
// of time or has no room for it; the scaling up stops short of those too. 30 million pixels at 4 bytes
// stay below the 128 MB Qt allows an image read from a file, as for the pictures Qt decodes itself
// (OfdRenderer::kMaxPicturePixels).
inline constexpr int kMaxDecodedSide = 8192;
inline constexpr int64_t kMaxDecodedPixels = 30'000'000;
std::shared_ptr<const PageImage> DecodePicture(PdfEngine& engine, const std::string& bytes, int minSide = 0);

}  // namespace quillet
