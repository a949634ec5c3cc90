#pragma once
// Small documents written by MuPDF for the engine tests, and a host that records what the engine asks.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "pdf/pdf_engine.h"

namespace quillet::test {

// An image XObject of a page, drawn by its name ("/Name Do"): 8-bit grey samples, or with `mask` a
// stencil mask of one bit per sample (rows padded to whole bytes, a 0 bit paints).
struct FixtureImage {
  std::string name;
  int width = 0;
  int height = 0;
  std::string samples;
  bool mask = false;
};

struct FixturePage {
  float width = 595;
  float height = 842;
  std::string contents;  // content stream operators, empty for a blank page
  std::vector<FixtureImage> images = {};
};

struct FixtureOptions {
  std::optional<std::string> userPassword;  // encrypts (AES-256) when set, may be empty
  std::string ownerPassword = "owner";
  bool compress = false;  // Flate streams: a page of repeated operators stays a small file
};

// A 600 × 800 pt page of `fills` fills of the whole page ("0 0 600 800 re f"): interpreted in seconds,
// drawn in far longer than any time budget. Write it with `compress`.
FixturePage EndlessPage(int fills = 2000000);

// Writes a PDF with the given pages to `path`; false when MuPDF failed.
bool WritePdf(const std::string& path, const std::vector<FixturePage>& pages, const FixtureOptions& options = {});

// Content stream drawing `text` as a QR symbol in black modules of `module` points, top-left at (x, y)
// from the page's top-left corner of a page `pageHeight` points high.
std::string QrContents(const std::string& text, float x, float y, float module, float pageHeight);
// The QR symbol as rows of dark (true) / light modules, with a four-module quiet zone.
std::vector<std::vector<bool>> QrModules(const std::string& text);
// The QR symbol as an image of `pixels` samples per module, quiet zone included: grey (0 dark, 255
// light) or a stencil mask painting the dark modules.
FixtureImage QrImage(const std::string& name, const std::string& text, int pixels, bool mask);
// Content stream placing image `name` in a square of `side` points, top-left at (x, y) from the top-left
// corner of a page `pageHeight` points high.
std::string ImageContents(const std::string& name, float x, float y, float side, float pageHeight);

class RecordingHost : public PdfHost {
 public:
  void Warn(const std::string& text) override { warnings.push_back(text); }
  std::optional<std::string> PromptPassword(const std::string& path, const std::string& text) override {
    prompts.push_back(text);
    if (answers.empty()) return std::nullopt;
    std::optional<std::string> answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void Present(const PdfEngine& engine) override { presented.push_back(engine.Image()); }

  std::vector<std::string> warnings;
  std::vector<std::string> prompts;
  std::deque<std::optional<std::string>> answers;  // what the "user" types, in order; empty = Cancel
  std::vector<std::shared_ptr<const PageImage>> presented;
};

}  // namespace quillet::test
