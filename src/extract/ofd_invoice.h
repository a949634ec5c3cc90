#pragma once
// The invoice data an OFD package carries (see invoice_reader.h).
#include <string>

#include "invoice/invoice_data.h"
#include "pdf/pdf_engine.h"

namespace quillet::extract {

// False when the file is no OFD package. `engine` decodes the QR image, within its read budget.
bool ReadOfdInvoice(const std::string& path, PdfEngine& engine, InvoiceData* data);

}  // namespace quillet::extract
