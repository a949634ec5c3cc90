/*
 * Checks date arithmetic, date parsing and the text forms of dates and times. Most expectations
 * are fixed calendar dates; those that depend on today are compared with other helpers of the same
 * header, so they hold in any year.
 */
#include "common/dates.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

// The rows cover the century rule (1900 has no 29 February, 2000 has one) and steps backwards.
// From 2020-12-31, 60 days are 31 in January, 28 in February and one more: 2021-03-01.
TEST(Dates, AddDaysCrossesMonthsAndYears) {
  struct Case {
    Date from;
    int days;
    Date to;
  } cases[] = {
      {{2020, 2, 28}, 1, {2020, 2, 29}},  {{2021, 2, 28}, 1, {2021, 3, 1}},   {{2021, 12, 31}, 1, {2022, 1, 1}},
      {{1900, 2, 28}, 1, {1900, 3, 1}},   {{2000, 2, 28}, 1, {2000, 2, 29}},  {{2021, 1, 31}, 365, {2022, 1, 31}},
      {{2020, 12, 31}, 60, {2021, 3, 1}}, {{2021, 3, 1}, -1, {2021, 2, 28}},  {{2020, 3, 1}, -1, {2020, 2, 29}},
      {{2022, 1, 1}, -1, {2021, 12, 31}}, {{2021, 7, 5}, -366, {2020, 7, 4}},
  };
  for (const auto& c : cases) {
    Date got = AddDays(c.from, c.days);
    EXPECT_EQ(got, c.to) << c.from.year << "-" << c.from.month << "-" << c.from.day << " +" << c.days << " gave "
                         << got.year << "-" << got.month << "-" << got.day;
  }
}

TEST(Dates, TimestampTextIsPaddedAndSortable) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so 6 is July.
  t.tm_year = 2021 - 1900;
  t.tm_mon = 6;
  t.tm_mday = 5;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  EXPECT_EQ(FormatTimestamp(t), "2021-07-05 09:05:07");
  EXPECT_EQ(NowText().size(), 19u);
}

TEST(Dates, ParseDateText) {
  EXPECT_EQ(ParseDateText("2021-07-01"), (Date{2021, 7, 1}));
  EXPECT_EQ(ParseDateText("2021-7-1xx"), (Date{2021, 7, 1}));
  // Text that gives no real date yields this date instead of an error.
  Date fallback = YearAgoMonthStart();
  EXPECT_EQ(ParseDateText("20210701"), fallback);
  EXPECT_EQ(ParseDateText(""), fallback);
  EXPECT_EQ(ParseDateText("1-2"), fallback);
  EXPECT_EQ(ParseDateText("2021-13-45"), fallback);
  EXPECT_EQ(ParseDateText("2021-02-29"), fallback);
  EXPECT_EQ(ParseDateText("2020-02-29"), (Date{2020, 2, 29}));
  EXPECT_EQ(fallback.day, 1);
  EXPECT_EQ(fallback.year, CurrentYear() - 1);
}

TEST(Dates, TomorrowAndYearAgo) {
  EXPECT_EQ(YearAgoMonthStart({2021, 7, 15}), (Date{2020, 7, 1}));
  EXPECT_EQ(DateText({2021, 7, 6}), "2021-7-6");
  EXPECT_EQ(TomorrowText(), DateText(AddDays(TodayDate(), 1)));
}

}  // namespace
}  // namespace quillet
