#pragma once
// The engine's MuPDF context for the drawing and decoding helpers of pdf/ (page pictures, page text,
// picture and QR decoding), which work on the engine's open document. Internal to pdf/: nothing outside
// it holds a MuPDF context.
#include "pdf/pdf_engine.h"

namespace quillet {

class PdfEngineContext {
 public:
  // Null before Reset and after a failed one.
  static fz_context* Of(PdfEngine& engine) { return engine.Context(); }
};

}  // namespace quillet
