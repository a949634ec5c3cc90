/*
 * Checks that IsMobileNumber accepts eleven digits and nothing around them, since blanks are
 * refused, not trimmed.
 */
#include "common/mobile_number.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(MobileNumber, OneThenThreeToNineThenNineDigits) {
  // A bar in second place is tried because a pattern class such as [3|4] would let it through.
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"13800138000", true},   {"16612345678", true},
      {"19912345678", true},   {"14700000000", true},
      {"12800138000", false},  {"10800138000", false},
      {"1|800138000", false},  {"1|812345678", false},
      {"1380013800", false},   {"138001380000", false},
      {" 13800138000", false}, {"13800138000 ", false},
      {"1380013800a", false},  {"", false},
      {"23800138000", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsMobileNumber(c.text), c.ok) << c.text;
}

}  // namespace
}  // namespace quillet
