#pragma once
// Reading an invoice's own data from its file, OFD or PDF:
// - OFD: the document's attachments (the e-invoice XML or XBRL, found through OFD.xml → Document.xml →
//   Attachments), its custom tags (which point at the page's text objects), the document's custom data,
//   and the QR image decoded from the page's resources;
// - PDF: the QR code decoded from the page the engine renders, and named fields from the page's text.
// The QR text decides code, number, date and amount where it was read; the rest fills what it does not tell.
// Every read keeps to its limits (read_budget.h): one deadline for all of its MuPDF work and a pixel
// budget for what it draws and decodes, so a hostile file costs a bounded time and memory and is
// answered with the reason.
//
// Thread rule: one reader per thread (it owns a PDF engine).
#include <memory>
#include <optional>
#include <string>

#include "invoice/invoice_data.h"
#include "pdf/read_budget.h"

namespace quillet {

class PdfEngine;

struct InvoiceReadResult {
  std::optional<InvoiceData> invoice;  // set when the file was read as an invoice
  std::string error;                   // why not, for the user (Chinese)
};

// The reasons of a read stopped by its limits.
inline constexpr const char* kReadOutOfTimeText = "文件过于复杂，无法在限定时间内读取";
inline constexpr const char* kReadTooLargeText = "页面过大，无法在限定的图像大小内读取";

class InvoiceReader {
 public:
  // The defaults of ReadLimits: 10 s, 16 million pixels an image, 64 million a read.
  explicit InvoiceReader(const ReadLimits& limits = {});
  ~InvoiceReader();
  InvoiceReader(const InvoiceReader&) = delete;
  InvoiceReader& operator=(const InvoiceReader&) = delete;

  // `password` opens an encrypted PDF (UTF-8); unused for OFD. A read that ran out of time gives no
  // invoice (what was read may lack what the rest of the page says) and kReadOutOfTimeText; one whose
  // pages or pictures were too large to look at whole gives kReadTooLargeText when nothing identified it.
  InvoiceReadResult Read(const std::string& path, const std::string& password = "");

 private:
  ReadLimits limits_;
  std::unique_ptr<PdfEngine> engine_;
};

}  // namespace quillet
