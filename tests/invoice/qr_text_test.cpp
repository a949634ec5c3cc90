/*
 * Follows a scanned QR text to the values a user sees. ParseInvoiceQr splits the text into typed
 * fields, InvoiceFromQr turns those into an InvoiceData, and ScanFillFor picks what goes into the
 * entry form, while IsCompleteScan decides whether text still being typed has reached its end.
 * Full-width commas count as separators just like ASCII ones. Text that is no invoice gives an
 * empty result.
 */
#include "invoice/qr_text.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

// The fully digital rows have a 20-digit number with neither code nor check code; the others carry
// a code and an 8-digit number. The date gains dashes, but the amount stays as written, so 57 is
// not padded.
TEST(InvoiceQrText, BothForms) {
  struct Case {
    const char* text;
    const char* kind;
    const char* code;
    const char* number;
    const char* amount;
    const char* date;
    const char* check;
    bool digital;
  } cases[] = {
      {"01,10,032001900311,25577301,181.14,20201112,58569302723370975117,989C,", "10", "032001900311", "25577301",
       "181.14", "2020-11-12", "58569302723370975117", false},
      // no trailing comma, an amount without decimals
      {"01,10,031001900511,04875996,57,20200420,77669856890717802165,64CF", "10", "031001900511", "04875996", "57",
       "2020-04-20", "77669856890717802165", false},
      {"01,31,,25322000000337005189,8819.60,20250722,,BB34", "31", "", "25322000000337005189", "8819.60", "2025-07-22",
       "", true},
      // full-width commas, a line end from the scanner
      {"01，51，，26359134169000269088，30.00，20260421，，b457\r\n", "51", "", "26359134169000269088", "30.00",
       "2026-04-21", "", true},
  };
  for (const auto& c : cases) {
    auto qr = ParseInvoiceQr(c.text);
    // The checks below dereference qr, so a row that fails to parse has to end the test here.
    ASSERT_TRUE(qr) << c.text;
    EXPECT_EQ(qr->kind, c.kind);
    EXPECT_EQ(qr->code, c.code);
    EXPECT_EQ(qr->number, c.number);
    EXPECT_EQ(qr->amount, c.amount);
    EXPECT_EQ(qr->issueDate, c.date);
    EXPECT_EQ(qr->checkCode, c.check);
    EXPECT_EQ(qr->fullyDigital, c.digital);
  }
}

// The first three texts contain no comma at all; the others are near misses, the last one ending
// after the number.
TEST(InvoiceQrText, NotInvoiceTexts) {
  for (const char* text : {"", "hello", "C1030311000455202006229013100000510000000001c3a8",
                           "02,10,032001900311,25577301,181.14,20201112,5856,989C",  // version
                           "01,10,032001900311,25577301,181.14,2020111,5856,989C",   // short date
                           "01,10,032001900311,2557730x,181.14,20201112,5856,989C",  // number
                           "01,31,,2532200000033700518,8819.60,20250722,,BB34",      // 19 digits, no code
                           "01,10,032001900311,25577301"})
    EXPECT_FALSE(ParseInvoiceQr(text)) << text;
}

// The one amount in the text means different things: the older form fills amount and leaves total
// empty, the fully digital form does the reverse. The missing value is left empty, not computed.
TEST(InvoiceQrText, DataByForm) {
  auto older = InvoiceFromQr(*ParseInvoiceQr("01,10,032001900311,25577301,181.14,20201112,585693,989C"), "x");
  EXPECT_EQ(older.amount, "181.14");
  EXPECT_EQ(older.total, "");
  EXPECT_EQ(older.checkCode, "585693");
  EXPECT_FALSE(older.fullyDigital());
  auto digital = InvoiceFromQr(*ParseInvoiceQr("01,31,,25322000000337005189,8819.60,20250722,,BB34"), "x");
  EXPECT_EQ(digital.total, "8819.60");
  EXPECT_EQ(digital.amount, "");
  EXPECT_TRUE(digital.fullyDigital());
  EXPECT_TRUE(digital.identified());
}

}  // namespace
}  // namespace quillet

#include "invoice/scan_fill.h"

namespace quillet {
namespace {

TEST(ScanFill, CompleteWhileTyping) {
  const std::string full = "01,10,032001900311,25577301,181.14,20201112,58569302723370975117,989C,";
  // A trailing comma ends the text at once; without it, the check sum has to reach four
  // characters, so a text ending in 989 is still incomplete.
  EXPECT_TRUE(IsCompleteScan(full));
  EXPECT_TRUE(IsCompleteScan(full.substr(0, full.size() - 1)));   // seven commas and the check sum
  EXPECT_FALSE(IsCompleteScan(full.substr(0, full.size() - 2)));  // still typing the check sum
  EXPECT_FALSE(IsCompleteScan("01,10,0320"));
  EXPECT_TRUE(IsCompleteScan("01，31，，25322000000337005189，8819.60，20250722，，BB34"));
}

// The second value depends on the invoice: the last six digits of the check code
// (58569302723370975117 gives 975117), the amount before tax, or the total. The last row differs
// from the first in one digit of the code, yet gets no label or second value, so the kind field
// alone does not decide.
TEST(ScanFill, ValuesByKind) {
  struct Case {
    const char* text;
    const char* code;
    const char* number;
    const char* label;
    const char* second;
  } cases[] = {
      {"01,10,032001900311,25577301,181.14,20201112,58569302723370975117,989C,", "032001900311", "25577301",
       "校验码后六位：", "975117"},
      {"01,01,3200191130,25577301,181.14,20201112,,989C,", "3200191130", "25577301", "开具金额(不含税):", "181.14"},
      {"01,31,,25322000000337005189,8819.60,20250722,,BB34", "", "25322000000337005189", "价税合计:", "8819.60"},
      {"01,10,032001900301,25577301,181.14,20201112,58569302723370975117,989C,", "032001900301", "25577301", "", ""},
  };
  for (const auto& c : cases) {
    auto fill = ScanFillFor(c.text);
    ASSERT_TRUE(fill) << c.text;
    EXPECT_EQ(fill->code, c.code);
    EXPECT_EQ(fill->number, c.number);
    EXPECT_EQ(fill->label, c.label);
    EXPECT_EQ(fill->secondValue, c.second);
  }
  EXPECT_EQ(ScanFillFor("01,31,,25322000000337005189,8819.60,20250722,,BB34")->date, "2025-07-22");
  EXPECT_FALSE(ScanFillFor("hello, world"));
}

}  // namespace
}  // namespace quillet
