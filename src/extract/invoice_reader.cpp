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

InvoiceReader::InvoiceReader() : engine_(std::make_unique<PdfEngine>()) {}
InvoiceReader::~InvoiceReader() = default;

InvoiceReadResult InvoiceReader::Read(const std::string& path, const std::string& password) {
  InvoiceReadResult result;
  if (!FileExists(path)) {
    result.error = "文件不存在";
    return result;
  }
  InvoiceData data;
  if (LooksLikeZip(path) && extract::ReadOfdInvoice(path, *engine_, &data)) {
    if (!data.identified()) {
      result.error = "不是发票：OFD 文件中没有发票号码和开票日期";
      return result;
    }
    result.invoice = data;
    return result;
  }
  switch (extract::ReadPdfInvoice(path, password, &data)) {
    case extract::PdfReadStatus::NotOpened:
      result.error = "无法打开文件：既不是 OFD 也不是可读的 PDF";
      return result;
    case extract::PdfReadStatus::NeedsPassword:
      result.error = password.empty() ? "PDF 文件已加密，需要密码" : "PDF 密码不正确";
      return result;
    case extract::PdfReadStatus::Read:
      break;
  }
  if (!data.identified()) {
    result.error = "不是发票：页面上没有可识别的发票二维码或发票号码";
    return result;
  }
  result.invoice = data;
  return result;
}

}  // namespace quillet
