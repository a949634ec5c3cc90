#include "extract/invoice_reader.h"

#include <fstream>

#include "common/files.h"
#include "extract/ofd_invoice.h"
#include "extract/pdf_invoice.h"
#include "pdf/pdf_engine.h"

namespace quillet {
namespace {

// An OFD package is a zip archive, which may follow a few bytes of other data; anything else goes to
// MuPDF, so a PDF is never offered to the zip reader (and its complaints).
bool LooksLikeZip(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[64] = {};
  in.read(head, sizeof head);
  return std::string(head, size_t(in.gcount())).find("PK\x03\x04") != std::string::npos;
}

}  // namespace

InvoiceReader::InvoiceReader(const ReadLimits& limits) : limits_(limits), engine_(std::make_unique<PdfEngine>()) {}
InvoiceReader::~InvoiceReader() = default;

InvoiceReadResult InvoiceReader::Read(const std::string& path, const std::string& password) {
  InvoiceReadResult result;
  if (!FileExists(path)) {
    result.error = "文件不存在";
    return result;
  }
  ReadBudget budget(limits_);
  // The budget lives for this read only; the engine must not keep it.
  struct Lend {
    PdfEngine& engine;
    ~Lend() { engine.SetReadBudget(nullptr); }
  } lend{*engine_};
  engine_->SetReadBudget(&budget);
  InvoiceData data;
  // What the limits stopped decides the answer before what was (partly) read.
  auto identified = [&](const char* notInvoice) {
    if (budget.OutOfTime()) {
      result.error = kReadOutOfTimeText;
    } else if (data.identified()) {
      result.invoice = data;
    } else {
      result.error = budget.TooLarge() ? kReadTooLargeText : notInvoice;
    }
    return result;
  };
  if (LooksLikeZip(path) && extract::ReadOfdInvoice(path, *engine_, &data))
    return identified("不是发票：OFD 文件中没有发票号码和开票日期");
  switch (extract::ReadPdfInvoice(path, password, &data, &budget)) {
    case extract::PdfReadStatus::NotOpened:
      result.error = "无法打开文件：既不是 OFD 也不是可读的 PDF";
      return result;
    case extract::PdfReadStatus::NeedsPassword:
      result.error = password.empty() ? "PDF 文件已加密，需要密码" : "PDF 密码不正确";
      return result;
    case extract::PdfReadStatus::Read:
      break;
  }
  return identified("不是发票：页面上没有可识别的发票二维码或发票号码");
}

}  // namespace quillet
