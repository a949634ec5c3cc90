#pragma once
// The element names invoices use for their fields: the e-invoice XML (InvoiceCode, BuyerName, ...),
// the XBRL attachments (CodeOfInvoice, NameOfPurchaser, ...), the custom tags that point at page text
// (same names as the e-invoice XML) and the document's custom data (Chinese names).
#include <string>
#include <string_view>

#include "invoice/invoice_data.h"

namespace quillet::extract {

// Sets the header field `name` names from `value` unless it holds a value already. Amounts and dates are
// normalised. False when the name is no header field.
bool SetHeaderField(InvoiceData& data, std::string_view name, const std::string& value);
// Sets a header field that an XBRL instance states among its top-level facts under a name that elsewhere
// belongs to a goods line (a railway e-ticket's TaxAmount), or a railway e-ticket's journey. False when the
// name is no such field.
bool SetXbrlFactField(InvoiceData& data, std::string_view name, const std::string& value);
// Sets the goods line field `name` names. False when the name is no line field.
bool SetLineField(GoodsLine& line, std::string_view name, const std::string& value);
// Whether `name` is the element that holds one goods line (GoodsInfo, ...DetailItemsTuple).
bool IsLineElement(std::string_view name);
// The element that holds the QR text (GraphCode).
bool IsQrTextElement(std::string_view name);

}  // namespace quillet::extract
