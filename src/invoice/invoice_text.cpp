#include "invoice/invoice_text.h"

#include <regex>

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

}  // namespace quillet
