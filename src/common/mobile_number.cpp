/*
 * Checks the form of a number only; testing the length first keeps the indexing in range.
 */
#include "common/mobile_number.h"

namespace quillet {

bool IsMobileNumber(std::string_view text) {
  if (text.size() != 11 || text[0] != '1' || text[1] < '3' || text[1] > '9') return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace quillet
