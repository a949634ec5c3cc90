#pragma once
// Random secrets and their stored form. Tokens and codes come from OpenSSL's generator; only the SHA-256
// of a token is ever stored.
#include <optional>
#include <string>
#include <string_view>

namespace quillet::server {

// 32 random bytes as 64 lowercase hex digits; nullopt when the generator fails.
std::optional<std::string> NewToken();
// A uniformly drawn code of `digits` decimal digits (leading zeros kept).
std::optional<std::string> NewNumericCode(int digits);
// SHA-256 of the text as 64 lowercase hex digits.
std::string Sha256Hex(std::string_view text);
// HMAC-SHA256 of the text under the key, as 64 lowercase hex digits (empty when OpenSSL fails).
std::string HmacSha256Hex(std::string_view key, std::string_view text);
// Comparison whose time does not depend on where the texts differ.
bool SameSecret(std::string_view a, std::string_view b);

}  // namespace quillet::server
