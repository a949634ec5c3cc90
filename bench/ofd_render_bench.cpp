// In-process render of an OFD invoice page at 96 dpi: the median of many runs of (a) rendering page and
// seal from a loaded model and composing them, and (b) the whole display: load the file, render, decode
// the QR image and compose; then (c) a code-built page with every drawing feature the renderer knows
// (templates both sides, clips, Alpha, composite objects, pictures, annotations). Run by hand (the goal
// for (a) is under 20 ms):
//   build/bench/ofd_render_bench [FILE.ofd] [runs = 200]     ($QUILLET_SAMPLES gives the samples folder)
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "common/page_memory.h"
#include "document/open_document.h"
#include "document/qt_page_image.h"
#include "ofd/ofd_loader.h"
#include "ofd/ofd_page_composer.h"
#include "ofd_fixtures.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Timing {
  double wallMs, cpuMs;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Wall time is what a user waits for; process CPU time (Qt's smooth scaling runs on worker threads too)
// stays meaningful on a loaded machine.
template <typename F>
Timing Measure(int runs, F&& work) {
  std::vector<double> wall, cpu;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    const std::clock_t cpuStart = std::clock();
    work();
    cpu.push_back(1000.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC);
    wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return {Median(wall), Median(cpu)};
}

}  // namespace

int main(int argc, char** argv) {
  quillet::KeepPageBuffers();  // as the viewer does
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  // Default: a signed VAT invoice with a JBIG2 QR image from the samples beside the repository.
  std::string file;
  const char* env = std::getenv("QUILLET_SAMPLES");
  for (std::string dir : {std::string(env ? env : ""), std::string(QUILLET_SOURCE_DIR "/../shared/samples")}) {
    if (!dir.empty() && std::filesystem::is_directory(dir)) {
      file = dir + "/ofd/vat_ordinary_jiangsu_2020.ofd";
      break;
    }
  }
  if (argc > 1) file = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
  const float scale = 96 / 25.4f;

  const quillet::OfdModel model = quillet::LoadOfdDocument(file);
  if (!model.opened) {
    std::fprintf(stderr, "cannot open %s\n", file.c_str());
    return 2;
  }
  quillet::PdfEngine engine;
  auto display = [&](const quillet::OfdModel& m) {
    quillet::OfdPageImages images = quillet::RenderOfdPageImages(m, scale);
    const QImage qr = quillet::DecodeOfdQrImage(engine, m);
    return quillet::ComposeOfdPage(images, qr.isNull() ? nullptr : &qr);
  };
  const QImage first = display(model);  // warms the font caches
  std::printf("%s: %dx%d page, %d runs\n", file.c_str(), first.width(), first.height(), runs);
  auto render = [&] {
    quillet::OfdPageImages images = quillet::RenderOfdPageImages(model, scale);
    quillet::ComposeOfdPage(images, nullptr);
  };
  Timing t = Measure(runs, render);
  std::printf("render page + seal, compose:   median %.2f ms wall, %.2f ms CPU\n", t.wallMs, t.cpuMs);
  t = Measure(runs, [&] { quillet::LoadOfdDocument(file); });
  std::printf("load (reading only):           median %.2f ms wall, %.2f ms CPU\n", t.wallMs, t.cpuMs);
  t = Measure(runs, [&] { quillet::DecodeOfdQrImage(engine, model); });
  std::printf("QR image through the PDF engine: median %.2f ms wall, %.2f ms CPU\n", t.wallMs, t.cpuMs);
  t = Measure(runs, [&] { display(quillet::LoadOfdDocument(file)); });
  std::printf("load + render + QR + compose:  median %.2f ms wall, %.2f ms CPU\n", t.wallMs, t.cpuMs);
  // What a page turn or a zoom step costs in the viewer: the open document only draws (goal: 12 ms CPU).
  if (const auto document = quillet::OpenDocument(file, nullptr)) {
    quillet::PageRequest request;
    request.dpi = 96;
    document->Render(request);
    t = Measure(runs, [&] { document->Render(request); });
    std::printf("open document, page at 96 dpi: median %.2f ms wall, %.2f ms CPU\n", t.wallMs, t.cpuMs);
  }

  const std::string features = quillet::fixtures::MakeEveryFeatureDocument();
  const quillet::OfdModel every = quillet::LoadOfdDocumentFromMemory(features);
  quillet::OfdRenderOptions options;
  options.decoder = quillet::OfdPictureDecoder(engine);
  quillet::ComposeOfdPage(quillet::RenderOfdPageImages(every, scale, options), nullptr);
  t = Measure(runs, [&] { quillet::ComposeOfdPage(quillet::RenderOfdPageImages(every, scale, options), nullptr); });
  std::printf("every-feature page, render:    median %.2f ms wall, %.2f ms CPU\n", t.wallMs, t.cpuMs);
  t = Measure(runs, [&] { quillet::LoadOfdDocumentFromMemory(features); });
  std::printf("every-feature document, load:  median %.2f ms wall, %.2f ms CPU\n", t.wallMs, t.cpuMs);
  return 0;
}
