#pragma once
// The region that issued an invoice, told by its code (older invoices: digits 2-5) or by its number
// (fully digital invoices: digits 3-4), e.g. "江苏" or, for cities with codes of their own, "青岛".
#include <string>
#include <string_view>

namespace quillet {

std::string InvoiceRegion(std::string_view code, std::string_view number);

}  // namespace quillet
