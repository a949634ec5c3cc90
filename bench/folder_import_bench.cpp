// Imports a generated folder of small PDF invoices into the main window and measures how long the
// import takes and how long the UI thread stalls at most (the largest gap between the beats of a 5 ms
// timer). Run by hand (offscreen by default, or under xvfb-run with QT_QPA_PLATFORM=xcb):
//   build/bench/folder_import_bench [file count = 10000]
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "app/view.h"
#include "ui/message_box.h"
#include "ui/skin.h"

namespace {

namespace fs = std::filesystem;

// A one-page PDF that writes its number on the page; a comment pads it past the library's 1 KiB floor so
// that each file is registered, and the number makes every file's bytes (and digest) its own.
std::string TinyPdf(int number) {
  const std::string text = "BT /F1 24 Tf 40 100 Td (Invoice " + std::to_string(number) + ") Tj ET";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  std::string pdf = "%PDF-1.4\n%" + std::string(1100, 'q') + std::to_string(number) + "\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  const fs::path root = fs::temp_directory_path() / ("quillet-import-bench-" + std::to_string(::getpid()));
  fs::create_directories(root / "invoices");
  fs::create_directories(root / "data");
  fs::create_directories(root / "config");
  setenv("QUILLET_DATA_DIR", (root / "data").c_str(), 1);
  setenv("QUILLET_CONFIG_DIR", (root / "config").c_str(), 1);
  setenv("QUILLET_SERVICE_URL", "http://127.0.0.1:9", 1);  // nothing answers: no session to renew
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  for (int i = 0; i < count; ++i) {
    std::ofstream(root / "invoices" / ("invoice_" + std::to_string(i) + ".pdf"), std::ios::binary) << TinyPdf(i);
  }

  QApplication app(argc, argv);
  if (!quillet::ui::RegisterSkinFile(QStringLiteral(QUILLET_SKIN_RCC))) {
    std::fprintf(stderr, "no skin at %s\n", QUILLET_SKIN_RCC);
    return 1;
  }
  quillet::ui::SetMessageHook([](const quillet::ui::MessageRequest& r) {
    std::printf("summary: %s\n", r.text.section(QLatin1Char('\n'), 0, 0).toUtf8().constData());
  });
  QPointer<quillet::View> view = quillet::CreateMainWindow(std::string());

  // The heartbeat: the longest time between two beats is the longest the window could not answer.
  QElapsedTimer clock;
  qint64 lastBeat = 0;
  qint64 longestStall = 0;
  int stallsOver100 = 0;
  QTimer heartbeat;
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    const qint64 gap = now - lastBeat;
    longestStall = std::max(longestStall, gap);
    if (gap > 100) {
      ++stallsOver100;
      if (std::getenv("BENCH_VERBOSE"))
        std::fprintf(stderr, "stall %lld ms at %.2f s, %d entries listed\n", static_cast<long long>(gap), now / 1000.0,
                     view ? int(view->History().Paths().size()) : -1);
    }
    lastBeat = now;
  });
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!view || !view->ImportRunning()) QCoreApplication::exit(0);  // quit() would close the window
  });

  clock.start();
  heartbeat.start(5);
  watch.start(20);
  view->ImportFolder((root / "invoices").string());
  app.exec();
  const qint64 total = clock.elapsed();

  if (!view) {
    std::fprintf(stderr, "the window closed during the import\n");
    return 1;
  }
  std::printf("files: %d, history entries: %zu\n", count, view->History().Paths().size());
  std::printf("import: %.2f s, longest UI stall: %lld ms, stalls over 100 ms: %d\n", double(total) / 1000,
              static_cast<long long>(longestStall), stallsOver100);
  delete view.data();
  fs::remove_all(root);
  return 0;
}
