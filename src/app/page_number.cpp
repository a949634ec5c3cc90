/*
 * Reads a page number from typed text and turns it into a page to go to, or into nothing when no
 * move is due.
 */
#include "app/page_number.h"

#include <climits>

namespace quillet {

int LeadingNumber(std::string_view text) {
  size_t i = 0;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
  while (i < text.size() && space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > INT_MAX) {
      // The magnitude of INT_MIN does not fit an int, so it is held as long long: "-2147483648"
      // exceeds INT_MAX, becomes 2147483648 here and is negated below.
      value = negative ? -(long long)INT_MIN : INT_MAX;
      break;
    }
  }
  return int(negative ? -value : value);
}

std::optional<int> TypedPage(std::string_view text, int currentPage, int pageCount) {
  const int n = LeadingNumber(text);
  if (n == currentPage || n > pageCount || n < 1) return std::nullopt;
  return n;
}

}  // namespace quillet
