/*
 * Converts text between code pages by way of UTF-32 code points, and holds the URL, Base64, hex
 * and MD5 encoders. ConvertText decodes and then encodes; AnsiToWide and WideToAnsi each use one
 * half of that path and handle UTF-16 themselves. Text ends at its first zero, whereas Base64, hex
 * and MD5 take bytes by length. A null code page means the active one, which is looked up once per
 * run. When iconv_open fails, the failure is logged and the conversion gives an empty string.
 */
#include "codecs.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "log.h"

namespace quillet {
namespace {

// The pointer stays valid because ActiveCodePage returns a static string.
const char* OrActive(const char* codePage) { return codePage ? codePage : ActiveCodePage().c_str(); }

bool IsUtf8Name(const char* name) { return strcasecmp(name, "UTF-8") == 0 || strcasecmp(name, "UTF8") == 0; }

// Decodes into code points; an invalid or truncated sequence becomes one U+FFFD and the walk skips a
// single byte, as the Windows converters do.
std::u32string Decode(std::string_view text, const char* from) {
  std::u32string out;
  // The LE suffix fixes the byte order and keeps iconv from writing a byte order mark, which would
  // otherwise arrive as a first code point.
  iconv_t cd = iconv_open("UTF-32LE", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    LogLine("codecs", std::string("iconv_open ") + from + " failed");
    return out;
  }
  // Room for one code point per input byte. Should that not be enough, E2BIG leads to another
  // round with the buffer emptied.
  std::vector<char> buf(text.size() * 4 + 16);
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  while (inLeft > 0) {
    char* outPtr = buf.data();
    size_t outLeft = buf.size();
    size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    size_t produced = (buf.size() - outLeft) / 4;
    for (size_t i = 0; i < produced; ++i) {
      const unsigned char* p = reinterpret_cast<unsigned char*>(buf.data()) + i * 4;
      out.push_back(char32_t(p[0]) | char32_t(p[1]) << 8 | char32_t(p[2]) << 16 | char32_t(p[3]) << 24);
    }
    // iconv stops with `in` at the bad byte, and what it produced before that has already been
    // collected. Stepping over the byte and resetting the state lets the rest decode: the UTF-8
    // bytes 41 FF 42 give A, U+FFFD, B.
    if (rc == size_t(-1) && (errno == EILSEQ || errno == EINVAL)) {
      out.push_back(U'\uFFFD');
      ++in;
      --inLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    } else if (rc == size_t(-1) && errno != E2BIG) {
      break;
    }
  }
  iconv_close(cd);
  return out;
}

// Whether iconv's UTF-8 decoder takes the whole text: shortest forms only, no surrogates, nothing above
// U+10FFFF. Such text converts from UTF-8 to UTF-8 unchanged.
bool IsValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char lead = p[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The second byte's range rules out overlong forms (E0, F0), surrogates (ED) and beyond U+10FFFF (F4).
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    // C0 and C1 are left out because they could only start overlong forms of characters below
    // U+0080.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // The length test comes first, so the bytes read after it lie within the text.
    if (n - i < length || p[i + 1] < low || p[i + 1] > high) return false;
    for (size_t k = 2; k < length; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// UTF-8 by hand: iconv one code point at a time is the slow part of reading a document's text.
std::string EncodeUtf8(const std::u32string& points) {
  std::string out;
  out.reserve(points.size() * 3);
  for (char32_t cp : points) {
    if (cp == 0) break;
    if (cp < 0x80) {
      out.push_back(char(cp));
    } else if (cp < 0x800) {
      out.push_back(char(0xC0 | (cp >> 6)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp >= 0xD800 && cp < 0xE000) {
      out.push_back('?');  // a lone surrogate has no UTF-8 form
    } else if (cp < 0x10000) {
      // U+53D1 splits into 5, 0F and 11 (hex), giving E5 8F 91.
      out.push_back(char(0xE0 | (cp >> 12)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp <= 0x10FFFF) {
      out.push_back(char(0xF0 | (cp >> 18)));
      out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
      out.push_back('?');
    }
  }
  return out;
}

// Encodes code points one at a time so a character the target lacks can be replaced by "?".
std::string Encode(const std::u32string& points, const char* to) {
  if (IsUtf8Name(to)) return EncodeUtf8(points);
  std::string out;
  iconv_t cd = iconv_open(to, "UTF-32LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    LogLine("codecs", std::string("iconv_open ") + to + " failed");
    return out;
  }
  out.reserve(points.size() * 2);
  for (char32_t cp : points) {
    if (cp == 0) break;
    // Laid out low byte first to match the UTF-32LE given to iconv_open, whatever the machine's
    // own order.
    unsigned char unit[4] = {static_cast<unsigned char>(cp), static_cast<unsigned char>(cp >> 8),
                             static_cast<unsigned char>(cp >> 16), static_cast<unsigned char>(cp >> 24)};
    char* in = reinterpret_cast<char*>(unit);
    size_t inLeft = 4;
    char buf[16];
    char* outPtr = buf;
    size_t outLeft = sizeof buf;
    if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == size_t(-1)) {
      // Clears whatever state the failed character left, so that the next one starts afresh.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      out.push_back('?');
      continue;
    }
    out.append(buf, sizeof buf - outLeft);
  }
  iconv_close(cd);
  return out;
}

std::string_view UpToZero(std::string_view text) {
  size_t zero = text.find('\0');
  return zero == std::string_view::npos ? text : text.substr(0, zero);
}

}  // namespace

const std::string& ActiveCodePage() {
  // Reads the locale from the environment, so the result does not depend on an earlier setlocale
  // call. The plain C locale reports ASCII, which could not carry Chinese text; UTF-8 stands in
  // for it, as it does when the locale is unknown.
  static const std::string name = [] {
    std::string result = "UTF-8";
    locale_t env = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (env) {
      std::string codeset = nl_langinfo_l(CODESET, env);
      freelocale(env);
      if (!codeset.empty() && codeset != "ANSI_X3.4-1968" && codeset != "ASCII") result = codeset;
    }
    return result;
  }();
  return name;
}

std::string ConvertText(std::string_view text, const char* from, const char* to) {
  text = UpToZero(text);
  if (text.empty()) return {};
  // Valid UTF-8 is copied as it is. Malformed UTF-8 takes the long way, so that its bad bytes
  // become U+FFFD.
  if (IsUtf8Name(from) && IsUtf8Name(to) && IsValidUtf8(text)) return std::string(text);
  return Encode(Decode(text, from), to);
}

std::string Utf8ToAnsi(std::string_view utf8, const char* codePage) {
  return ConvertText(utf8, kUtf8, OrActive(codePage));
}

std::string AnsiToUtf8(std::string_view ansi, const char* codePage) {
  return ConvertText(ansi, OrActive(codePage), kUtf8);
}

std::u16string AnsiToWide(std::string_view ansi, const char* codePage) {
  std::u16string out;
  for (char32_t cp : Decode(UpToZero(ansi), OrActive(codePage))) {
    if (cp == 0) break;
    if (cp >= 0x10000) {
      // U+20000 leaves 0x10000, whose upper ten bits are 0x40 and lower ten 0, giving D840 DC00.
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

std::string WideToAnsi(std::u16string_view wide, const char* codePage) {
  std::u32string points;
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t u = wide[i];
    if (u == 0) break;
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) {
      // The increment consumes the low half, so the loop does not meet it again as a lone
      // surrogate.
      u = 0x10000 + ((u - 0xD800) << 10) + (wide[++i] - 0xDC00);
    } else if (u >= 0xD800 && u < 0xE000) {
      u = U'\uFFFD';
    }
    points.push_back(u);
  }
  return Encode(points, OrActive(codePage));
}

std::string GbkToUtf8(std::string_view gbk) { return ConvertText(gbk, kGbk, kUtf8); }

std::string UrlEncode(std::string_view text, const char* codePage) {
  const char* from = OrActive(codePage);
  // UTF-8 input skips ConvertText, so malformed bytes are escaped unchanged instead of becoming
  // U+FFFD.
  std::string utf8 = IsUtf8Name(from) ? std::string(UpToZero(text)) : ConvertText(text, from, kUtf8);
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(utf8.size() * 3);
  for (unsigned char c : utf8) {
    // Everything else but whitespace is escaped, punctuation included: "-" becomes %2D. The ranges
    // are spelled out because isalnum depends on the locale.
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      out.push_back(char(c));
    } else if (c == ' ' || (c >= '\t' && c <= '\r')) {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string Base64Encode(const void* data, size_t size) {
  if (size == 0) return {};
  // The extra byte takes the zero EVP_EncodeBlock appends: 4 bytes need 8 characters, so 9 are set
  // aside and the resize drops the last.
  std::string out(4 * ((size + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), static_cast<const unsigned char*>(data),
                          static_cast<int>(size));
  out.resize(n > 0 ? size_t(n) : 0);
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  if (text.empty()) return std::string();
  size_t padding = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    if (c == '=') {
      // "=" may stand only in the last two places, and the next branch refuses anything after it,
      // so "Q=Q=" and "QQ=A" both fail.
      if (i + 2 < text.size()) return std::nullopt;
      ++padding;
    } else if (!alpha || padding > 0) {
      return std::nullopt;
    }
  }
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes: "QQ==" returns 3, and taking off 2 leaves the
  // single byte "A".
  out.resize(size_t(n) - padding);
  return out;
}

std::string HexLower(const void* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::string hex;
  hex.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    hex.push_back(digits[bytes[i] >> 4]);
    hex.push_back(digits[bytes[i] & 15]);
  }
  return hex;
}

// ok_ is computed from ctx_, so the class must declare ctx_ first. A failure here or in Update
// sticks, and FinishHex then returns an empty string, so callers can test just the end result.
Md5Digest::Md5Digest() : ctx_(EVP_MD_CTX_new()), ok_(ctx_ && EVP_DigestInit_ex(ctx_, EVP_md5(), nullptr) == 1) {}

Md5Digest::~Md5Digest() { EVP_MD_CTX_free(ctx_); }

bool Md5Digest::Update(const void* data, size_t size) {
  ok_ = ok_ && EVP_DigestUpdate(ctx_, data, size) == 1;
  return ok_;
}

std::string Md5Digest::FinishHex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!ok_ || EVP_DigestFinal_ex(ctx_, digest, &len) != 1) return {};
  // The context is used up: a further Update is refused and a second FinishHex returns an empty
  // string.
  ok_ = false;
  return HexLower(digest, len);
}

std::string Md5Hex(std::string_view bytes) {
  Md5Digest md5;
  md5.Update(bytes.data(), bytes.size());
  return md5.FinishHex();
}

std::string FormatAmount2(float amount) {
  // Large enough for any float: the biggest has 39 digits before the point.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2lf", static_cast<double>(amount));
  return buf;
}

size_t GbkLength(std::string_view text) {
  size_t length = 0;
  // Counts without converting to GBK: ASCII is 1, anything else 2, including U+FFFD for a bad
  // byte. "A发" gives 3.
  for (char32_t cp : Decode(UpToZero(text), ActiveCodePage().c_str())) length += cp < 0x80 ? 1 : 2;
  return length;
}

}  // namespace quillet
