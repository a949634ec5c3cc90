/*
 * Decides whether an address may be shown as a QR code and draws the symbol with libqrencode, one
 * black square per dark module on a white image.
 */
#include "app/payment_qr.h"

#include <qrencode.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace quillet {
namespace {
constexpr int kModulePixels = 8;

// Only `s` is lowered, so `prefix` must be given in lower case.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i) {
    if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  }
  return true;
}
}  // namespace

bool IsPaymentUrl(const std::string& url) {
  return (StartsWithNoCase(url, "http://") && url.size() > 7) || (StartsWithNoCase(url, "https://") && url.size() > 8);
}

std::optional<PaymentQr> EncodePaymentQr(const std::string& text) {
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_H, QR_MODE_8, 1),
                                                       &QRcode_free);
  if (!code || code->width <= 0) return std::nullopt;
  const int w = code->width;
  PaymentQr qr;
  qr.modules = w;
  qr.image = QImage(w * kModulePixels, w * kModulePixels, QImage::Format_RGB888);
  qr.image.fill(Qt::white);
  for (int y = 0; y < w; ++y) {
    for (int x = 0; x < w; ++x) {
      // Only the lowest bit of a module's byte says dark or light; libqrencode uses the others for
      // the module's role.
      if (!(code->data[y * w + x] & 1)) continue;
      for (int dy = 0; dy < kModulePixels; ++dy) {
        // RGB888 has 3 bytes per pixel: module x = 2 starts at byte 2 * 8 * 3 = 48 and fills 24.
        uchar* line = qr.image.scanLine(y * kModulePixels + dy) + x * kModulePixels * 3;
        std::fill(line, line + kModulePixels * 3, uchar(0));
      }
    }
  }
  return qr;
}

}  // namespace quillet
