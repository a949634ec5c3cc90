#pragma once
// The invoice data of a PDF's first page (see invoice_reader.h).
#include <string>

#include "invoice/invoice_data.h"

namespace quillet::extract {

enum class PdfReadStatus { Read, NotOpened, NeedsPassword };

// Opens the file with an engine of its own, whose host answers the password prompt with `password`.
PdfReadStatus ReadPdfInvoice(const std::string& path, const std::string& password, InvoiceData* data);

}  // namespace quillet::extract
