#pragma once
// The page-number edit of a document window: what a typed text means.
#include <optional>
#include <string_view>

namespace quillet {

// The number at the start of `text` as C's atoi reads it: leading white space, an optional sign, then
// digits up to the first non-digit; no digits give 0. Values beyond int saturate instead of overflowing.
int LeadingNumber(std::string_view text);

// The page to go to for a typed text, or nullopt when it names the current page, 0, a negative number
// or a page past the last.
std::optional<int> TypedPage(std::string_view text, int currentPage, int pageCount);

}  // namespace quillet
