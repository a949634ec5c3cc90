#pragma once
// How a check request compares with the registered invoice: the date, and the amount or the check
// code's last six digits, as the invoice's kind asks.
#include <string>

#include "invoice/invoice_data.h"

namespace quillet::server {

// The outcome of a check whose invoice is not in the registry.
inline constexpr const char* kNotRegistered = "查无此票";

struct CheckRequestValues {
  std::string fpdm, fphm, kprq, jym, kpje;
};

struct CheckOutcome {
  bool agrees = false;
  std::string message;  // "查验无误", or what disagrees (the value's name, never the registered value)
};

CheckOutcome CompareWithRegistered(const CheckRequestValues& request, const InvoiceData& registered);

// What a check request itself says of the invoice: code, number, date and the amount it was asked for.
// A record of a check that did not agree keeps this (or the uploaded invoice), never the registry's entry:
// a number and a date must not be enough to read someone else's invoice.
InvoiceData TypedInvoice(const CheckRequestValues& request);

}  // namespace quillet::server
