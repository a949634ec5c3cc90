#pragma once
// The invoice kinds by their kind codes, named as the invoices name themselves: the one table the records
// list and its filter, the detail window's title, the exports and the service's "other kinds" filter use.
// No Qt; texts in the active code page.
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

struct InvoiceKindName {
  const char* code;
  const char* name;
  bool regional;  // the printed title starts with the issuing region ("江苏" + "专用发票")
};

// A railway e-ticket's kind.
inline constexpr const char* kRailwayTicketKind = "51";

// The filter's value for every kind the list of kinds does not hold, and the name of such a kind.
inline constexpr const char* kOtherKinds = "99";
inline constexpr const char* kOtherKindsName = "其他";

// The named kinds, in the order of the records window's kind filter (kOtherKindsName follows them).
const std::vector<InvoiceKindName>& NamedInvoiceKinds();

// "01" → "专用发票", "31" → "电子发票（增值税专用发票）", ...; kOtherKindsName for any other code.
std::string InvoiceKindText(std::string_view code);
// The detail window's title: the region before the name of an older kind ("江苏专用发票"), the name alone
// for a fully digital one, the region before "发票" for a kind that is not named. Empty when a title
// needs the region and there is none.
std::string InvoiceKindTitle(std::string_view code, std::string_view region);
// A filter item's text back to its value: a kind's code, kOtherKinds for kOtherKindsName, "-1" (any kind)
// for anything else.
std::string InvoiceKindOfText(std::string_view text);

// The kind an invoice is listed and filtered by: its code's kind (code_rules.h), or for a fully digital
// invoice the kind it was read with (its QR text's or its title's), kKindFullyDigital when none.
std::string ListedKindOf(std::string_view code, std::string_view number, std::string_view readKind);

// The kind of a fully digital invoice told by its printed title, "电子发票（增值税专用发票）" → "31",
// "电子发票（普通发票）" → "32", "电子发票（铁路电子客票）" → "51" (ASCII brackets and blanks alike); empty
// when the text is no such title.
std::string FullyDigitalKindOfTitle(std::string_view text);

}  // namespace quillet
