/*
 * Reads the local clock as dates and texts, and does calendar arithmetic on plain year-month-day
 * values. The clock is read through LocalNow, while day arithmetic goes through timegm, so the
 * time zone decides which day today is but not how days are counted. Text that holds no calendar
 * date turns into a default date, so callers of the parser see no error.
 */
#include "dates.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace quillet {
namespace {
std::tm LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}
}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A month out of range gets 31, which also keeps the index below inside the table.
  if (month < 1 || month > 12) return 31;
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

std::string FormatTimestamp(const std::tm& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec);
  return buf;
}

std::string NowText() { return FormatTimestamp(LocalNow()); }

std::string DateText(const Date& d) {
  return std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day);
}

std::string TomorrowText() { return DateText(AddDays(TodayDate(), 1)); }

// The calendar date `days` after `d`, normalised by timegm (UTC: no daylight saving shifts a day).
std::optional<Date> Normalised(const Date& d, int days) {
  std::tm t{};
  t.tm_year = d.year - 1900;
  t.tm_mon = d.month - 1;
  // The day may run past the month's end: 31 January plus 1 is day 32, which timegm rewrites in t
  // as 1 February.
  t.tm_mday = d.day + days;
  t.tm_hour = 12;
  t.tm_isdst = 0;
  if (timegm(&t) == std::time_t(-1)) return std::nullopt;
  return Date{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday};
}

Date AddDays(Date d, int days) {
  // Without this test timegm would roll month 13 into January of the next year.
  if (d.month < 1 || d.month > 12) return d;
  return Normalised(d, days).value_or(d);
}

Date TodayDate() {
  std::tm t = LocalNow();
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday};
}

Date YearAgoMonthStart(const Date& today) { return {today.year - 1, today.month, 1}; }
Date YearAgoMonthStart() { return YearAgoMonthStart(TodayDate()); }

Date ParseDateText(std::string_view text) {
  size_t dashes = 0;
  for (char c : text) dashes += c == '-';
  if (text.size() < 8 || dashes < 2) return YearAgoMonthStart();
  std::vector<std::string> pieces;
  size_t start = 0;
  // The loop goes one step past the end to take the text after the last dash, so two dashes give
  // the three pieces read below.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '-') {
      pieces.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // atoi stops at the first non-digit: "05 09:03" gives day 5.
  const Date date{std::atoi(pieces[0].c_str()), std::atoi(pieces[1].c_str()), std::atoi(pieces[2].c_str())};
  // A day that is not in the calendar (2021-13-45, 2021-2-30) is no date.
  if (date.year < 1 || date.month < 1 || date.month > 12 || date.day < 1 ||
      date.day > DaysInMonth(date.year, date.month))
    return YearAgoMonthStart();
  return date;
}

int CurrentYear() { return LocalNow().tm_year + 1900; }

}  // namespace quillet
