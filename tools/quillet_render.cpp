// quillet-render FILE [-o OUT.png] [--dpi N] [--page N] [--password P]   ("--" ends the options)
// quillet-render FILE --print PRINTER [--paper NAME] [--landscape] [--centre] [--password P]
// Renders page N to a PNG: an OFD document's composed page, or a page of anything MuPDF opens; the kind
// is told by content. With --print, prints the whole document through the program's printing pipeline.
//
// This program links no Qt: a file that cannot be an OFD package (no zip archive at its start) is drawn
// here through MuPDF alone, as fast as mutool. A zip archive (which may be an OFD package, drawn with
// QtGui) and printing are handed to quillet-render-gui beside this program, which opens the file with
// the same OpenDocument the viewer uses.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "document/mupdf_document.h"
#include "render_page.h"

namespace {

using namespace quillet::render_tool;

// The folder of this program, from the kernel rather than argv[0] (which the caller chooses).
std::string OwnFolder() {
  char buffer[4096];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return {};
  const std::string self(buffer, size_t(length));
  const size_t slash = self.rfind('/');
  return slash == std::string::npos ? std::string() : self.substr(0, slash);
}

int RunGuiHelper(char** argv) {
  const std::string helper = OwnFolder() + "/quillet-render-gui";
  // The same arguments, as they are: no shell is involved.
  execv(helper.c_str(), argv);
  std::fprintf(stderr, "cannot start %s: OFD files and printing need it\n", helper.c_str());
  return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    std::fputs(kUsageText, stdout);
    return kWritten;
  }
  const std::optional<Options> options = Parse(argc, argv);
  if (!options) {
    std::fputs(kUsageText, stderr);
    return kUsage;
  }
  // Devices and pipes would be read for ever.
  if (!quillet::IsRegularFile(options->file)) {
    std::fprintf(stderr, "cannot open %s: not a regular file\n", options->file.c_str());
    return kNotWritten;
  }
  if (options->printer || quillet::StartsLikeZip(options->file)) return RunGuiHelper(argv);
  ConsoleHost host(options->password);
  const auto document = quillet::OpenMupdfDocument(options->file, &host);
  if (!document) return kNotWritten;
  return WritePage(*document, *options);
}
