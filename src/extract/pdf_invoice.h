#pragma once
// The invoice data of a PDF's first page (see invoice_reader.h).
#include <string>

#include "invoice/invoice_data.h"
#include "pdf/read_budget.h"

namespace quillet::extract {

enum class PdfReadStatus { Read, NotOpened, NeedsPassword };

// Opens the file with an engine of its own, whose host answers the password prompt with `password`.
// Everything after the open keeps to `budget` (none: unbounded); what ran out shows there.
PdfReadStatus ReadPdfInvoice(const std::string& path, const std::string& password, InvoiceData* data,
                             ReadBudget* budget = nullptr);

}  // namespace quillet::extract
