#include "invoice/invoice_text.h"

#include <regex>
#include <vector>

namespace quillet {
namespace {

constexpr std::string_view kFullWidthSpace = "\xE3\x80\x80";
constexpr std::string_view kYuanSigns[] = {"\xC2\xA5", "\xEF\xBF\xA5"};  // ¥ and ￥

std::string WithoutBlanks(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s.substr(i, kFullWidthSpace.size()) == kFullWidthSpace) {
      i += kFullWidthSpace.size();
    } else if (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n') {
      ++i;
    } else {
      out.push_back(s[i++]);
    }
  }
  return out;
}

}  // namespace

std::string TrimBlanks(std::string_view s) {
  auto blankAt = [&](size_t i, size_t* len) {
    if (s.substr(i, kFullWidthSpace.size()) == kFullWidthSpace) return *len = kFullWidthSpace.size(), true;
    if (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n') return *len = 1, true;
    return false;
  };
  size_t len = 0;
  while (!s.empty() && blankAt(0, &len)) s.remove_prefix(len);
  while (!s.empty()) {
    if (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n') {
      s.remove_suffix(1);
    } else if (s.size() >= kFullWidthSpace.size() && s.substr(s.size() - kFullWidthSpace.size()) == kFullWidthSpace) {
      s.remove_suffix(kFullWidthSpace.size());
    } else {
      break;
    }
  }
  return std::string(s);
}

std::string NormalizeDate(std::string_view text) {
  static const std::regex re(R"((\d{4})(?:年|-|/|\.)?(\d{1,2})(?:月|-|/|\.)?(\d{1,2}))");
  std::string s = WithoutBlanks(text);
  std::smatch m;
  if (!std::regex_search(s, m, re)) return "";
  auto two = [](const std::string& v) { return v.size() == 1 ? "0" + v : v; };
  return m[1].str() + "-" + two(m[2].str()) + "-" + two(m[3].str());
}

std::string NormalizeAmount(std::string_view text) {
  static const std::regex re(R"(-?\d+(\.\d+)?)");
  std::string s = WithoutBlanks(text);
  for (auto sign : kYuanSigns) {
    for (size_t at; (at = s.find(sign)) != std::string::npos;) s.erase(at, sign.size());
  }
  std::string plain;
  for (char c : s) {
    if (c != ',') plain.push_back(c);
  }
  return std::regex_match(plain, re) ? plain : "";
}

std::string AmountInWords(std::string_view text) {
  static const char* const kDigits[] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
  static const char* const kSmall[] = {"", "拾", "佰", "仟"};
  static const char* const kGroups[] = {"", "万", "亿"};
  std::string plain = NormalizeAmount(text);
  if (plain.empty() || plain[0] == '-') return "";
  size_t dot = plain.find('.');
  std::string whole = plain.substr(0, dot);
  std::string fraction = dot == std::string::npos ? "" : plain.substr(dot + 1);
  // Round to fen by the third decimal.
  if (whole.empty() || whole.size() > 12) return "";
  long long fen = std::stoll(whole);
  int jiao = fraction.size() > 0 ? fraction[0] - '0' : 0;
  int f = fraction.size() > 1 ? fraction[1] - '0' : 0;
  long long total = fen * 100 + jiao * 10 + f + (fraction.size() > 2 && fraction[2] >= '5' ? 1 : 0);
  long long yuan = total / 100;
  jiao = int(total / 10 % 10);
  f = int(total % 10);

  std::string out;
  if (yuan > 0) {
    // A run of zeros reads as one 零 before the next non-zero digit; 万 and 亿 only after a group that
    // holds a digit.
    const std::string digits = std::to_string(yuan);
    const size_t n = digits.size();
    bool zero = false;
    long long scale = 1;
    for (size_t i = 1; i < n; ++i) scale *= 10;
    for (size_t i = 0; i < n; ++i, scale /= 10) {
      const size_t p = n - 1 - i;
      const int d = digits[i] - '0';
      if (d == 0) {
        zero = true;
      } else {
        if (zero) out += kDigits[0];
        zero = false;
        out += std::string(kDigits[d]) + kSmall[p % 4];
      }
      if (p % 4 == 0 && p > 0 && (yuan / scale) % 10000 != 0) out += kGroups[p / 4];
    }
    out += "圆";
  }
  if (jiao == 0 && f == 0) return out.empty() ? "零圆整" : out + "整";
  if (jiao > 0) {
    out += std::string(kDigits[jiao]) + "角";
  } else if (!out.empty()) {
    out += kDigits[0];
  }
  out += f > 0 ? std::string(kDigits[f]) + "分" : std::string("整");
  return out;
}

}  // namespace quillet
