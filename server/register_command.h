#pragma once
// quillet-service register FILE... and quillet-service mark CODE NUMBER: record invoice files in the
// registry of the service's database, and set the marks the tax authority puts on issued invoices.
#include <cstdio>
#include <string>
#include <vector>

#include "server/server_settings.h"

namespace quillet::server {

// Marks to set on an invoice: voided, reversed by a red invoice, or neither any more (clear).
struct InvoiceMarkChange {
  bool voided = false;
  bool reversed = false;
  bool clear = false;
  bool any() const { return voided || reversed || clear; }
};

// Reads each file with the invoice extraction and records its invoice, with `marks` when any; writes one
// line per file to `out` ("FILE: registered ..." or "FILE: not registered: reason"). Returns 0 when every
// file was recorded, 1 when some were not, 2 when the database cannot be opened.
int RegisterInvoiceFiles(const ServerSettings& settings, const std::vector<std::string>& files, std::FILE* out,
                         const InvoiceMarkChange& marks = {});

// Sets `marks` on the registered invoice with this code and number (code empty for a fully digital
// invoice) and on every record that verified it; writes one line to `out`. Returns 0 when marked, 1 when
// the invoice is not registered or the code and number are not an invoice's, 2 on a database failure.
int MarkInvoice(const ServerSettings& settings, const std::string& code, const std::string& number,
                const InvoiceMarkChange& marks, std::FILE* out);

}  // namespace quillet::server
