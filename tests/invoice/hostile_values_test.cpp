// Values of absurd length, as a crafted invoice file or service answer carries them. Each is refused in
// linear time; a recursive matcher once overflowed the stack on them.
#include <gtest/gtest.h>

#include <string>

#include "invoice/code_rules.h"
#include "invoice/invoice_text.h"
#include "invoice/qr_text.h"

namespace quillet {
namespace {

std::string Repeat(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// These two must stay above kHostile, which copies them while the file's globals are initialised
// in order of definition.
const std::string kDigits30k(30000, '7');
const std::string kDigits60k(60000, '7');

const std::string kHostile[] = {
    kDigits30k,
    kDigits60k,
    "¥" + kDigits60k,
    "-" + kDigits60k,
    "1." + kDigits60k,
    Repeat("¥", 30000) + "1",
    Repeat("1,", 30000),
    Repeat(" ", 30000) + kDigits30k,
    "2020年" + kDigits60k,
    Repeat("2020-", 12000),
    kDigits30k + "%",
    Repeat("*", 60000),
};

// The QR texts carry the long value once in the code's place and once in the amount's, with
// ordinary values around it. Only the first 12 bytes go into a failure message.
TEST(HostileValues, RefusedByEveryReader) {
  for (const std::string& text : kHostile) {
    const std::string head = text.substr(0, 12);
    EXPECT_EQ(NormalizeAmount(text), "") << head;
    EXPECT_EQ(NormalizeDate(text), "") << head;
    EXPECT_EQ(AmountInWords(text), "") << head;
    EXPECT_FALSE(IsDecimalNumber(text)) << head;
    EXPECT_FALSE(IsValidAmount(text)) << head;
    EXPECT_FALSE(IsValidInvoiceCode(text)) << head;
    EXPECT_FALSE(IsValidInvoiceNumber(text)) << head;
    EXPECT_FALSE(IsValidCodeAndNumber(text, text)) << head;
    EXPECT_FALSE(ParseInvoiceQr("01,10," + text + ",25577301,181.14,20201112,58569302723370975117,")) << head;
    EXPECT_FALSE(ParseInvoiceQr("01,10,032001900311,25577301," + text + ",20201112,58569302723370975117,")) << head;
  }
}

// The length bound sits well above any printed value: a 40-character number still reads.
TEST(HostileValues, BoundLiesAboveRealValues) {
  const std::string forty = "1234567890.12345678901234567890123456789";
  // Ties the literal to the constant, so that the text one character longer below is exactly the
  // first length refused.
  ASSERT_EQ(forty.size(), kMaxValueLength);
  EXPECT_EQ(NormalizeAmount(forty), forty);
  EXPECT_EQ(NormalizeAmount(forty + "1"), "");
  EXPECT_EQ(NormalizeAmount("¥ 1,234,567,890.12"), "1234567890.12");
  // With its padding this text is 56 bytes, more than kMaxValueLength, and must still read: blanks
  // around a value do not get it refused.
  EXPECT_EQ(NormalizeDate("  2020 年 11 月 12 日  " + std::string(30, ' ')), "2020-11-12");
}

// Counts the bytes of the number a text starts with. A point belongs to it only when a digit
// follows, so "7." gives 1, and "1.2.3" stops at 3. A minus without a digit after it gives 0. No
// length bound applies: all 60,000 digits are counted.
TEST(HostileValues, DecimalPrefix) {
  struct Case {
    const char* text;
    size_t length;
  } cases[] = {{"12", 2}, {"-3.25", 5}, {"7.", 1},    {"7.x", 1}, {"-", 0},  {"-.5", 0},
               {".5", 0}, {"", 0},      {"1.2.3", 3}, {"12%", 2}, {"a1", 0}, {"0.0", 3}};
  for (const Case& c : cases) EXPECT_EQ(DecimalPrefixLength(c.text), c.length) << c.text;
  EXPECT_EQ(DecimalPrefixLength(kDigits60k), kDigits60k.size());
}

}  // namespace
}  // namespace quillet
