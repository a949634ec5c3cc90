/*
 * Decodes urlencoded bodies and digit strings, giving nullopt for malformed input; ParseForm
 * splits at "&" and at the first "=" before it calls Decode, so an escaped %26 or %3D becomes data
 * and not a separator.
 */
#include "server/form_body.h"

namespace quillet::server {
namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      // Both hex digits must lie inside the text: "%4" has size 2, so 0 + 2 >= 2 refuses it, while
      // "%41" gives 4 * 16 + 1 = 65, an "A".
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(char(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}
}  // namespace

std::optional<std::map<std::string, std::string>> ParseForm(std::string_view body) {
  std::map<std::string, std::string> fields;
  size_t start = 0;
  // With <=, an empty body or a trailing "&" yields one last empty piece, which is skipped.
  while (start <= body.size()) {
    size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view pair = body.substr(start, end - start);
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      if (eq == std::string_view::npos) return std::nullopt;
      auto name = Decode(pair.substr(0, eq));
      auto value = Decode(pair.substr(eq + 1));
      if (!name || !value || name->empty()) return std::nullopt;
      if (!fields.emplace(std::move(*name), std::move(*value)).second) return std::nullopt;
    }
    start = end + 1;
  }
  return fields;
}

std::optional<int64_t> ParseDigits(std::string_view text, size_t max_digits) {
  // Eighteen nines stay below int64_t's limit of about 9.2e18, so the sum cannot overflow even for
  // a larger max_digits.
  if (text.empty() || text.size() > max_digits || text.size() > 18) return std::nullopt;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace quillet::server
