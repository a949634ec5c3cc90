// quillet-render FILE [-o OUT.png] [--dpi N] [--page N] [--password P]   ("--" ends the options)
// quillet-render FILE --print PRINTER [--paper NAME] [--landscape] [--centre] [--password P]
// Renders page N to a PNG: an OFD document's composed page, or a page of anything MuPDF opens.
// With --print, prints the whole document through the program's printing pipeline instead (real size,
// every page on its own sheet; --centre centres both ways on the printable area).
// Warnings go to standard error with the engine's own texts, and so do an OFD page over its drawing
// budgets (drawn in part) and a damaged file (parts cut by the reader's bounds). Exit status: 0 when an
// image was written or the job was taken, 1 when not (a page whose own content is damaged is not
// written), 2 for bad usage or a file type this build cannot render.
#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/files.h"
#include "ofd/ofd_loader.h"
#include "ofd/ofd_page_composer.h"
#include "pdf/pdf_engine.h"
#include "pdf/read_budget.h"
#include "print/document_printer.h"
#include "ui/page_image_wrap.h"

namespace {

constexpr int kWritten = 0;
constexpr int kNotWritten = 1;
constexpr int kUsage = 2;

struct Options {
  std::string file;
  std::string output;
  int dpi = 96;
  int page = 1;
  std::optional<std::string> password;
  std::optional<std::string> printer;
  quillet::PrintSettings print;
};

// The command line gives one password; asked again after a wrong one, we give up.
class ConsoleHost : public quillet::PdfHost {
 public:
  explicit ConsoleHost(std::optional<std::string> password)
      : password_(std::move(password)), given_(password_.has_value()) {}
  void Warn(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  std::optional<std::string> PromptPassword(const std::string&, const std::string& text) override {
    if (!given_) std::fprintf(stderr, "%s Use --password.\n", text.c_str());
    return std::exchange(password_, std::nullopt);
  }
  void Present(const quillet::PdfEngine&) override {}

 private:
  std::optional<std::string> password_;
  bool given_;
};

void Usage() {
  std::fprintf(stderr,
               "usage: quillet-render FILE [-o OUT.png] [--dpi N] [--page N] [--password P]\n"
               "       quillet-render FILE --print PRINTER [--paper NAME] [--landscape] [--centre] [--password P]\n");
}

bool ParseInt(const char* text, int* value) {
  char* end = nullptr;
  long parsed = std::strtol(text, &end, 10);
  if (!*text || *end || parsed < -1000000 || parsed > 1000000) return false;
  *value = int(parsed);
  return true;
}

std::optional<Options> Parse(int argc, char** argv) {
  Options options;
  bool onlyFiles = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (onlyFiles || (!arg.empty() && arg[0] != '-')) {
      if (!options.file.empty() || arg.empty()) return std::nullopt;
      options.file = arg;
    } else if (arg == "--") {
      onlyFiles = true;  // a file named like an option follows
    } else if (arg == "-o" && hasValue) {
      options.output = argv[++i];
    } else if (arg == "--dpi" && hasValue) {
      if (!ParseInt(argv[++i], &options.dpi)) return std::nullopt;
    } else if (arg == "--page" && hasValue) {
      if (!ParseInt(argv[++i], &options.page)) return std::nullopt;
    } else if (arg == "--password" && hasValue) {
      options.password = argv[++i];
    } else if (arg == "--print" && hasValue) {
      options.printer = argv[++i];
    } else if (arg == "--paper" && hasValue) {
      options.print.paperName = argv[++i];
    } else if (arg == "--landscape") {
      options.print.orientation = quillet::kLandscape;
    } else if (arg == "--centre") {
      options.print.centreHorizontally = options.print.centreVertically = true;
    } else {
      return std::nullopt;
    }
  }
  if (options.file.empty()) return std::nullopt;
  if (options.printer) {
    if (options.printer->empty() || !options.output.empty()) return std::nullopt;
    options.print.printerName = *options.printer;
    if (options.print.orientation == 0) options.print.orientation = quillet::kPortrait;
    return options;
  }
  if (!options.print.paperName.empty() || options.print.orientation || options.print.centreHorizontally)
    return std::nullopt;
  if (options.output.empty()) options.output = quillet::FileNameOf(options.file) + ".png";
  return options;
}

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

int RenderOfd(const Options& options) {
  const auto app = StartGui();

  const quillet::OfdModel model = quillet::LoadOfdDocument(quillet::AbsolutePath(options.file));
  if (!model.opened) {
    std::fprintf(stderr, "cannot open document\n");
    return kNotWritten;
  }
  // Parts cut by the reader's bounds (a zip bomb's entry, an oversized part) are named: the page would
  // otherwise show without them as if it were whole.
  std::string cut;
  for (const std::string& part : model.cutParts) cut += (cut.empty() ? "" : ", ") + part;
  if (!cut.empty()) std::fprintf(stderr, "the file is damaged: %s could not be read whole\n", cut.c_str());
  // A zip that is not an OFD document opens as a package but has no pages to draw.
  if (model.pages.empty() && !cut.empty()) return kNotWritten;
  if (model.pages.empty()) {
    std::fprintf(stderr, "not an OFD document: %s has no readable pages\n", options.file.c_str());
    return kNotWritten;
  }
  // The zoom range the PDF engine allows holds for OFD pages too.
  const int dpi = options.dpi < 18 ? 18 : options.dpi > 1152 ? 1152 : options.dpi;
  const float scale = float(dpi / 25.4);
  quillet::PdfEngine engine;
  quillet::OfdRenderOptions render;
  render.decoder = quillet::ui::OfdPictureDecoder(engine);
  const size_t count = std::max<size_t>(1, model.pages.size());
  if (options.page < 1 || size_t(options.page) > count) {
    std::fprintf(stderr, "page %d is not in the document (1 to %zu)\n", options.page, count);
    return kNotWritten;
  }
  render.pageIndex = size_t(options.page - 1);
  if (model.pages[render.pageIndex].contentCut) {
    std::fprintf(stderr, "page %d cannot be shown: its content is damaged\n", options.page);
    return kNotWritten;
  }
  // The page's size, as the renderer takes it: its own area, else the document's physical box.
  quillet::Box box = model.pages[render.pageIndex].content.AreaBox;
  if (!(box.width > 0)) box = model.document.PageArea.PhysicalBox;
  if (!std::isfinite(box.width) || !std::isfinite(box.height) || !(box.width > 0) || !(box.height > 0)) {
    std::fprintf(stderr, "page %d has no usable page box (%g x %g mm)\n", options.page, double(box.width),
                 double(box.height));
    return kNotWritten;
  }
  quillet::OfdPageImages images = quillet::RenderOfdPageImages(model, scale, render);
  // What fit is still written (exit 0, as for any image written); the note says it is not all.
  if (images.incomplete)
    std::fprintf(stderr, "page %d holds more content than can be drawn; only part of it is shown\n", options.page);
  if (images.picturesTooLarge)
    std::fprintf(stderr, "page %d: a picture is not shown: it has more than %lld pixels\n", options.page,
                 static_cast<long long>(quillet::OfdRenderer::kMaxPicturePixels));
  if (images.cutShort)
    std::fprintf(stderr, "page %d took too long to draw and was stopped; the image is incomplete\n", options.page);
  const QImage qr = quillet::ui::DecodeOfdQrImage(engine, model);
  const QImage page = quillet::ComposeOfdPage(images, qr.isNull() ? nullptr : &qr);
  if (page.isNull() || !page.save(QString::fromStdString(options.output), "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", options.output.c_str());
    return kNotWritten;
  }
  return kWritten;
}

int RenderDocument(const Options& options) {
  ConsoleHost host(options.password);
  quillet::PdfEngine engine(&host);
  // One time budget for loading and drawing the page together (each alone would allow twice as long),
  // and the engine's own bound on a page image's pixels.
  quillet::ReadLimits limits;
  limits.timeMs = quillet::PdfEngine::kDefaultTimeBudgetMs;
  limits.maxImagePixels = limits.maxTotalPixels = quillet::PdfEngine::kMaxPagePixels;
  quillet::ReadBudget budget(limits);
  engine.SetReadBudget(&budget);
  engine.Reset();
  engine.SetResolution(options.dpi);
  engine.SetCurrentPage(options.page);
  engine.Open(options.file);
  auto image = engine.Image();
  if (engine.PageCount() < 1 || !image) return kNotWritten;
  // The engine draws a white page when the page itself cannot be loaded (a looping page tree, say).
  if (!engine.State().page) {
    std::fprintf(stderr, "cannot load page %d\n", engine.CurrentPage());
    return kNotWritten;
  }
  if (!engine.SavePng(*image, options.output)) {
    std::fprintf(stderr, "cannot write %s\n", options.output.c_str());
    return kNotWritten;
  }
  return kWritten;
}

int Print(const Options& options) {
  const auto app = StartGui();
  ConsoleHost host(options.password);
  const bool ofd = quillet::ToUpperAscii(quillet::ExtensionOf(options.file)) == "OFD";
  const quillet::PrintResult result =
      quillet::PrintDocumentFile(quillet::AbsolutePath(options.file), ofd, options.print, &host);
  if (result.status != quillet::PrintResult::Status::kPrinted) {
    if (!result.message.empty()) std::fprintf(stderr, "%s\n", result.message.c_str());
    return kNotWritten;
  }
  std::printf("%d page(s) sent to %s as job %d\n", result.pages, options.print.printerName.c_str(), result.jobId);
  return kWritten;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<Options> options = Parse(argc, argv);
  if (!options) {
    Usage();
    return kUsage;
  }
  // Devices and pipes would be read for ever.
  if (!quillet::IsRegularFile(options->file)) {
    std::fprintf(stderr, "cannot open %s: not a regular file\n", options->file.c_str());
    return kNotWritten;
  }
  if (options->printer) return Print(*options);
  if (quillet::ToUpperAscii(quillet::ExtensionOf(options->file)) == "OFD") return RenderOfd(*options);
  return RenderDocument(*options);
}
