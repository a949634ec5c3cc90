#pragma once
// OfdRenderer: the first page of a loaded OFD document (or of a seal picture) as a 32-bit ARGB image.
//
// Every path, text and image object is drawn into an image of its own, sized to its Boundary, which is
// then copied onto the page at the Boundary's origin. Text is drawn at ten pixels per millimetre or more
// and scaled down to the page's scale, so small zooms keep their letter shapes.
//
// QtGui only; needs a QGuiApplication (fonts). Renderers are made, used and dropped on one thread; the
// model is borrowed and must outlive the renderer. Nothing here reports to the user.
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRgb>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ofd/ofd_loader.h"

class QPainter;

namespace quillet {

class OfdRenderer {
 public:
  // Text is never drawn at fewer pixels per millimetre than this.
  static constexpr float kMinTextScale = 10;
  // Larger object images are not allocated (a page at 432 dpi needs about 12 million pixels).
  static constexpr int64_t kMaxImagePixels = 48ll * 1024 * 1024;
  static constexpr int kMaxImageSide = 16384;

  // scale: pixels per millimetre (dots per inch / 25.4).
  OfdRenderer(const OfdModel& model, float scale);
  ~OfdRenderer();

  // The page: white (transparent for a seal picture), one millimetre larger than the page each way.
  // Format_ARGB32_Premultiplied. Sets pageWidthPx() and pageHeightPx().
  QImage RenderPage();
  float pageWidthPx() const { return pageWidthPx_; }
  float pageHeightPx() const { return pageHeightPx_; }
  float scale() const { return scale_; }

  // The steps of RenderPage, each giving the object's own image (null when there is nothing to draw).
  QImage DrawTemplatePath(const CT_Path& path) const;
  QImage DrawPagePath(const CT_Path& path) const;
  QImage DrawTextObject(const CT_Text& text) const;
  // One character with its baseline at the text's (X, Y) plus `offset`, in pixels at `textScale`.
  void DrawGlyph(QPainter& painter, const QFont& font, const CT_Text& text, const std::string& character,
                 float textScale, QPointF offset, QRgb color) const;
  // Draws a PNG, JPEG or BMP image object straight onto the page painter; other formats are skipped
  // (the JBIG2 QR image takes its own road through the PDF engine).
  void DrawImageObject(QPainter& page, const CT_Image& image) const;
  // FontName of the first font with this ID, public resources first; "微软雅黑" when there is none. The
  // name as the file gives it: InstalledFontFamily (font_substitutes.h) picks what draws it.
  std::string ResolveFontFamily(const std::string& fontId) const;

  // "R G B" to 0xAARRGGBB: "FF" followed by each piece as two hexadecimal digits. "" gives 0x000000FF
  // (transparent); more than three pieces overflow to 0xFFFFFFFF.
  static uint32_t ParseColorValue(const std::string& value);
  // The image scaled smoothly to width × height.
  static QImage ResizeBitmap(const QImage& image, int width, int height);
  // Copies the pieces, "g n v" standing for n copies of v; a "g" short of two pieces ends the list. At
  // most `limit` entries are produced (later ones could never be used).
  static std::vector<std::string> ExpandDeltaList(const std::vector<std::string>& pieces,
                                                  size_t limit = SIZE_MAX);
  // UTF-8 characters; a byte that cannot start a sequence is a character by itself.
  static std::vector<std::string> SplitCharacters(const std::string& text);

 private:
  // A transparent image of the given size, or a null one when the size is empty or too large.
  static QImage NewTransparent(double width, double height);
  void ComputePageSize();
  // Fonts by family and size, kept while the renderer lives: a live QFont keeps its font engines, which
  // Qt's cache would otherwise drop and load again (through fontconfig) for later text objects.
  QFont FontFor(const std::string& family, double pointSize) const;

  const OfdModel& model_;
  float scale_;
  float pageWidthPx_ = 0;
  float pageHeightPx_ = 0;
  mutable std::map<std::pair<std::string, double>, QFont> fonts_;
};

}  // namespace quillet
