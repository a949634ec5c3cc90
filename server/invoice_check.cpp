/*
 * Compares what a check request states with the registered invoice, and turns such a request into
 * an invoice record. Both functions derive the kind from the request's code and number, and the
 * kind decides which second value counts: check code tail, total, or amount without tax. The first
 * disagreement ends the comparison, the date coming before the second value.
 */
#include "server/invoice_check.h"

#include <cmath>
#include <cstdlib>

#include "invoice/code_rules.h"
#include "invoice/invoice_text.h"

namespace quillet::server {
namespace {

// An empty normalized amount matches nothing, not even another empty one. The tolerance is half a
// fen: "198" equals "198.00", but "198.01" differs.
bool SameAmount(const std::string& a, const std::string& b) {
  std::string x = NormalizeAmount(a), y = NormalizeAmount(b);
  if (x.empty() || y.empty()) return false;
  return std::fabs(std::atof(x.c_str()) - std::atof(y.c_str())) < 0.005;
}

std::string Tail6(const std::string& s) { return s.size() <= 6 ? s : s.substr(s.size() - 6); }

}  // namespace

CheckOutcome CompareWithRegistered(const CheckRequestValues& r, const InvoiceData& d) {
  std::string kind = InvoiceKindOf(r.fpdm, r.fphm);
  // Only the request's date is normalized here; the registered one must already be in that form.
  if (NormalizeDate(r.kprq) != d.issueDate) return {false, "查验异常：开票日期不符"};
  if (AsksForCheckCodeTail(kind)) {
    // Without the empty test, an invoice registered without a check code would agree with an empty
    // jym.
    if (d.checkCode.empty() || Tail6(d.checkCode) != r.jym) return {false, "查验异常：校验码后六位不符"};
  } else if (kind == kKindFullyDigital) {
    if (!SameAmount(r.kpje, d.total)) return {false, "查验异常：价税合计不符"};
  } else {
    // Kinds asked for the amount without tax; an invoice registered with its total only is matched on it.
    const std::string& registered = d.amount.empty() ? d.total : d.amount;
    if (!SameAmount(r.kpje, registered)) return {false, "查验异常：开具金额不符"};
  }
  return {true, "查验无误"};
}

InvoiceData TypedInvoice(const CheckRequestValues& r) {
  InvoiceData d;
  d.code = r.fpdm;
  d.number = r.fphm;
  d.issueDate = NormalizeDate(r.kprq);
  const std::string kind = InvoiceKindOf(r.fpdm, r.fphm);
  if (kind == kKindFullyDigital) {
    d.total = r.kpje;
  } else if (!AsksForCheckCodeTail(kind)) {
    // Kinds checked by code tail get neither amount, and jym is not carried over.
    d.amount = r.kpje;
  }
  return d;
}

}  // namespace quillet::server
