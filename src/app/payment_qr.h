#pragma once
// The QR symbol of an order's payment address, as the payment window shows it.
#include <QImage>
#include <optional>
#include <string>

namespace quillet {

// Only addresses a phone's browser or a payment app can open are shown as a QR code.
bool IsPaymentUrl(const std::string& url);

struct PaymentQr {
  int modules = 0;  // width of the symbol in modules
  QImage image;     // 8 × 8 pixels per module, no quiet zone: dark modules black, light ones white
};

// Encodes the text (version chosen to fit, error correction H, 8-bit, case kept); nullopt when it cannot
// be encoded (too long for a QR symbol).
std::optional<PaymentQr> EncodePaymentQr(const std::string& text);

}  // namespace quillet
