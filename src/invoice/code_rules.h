#pragma once
// Local checks of the values typed in for a verification, before anything is sent. Pure functions of
// their text arguments (not trimmed).
#include <string>
#include <string_view>

#include "common/dates.h"

namespace quillet {

// Kinds told by the invoice code; "99" when the code tells none.
inline constexpr const char* kKindUnknown = "99";
// Fully digital invoices have no code: their kind here stands for "empty code, 20-digit number".
inline constexpr const char* kKindFullyDigital = "32";

// "01" special, "03" motor-vehicle sales, "04" ordinary, "08" special electronic, "10" ordinary
// electronic, "11" roll, "14" toll, "15" used-car sales, "99" none.
std::string InvoiceKindOf(std::string_view code);
// The kind of the pair: kKindFullyDigital for an empty code with a 20-digit number, else InvoiceKindOf.
std::string InvoiceKindOf(std::string_view code, std::string_view number);

bool IsValidInvoiceCode(std::string_view code);
// Eight digits (invoices with a code) or twenty (fully digital invoices).
bool IsValidInvoiceNumber(std::string_view number);
// The code and number together: a valid code with eight digits, or an empty code with twenty.
bool IsValidCodeAndNumber(std::string_view code, std::string_view number);
// "Y-M-D": the year no more than five years back (future years pass), month 0-12, day 0-32.
bool IsValidIssueDate(std::string_view date);
// "Y-M-D" later than `today`: no invoice is issued yet on that day, so checking it costs a verification
// for nothing. False for a text that is no such date.
bool IsFutureDate(std::string_view date, const Date& today);
bool IsValidAmount(std::string_view amount);
bool IsValidCheckCodeTail(std::string_view text);

// Kinds verified by the check code's last six digits rather than by an amount.
bool AsksForCheckCodeTail(std::string_view kind);
// What the second value field is labelled for the kind; empty for a kind that asks for nothing.
std::string SecondValueLabel(std::string_view kind);

struct CheckRequest {
  std::string fpdm, fphm, kprq, jym, kpje;
};
// The request for the kind: the check code tail with "100000", or "000000" with the amount.
CheckRequest MakeCheckRequest(std::string_view code, std::string_view number, std::string_view date,
                              std::string_view secondValue);

}  // namespace quillet
