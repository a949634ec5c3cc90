#pragma once
// Small OFD documents written in code for the tests of the standard's reading and drawing rules: a
// 40 × 40 mm page at ten pixels per millimetre, parts written as XML text.
#include <QColor>
#include <QImage>
#include <cstddef>
#include <string>
#include <vector>

#include "ofd/ofd_loader.h"
#include "ofd_fixtures.h"

namespace quillet::standard_documents {

constexpr float kScale = 10;  // pixels per millimetre

// An XML part: <ofd:root attributes>body</ofd:root> with the OFD namespace.
std::string Xml(const std::string& root, const std::string& attributes, const std::string& body);
// A content of one layer holding the objects.
std::string Layer(const std::string& objects);
// A filled square path of `side` mm at (x, y) in the given colour; `extra` goes among its attributes.
std::string Square(float x, float y, float side, const std::string& rgb, const std::string& extra = "");
// An 8 × 8 PNG picture of one colour.
std::string Png(QColor color);
// A 40 × 40 mm document: OFD.xml, Doc_0/Document.xml with `commonData` and `pages`, and the other entries;
// `documentTail` follows the page list in Document.xml.
std::string Package(const std::string& commonData, const std::string& pages, std::vector<fixtures::ZipEntry> entries,
                    const std::string& documentTail = "");
// A page content part of 40 × 40 mm with the given children.
std::string OnePage(const std::string& content);
// The page composed as shown (seals included, no QR image).
QImage Render(const OfdModel& model, size_t page = 0);
// The pixel at (x, y) millimetres.
QRgb At(const QImage& image, float x, float y);
bool Near(QRgb pixel, int r, int g, int b);

}  // namespace quillet::standard_documents
