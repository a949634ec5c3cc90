#pragma once
// The text lines of the engine's current page, as MuPDF's structured text lays them out: each line's
// UTF-8 text with its box in page points (origin top left, before rotation). Readers of named fields
// match labels to the text beside them by these boxes.
#include <string>
#include <vector>

#include "pdf/pdf_engine.h"

namespace quillet {

struct PageTextLine {
  std::string text;
  PdfRect box;
  // One box per character of `text`, in order; may be empty (readers then share the line's width out
  // evenly), so lines built by hand need none.
  std::vector<PdfRect> chars = {};
};

// Lines of the loaded current page, in MuPDF's reading order; empty when no page is loaded, the text
// cannot be read, or the engine's read budget (read_budget.h) ran out before all of it was read.
std::vector<PageTextLine> ReadPageText(PdfEngine& engine);

}  // namespace quillet
