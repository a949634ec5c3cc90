#pragma once
// The print button of a document window: the 打印预览 window over the document on display, then the
// job on the window's job runner: pages drawn on a worker with "正在打印第 n/N 页" and 停止 on the busy
// overlay, the window's own page and zoom untouched. The user hears of every outcome but success.
#include <functional>

#include "print/document_printer.h"

namespace quillet {

class DocumentController;

namespace ui {
class BusyOverlay;
class Window;
}  // namespace ui

// What became of a print that was started; on the window's thread, after the user was told.
using PrintDone = std::function<void(const PrintResult&)>;

// `overlay` (may be null) shows the job's progress. True when a job was started: `done` (may be empty)
// hears of it once it ends, unless the window closes first. False when nothing was started (no
// document, the window was closed, the printer or paper was not usable, a password was not given).
bool PrintDocument(ui::Window* window, DocumentController& document, ui::BusyOverlay* overlay, PrintDone done = {});

}  // namespace quillet
