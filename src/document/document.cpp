#include "document/document.h"

#include <cmath>

#include "pdf/pdf_engine.h"
#include "pdf/pdf_warnings.h"

namespace quillet {
static_assert(Document::kMaxPagePixels == PdfEngine::kMaxPagePixels, "one page budget for every kind");

float Document::FittingDpi(double widthPx, double heightPx, float dpi) {
  const double pixels = widthPx * heightPx;
  if (!(pixels > double(kMaxPagePixels))) return dpi;
  // Rounding each side up may add a row and a column: a little margin below the budget.
  return float(double(dpi) * std::sqrt(double(kMaxPagePixels) / pixels) * 0.995);
}

std::string ReducedScaleText(float askedDpi, float shownDpi) {
  return pdf_warnings::PageTooLarge(askedDpi, shownDpi, Document::kMaxPagePixels);
}

}  // namespace quillet
