#include "extract/pdf_invoice.h"

#include "extract/line_table.h"
#include "extract/page_fields.h"
#include "extract/qr_reader.h"
#include "invoice/qr_text.h"
#include "pdf/page_text.h"
#include "pdf/pdf_host.h"

namespace quillet::extract {
namespace {

// Answers the engine's password prompt with the caller's password, once; warnings are kept.
class ReaderHost : public PdfHost {
 public:
  explicit ReaderHost(std::string password) : password_(std::move(password)) {}
  void Warn(const std::string& text) override { warnings.push_back(text); }
  std::optional<std::string> PromptPassword(const std::string&, const std::string&) override {
    prompted = true;
    if (password_.empty() || asked_) return std::nullopt;
    asked_ = true;
    return password_;
  }
  void Present(const PdfEngine&) override {}

  std::vector<std::string> warnings;
  bool prompted = false;

 private:
  std::string password_;
  bool asked_ = false;
};

// A QR symbol of an invoice is about 2 cm wide: 150 dpi gives it enough pixels per module; a
// finer pass catches the rest.
constexpr int kQrResolutions[] = {150, 300};

}  // namespace

PdfReadStatus ReadPdfInvoice(const std::string& path, const std::string& password, InvoiceData* out) {
  ReaderHost host(password);
  PdfEngine engine(&host);
  engine.Reset();
  engine.SetCurrentPage(1);
  engine.SetResolution(kQrResolutions[0]);
  engine.Open(path);
  if (!engine.State().document || engine.PageCount() < 1) {
    return host.prompted ? PdfReadStatus::NeedsPassword : PdfReadStatus::NotOpened;
  }
  InvoiceData d;
  std::optional<InvoiceQr> qr;
  std::string qrText;
  for (int dpi : kQrResolutions) {
    if (dpi != kQrResolutions[0]) {
      engine.SetResolution(dpi);
      engine.ShowPage(false, true);
    }
    auto image = engine.Image();
    if (!image) continue;
    for (const auto& t : ReadQrCodes(*image)) {
      if ((qr = ParseInvoiceQr(t))) {
        qrText = t;
        break;
      }
    }
    if (qr) break;
  }
  if (qr) d = InvoiceFromQr(*qr, qrText);
  const std::vector<PageTextLine> lines = ReadPageText(engine);
  ApplyPageFields(lines, d);
  ApplyLineTable(lines, d);
  if (d.source == InvoiceSource::None && d.identified()) d.source = InvoiceSource::PageText;
  *out = d;
  return PdfReadStatus::Read;
}

}  // namespace quillet::extract
