#pragma once
// The text of an invoice's QR code. Two forms are in use:
//   older:          01,<kind>,<code>,<number>,<amount>,<YYYYMMDD>,<check code>,<crc>[,]
//   fully digital:  01,<kind>,,<20-digit number>,<total>,<YYYYMMDD>,,<crc>[,]
// Fields keep their places: an empty field stays empty (it is what tells the two forms apart).
#include <optional>
#include <string>
#include <string_view>

#include "invoice/invoice_data.h"

namespace quillet {

struct InvoiceQr {
  std::string kind;
  std::string code;
  std::string number;
  std::string amount;     // without tax (older form) or total with tax (fully digital form)
  std::string issueDate;  // YYYY-MM-DD
  std::string checkCode;
  bool fullyDigital = false;
};

// Reads both forms; ASCII or full-width commas, surrounding blanks and line ends are tolerated.
// nullopt when the text is not an invoice QR text (wrong version field, too few fields, a number or
// date that is not digits).
std::optional<InvoiceQr> ParseInvoiceQr(std::string_view text);

// An InvoiceData holding what the QR text tells (amount or total by the form).
InvoiceData InvoiceFromQr(const InvoiceQr& qr, std::string_view text);

// "20201112" → "2020-11-12"; anything else as it stands.
std::string DashedDate(std::string_view yyyymmdd);

}  // namespace quillet
