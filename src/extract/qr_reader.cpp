#include "extract/qr_reader.h"

// zxing-cpp 1.4 hands out text as UTF-8 only when asked to.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace quillet::extract {

std::vector<std::string> ReadQrCodes(const PageImage& image) {
  std::vector<std::string> texts;
  if (image.Width() <= 0 || image.Height() <= 0 || !image.Data()) return texts;
  ZXing::ImageView view(image.Data(), image.Width(), image.Height(), ZXing::ImageFormat::BGRX, image.Stride());
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  hints.setTryHarder(true);
  hints.setTryRotate(true);
  for (const auto& result : ZXing::ReadBarcodes(view, hints)) {
    if (result.isValid()) texts.push_back(result.text());
  }
  return texts;
}

}  // namespace quillet::extract
