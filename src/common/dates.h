#pragma once
// Date and time texts for time stamps and date pickers. Local time throughout.
#include <ctime>
#include <string>
#include <string_view>

namespace quillet {

struct Date {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;
  bool operator==(const Date& o) const { return year == o.year && month == o.month && day == o.day; }
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// "2021-07-05 09:03:07": sortable time stamps.
std::string NowText();
std::string FormatTimestamp(const std::tm& local);
// Tomorrow as "2021-7-6" (no padding).
std::string TomorrowText();
std::string DateText(const Date& date);

Date AddDays(Date date, int days);
Date TodayDate();
Date YearAgoMonthStart();
Date YearAgoMonthStart(const Date& today);
// "Y-M-D..." (at least 8 characters, two "-"), else the first day of this month a year ago.
Date ParseDateText(std::string_view text);
int CurrentYear();

}  // namespace quillet
