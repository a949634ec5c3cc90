// Invoice data extraction per file against rendering the same file at 96 dpi, median of N runs, for every
// OFD and PDF invoice in the samples folder (or the files given). Run by hand:
//   build/bench/invoice_extract_bench [runs = 20] [FILE...]     ($QUILLET_SAMPLES gives the samples folder)
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "extract/invoice_reader.h"
#include "median_time.h"
#include "ofd/ofd_loader.h"
#include "ofd/ofd_page_composer.h"
#include "pdf/pdf_engine.h"

namespace {

// The length check comes first because the subtraction is unsigned: a name shorter than the tail
// would wrap around to a huge start position and make compare throw.
bool EndsWith(const std::string& s, const char* tail) {
  std::string t = tail;
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to happen before the application object exists, since Qt picks its platform plugin while
  // constructing it; a value already in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt is told of the program name alone, so it does not interpret the run count and file names.
  // It keeps a reference to this variable, which therefore has to outlive the application.
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  // The min keeps the range valid without arguments: argc 1 gives an empty list, while "20 a.ofd"
  // has argc 3 and starts at argv[2].
  std::vector<std::string> files(argv + std::min(argc, 2), argv + argc);
  if (files.empty()) {
    const char* env = std::getenv("QUILLET_SAMPLES");
    for (std::string dir : {std::string(env ? env : ""), std::string(QUILLET_SOURCE_DIR "/../shared/samples")}) {
      if (dir.empty() || !std::filesystem::is_directory(dir)) continue;
      for (const char* sub : {"/ofd", "/pdf"}) {
        for (const auto& e : std::filesystem::directory_iterator(dir + sub)) {
          std::string name = e.path().string();
          if (name.find("not_invoice") == std::string::npos && name.find("_pw_") == std::string::npos)
            files.push_back(name);
        }
      }
      // The first folder that exists is the only one used, so the two sample sets are never mixed.
      break;
    }
    // Directory iteration has no defined order; sorting keeps the output of two runs comparable.
    // Files given by hand stay in the order given.
    std::sort(files.begin(), files.end());
  }
  std::printf("%-48s %12s %12s\n", "file (median of runs)", "extract ms", "render ms");
  quillet::InvoiceReader reader;
  quillet::PdfEngine engine;
  for (const auto& file : files) {
    // An untimed read that sorts out files without an invoice before anything is measured.
    if (!reader.Read(file).invoice) {
      std::printf("%-48s not an invoice\n", std::filesystem::path(file).filename().c_str());
      continue;
    }
    double extract = MedianMs(runs, [&] { reader.Read(file); });
    double render = 0;
    if (EndsWith(file, ".ofd")) {
      render = MedianMs(runs, [&] {
        // Loading is part of the timed work because extraction starts from the path too. The scale
        // is pixels per millimetre: 96 / 25.4 is about 3.78.
        auto model = quillet::LoadOfdDocument(file);
        auto images = quillet::RenderOfdPageImages(model, 96 / 25.4f);
        quillet::ComposeOfdPage(images.page, images.seal, nullptr, 96 / 25.4f);
      });
    } else {
      render = MedianMs(runs, [&] {
        // One engine serves all runs and files. No draw call follows Open, so the figure is what
        // these four calls cost together.
        engine.Reset();
        engine.SetResolution(96);
        engine.SetCurrentPage(1);
        engine.Open(file);
      });
    }
    std::printf("%-48s %12.2f %12.2f\n", std::filesystem::path(file).filename().c_str(), extract, render);
  }
  return 0;
}
