#pragma once
// The registry of issued invoices the service verifies against. It stands in for the tax authority's
// database: the routes see only this interface, so an upstream verification service can answer instead.
#include <cstdint>
#include <optional>
#include <string>

#include "invoice/invoice_data.h"

namespace quillet::server {

// The marks the tax authority puts on an issued invoice, as records carry them (sfzf, sfhc).
struct InvoiceMarks {
  int sfzf = 0;  // voided
  int sfhc = 0;  // reversed by a red invoice
};

struct RegisteredInvoice {
  InvoiceData invoice;
  InvoiceMarks marks;
  std::string file;  // the file it was registered from
  int64_t registeredAt = 0;
};

class InvoiceRegistry {
 public:
  virtual ~InvoiceRegistry() = default;
  // The invoice with this code and number (code empty for fully digital invoices); nullopt when none is
  // known. Called from request threads at once.
  virtual std::optional<RegisteredInvoice> Find(const std::string& code, const std::string& number) = 0;
};

}  // namespace quillet::server
