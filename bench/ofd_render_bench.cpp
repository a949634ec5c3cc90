// In-process render of an OFD invoice page at 96 dpi: the median of many runs of (a) rendering page and
// seal from a loaded model and composing them, and (b) the whole display: load the file, render, decode
// the QR image and compose. Run by hand (the goal is well under 50 ms):
//   build/bench/ofd_render_bench [FILE.ofd] [runs = 200]     ($QUILLET_SAMPLES gives the samples folder)
#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ofd/ofd_loader.h"
#include "ofd/ofd_page_composer.h"
#include "ofd_qr_image.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename F>
double MedianMs(int runs, F&& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  // Default: a signed VAT invoice with a JBIG2 QR image from the samples beside the repository.
  const char* samples = std::getenv("QUILLET_SAMPLES");
  std::string file = std::string(samples && *samples ? samples : QUILLET_SOURCE_DIR "/../shared/samples") +
                     "/ofd/vat_ordinary_jiangsu_2020.ofd";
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
    return quillet::ComposeOfdPage(images.page, images.seal, qr.isNull() ? nullptr : &qr, scale);
  };
  const QImage first = display(model);  // warms the font caches
  std::printf("%s: %dx%d page, %d runs\n", file.c_str(), first.width(), first.height(), runs);
  auto render = [&] {
    quillet::OfdPageImages images = quillet::RenderOfdPageImages(model, scale);
    quillet::ComposeOfdPage(images.page, images.seal, nullptr, scale);
  };
  std::printf("render page + seal, compose: median %.2f ms\n", MedianMs(runs, render));
  std::printf("load + render + QR + compose: median %.2f ms\n",
              MedianMs(runs, [&] { display(quillet::LoadOfdDocument(file)); }));
  return 0;
}
