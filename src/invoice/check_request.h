#pragma once
// The body of a verification request (/fp/check) as the service reads it.
#include <string>

#include "invoice/code_rules.h"

namespace quillet {

// The compact JSON object {"fpdm", "fphm", "kprq", "jym", "kpje"}: the members in this order, every value
// a JSON string, the texts as they are (the caller converts to UTF-8 where the code page is another).
std::string CheckRequestJson(const CheckRequest& request);

}  // namespace quillet
