/*
 * Derives an invoice's kind from digit positions in its code and checks the values a user enters
 * before a verification request is built. The kind steers the rest: it picks the label of the
 * second value and decides which request field that value lands in. The functions keep no state,
 * and malformed input yields a false result or the unknown kind rather than an error.
 */
#include "invoice/code_rules.h"

#include <cstdlib>
#include <vector>

#include "common/dates.h"
#include "invoice/invoice_text.h"

namespace quillet {
namespace {

bool IsDigits(std::string_view s, size_t n) {
  if (s.size() != n) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// atoi of a piece: leading digits, 0 when none.
int LeadingNumber(const std::string& s) { return std::atoi(s.c_str()); }

}  // namespace

std::string InvoiceKindOf(std::string_view code) {
  std::string kind = kKindUnknown;
  if (code.size() == 12) {
    // These codes start with 1 and their eighth digit is not 2, so the positional rules below
    // would leave them unknown; they must be matched first.
    static const char* const kOrdinaryElectronic[] = {"144031539110", "131001570151", "133011501118", "111001571071"};
    for (const char* c : kOrdinaryElectronic) {
      if (code == c) return "10";
    }
    char first = code[0];
    std::string_view end = code.substr(10, 2);
    char eighth = code[7];
    // With a leading 0 the last two digits decide: "011001900111" ends in 11 and gives "10".
    if (first == '0') {
      if (end == "11")
        kind = "10";
      else if (end == "04" || end == "05")
        kind = "04";
      else if (end == "06" || end == "07")
        kind = "11";
      else if (end == "12")
        kind = "14";
    }
    if (kind == kKindUnknown) {
      if (first == '0' && end == "17")
        kind = "15";
      else if (eighth == '2' && first != '0')
        kind = "03";
    }
    if (kind == kKindUnknown && first == '0' && end == "13") kind = "08";
  } else if (code.size() == 10) {
    // Ten-digit codes are told apart by the eighth digit alone: "1100193130" has a 1 there and
    // gives "01".
    char eighth = code[7];
    if (eighth == '1' || eighth == '5')
      kind = "01";
    else if (eighth == '6' || eighth == '3')
      kind = "04";
  }
  return kind;
}

std::string InvoiceKindOf(std::string_view code, std::string_view number) {
  // A code, when present, decides alone; the number counts only without one.
  if (code.empty() && IsDigits(number, 20)) return kKindFullyDigital;
  return InvoiceKindOf(code);
}

bool IsValidInvoiceCode(std::string_view code) {
  // Twelve digits led by 1 or 0 (a bar is no digit of a code), or ten whose seventh is no 0 and whose last is.
  const bool shape = (IsDigits(code, 12) && (code[0] == '1' || code[0] == '0')) ||
                     (IsDigits(code, 10) && code[6] != '0' && code[9] == '0');
  // The kind lookup checks length but not that every character is a digit, so the shape test has
  // to accompany it.
  return shape && InvoiceKindOf(code) != kKindUnknown;
}

bool IsValidInvoiceNumber(std::string_view number) { return IsDigits(number, 8) || IsDigits(number, 20); }

bool IsValidCodeAndNumber(std::string_view code, std::string_view number) {
  if (code.empty()) return IsDigits(number, 20);
  return IsValidInvoiceCode(code) && IsDigits(number, 8);
}

bool IsValidIssueDate(std::string_view date) {
  std::vector<std::string> pieces;
  std::string current;
  for (char c : date) {
    if (c == '-') {
      // Empty pieces are dropped, so doubled or trailing hyphens do not add to the count of three.
      if (!current.empty()) pieces.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) pieces.push_back(current);
  if (pieces.size() != 3) return false;
  int year = LeadingNumber(pieces[0]);
  int month = LeadingNumber(pieces[1]);
  int day = LeadingNumber(pieces[2]);
  // Only the year counts here: in 2025 a date in 2020 passes and one in 2019 fails.
  if (CurrentYear() - year > 5) return false;
  if (month < 0 || month > 12 || day < 0 || day > 32) return false;
  return true;
}

// True only for a well-formed date after `today`; malformed text gives false, so it needs a check
// of its own.
bool IsFutureDate(std::string_view date, const Date& today) {
  int parts[3] = {0, 0, 0};
  size_t part = 0;
  bool digits = false;
  for (char c : date) {
    if (c == '-') {
      // Refusing a third hyphen here also keeps `part` within the array.
      if (!digits || ++part > 2) return false;
      digits = false;
    } else if (c >= '0' && c <= '9') {
      // Tested before multiplying, so a piece reaches 999999 at most and cannot overflow.
      if (parts[part] > 99999) return false;
      parts[part] = parts[part] * 10 + (c - '0');
      digits = true;
    } else {
      return false;
    }
  }
  if (part != 2 || !digits) return false;
  const Date d{parts[0], parts[1], parts[2]};
  // The first differing piece, from year to day, settles the order.
  if (d.year != today.year) return d.year > today.year;
  if (d.month != today.month) return d.month > today.month;
  return d.day > today.day;
}

bool IsValidAmount(std::string_view amount) {
  // Whole yuan without a leading zero (or a single 0), at most two decimals, and more than nothing.
  if (!IsDecimalNumber(amount) || amount[0] == '-') return false;
  const size_t dot = amount.find('.');
  const std::string_view whole = amount.substr(0, dot);
  if (whole.size() > 1 && whole[0] == '0') return false;
  // "12.345" has 6 - 2 - 1 = 3 decimals and is refused.
  if (dot != std::string_view::npos && amount.size() - dot - 1 > 2) return false;
  return amount.find_first_of("123456789") != std::string_view::npos;
}

bool IsValidCheckCodeTail(std::string_view text) { return IsDigits(text, 6); }

// Shared by the label and the request builder, so what the user is asked for matches the field it
// fills.
bool AsksForCheckCodeTail(std::string_view kind) {
  return kind == "04" || kind == "10" || kind == "11" || kind == "14";
}

std::string SecondValueLabel(std::string_view kind) {
  if (kind == "02") return "合计金额:";
  if (kind == "03") return "不含税价:";
  if (kind == "15") return "车价合计:";
  if (kind == "01" || kind == "08") return "开具金额(不含税):";
  if (AsksForCheckCodeTail(kind)) return "校验码后六位：";
  if (kind == kKindFullyDigital) return "价税合计:";
  return "";
}

CheckRequest MakeCheckRequest(std::string_view code, std::string_view number, std::string_view date,
                              std::string_view secondValue) {
  CheckRequest r{std::string(code), std::string(number), std::string(date), "", ""};
  // The second value goes to `jym` or `kpje` by kind; the other field gets a fixed filler, never
  // an empty string.
  if (AsksForCheckCodeTail(InvoiceKindOf(code, number))) {
    r.jym = std::string(secondValue);
    r.kpje = "100000";
  } else {
    r.jym = "000000";
    r.kpje = std::string(secondValue);
  }
  return r;
}

}  // namespace quillet
