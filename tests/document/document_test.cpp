// One document for the screen, printing and the tools: the kind told by content, the same page from each
// path at the same resolution, no reading again for another page or zoom, and the page budget.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/files.h"
#include "document/open_document.h"
#include "document/qt_page_image.h"
#include "ofd/ofd_loader.h"
#include "ofd_fixtures.h"
#include "pdf_fixtures.h"
#include "print/document_pages.h"
#include "support/test_env.h"

namespace quillet {
namespace {

std::string Write(const std::string& dir, const std::string& name, const std::string& bytes) {
  const std::string path = dir + "/" + name;
  test::WriteFile(path, bytes);
  return path;
}

// Gives a null image when the bytes are no PNG.
QImage Png(const std::string& bytes) {
  QImage image;
  image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()), "PNG");
  return image;
}

TEST(Document, TheKindIsToldByContentNotByName) {
  const std::string dir = test::MakeTempDir("document");
  std::string pdf;
  {
    // The PDF is written without an extension and read back as bytes, so that the table can store
    // it under a misleading name.
    const std::string scratch = dir + "/scratch";
    ASSERT_TRUE(test::WritePdf(scratch, {test::FixturePage{200, 100, ""}}));
    pdf = *ReadFileBytes(scratch);
  }
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(Qt::red);
  QByteArray png;
  {
    // The block ends the buffer's life before the bytes it wrote into png are copied.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
  }
  const std::string pngBytes(png.constData(), size_t(png.size()));
  // kind is checked even for files that do not open: kMupdf is the answer for whatever is not
  // recognised as OFD, so it does not promise that the file can be read.
  struct Case {
    const char* name;
    std::string bytes;
    bool opens;
    DocumentKind kind;
  } cases[] = {
      {"invoice.pdf", fixtures::MakeInvoice(), true, DocumentKind::kOfd},
      {"invoice", fixtures::MakeInvoice(), true, DocumentKind::kOfd},
      {"document.ofd", pdf, true, DocumentKind::kMupdf},
      {"picture.ofd", pngBytes, false, DocumentKind::kMupdf},  // MuPDF goes by name for pictures
      {"picture.png", pngBytes, true, DocumentKind::kMupdf},
      {"pages.cbz", fixtures::MakeZip({{"1.png", pngBytes}}), true, DocumentKind::kMupdf},
      {"notes.ofd", fixtures::MakeZip({{"notes.txt", "no invoice"}}), false, DocumentKind::kMupdf},
      {"words.pdf", "neither kind, only words", false, DocumentKind::kMupdf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(dir, c.name, c.bytes);
    EXPECT_EQ(DocumentKindOf(path), c.kind);
    // A new host for each file, so a warning counted below belongs to this one.
    test::RecordingHost host;
    const std::unique_ptr<Document> document = OpenDocument(path, &host);
    ASSERT_EQ(document != nullptr, c.opens);
    if (!document) {
      EXPECT_FALSE(host.warnings.empty()) << "a file that does not open is reported";
      continue;
    }
    EXPECT_EQ(document->Kind(), c.kind);
    // Opening alone does not show that a page can be drawn, so the page a default request asks for
    // is rendered too.
    const RenderedPage page = document->Render(PageRequest{});
    ASSERT_TRUE(page.image);
    EXPECT_GT(page.image->Width(), 0);
  }
}

// The viewer, the printing and quillet-render draw one page the same: screen and print at the same
// resolution give the same pixels (on white), and quillet-render writes them.
TEST(Document, ScreenPrintAndToolGiveTheSamePage) {
  const std::string dir = test::MakeTempDir("document");
  std::string pdfPath = dir + "/page.pdf";
  ASSERT_TRUE(test::WritePdf(pdfPath, {test::FixturePage{300, 200, test::QrContents("1234", 20, 20, 4, 200)}}));
  for (const std::string& path : {Write(dir, "invoice.pdf", fixtures::MakeInvoice()), pdfPath}) {
    SCOPED_TRACE(path);
    const std::unique_ptr<Document> document = OpenDocument(path, nullptr);
    ASSERT_TRUE(document);
    PageRequest request;
    request.dpi = 96;
    const QImage screen = WrapPageImage(document->Render(request).image);
    ASSERT_FALSE(screen.isNull());
    // The screen image may have transparent parts, so it is laid on white before the comparison.
    // Both sides are brought to RGB32 because QImage's equality also looks at the pixel format.
    QImage onWhite(screen.size(), QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled.
    onWhite.fill(Qt::white);
    {
      // The painter must be gone before onWhite is read, hence the block.
      QPainter painter(&onWhite);
      painter.drawImage(0, 0, screen);
    }
    const QImage printed = RenderPageForPrint(*document, 1, 96);
    EXPECT_EQ(printed.convertToFormat(QImage::Format_RGB32), onWhite);

    const std::string png = dir + "/out.png";
    // Both passes write the same out.png; removing it keeps the first document's picture from
    // being taken for the second's if the tool writes nothing.
    std::remove(png.c_str());
    const std::string command = "'" QUILLET_RENDER_PATH "' '" + path + "' -o '" + png + "' --dpi 96 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const QImage tool = Png(*ReadFileBytes(png));
    EXPECT_EQ(tool.convertToFormat(QImage::Format_RGB32), onWhite);
  }
}

TEST(Document, AnotherPageOrZoomReadsNothingAgain) {
  const std::string dir = test::MakeTempDir("document");
  const std::string path = Write(dir, "invoice.ofd", fixtures::MakeInvoice());
  const std::unique_ptr<Document> document = OpenDocument(path, nullptr);
  ASSERT_TRUE(document);
  // Taken after opening, so the load that opening needs is not counted and only loads caused by
  // Render would show.
  const uint64_t loads = OfdDocumentLoads();
  for (float dpi : {96.0f, 144.0f, 72.0f, 432.0f}) {
    PageRequest request;
    request.dpi = dpi;
    ASSERT_TRUE(document->Render(request).image) << dpi;
  }
  EXPECT_EQ(OfdDocumentLoads(), loads);
}

// A page of a few hundred bytes may be hundreds of metres wide: drawn smaller, within the budget, and said.
TEST(Document, AHugePageStaysWithinThePixelBudget) {
  const std::string dir = test::MakeTempDir("document");
  const std::string pdf = dir + "/huge.pdf";
  ASSERT_TRUE(test::WritePdf(pdf, {test::FixturePage{1000000, 1000000, ""}}));
  fixtures::InvoiceParts parts = fixtures::DefaultInvoiceParts();
  // The page box stands in both XML parts, so both are changed. The search text is 12 characters
  // long but 15 are replaced, which takes the rest of the last number with it. The new text does
  // not contain the search text, so searching on from the same place ends.
  for (std::string* xml : {&parts.documentXml, &parts.pageXml}) {
    for (size_t at = xml->find("0 0 210.5 14"); at != std::string::npos; at = xml->find("0 0 210.5 14", at))
      xml->replace(at, 15, "0 0 1000000 900000");
  }
  const std::string ofd = Write(dir, "huge.ofd", fixtures::MakeInvoice(parts));
  for (const std::string& path : {pdf, ofd}) {
    SCOPED_TRACE(path);
    const std::unique_ptr<Document> document = OpenDocument(path, nullptr);
    ASSERT_TRUE(document);
    PageRequest request;
    request.dpi = 96;
    const RenderedPage page = document->Render(request);
    ASSERT_TRUE(page.image);
    // Widened before multiplying, so the product cannot overflow an int.
    EXPECT_LE(int64_t(page.image->Width()) * page.image->Height(), Document::kMaxPagePixels);
    // The lower bound shows the page is shrunk about as far as the budget demands and not much
    // further.
    EXPECT_GT(int64_t(page.image->Width()) * page.image->Height(), Document::kMaxPagePixels / 2);
    // page.dpi is the resolution really used, far below the 96 asked for.
    EXPECT_LT(page.dpi, 1.0f);
    bool said = false;
    // Other notices may come along; one of this kind is enough.
    for (const PageNotice& notice : page.notices) said |= notice.kind == PageNotice::Kind::kReducedScale;
    EXPECT_TRUE(said);
  }
}

}  // namespace
}  // namespace quillet
