/*
 * Pins down, with tables of inputs and expected answers, how an invoice's code and number decide
 * its kind, which typed fields are accepted, and how the fields become a check request. The kind
 * links these parts: it picks the label of the fourth field and whether that value is sent as jym
 * or as kpje. One date test builds its years from the clock and the other passes a fixed day, so
 * neither expires.
 */
#include "invoice/code_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "common/dates.h"

namespace quillet {
namespace {

// In the 12-digit codes starting with 0 only the last two digits vary here: 11 gives 10, 04 gives
// 04, 01 gives 99. In the 10-digit ones the eighth digit varies: 1 and 5 give 01, 3 and 6 give 04,
// 2 gives 99. A kind does not prove a code valid: the one with a bar gets 03 here and is refused
// by IsValidInvoiceCode.
TEST(InvoiceKind, FromCode) {
  struct Case {
    const char* code;
    const char* kind;
  } cases[] = {
      {"032001900311", "10"}, {"032001900304", "04"}, {"032001900305", "04"}, {"032001900306", "11"},
      {"032001900307", "11"}, {"042001700112", "14"}, {"032001900317", "15"}, {"032001900313", "08"},
      {"032001900301", "99"}, {"144031539110", "10"}, {"111001571071", "10"}, {"132001720311", "03"},
      {"132001710311", "99"}, {"|32001720311", "03"}, {"3200191130", "01"},   {"3200191530", "01"},
      {"3200191330", "04"},   {"3200191630", "04"},   {"3200191230", "99"},   {"", "99"},
      {"12345", "99"},
  };
  for (const auto& c : cases) EXPECT_EQ(InvoiceKindOf(c.code), c.kind) << c.code;
}

// An empty code with 20 digits is fully digital, and with 19 it is 99; once a code is given, the
// code decides.
TEST(InvoiceKind, FullyDigitalPair) {
  EXPECT_EQ(InvoiceKindOf("", "25322000000337005189"), kKindFullyDigital);
  EXPECT_EQ(InvoiceKindOf("", "2532200000033700518"), "99");
  EXPECT_EQ(InvoiceKindOf("032001900311", "25577301"), "10");
}

TEST(InvoiceRules, Code) {
  struct Case {
    const char* code;
    bool ok;
  } cases[] = {
      {"032001900311", true},
      {"032001900301", false},
      {"132001720311", true},
      // a bar in first place is not a digit
      {"|32001720311", false},
      {"3200191130", true},
      {"3200190130", false},
      {"3200191131", false},
      {"3200191230", false},
      {"", false},
      {"03200190031", false},
      {"0320019003111", false},
      {" 032001900311", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidInvoiceCode(c.code), c.ok) << c.code;
}

// The two number lengths are not interchangeable in a pair: 8 digits need a valid code, 20 digits
// need an empty one.
TEST(InvoiceRules, NumberAndPair) {
  EXPECT_TRUE(IsValidInvoiceNumber("25577301"));
  EXPECT_TRUE(IsValidInvoiceNumber("25322000000337005189"));
  for (const char* bad : {"2557730", "255773011", "2557 301", "", "2532200000033700518"})
    EXPECT_FALSE(IsValidInvoiceNumber(bad)) << bad;

  EXPECT_TRUE(IsValidCodeAndNumber("032001900311", "25577301"));
  EXPECT_TRUE(IsValidCodeAndNumber("", "25322000000337005189"));
  EXPECT_FALSE(IsValidCodeAndNumber("", "25577301"));
  EXPECT_FALSE(IsValidCodeAndNumber("032001900311", "25322000000337005189"));
  EXPECT_FALSE(IsValidCodeAndNumber("032001900301", "25577301"));
}

// The accepted years run from five before the current one to one after it.
TEST(InvoiceRules, IssueDate) {
  const std::string y = std::to_string(CurrentYear());
  const std::string y5 = std::to_string(CurrentYear() - 5);
  const std::string y6 = std::to_string(CurrentYear() - 6);
  const std::string next = std::to_string(CurrentYear() + 1);
  struct Case {
    std::string date;
    bool ok;
  } cases[] = {
      {y + "-07-05", true},  {y5 + "-01-01", true}, {y6 + "-12-31", false}, {next + "-01-01", true},
      {y + "-13-01", false}, {y + "-00-01", true},  {y + "-01-32", true},   {y + "-01-33", false},
      {y + "/01/01", false}, {y + "--01-01", true}, {y + "-01", false},     {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidIssueDate(c.date), c.ok) << c.date;
}

// The fields compare as numbers: as text, "2024-2-29" would sort after "2024-02-29" and wrongly
// count as future. A text that does not read as a date is not future.
TEST(InvoiceRules, FutureIssueDate) {
  const Date today{2024, 2, 29};
  struct Case {
    const char* date;
    bool future;
  } cases[] = {
      {"2024-03-01", true}, {"2024-2-30", true},   {"2025-01-01", true},   {"2024-02-29", false},
      {"2024-2-29", false}, {"2024-02-28", false}, {"2023-12-31", false},  {"", false},
      {"2024-03", false},   {"abcd-ef-gh", false}, {"2025-01-01-", false}, {"2024--03-01", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsFutureDate(c.date, today), c.future) << c.date;
}

TEST(InvoiceRules, AmountAndTail) {
  for (const char* ok : {"181", "181.1", "181.14", "0.01", "10000.00"}) EXPECT_TRUE(IsValidAmount(ok)) << ok;
  for (const char* bad : {"0", "0.0", "0.00", "00", "012", "1.234", "-1", "1.", ""})
    EXPECT_FALSE(IsValidAmount(bad)) << bad;
  EXPECT_TRUE(IsValidCheckCodeTail("975117"));
  for (const char* bad : {"97511", "9751170", "97511a", ""}) EXPECT_FALSE(IsValidCheckCodeTail(bad)) << bad;
}

TEST(InvoiceRules, LabelsAndRequest) {
  EXPECT_EQ(SecondValueLabel("01"), "开具金额(不含税):");
  EXPECT_EQ(SecondValueLabel("10"), "校验码后六位：");
  EXPECT_EQ(SecondValueLabel("03"), "不含税价:");
  EXPECT_EQ(SecondValueLabel("15"), "车价合计:");
  EXPECT_EQ(SecondValueLabel("02"), "合计金额:");
  EXPECT_EQ(SecondValueLabel(kKindFullyDigital), "价税合计:");
  EXPECT_EQ(SecondValueLabel("99"), "");

  // Kind 10 sends the fourth value as jym and fills kpje with 100000; the other two send it as
  // kpje and fill jym with zeros.
  auto tail = MakeCheckRequest("032001900311", "25577301", "2020-11-12", "975117");
  EXPECT_EQ(tail.jym, "975117");
  EXPECT_EQ(tail.kpje, "100000");
  auto amount = MakeCheckRequest("3200191130", "25577301", "2020-11-12", "181.14");
  EXPECT_EQ(amount.jym, "000000");
  EXPECT_EQ(amount.kpje, "181.14");
  auto digital = MakeCheckRequest("", "25322000000337005189", "2025-07-22", "8819.60");
  EXPECT_EQ(digital.fpdm, "");
  EXPECT_EQ(digital.jym, "000000");
  EXPECT_EQ(digital.kpje, "8819.60");
}

}  // namespace
}  // namespace quillet
