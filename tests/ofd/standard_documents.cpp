// Small OFD documents written in code for the tests of the standard's reading and drawing rules.
#include "standard_documents.h"

#include <QBuffer>
#include <cstdlib>

#include "ofd/ofd_page_composer.h"

namespace quillet::standard_documents {

// The attributes are joined straight onto the namespace, so a non-empty string must begin with a
// space, as Package's " DocType=..." does. Nothing is escaped: attributes and body must already be
// well-formed XML.
std::string Xml(const std::string& root, const std::string& attributes, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ofd:" + root + " xmlns:ofd=\"http://www.ofdspec.org/2016\"" +
         attributes + ">" + body + "</ofd:" + root + ">";
}

std::string Layer(const std::string& objects) {
  return "<ofd:Content><ofd:Layer ID=\"90\">" + objects + "</ofd:Layer></ofd:Content>";
}

// A filled square path of `side` mm at (x, y) in the given colour.
std::string Square(float x, float y, float side, const std::string& rgb, const std::string& extra) {
  // std::to_string writes six decimals, so 5 becomes "5.000000". The boundary and the path share
  // this text and so agree exactly.
  const std::string s = std::to_string(side);
  // Path coordinates count from the boundary's corner, so the outline starts at 0 0 wherever the
  // square stands. `extra` needs its own leading space.
  return "<ofd:PathObject ID=\"9\" Fill=\"true\" Stroke=\"false\" Boundary=\"" + std::to_string(x) + " " +
         std::to_string(y) + " " + s + " " + s + "\"" + extra + "><ofd:FillColor Value=\"" + rgb +
         "\"/><ofd:AbbreviatedData>M 0 0 L " + s + " 0 L " + s + " " + s + " L 0 " + s +
         " C</ofd:AbbreviatedData></ofd:PathObject>";
}

std::string Png(QColor color) {
  // The format has no alpha channel, so the picture is opaque whatever alpha the colour carries.
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// A 40 × 40 mm document: OFD.xml, Doc_0/Document.xml with `commonData` and `pages`, and the other entries.
std::string Package(const std::string& commonData, const std::string& pages, std::vector<fixtures::ZipEntry> entries,
                    const std::string& documentTail) {
  // `entries` is a copy, so the caller's list stays as it was. The two fixed parts go in at the
  // front, ahead of the caller's entries.
  entries.insert(entries.begin(),
                 {{"OFD.xml", Xml("OFD", " DocType=\"OFD\" Version=\"1.0\"",
                                  "<ofd:DocBody><ofd:DocInfo><ofd:DocID>1</ofd:DocID></ofd:DocInfo>"
                                  "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody>")},
                  {"Doc_0/Document.xml",
                   Xml("Document", "",
                       "<ofd:CommonData><ofd:PageArea><ofd:PhysicalBox>0 0 40 40</ofd:PhysicalBox></ofd:PageArea>" +
                           commonData + "</ofd:CommonData><ofd:Pages>" + pages + "</ofd:Pages>" + documentTail)}});
  return fixtures::MakeZip(entries);
}

std::string OnePage(const std::string& content) {
  return Xml("Page", "", "<ofd:Area><ofd:PhysicalBox>0 0 40 40</ofd:PhysicalBox></ofd:Area>" + content);
}

QImage Render(const OfdModel& model, size_t page) {
  OfdRenderOptions options;
  options.pageIndex = page;
  OfdPageImages images = RenderOfdPageImages(model, kScale, options);
  return ComposeOfdPage(images, nullptr);
}

// The pixel at (x, y) millimetres.
QRgb At(const QImage& image, float x, float y) { return image.pixel(int(x * kScale), int(y * kScale)); }

// Each channel may be off by up to 39: for a wanted 255, 216 passes and 215 does not. Alpha is not
// compared.
bool Near(QRgb pixel, int r, int g, int b) {
  return std::abs(qRed(pixel) - r) < 40 && std::abs(qGreen(pixel) - g) < 40 && std::abs(qBlue(pixel) - b) < 40;
}

}  // namespace quillet::standard_documents
