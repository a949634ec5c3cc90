#pragma once
#include <optional>
#include <string>

#include "pdf/page_image.h"
#include "support/test_env.h"

namespace quillet::test {

// Saves the image as a PNG in a temporary folder and returns what zbarimg reads from it (first symbol).
std::optional<std::string> ReadQr(const PageImage& image);

}  // namespace quillet::test
