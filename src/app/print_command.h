#pragma once
// The print button of a document window: the print settings window, then the printing pipeline on the
// document on display (every page; the window's own page and zoom stay), with the busy overlay while
// it renders and a message box for every outcome but success.
#include <optional>

#include "print/document_printer.h"

namespace quillet {

class DocumentController;

namespace ui {
class BusyOverlay;
class Window;
}  // namespace ui

// `overlay` may be null. What the pipeline did; nullopt when nothing was tried (no document, or the
// settings window was closed).
std::optional<PrintResult> PrintDocument(ui::Window* window, DocumentController& document, ui::BusyOverlay* overlay);

}  // namespace quillet
