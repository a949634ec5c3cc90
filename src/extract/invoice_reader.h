#pragma once
// Reading an invoice's own data from its file, OFD or PDF:
// - OFD: the document's attachments (the e-invoice XML or XBRL, found through OFD.xml → Document.xml →
//   Attachments), its custom tags (which point at the page's text objects), the document's custom data,
//   and the QR image decoded from the page's resources;
// - PDF: the QR code decoded from the page the engine renders, and named fields from the page's text.
// The QR text decides code, number, date and amount where it was read; the rest fills what it does not tell.
//
// Thread rule: one reader per thread (it owns a PDF engine).
#include <memory>
#include <optional>
#include <string>

#include "invoice/invoice_data.h"

namespace quillet {

class PdfEngine;

struct InvoiceReadResult {
  std::optional<InvoiceData> invoice;  // set when the file was read as an invoice
  std::string error;                   // why not, for the user (Chinese)
};

class InvoiceReader {
 public:
  InvoiceReader();
  ~InvoiceReader();
  InvoiceReader(const InvoiceReader&) = delete;
  InvoiceReader& operator=(const InvoiceReader&) = delete;

  // `password` opens an encrypted PDF (UTF-8); unused for OFD.
  InvoiceReadResult Read(const std::string& path, const std::string& password = "");

 private:
  std::unique_ptr<PdfEngine> engine_;
};

}  // namespace quillet
