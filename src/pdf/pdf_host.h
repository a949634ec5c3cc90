#pragma once
// What the PDF engine needs from the window that owns it. The engine never talks to the user itself:
// it calls these on the UI thread, and each returns when the user is done (modal semantics).
#include <optional>
#include <string>

namespace quillet {

class PdfEngine;

class PdfHost {
 public:
  virtual ~PdfHost() = default;

  // A warning box ("Quillet: 警告"); the engine continues when it returns.
  virtual void Warn(const std::string& text) = 0;

  // The password dialog for an encrypted document. `text` is the dialog's line, already formatted
  // ("The file \"name.pdf\" is encrypted."). Returns the typed password (UTF-8), nullopt on Cancel.
  virtual std::optional<std::string> PromptPassword(const std::string& documentPath, const std::string& text) = 0;

  // Show the engine's current page image (PdfEngine::Image(), may be null) and page number.
  virtual void Present(const PdfEngine& engine) = 0;
};

}  // namespace quillet
