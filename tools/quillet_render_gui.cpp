// The QtGui half of quillet-render, started by it (same arguments) for zip archives, which may be OFD
// packages, and for printing. Opens the file with OpenDocument, as the viewer does.
#include <QGuiApplication>
#include <cstdio>
#include <memory>

#include "document/open_document.h"
#include "print/document_printer.h"
#include "render_page.h"

namespace {

using namespace quillet::render_tool;

QtMessageHandler g_qtMessages = nullptr;

// Run without a desktop session (a script, ssh, CI), Qt says on every start that XDG_RUNTIME_DIR is not
// set and picks a folder of its own; a headless tool has no use for that folder, so the line is dropped.
void WithoutRuntimeDirNotice(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
  if (g_qtMessages) {
    g_qtMessages(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  }
}

// Fonts, painting and printers need a GUI application; no display is needed.
std::unique_ptr<QGuiApplication> StartGui() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  g_qtMessages = qInstallMessageHandler(WithoutRuntimeDirNotice);
  static int argc = 1;
  static char name[] = "quillet-render";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QGuiApplication>(argc, argv);
}

int Print(const Options& options) {
  ConsoleHost host(options.password);
  const quillet::PrintResult result =
      quillet::PrintDocumentFile(quillet::AbsolutePath(options.file), options.print, &host);
  if (result.status != quillet::PrintResult::Status::kPrinted) {
    if (!result.message.empty()) std::fprintf(stderr, "%s\n", result.message.c_str());
    return kNotWritten;
  }
  std::printf("%d page(s) sent to %s as job %d\n", result.pages, options.print.printerName.c_str(), result.jobId);
  return kWritten;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = Parse(argc, argv);
  if (!options) {
    std::fputs(kUsageText, stderr);
    return kUsage;
  }
  if (!quillet::IsRegularFile(options->file)) {
    std::fprintf(stderr, "cannot open %s: not a regular file\n", options->file.c_str());
    return kNotWritten;
  }
  const auto app = StartGui();
  if (options->printer) return Print(*options);
  ConsoleHost host(options->password);
  const auto document = quillet::OpenDocument(quillet::AbsolutePath(options->file), &host);
  if (!document) return kNotWritten;
  return WritePage(*document, *options);
}
