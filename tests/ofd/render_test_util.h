#pragma once
// Small helpers for the renderer tests: models built in code and pixel questions about images.
#include <QImage>
#include <string>
#include <vector>

#include "ofd/ofd_loader.h"
#include "support/test_env.h"

namespace quillet::test {

// A page of the given size in millimetres, given by the document's PhysicalBox.
OfdModel PageModel(float widthMm, float heightMm);
CT_Text MakeText(const std::string& characters, Box boundary, float x, float y, double size = 5,
                 const std::string& deltaX = "", const std::string& deltaY = "");
CT_Path MakePath(const std::string& data, Box boundary, double lineWidth = 0.5);

// A pixel that is not transparent and not white.
bool IsInk(QRgb pixel);
int InkCount(const QImage& image);
// Left edges of the runs of columns that hold ink (glyphs, in order from the left).
std::vector<int> InkColumnRuns(const QImage& image);
// The lowest row that holds ink, or -1.
int LowestInkRow(const QImage& image);
bool IsReddish(QRgb pixel);

// What zbarimg reads from the image saved as a PNG; empty when nothing. ZbarAvailable() first.
std::string ReadQrCode(const QImage& image);

}  // namespace quillet::test
