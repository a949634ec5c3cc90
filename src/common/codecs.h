#pragma once
// Text conversions, base64 and URL encoding. Stateless; safe on any thread.
//
// Inside Quillet text is a byte string in the active code page (the locale's character set, UTF-8 on
// Linux). Code pages are iconv charset names ("UTF-8", "CP936", ...). Conversions never fail: bytes that
// are invalid in the source become U+FFFD, characters the target lacks become "?" (the target's default
// character), and results stop at the first zero character.
#include <openssl/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

inline constexpr const char* kUtf8 = "UTF-8";
inline constexpr const char* kGbk = "CP936";

// The locale's character set; a plain C/POSIX locale counts as UTF-8, as file names on Linux are.
const std::string& ActiveCodePage();

std::string ConvertText(std::string_view text, const char* from, const char* to);

std::string Utf8ToAnsi(std::string_view utf8, const char* codePage = nullptr);
std::string AnsiToUtf8(std::string_view ansi, const char* codePage = nullptr);
std::u16string AnsiToWide(std::string_view ansi, const char* codePage = nullptr);
std::string WideToAnsi(std::u16string_view wide, const char* codePage = nullptr);
std::string GbkToUtf8(std::string_view gbk);

// Letters and digits stay, white space becomes "+", every other UTF-8 byte becomes %XX (upper case).
// The input is in the given code page (the active one by default) and is taken to UTF-8 first.
std::string UrlEncode(std::string_view text, const char* codePage = nullptr);

std::string Base64Encode(const void* data, size_t size);
inline std::string Base64Encode(std::string_view bytes) { return Base64Encode(bytes.data(), bytes.size()); }
// Strict RFC 4648 decoding (padding required, no white space); nullopt for anything else.
std::optional<std::string> Base64Decode(std::string_view text);

// Bytes as lowercase hexadecimal digits, two per byte.
std::string HexLower(const void* data, size_t size);

// MD5 fed piece by piece (OpenSSL); FinishHex gives the 32 lowercase digits, or empty when OpenSSL failed.
class Md5Digest {
 public:
  Md5Digest();
  ~Md5Digest();
  Md5Digest(const Md5Digest&) = delete;
  Md5Digest& operator=(const Md5Digest&) = delete;
  bool Update(const void* data, size_t size);
  std::string FinishHex();

 private:
  EVP_MD_CTX* ctx_;
  bool ok_;
};

std::string Md5Hex(std::string_view bytes);

// "%.2lf" of the amount: exactly two decimals, no thousands separator.
std::string FormatAmount2(float amount);

// Length of the text in GBK bytes (a CJK character counts two), used where layouts size text.
size_t GbkLength(std::string_view text);

}  // namespace quillet
