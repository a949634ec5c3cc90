/*
 * Brings printed dates, amounts and rates into one plain form and spells totals in capital
 * numerals. The normalizers first drop blanks, then refuse overlong texts, and answer with an
 * empty text when nothing fits, so callers test for emptiness instead of handling errors.
 * AmountInWords builds on NormalizeAmount and can rely on plain digits with at most one point. The
 * scanners work on bytes and compare full-width characters as whole byte sequences.
 */
#include "invoice/invoice_text.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "invoice/invoice_data.h"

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

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// `count` digits at `at`.
bool DigitsAt(std::string_view s, size_t at, size_t count) {
  // Testing `at` first keeps the unsigned subtraction from wrapping round.
  if (at > s.size() || s.size() - at < count) return false;
  for (size_t i = at; i < at + count; ++i) {
    if (!IsDigit(s[i])) return false;
  }
  return true;
}

// Length of the separator at `at`: `word` ("年" or "月"), '-', '/' or '.'; 0 when there is none.
size_t SeparatorAt(std::string_view s, size_t at, std::string_view word) {
  // A separator may be looked for just past the end, where reading s[at] would be out of bounds.
  if (at >= s.size()) return 0;
  if (s[at] == '-' || s[at] == '/' || s[at] == '.') return 1;
  return s.substr(at, word.size()) == word ? word.size() : 0;
}

}  // namespace

size_t DecimalPrefixLength(std::string_view text) {
  size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
  const size_t whole = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  // No digit after the optional minus means no number, so "-" and ".5" give 0.
  if (i == whole) return 0;
  // The point counts only with a digit behind it: "12." gives 2 and "-3.5x" gives 4.
  if (i + 1 < text.size() && text[i] == '.' && IsDigit(text[i + 1])) {
    i += 2;
    while (i < text.size() && IsDigit(text[i])) ++i;
  }
  return i;
}

bool IsDecimalNumber(std::string_view text) {
  // The length is tested before the scan, so an overlong text is refused without being read.
  return !text.empty() && text.size() <= kMaxValueLength && DecimalPrefixLength(text) == text.size();
}

std::string TrimBlanks(std::string_view s) {
  // Gives the blank's length through `len`, since a full-width space takes three bytes and must be
  // removed whole.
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
  const std::string s = WithoutBlanks(text);
  if (s.size() > kMaxValueLength) return "";
  // Four digits for the year, then one or two for the month and for the day, each optionally after a
  // separator: the leftmost start that reads, preferring a separator and two digits where both read.
  for (size_t start = 0; start + 4 <= s.size(); ++start) {
    if (!DigitsAt(s, start, 4)) continue;
    // The loops try the stricter reading first. "2020-1-5" fails with a two-digit month, then
    // reads as month 1 and day 5 and gives "2020-01-05"; "20201112" has no marks and falls through
    // to the unmarked reading, month 11 and day 12.
    for (bool yearMark : {true, false}) {
      size_t monthAt = start + 4;
      if (yearMark) {
        const size_t n = SeparatorAt(s, monthAt, "年");
        if (n == 0) continue;
        monthAt += n;
      }
      for (size_t monthDigits : {2, 1}) {
        if (!DigitsAt(s, monthAt, monthDigits)) continue;
        for (bool monthMark : {true, false}) {
          size_t dayAt = monthAt + monthDigits;
          if (monthMark) {
            const size_t n = SeparatorAt(s, dayAt, "月");
            if (n == 0) continue;
            dayAt += n;
          }
          for (size_t dayDigits : {2, 1}) {
            if (!DigitsAt(s, dayAt, dayDigits)) continue;
            auto two = [](std::string_view v) { return v.size() == 1 ? "0" + std::string(v) : std::string(v); };
            return s.substr(start, 4) + "-" + two(std::string_view(s).substr(monthAt, monthDigits)) + "-" +
                   two(std::string_view(s).substr(dayAt, dayDigits));
          }
        }
      }
    }
  }
  return "";
}

std::string NormalizeAmount(std::string_view text) {
  const std::string s = WithoutBlanks(text);
  if (s.size() > 2 * kMaxValueLength) return "";  // room for yuan signs and thousands commas
  std::string plain;
  for (size_t i = 0; i < s.size();) {
    bool sign = false;
    for (auto yuan : kYuanSigns) {
      if (s.compare(i, yuan.size(), yuan) == 0) {
        i += yuan.size();
        sign = true;
        break;
      }
    }
    // Back to the loop's length test, because a yuan sign may be the last thing in the text.
    if (sign) continue;
    if (s[i] != ',') plain.push_back(s[i]);
    ++i;
  }
  return IsDecimalNumber(plain) ? plain : "";
}

std::string AmountInWords(std::string_view text) {
  static const char* const kDigits[] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
  static const char* const kSmall[] = {"", "拾", "佰", "仟"};
  static const char* const kGroups[] = {"", "万", "亿"};
  std::string plain = NormalizeAmount(text);
  // Negative amounts have no wording here and count as no amount.
  if (plain.empty() || plain[0] == '-') return "";
  size_t dot = plain.find('.');
  std::string whole = plain.substr(0, dot);
  std::string fraction = dot == std::string::npos ? "" : plain.substr(dot + 1);
  // Round to fen by the third decimal.
  if (whole.empty() || whole.size() > 12) return "";
  // Despite its name this holds the whole yuan; the next lines add the decimals and turn the sum
  // into fen.
  long long fen = std::stoll(whole);
  int jiao = fraction.size() > 0 ? fraction[0] - '0' : 0;
  int f = fraction.size() > 1 ? fraction[1] - '0' : 0;
  // Rounding on the total in fen lets a carry run through: "0.995" becomes 99 + 1 = 100 fen, which
  // is one yuan with no jiao or fen.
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
    // `scale` becomes the power of ten of the leading digit and shrinks along with the position
    // `p`, counted from the right.
    for (size_t i = 1; i < n; ++i) scale *= 10;
    for (size_t i = 0; i < n; ++i, scale /= 10) {
      const size_t p = n - 1 - i;
      const int d = digits[i] - '0';
      if (d == 0) {
        zero = true;
      } else {
        // Zeros are only remembered until a digit follows, so trailing ones stay silent: 10600
        // gives "壹万零陆佰".
        if (zero) out += kDigits[0];
        zero = false;
        out += std::string(kDigits[d]) + kSmall[p % 4];
      }
      // The quotient modulo 10000 is the value of the four-digit group that ends here. For
      // 100000000 it is 1 at 亿 and 0 at 万, so the result is "壹亿" without a 万.
      if (p % 4 == 0 && p > 0 && (yuan / scale) % 10000 != 0) out += kGroups[p / 4];
    }
    out += "圆";
  }
  // `out` is empty when there are no whole yuan, so zero needs a wording of its own.
  if (jiao == 0 && f == 0) return out.empty() ? "零圆整" : out + "整";
  if (jiao > 0) {
    out += std::string(kDigits[jiao]) + "角";
  } else if (!out.empty()) {
    // Fen without jiao need a 零 after the yuan: "1.05" gives "壹圆零伍分", but "0.05" just "伍分".
    out += kDigits[0];
  }
  out += f > 0 ? std::string(kDigits[f]) + "分" : std::string("整");
  return out;
}

std::string TaxRatesText(const InvoiceData& data) {
  std::vector<std::string> rates;
  // Rates are compared after trimming, so "13%" and " 13%" count as one. The linear search keeps
  // the order of first appearance, goods before passages.
  auto add = [&](const std::string& printed) {
    const std::string rate = TrimBlanks(printed);
    if (!rate.empty() && std::find(rates.begin(), rates.end(), rate) == rates.end()) rates.push_back(rate);
  };
  for (const GoodsLine& g : data.goods) add(g.taxRate);
  for (const PassageLine& p : data.passages) add(p.taxRate);
  std::string out;
  for (const std::string& rate : rates) out += (out.empty() ? "" : "、") + rate;
  return out;
}

}  // namespace quillet
