#pragma once
// The mobile numbers the service sends login codes to.
#include <string_view>

namespace quillet {

// "1", one of 3-9, then nine digits: eleven characters, nothing around them.
bool IsMobileNumber(std::string_view text);

}  // namespace quillet
