// Whole invoices: an OFD package built here with a JBIG2 QR image, and the real sample invoices. The
// composed page must carry its text, its red seal and a QR code that a reader reads back.
#include <gtest/gtest.h>
#include <zip.h>

#include <QDir>
#include <utility>

#include "document/qt_page_image.h"
#include "jbig2_writer.h"
#include "ofd/ofd_page_composer.h"
#include "pdf_fixtures.h"
#include "render_test_util.h"
#include "support/test_env.h"

namespace quillet {
namespace {

// Pixels per millimetre at 150 dpi, about 5.9; the tests multiply page positions in millimetres by
// it.
constexpr float k150 = 150 / 25.4f;

// Writes the entries as a new zip, replacing an existing file. The sources only borrow the bytes
// (last argument 0) and libzip reads them in zip_close, so the entries must stay alive and
// unchanged until then.
bool WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) return false;
  for (const auto& [name, bytes] : entries) {
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    // After a successful zip_file_add the archive owns the source, so it is freed here only when
    // the add failed; freeing a null source does nothing. Discarding then drops the archive
    // without writing it.
    if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(source);
      zip_discard(archive);
      return false;
    }
  }
  return zip_close(archive) == 0;
}

// The body goes in as it is, without escaping, so it must already be well-formed XML using the ofd
// prefix declared here.
std::string Part(const std::string& root, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:" + root + " xmlns:ofd=\"http://www.ofdspec.org/2016\">" +
         body + "</ofd:" + root + ">";
}

// An invoice-like package: one page of text, a form line on a second layer and a JBIG2 QR image holding
// `qrText` inside nested page blocks, as fully digital invoices group theirs.
std::string WriteQrInvoice(const std::string& qrText) {
  const std::string path = test::MakeTempDir("ofd") + "/qr_invoice.ofd";
  // The parts find each other by ID and path: the image's ResourceID 9 is the MultiMedia naming
  // qr.jb2, and the text's Font 5 is the entry in PublicRes.xml. Changing one side alone breaks
  // the link. DeltaX "g 5 7" means five distances of 7 mm, enough for the title's six characters.
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"OFD.xml", Part("OFD",
                       "<ofd:DocBody><ofd:DocInfo><ofd:DocID>1</ofd:DocID></ofd:DocInfo>"
                       "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody>")},
      {"Doc_0/Document.xml", Part("Document",
                                  "<ofd:CommonData><ofd:PageArea><ofd:PhysicalBox>0 0 210 140</ofd:PhysicalBox>"
                                  "</ofd:PageArea><ofd:PublicRes>PublicRes.xml</ofd:PublicRes>"
                                  "<ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes></ofd:CommonData>"
                                  "<ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages>")},
      {"Doc_0/PublicRes.xml", Part("Res", "<ofd:Fonts><ofd:Font ID=\"5\" FontName=\"宋体\"/></ofd:Fonts>")},
      {"Doc_0/DocumentRes.xml", Part("Res",
                                     "<ofd:MultiMedias><ofd:MultiMedia ID=\"9\" Type=\"Image\" Format=\"GBIG2\">"
                                     "<ofd:MediaFile>qr.jb2</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias>")},
      {"Doc_0/Pages/Page_0/Content.xml",
       Part("Page",
            "<ofd:Content><ofd:Layer ID=\"2\">"
            "<ofd:TextObject ID=\"3\" Boundary=\"70 8 70 10\" Font=\"5\" Size=\"6\">"
            "<ofd:TextCode X=\"0\" Y=\"6\" DeltaX=\"g 5 7\">电子普通发票</ofd:TextCode></ofd:TextObject>"
            "<ofd:PageBlock ID=\"7\"><ofd:PageBlock ID=\"8\">"
            "<ofd:ImageObject ID=\"6\" ResourceID=\"9\" Boundary=\"8.5 3.5 20 20\" CTM=\"20 0 0 20 0 0\"/>"
            "</ofd:PageBlock></ofd:PageBlock></ofd:Layer><ofd:Layer ID=\"10\">"
            "<ofd:PathObject ID=\"4\" Boundary=\"4 30 202 1\" LineWidth=\"0.3\">"
            "<ofd:AbbreviatedData>M 0 0.5 L 202 0.5</ofd:AbbreviatedData></ofd:PathObject>"
            "</ofd:Layer></ofd:Content>")},
      {"Doc_0/Res/qr.jb2", test::EncodeJbig2(test::QrModules(qrText), 3)},
  };
  // An empty path reports a failed write, which the caller must check before loading.
  return WriteZip(path, entries) ? path : std::string();
}

// Takes the same road for built and sample invoices: render the page and seal, decode the QR
// picture, compose. The engine is declared first because the decoder is made from it, and locals
// are destroyed in reverse order.
QImage ComposedPage(const OfdModel& model, float scale, size_t pageIndex = 0) {
  PdfEngine engine;
  OfdRenderOptions options;
  options.pageIndex = pageIndex;
  options.decoder = OfdPictureDecoder(engine);
  OfdPageImages images = RenderOfdPageImages(model, scale, options);
  const QImage qr = DecodeOfdQrImage(engine, model);
  // A null picture becomes a null pointer, which tells the composer that there is no QR image to
  // draw.
  return ComposeOfdPage(images, qr.isNull() ? nullptr : &qr);
}

TEST(OfdRenderedInvoice, BuiltPackageShowsTextLineAndReadableQr) {
  const std::string text = "01,10,032001900311,25577301,181.14,20201112,58569302723370975117,989C,";
  const std::string path = WriteQrInvoice(text);
  ASSERT_FALSE(path.empty());
  const OfdModel model = LoadOfdDocument(path);
  ASSERT_TRUE(model.hasQrImage);
  const QImage page = ComposedPage(model, k150);
  // The page is one millimetre larger each way and cut to whole pixels: 211 × 5.9055 = 1246.06 and
  // 141 × 5.9055 = 832.7.
  ASSERT_EQ(page.size(), QSize(1246, 832));
  // The path's Boundary starts at y = 30 and its line runs at 0.5 inside it, hence 30.5 mm; x =
  // 100 lies well within its 4 to 206 mm.
  EXPECT_TRUE(test::IsInk(page.pixel(int(100 * k150), int(30.5 * k150)))) << "the form line";
  int titleInk = 0;
  // The window is the title's own box: rows 8 to 18 mm, and from 70 mm six steps of 7 mm, ending
  // at 112.
  for (int y = int(8 * k150); y < int(18 * k150); ++y)
    for (int x = int(70 * k150); x < int(112 * k150); ++x) titleInk += test::IsInk(page.pixel(x, y));
  EXPECT_GT(titleInk, 1000) << "the title's six characters";
  // The skip stands after the pixel checks so that these still run where zbarimg is missing.
  if (!test::ZbarAvailable()) GTEST_SKIP() << "zbarimg not installed";
  EXPECT_EQ(test::ReadQrCode(page), text);
}

TEST(OfdRenderedInvoice, EverySampleRendersWithSealAndQr) {
  QUILLET_REQUIRE_SAMPLES(samples);
  const auto qrTexts = test::SampleQrTexts(samples);
  const QStringList files = QDir(QString::fromStdString(samples + "/ofd")).entryList({"*.ofd"}, QDir::Files);
  // With no files the loop below would check nothing and the test would pass.
  ASSERT_FALSE(files.isEmpty());
  for (const QString& file : files) {
    SCOPED_TRACE(file.toStdString());
    const OfdModel model = LoadOfdDocument(samples + "/ofd/" + file.toStdString());
    ASSERT_TRUE(model.opened);
    const QImage page = ComposedPage(model, k150);
    ASSERT_GT(page.width(), 1000);
    EXPECT_GT(test::InkCount(page), 1000) << "text and lines are drawn";
    if (model.seal.decoded()) {
      // Where the stamp annotation puts it, else at 90 mm, 8 mm.
      const Box& stamp = model.signature.StampBoundary;
      const QRectF at = stamp.width > 0 ? QRectF(stamp.x, stamp.y, stamp.width, stamp.height) : QRectF(90, 8, 30, 20);
      // The seal may lie on a later page, which is then rendered for this check; page 0 is already
      // at hand.
      const QImage sealPage = model.sealPage == 0 ? page : ComposedPage(model, k150, model.sealPage);
      int red = 0;
      for (int y = int(at.top() * k150); y < int(at.bottom() * k150); ++y)
        for (int x = int(at.left() * k150); x < int(at.right() * k150); ++x)
          red += test::IsReddish(sealPage.pixel(x, y));
      EXPECT_GT(red, 500) << "the red seal";
    }
    // Starts at 1 because page 0 had its ink counted above.
    for (size_t i = 1; i < model.pages.size(); ++i)
      EXPECT_GT(test::InkCount(ComposedPage(model, k150, i)), 1000) << "page " << i + 1;
    // The table is keyed by the path relative to the samples directory; a sample without an entry
    // has its QR code left unchecked.
    auto expected = qrTexts.find("ofd/" + file.toStdString());
    if (expected != qrTexts.end()) {
      // Moves on to the next file instead of skipping, which would leave the remaining samples
      // unrendered.
      if (!test::ZbarAvailable()) continue;
      EXPECT_EQ(test::ReadQrCode(page), expected->second);
    }
  }
}

}  // namespace
}  // namespace quillet
