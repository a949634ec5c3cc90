/*
 * Draws tokens and numeric codes from OpenSSL's generator and computes digests as hex text.
 * Nothing is kept between calls. A failing draw gives nullopt, a failing digest an empty string.
 */
#include "server/secrets.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstdint>

#include "common/codecs.h"

namespace quillet::server {

std::optional<std::string> NewToken() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return std::nullopt;
  return HexLower(bytes, sizeof bytes);
}

std::optional<std::string> NewNumericCode(int digits) {
  std::string code;
  // Counts digits rather than draws, so a rejected byte is simply replaced by another; zero or
  // fewer digits give an empty code.
  while (int(code.size()) < digits) {
    unsigned char b;
    if (RAND_bytes(&b, 1) != 1) return std::nullopt;
    if (b >= 250) continue;  // 250 = 25 * 10: drop the tail so every digit is equally likely
    code.push_back(char('0' + b % 10));
  }
  return code;
}

std::string Sha256Hex(std::string_view text) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(text.data(), text.size(), md, &n, EVP_sha256(), nullptr) != 1) return {};
  return HexLower(md, n);
}

std::string HmacSha256Hex(std::string_view key, std::string_view text) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
            md, &n)) {
    return {};
  }
  return HexLower(md, n);
}

bool SameSecret(std::string_view a, std::string_view b) {
  // The sizes are compared first because CRYPTO_memcmp reads a.size() bytes from both texts.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace quillet::server
