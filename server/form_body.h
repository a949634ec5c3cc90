#pragma once
// Decoding of application/x-www-form-urlencoded bodies.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::server {

// name -> value, both decoded ("+" is a blank, %XX a byte). nullopt for a body that is not a well-formed
// form: a broken %-escape, a pair without "=", an empty name or a name given twice.
std::optional<std::map<std::string, std::string>> ParseForm(std::string_view body);

// `text` as a non-negative decimal of 1 to `max_digits` digits (at most 18, so it fits), with nothing else
// in it: no sign, blank or point. nullopt otherwise.
std::optional<int64_t> ParseDigits(std::string_view text, size_t max_digits);

}  // namespace quillet::server
