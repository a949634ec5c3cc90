#pragma once
// Decoding of application/x-www-form-urlencoded bodies.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::server {

// name -> value, both decoded ("+" is a blank, %XX a byte). nullopt for a body that is not a well-formed
// form: a broken %-escape, a pair without "=", an empty name or a name given twice.
std::optional<std::map<std::string, std::string>> ParseForm(std::string_view body);

}  // namespace quillet::server
