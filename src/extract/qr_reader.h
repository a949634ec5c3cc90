#pragma once
// Reading QR symbols from an engine's BGRA image with zxing-cpp.
#include <optional>
#include <string>
#include <vector>

#include "pdf/page_image.h"

namespace quillet::extract {

// The texts of every QR symbol found in the image (UTF-8), in zxing's order.
std::vector<std::string> ReadQrCodes(const PageImage& image);

}  // namespace quillet::extract
