// libFuzzer target for the OFD page renderer: whatever the readers make of the input is rendered, page
// and seal, and composed. The first byte picks the road and the scale; the rest is either a whole
// package or the content of one page (read as the page and as its template, drawn on a small page).
#include <QGuiApplication>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ofd/ofd_loader.h"
#include "ofd/ofd_page_composer.h"
#include "ofd/ofd_readers.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int qtArgc = 1;
  static char name[] = "ofd_render_fuzzer";
  static char* qtArgv[] = {name, nullptr};
  new QGuiApplication(qtArgc, qtArgv);  // lives for the whole run
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  static const float kScales[] = {0.5f, 96 / 25.4f, 12};
  const float scale = kScales[(data[0] >> 2) % 3];
  quillet::OfdModel model;
  if (data[0] & 1) {
    model = quillet::LoadOfdDocumentFromMemory(input);
  } else {
    const std::string xml(input);
    model.opened = true;
    model.sealPicture = data[0] & 2;
    model.document.PageArea.PhysicalBox = {0, 0, 60, 40};
    model.publicFonts = {{"1", "宋体", ""}, {"2", "Courier New", ""}};
    quillet::ReadPageContent(xml, model.page);
    quillet::ReadTemplateContent(xml, model.templatePage);
  }
  quillet::OfdPageImages images = quillet::RenderOfdPageImages(model, scale);
  QImage qr(144, 144, QImage::Format_ARGB32);
  qr.fill(Qt::black);
  quillet::ComposeOfdPage(images.page, images.seal, &qr, scale);
  return 0;
}
