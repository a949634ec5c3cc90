#include "extract/qr_reader.h"

#include <algorithm>

// zxing-cpp 1.4 hands out text as UTF-8 only when asked to.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace quillet::extract {

std::vector<std::string> ReadQrCodes(const PageImage& image) {
  std::vector<std::string> texts;
  if (image.Width() <= 0 || image.Height() <= 0 || !image.Data()) return texts;
  ZXing::ImageView view(image.Data(), image.Width(), image.Height(), ZXing::ImageFormat::BGRX, image.Stride());
  // A picture that holds one upright symbol on white and nothing else (most invoices embed theirs so) reads
  // at a fraction of a search's cost; anything else is searched. Only a nearly square image can be one.
  const int longer = std::max(image.Width(), image.Height()), shorter = std::min(image.Width(), image.Height());
  if (longer * 4 <= shorter * 5) {
    ZXing::DecodeHints pure;
    pure.setFormats(ZXing::BarcodeFormat::QRCode);
    pure.setIsPure(true);
    pure.setTryHarder(false);
    pure.setTryRotate(false);
    pure.setTryDownscale(false);
    pure.setBinarizer(ZXing::Binarizer::FixedThreshold);
    const ZXing::Result single = ZXing::ReadBarcode(view, pure);
    if (single.isValid()) return {single.text()};
  }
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
