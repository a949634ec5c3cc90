#pragma once
// A minimal JBIG2 encoder for test fixtures: one page holding one generic region, arithmetic coded
// (template 0, nominal adaptive pixels, no typical prediction). Enough to give the QR decoder real files.
#include <string>
#include <vector>

namespace quillet::test {

// rows[y][x] true = black. Every pixel is repeated `scale` times both ways.
std::string EncodeJbig2(const std::vector<std::vector<bool>>& rows, int scale = 1);

}  // namespace quillet::test
