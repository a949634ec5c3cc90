/*
 * Builds the small OFD models and objects that renderer tests draw, then measures the resulting
 * images. The builders fill in just the fields they are given and leave the rest at their
 * defaults. The pixel questions share the ink test, so its thresholds decide what counts, where a
 * glyph starts and which row is lowest. The QR reader goes through a PNG in a temporary directory.
 */
#include "render_test_util.h"

#include <cstdio>
#include <cstdlib>

#include "support/test_env.h"

namespace quillet::test {

OfdModel PageModel(float widthMm, float heightMm) {
  OfdModel model;
  model.opened = true;
  model.document.PageArea.PhysicalBox = {0, 0, widthMm, heightMm};
  return model;
}

CT_Text MakeText(const std::string& characters, Box boundary, float x, float y, double size, const std::string& deltaX,
                 const std::string& deltaY) {
  CT_Text text;
  text.Boundary = boundary;
  text.Size = size;
  text.TextCode.Text = characters;
  text.TextCode.X = x;
  text.TextCode.Y = y;
  text.TextCode.DeltaX = deltaX;
  text.TextCode.DeltaY = deltaY;
  return text;
}

CT_Path MakePath(const std::string& data, Box boundary, double lineWidth) {
  CT_Path path;
  path.Boundary = boundary;
  path.LineWidth = lineWidth;
  path.AbbreviatedData = data;
  return path;
}

// One channel below 200 is enough, so pure blue is ink, while pale fringes such as grey 210 and
// pixels of alpha 64 or less are not.
bool IsInk(QRgb pixel) {
  return qAlpha(pixel) > 64 && (qRed(pixel) < 200 || qGreen(pixel) < 200 || qBlue(pixel) < 200);
}

int InkCount(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += IsInk(image.pixel(x, y));
  return count;
}

std::vector<int> InkColumnRuns(const QImage& image) {
  std::vector<int> starts;
  bool previous = false;
  for (int x = 0; x < image.width(); ++x) {
    bool any = false;
    for (int y = 0; y < image.height() && !any; ++y) any = IsInk(image.pixel(x, y));
    // A start is noted where ink follows a blank column: inked columns 3, 4, 5 and 9 give 3 and 9.
    if (any && !previous) starts.push_back(x);
    previous = any;
  }
  return starts;
}

int LowestInkRow(const QImage& image) {
  for (int y = image.height() - 1; y >= 0; --y)
    for (int x = 0; x < image.width(); ++x)
      if (IsInk(image.pixel(x, y))) return y;
  return -1;
}

bool IsReddish(QRgb pixel) {
  return qAlpha(pixel) > 128 && qRed(pixel) > 150 && qGreen(pixel) < 100 && qBlue(pixel) < 100;
}

std::string ReadQrCode(const QImage& image) {
  const std::string png = MakeTempDir("qr") + "/page.png";
  // A failed save reads the same as an image without a code: an empty string.
  if (!image.save(QString::fromStdString(png), "PNG")) return {};
  return ReadQrFromPng(png).value_or("");
}

}  // namespace quillet::test
