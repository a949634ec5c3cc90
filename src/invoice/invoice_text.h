#pragma once
// Normal forms of the values an invoice prints, so values read from attachments, tagged page text, page
// text and QR texts compare equal.
#include <string>
#include <string_view>

namespace quillet {

struct InvoiceData;

// The longest text read as one value of an invoice (an amount, a code, a number, a date); anything longer
// is no such value and is refused unread, so a hostile file or answer costs no work downstream.
constexpr size_t kMaxValueLength = 40;

// How many leading bytes of `text` read as a decimal number ("-12", "3.5"; a point needs digits on both
// sides), 0 when it does not start with one. Linear and without recursion, whatever the length.
size_t DecimalPrefixLength(std::string_view text);
// The whole of `text` is such a number, no longer than kMaxValueLength.
bool IsDecimalNumber(std::string_view text);

// "2020年11月12日", "2020-11-12", "2020/11/12", "20201112" (blanks anywhere) → "2020-11-12"; empty when
// the text holds no such date or is longer than kMaxValueLength without its blanks.
std::string NormalizeDate(std::string_view text);
// "¥ 1,181.14", "￥181.14", " 181.14 " → "181.14"; a text that is no decimal number (e.g. "***") or a
// longer one than kMaxValueLength (twice that with signs and commas) → "".
std::string NormalizeAmount(std::string_view text);
// An amount in figures ("10600.00") in the capital numerals invoices print for the total with tax
// ("壹万零陆佰圆整"); empty for a text that is no amount or too large (a trillion yuan and more).
std::string AmountInWords(std::string_view amount);
// Blanks (ASCII and full-width) removed from both ends.
std::string TrimBlanks(std::string_view text);
// The tax rates of the invoice's lines as printed, each once in the order they first appear, joined by
// "、" ("13%", "13%、6%", "免税"); empty when no line names one.
std::string TaxRatesText(const InvoiceData& data);

}  // namespace quillet
