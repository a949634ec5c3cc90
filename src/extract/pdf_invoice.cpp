#include "extract/pdf_invoice.h"

#include "extract/line_table.h"
#include "extract/page_fields.h"
#include "extract/qr_reader.h"
#include "invoice/qr_text.h"
#include "pdf/page_pictures.h"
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

// A QR symbol of an invoice is about 2 cm wide: 150 dpi gives it enough pixels per module; a finer pass
// over the whole page catches the rest.
constexpr float kRegionResolution = 150;
constexpr int kPageResolutions[] = {150, 300};

// The first invoice QR text among the symbols of `image`.
bool ReadInvoiceQr(const PageImage& image, std::optional<InvoiceQr>* qr, std::string* text) {
  for (const auto& t : ReadQrCodes(image)) {
    if ((*qr = ParseInvoiceQr(t))) {
      *text = t;
      return true;
    }
  }
  return false;
}

// From the cheapest source to the dearest: most producers embed the symbol as a picture, which is read
// alone; Chinese invoices print it in the top-left corner, drawn without the rest of the page; only then
// the whole page, at two resolutions.
std::optional<InvoiceQr> FindInvoiceQr(PdfEngine& engine, std::string* text) {
  std::optional<InvoiceQr> qr;
  if (LookAtPagePictures(engine, [&](const PageImage& picture) { return ReadInvoiceQr(picture, &qr, text); }))
    return qr;
  const PdfRect page = engine.State().pageBounds;
  const PdfRect corner{page.x0, page.y0, (page.x0 + page.x1) / 2, (page.y0 + page.y1) / 2};
  const auto region = DrawPageRegion(engine, corner, kRegionResolution);
  if (engine.Budget() && engine.Budget()->Expired()) return std::nullopt;
  if (region && ReadInvoiceQr(*region, &qr, text)) return qr;
  for (int dpi : kPageResolutions) {
    if (engine.Budget() && engine.Budget()->Expired()) break;
    engine.SetResolution(dpi);
    engine.ShowPage(false, true);
    const auto image = engine.Image();
    if (image && ReadInvoiceQr(*image, &qr, text)) return qr;
    // Drawn smaller to fit the pixel budget: a finer pass would come out the same.
    if (engine.State().resolution < float(dpi)) break;
  }
  return std::nullopt;
}

}  // namespace

PdfReadStatus ReadPdfInvoice(const std::string& path, const std::string& password, InvoiceData* out,
                             ReadBudget* budget) {
  ReaderHost host(password);
  PdfEngine engine(&host);
  engine.SetReadBudget(budget);
  engine.Reset();
  engine.SetCurrentPage(1);
  engine.SetDrawOnOpen(false);
  engine.Open(path);
  if (!engine.State().document || engine.PageCount() < 1) {
    return host.prompted ? PdfReadStatus::NeedsPassword : PdfReadStatus::NotOpened;
  }
  InvoiceData d;
  std::string qrText;
  if (std::optional<InvoiceQr> qr = FindInvoiceQr(engine, &qrText)) d = InvoiceFromQr(*qr, qrText);
  const std::vector<PageTextLine> lines = ReadPageText(engine);
  ApplyPageFields(lines, d);
  ApplyLineTable(lines, d);
  if (d.source == InvoiceSource::None && d.identified()) d.source = InvoiceSource::PageText;
  *out = d;
  return PdfReadStatus::Read;
}

}  // namespace quillet::extract
