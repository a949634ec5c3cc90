#pragma once
// Normal forms of the values an invoice prints, so values read from attachments, tagged page text, page
// text and QR texts compare equal.
#include <string>
#include <string_view>

namespace quillet {

// "2020年11月12日", "2020-11-12", "2020/11/12", "20201112" (blanks anywhere) → "2020-11-12"; empty when
// the text holds no such date.
std::string NormalizeDate(std::string_view text);
// "¥ 1,181.14", "￥181.14", " 181.14 " → "181.14"; a text that is no decimal number (e.g. "***") → "".
std::string NormalizeAmount(std::string_view text);
// An amount in figures ("10600.00") in the capital numerals invoices print for the total with tax
// ("壹万零陆佰圆整"); empty for a text that is no amount or too large (a trillion yuan and more).
std::string AmountInWords(std::string_view amount);
// Blanks (ASCII and full-width) removed from both ends.
std::string TrimBlanks(std::string_view text);

}  // namespace quillet
