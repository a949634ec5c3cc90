/*
 * Turns the command line into Options, answers password questions from it, and draws one page of
 * an open Document into a PNG. Parse comes first, and its result carries everything the later
 * steps need. The caller then opens the file with a ConsoleHost, which supplies the password, and
 * passes the Document to WritePage. WritePage returns the exit status, so main can return it
 * unchanged. Messages go to standard error.
 */
#pragma once
// quillet-render's common part: its command line and the drawing of one page of an open Document into a
// PNG file. Qt-free, so the PDF path of quillet-render loads no Qt at all.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "common/files.h"
#include "document/document.h"
#include "pdf/pdf_engine.h"
#include "print/print_settings.h"

namespace quillet::render_tool {

constexpr int kWritten = 0;
constexpr int kNotWritten = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageText =
    "usage: quillet-render FILE [-o OUT.png] [--dpi N] [--page N] [--password P]\n"
    "       quillet-render FILE --print PRINTER [--paper NAME] [--landscape] [--centre] [--password P]\n"
    "       quillet-render --help\n"
    "Draws page N (default 1) of an OFD or PDF file (or anything MuPDF opens: XPS, EPUB, CBZ, images) at\n"
    "N dpi (default 96) into a PNG (default FILE's name + .png); the kind is told by content, not name.\n"
    "A page larger than 20 million pixels is drawn at a lower resolution, and said so. With --print, the\n"
    "whole document goes to PRINTER. \"--\" ends the options. Exit status: 0 written or printed, 1 not,\n"
    "2 wrong usage.\n";

// A set printer selects printing; otherwise a page is drawn. Parse keeps the two apart: output is
// empty when printer is set and filled when it is not.
struct Options {
  std::string file;
  std::string output;
  int dpi = 96;
  int page = 1;
  std::optional<std::string> password;
  std::optional<std::string> printer;
  PrintSettings print;
};

// The whole text must be a number: for "96x" strtol stops at the x, so *end is not zero and the
// text is refused. A number too big for long comes back as the largest long, which the range test
// catches. On failure *value keeps its old contents.
inline bool ParseInt(const char* text, int* value) {
  char* end = nullptr;
  long parsed = std::strtol(text, &end, 10);
  if (!*text || *end || parsed < -1000000 || parsed > 1000000) return false;
  *value = int(parsed);
  return true;
}

// Looks at each argument without knowing which options take a value, so "-o --help" also asks for
// help.
inline bool WantsHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") return false;
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

// Options may stand before or after the file, and a repeated option overrides the earlier one. An
// option that lacks its value, being the last argument, matches no branch and ends in the final
// else as wrong usage.
inline std::optional<Options> Parse(int argc, char** argv) {
  Options options;
  bool onlyFiles = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (onlyFiles || (!arg.empty() && arg[0] != '-')) {
      // A second file is refused. An empty argument gets here only after "--"; before it, the
      // final else refuses it.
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
      // The next argument is taken as it is, even if it starts with a dash. An empty one still
      // counts as a given password.
      options.password = argv[++i];
    } else if (arg == "--print" && hasValue) {
      options.printer = argv[++i];
    } else if (arg == "--paper" && hasValue) {
      options.print.paperName = argv[++i];
    } else if (arg == "--landscape") {
      options.print.orientation = kLandscape;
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
    // Zero means that --landscape was not given. The default is filled in only for printing,
    // because the test below takes any nonzero orientation as a print option.
    if (options.print.orientation == 0) options.print.orientation = kPortrait;
    return options;
  }
  // Print options without --print are wrong usage. One centring flag is enough to test, as
  // --centre sets both.
  if (!options.print.paperName.empty() || options.print.orientation || options.print.centreHorizontally)
    return std::nullopt;
  if (options.output.empty()) options.output = FileNameOf(options.file) + ".png";
  return options;
}

// The command line gives one password; asked again after a wrong one, we give up.
class ConsoleHost : public PdfHost {
 public:
  // given_ reads the member password_, not the parameter, which has been moved from by then;
  // password_ must therefore stay declared first.
  explicit ConsoleHost(std::optional<std::string> password)
      : password_(std::move(password)), given_(password_.has_value()) {}
  void Warn(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  std::optional<std::string> PromptPassword(const std::string&, const std::string& text) override {
    if (!given_) std::fprintf(stderr, "%s Use --password.\n", text.c_str());
    // Hands the password out once and leaves nullopt for the next call. given_ stays true, so the
    // hint about --password is not printed after a wrong password.
    return std::exchange(password_, std::nullopt);
  }
  void Present(const PdfEngine&) override {}

 private:
  std::optional<std::string> password_;
  bool given_;
};

// Draws the page the options name into their PNG file; what the drawing met goes to standard error.
inline int WritePage(Document& document, const Options& options) {
  const int count = document.PageCount();
  // ParseInt lets zero and negative numbers through, so the lower bound is checked here. With a
  // count of 0 every page is refused.
  if (options.page < 1 || options.page > count) {
    std::fprintf(stderr, "page %d is not in the document (1 to %d)\n", options.page, count);
    return kNotWritten;
  }
  PageRequest request;
  request.page = options.page;
  // The zoom range the viewer allows.
  request.dpi = float(options.dpi < PdfEngine::kMinResolution   ? PdfEngine::kMinResolution
                      : options.dpi > PdfEngine::kMaxResolution ? PdfEngine::kMaxResolution
                                                                : options.dpi);
  const RenderedPage page = document.Render(request);
  // Notices are printed before the result is judged, so they appear even when no PNG is written.
  for (const PageNotice& notice : page.notices) {
    switch (notice.kind) {
      case PageNotice::Kind::kDamaged:
        std::fprintf(stderr, "the file is damaged: some of its parts could not be read whole\n");
        break;
      case PageNotice::Kind::kIncomplete:
        std::fprintf(stderr, "page %d holds more content than can be drawn; only part of it is shown\n", page.page);
        break;
      case PageNotice::Kind::kPictureTooLarge:
        std::fprintf(stderr, "page %d: a picture is too large to be shown\n", page.page);
        break;
      case PageNotice::Kind::kTooSlow:
        std::fprintf(stderr, "page %d took too long to draw and was stopped; the image is incomplete\n", page.page);
        break;
      case PageNotice::Kind::kReducedScale:
        // request.dpi is the resolution after clamping, which may differ from --dpi; page.dpi is
        // the one really used.
        std::fprintf(stderr, "page %d is larger than %lld pixels at %d dpi: drawn at %.2f dpi\n", page.page,
                     static_cast<long long>(Document::kMaxPagePixels), int(request.dpi), double(page.dpi));
        break;
      case PageNotice::Kind::kEngine:
        std::fprintf(stderr, "%s\n", notice.text.c_str());
        break;
    }
  }
  // A page whose own content is unreadable is not written: it would look like a blank page.
  if (page.unreadable) {
    std::fprintf(stderr, "cannot load page %d: its content is damaged\n", page.page);
    return kNotWritten;
  }
  if (!page.image) return kNotWritten;
  PdfEngine writer;
  if (!writer.SavePng(*page.image, options.output)) {
    std::fprintf(stderr, "cannot write %s\n", options.output.c_str());
    return kNotWritten;
  }
  return kWritten;
}

}  // namespace quillet::render_tool
