/*
 * Judges when typed scanner input forms a whole QR text and turns such a text into field values;
 * both functions work from the text alone and keep nothing between calls.
 */
#include "invoice/scan_fill.h"

#include "invoice/code_rules.h"
#include "invoice/invoice_text.h"
#include "invoice/qr_text.h"

namespace quillet {
namespace {

constexpr std::string_view kFullWidthComma = "\xEF\xBC\x8C";

}  // namespace

bool IsCompleteScan(std::string_view text) {
  std::string_view trimmed = text;
  while (!trimmed.empty() && (trimmed.back() == '\r' || trimmed.back() == '\n' || trimmed.back() == ' '))
    trimmed.remove_suffix(1);
  // Seven commas followed by "1A2B" are complete, while "1A2" still waits for a fourth byte or an
  // eighth comma.
  int commas = 0;
  size_t lastEnd = 0;
  for (size_t i = 0; i < trimmed.size();) {
    if (trimmed[i] == ',') {
      ++commas;
      lastEnd = ++i;
    } else if (trimmed.substr(i, kFullWidthComma.size()) == kFullWidthComma) {
      ++commas;
      // lastEnd is the byte offset just past the latest comma, so a full-width one moves it by
      // three bytes.
      lastEnd = i += kFullWidthComma.size();
    } else {
      ++i;
    }
  }
  if (commas >= 8) return true;
  return commas == 7 && trimmed.size() - lastEnd == 4;
}

std::optional<ScanFill> ScanFillFor(std::string_view text) {
  auto qr = ParseInvoiceQr(text);
  if (!qr) return std::nullopt;
  ScanFill fill;
  fill.code = qr->code;
  fill.number = qr->number;
  fill.date = qr->issueDate;
  std::string kind = InvoiceKindOf(qr->code, qr->number);
  fill.label = SecondValueLabel(kind);
  if (AsksForCheckCodeTail(kind)) {
    // A check code under six characters leaves the value empty although the label is set.
    if (qr->checkCode.size() >= 6) fill.secondValue = qr->checkCode.substr(qr->checkCode.size() - 6);
  } else if (!fill.label.empty()) {
    fill.secondValue = qr->amount;
  }
  return fill;
}

}  // namespace quillet
