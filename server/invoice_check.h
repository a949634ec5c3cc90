#pragma once
// How a check request compares with the registered invoice: the date, and the amount or the check
// code's last six digits, as the invoice's kind asks.
#include <string>

#include "invoice/invoice_data.h"

namespace quillet::server {

struct CheckRequestValues {
  std::string fpdm, fphm, kprq, jym, kpje;
};

struct CheckOutcome {
  bool agrees = false;
  std::string message;  // "查验无误", or what disagrees (the value's name, never the registered value)
};

CheckOutcome CompareWithRegistered(const CheckRequestValues& request, const InvoiceData& registered);

}  // namespace quillet::server
