/*
 * Takes apart the comma-separated text of an invoice's QR code and makes an InvoiceData of it.
 * ParseInvoiceQr splits and checks the text and settles which form it has; InvoiceFromQr relies on
 * that decision to place the amount, so it expects a parsed result together with the text it came
 * from.
 */
#include "invoice/qr_text.h"

#include <vector>

#include "invoice/invoice_text.h"

namespace quillet {
namespace {

constexpr std::string_view kFullWidthComma = "\xEF\xBC\x8C";  // "，" in UTF-8

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string Trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return std::string(s.substr(b, e - b));
}

// Splits at ASCII and full-width commas, keeping empty fields.
std::vector<std::string> Fields(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == ',') {
      out.push_back(Trimmed(current));
      current.clear();
      ++i;
    } else if (text.substr(i, kFullWidthComma.size()) == kFullWidthComma) {
      out.push_back(Trimmed(current));
      current.clear();
      i += kFullWidthComma.size();
    } else {
      current.push_back(text[i++]);
    }
  }
  // The last field has no comma behind it. A trailing comma therefore adds one empty field, which
  // the parser's minimum of seven allows.
  out.push_back(Trimmed(current));
  return out;
}

}  // namespace

std::string DashedDate(std::string_view d) {
  // The length test also keeps the three substr calls below within the text.
  if (d.size() != 8 || !AllDigits(d)) return std::string(d);
  return std::string(d.substr(0, 4)) + "-" + std::string(d.substr(4, 2)) + "-" + std::string(d.substr(6, 2));
}

std::optional<InvoiceQr> ParseInvoiceQr(std::string_view text) {
  auto f = Fields(Trimmed(text));
  // Version, kind, code, number, amount, date, check code; the crc (and a trailing comma) may follow.
  if (f.size() < 7 || f[0] != "01" || !AllDigits(f[1])) return std::nullopt;
  // Fields after the seventh are not kept, so their length does not matter.
  for (size_t i = 1; i < 7; ++i) {
    if (f[i].size() > kMaxValueLength) return std::nullopt;
  }
  InvoiceQr qr;
  qr.kind = f[1];
  qr.code = f[2];
  qr.number = f[3];
  qr.amount = f[4];
  if (!AllDigits(f[5]) || f[5].size() != 8) return std::nullopt;
  qr.issueDate = DashedDate(f[5]);
  qr.checkCode = f[6];
  if (!AllDigits(qr.number) || (!qr.code.empty() && !AllDigits(qr.code))) return std::nullopt;
  // An empty code passes only with a 20-digit number: an 8-digit number without a code is refused
  // on the next line, and a 20-digit number with a code counts as the older form.
  qr.fullyDigital = qr.code.empty() && qr.number.size() == 20;
  if (qr.code.empty() && !qr.fullyDigital) return std::nullopt;
  return qr;
}

InvoiceData InvoiceFromQr(const InvoiceQr& qr, std::string_view text) {
  InvoiceData d;
  d.kind = qr.kind;
  d.code = qr.code;
  d.number = qr.number;
  d.issueDate = qr.issueDate;
  if (qr.fullyDigital) {
    d.total = qr.amount;
  } else {
    d.amount = qr.amount;
    d.checkCode = qr.checkCode;
  }
  d.qrText = Trimmed(text);
  d.source = InvoiceSource::QrText;
  return d;
}

}  // namespace quillet
