// libFuzzer target for the OFD page renderer: whatever the readers make of the input is rendered, page
// and seal, and composed, for up to three pages. The first byte picks the road and the scale; the rest
// is either a whole package or the content of one page (read as the page, its annotations, its
// template and resources, drawn on a small page).
#include <QGuiApplication>
#include <QImage>
#include <algorithm>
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
    // The same text as a page with its annotations, a template, and resources (composite units).
    model.pages.emplace_back();
    quillet::ReadPageContent(xml, model.pages[0].content);
    quillet::ReadPageAnnotations(xml, model.pages[0].annotations);
    model.templates.emplace_back();
    quillet::ReadTemplateContent(xml, model.templates[0].content);
    model.pages[0].templates.emplace_back(0, data[0] & 2);
    quillet::ReadDocumentRes(xml, model.resources);
    model.page = model.pages[0].content;
  }
  QImage qr(144, 144, QImage::Format_ARGB32);
  qr.fill(Qt::black);
  // Every page of a small document; the first three of a large one (as printed, then as shown).
  quillet::OfdRenderOptions options;
  options.printing = data[0] & 2;
  const size_t pages = std::min<size_t>(3, std::max<size_t>(1, model.pages.size()));
  for (size_t i = 0; i < pages; ++i) {
    options.pageIndex = i;
    quillet::OfdPageImages images = quillet::RenderOfdPageImages(model, scale, options);
    quillet::ComposeOfdPage(images, &qr);
  }
  return 0;
}
