#pragma once
// OfdRenderer: a page of a loaded OFD document (or of a seal picture) as a 32-bit ARGB image.
//
// A page is drawn as the OFD standard has it: its background templates, its own content, its foreground
// templates, then its annotations' appearances; objects in document order, each with its CTM, clips and
// Alpha. Paths and pictures are painted straight onto the page. Text is drawn into an image of its own,
// sized to its Boundary, at ten pixels per millimetre or more and scaled down to the page's scale, so
// small zooms keep their letter shapes.
//
// QtGui only; needs a QGuiApplication (fonts). Renderers are made, used and dropped on one thread; the
// model is borrowed and must outlive the renderer. Nothing here reports to the user.
#include <QBrush>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRgb>
#include <QStringList>
#include <QTransform>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ofd/ofd_loader.h"

class QPainter;
class QRawFont;

namespace quillet {

class OfdRenderer {
 public:
  // Text is never drawn at fewer pixels per millimetre than this.
  static constexpr float kMinTextScale = 10;
  // Larger object images are not allocated (a page at 432 dpi needs about 12 million pixels).
  static constexpr int64_t kMaxImagePixels = 48ll * 1024 * 1024;
  static constexpr int kMaxImageSide = 16384;

  // Composite units inside composite units are followed this deep.
  static constexpr int kMaxCompositeDepth = 8;

  // Decodes picture bytes Qt cannot (JBIG2, TIFF); given by callers that hold a document engine.
  using PictureDecoder = std::function<QImage(const std::string& bytes)>;

  // scale: pixels per millimetre (dots per inch / 25.4).
  OfdRenderer(const OfdModel& model, float scale);
  ~OfdRenderer();

  void SetPictureDecoder(PictureDecoder decoder) { decoder_ = std::move(decoder); }
  // Printing draws the annotations marked for print; the screen those not hidden from view.
  void SetPrinting(bool printing) { printing_ = printing; }

  // Pages of the document; at least 1 (a document without pages shows one empty page).
  size_t pageCount() const;
  // A page: white (transparent for a seal picture), one millimetre larger than the page each way.
  // Format_ARGB32_Premultiplied. Sets pageWidthPx() and pageHeightPx(). An index past the last page
  // gives the last one.
  QImage RenderPage(size_t index = 0);
  float pageWidthPx() const { return pageWidthPx_; }
  float pageHeightPx() const { return pageHeightPx_; }
  float scale() const { return scale_; }

  // A path object alone, in an image of its Boundary's size plus 2 mm (its origin at the Boundary's).
  // Template and page paths are drawn alike.
  QImage DrawTemplatePath(const CT_Path& path) const;
  QImage DrawPagePath(const CT_Path& path) const;
  // A text object's own image: its Boundary plus half an em to the right and a quarter below, at ten
  // pixels per millimetre or more, scaled to the page's scale. Null when there is nothing to draw.
  QImage DrawTextObject(const CT_Text& text) const;
  // One character with its baseline at the code's (X, Y) plus `offset`, in pixels at `textScale`.
  void DrawGlyph(QPainter& painter, const QFont& font, const CT_Text& text, const CT_TextCode& code,
                 const std::string& character, float textScale, QPointF offset, QRgb fill, QRgb stroke) const;
  // Glyphs of the text's embedded font by their indexes (a glyph transform), following each other by
  // their own advances from `at`, in pixels at `textScale`.
  void DrawGlyphs(QPainter& painter, const QRawFont& raw, const CT_Text& text, const std::vector<uint32_t>& glyphs,
                  float textScale, QPointF at, QRgb fill, QRgb stroke) const;
  // The outlines of a text object's characters in millimetres from its Boundary's origin (its CTM not
  // applied), for clips whose area is text.
  QPainterPath TextOutline(const CT_Text& text) const;
  // Draws a picture object onto the page painter, whose transform maps the object's page millimetres
  // to pixels: PNG, JPEG, BMP and GIF through Qt, anything else through the picture decoder.
  void DrawImageObject(QPainter& page, const CT_Image& image) const;
  // FontName of the first font with this ID, public resources first; "微软雅黑" when there is none. The
  // name as the file gives it: InstalledFontFamily (font_substitutes.h) picks what draws it.
  std::string ResolveFontFamily(const std::string& fontId) const;

  // "R G B" to 0xAARRGGBB: "FF" followed by each piece as two hexadecimal digits. "" gives 0x000000FF
  // (transparent); more than three pieces overflow to 0xFFFFFFFF.
  static uint32_t ParseColorValue(const std::string& value);
  // A colour as its colour space reads it (Gray, RGB or CMYK; "#FF" pieces are hexadecimal);
  // `fallback` when the colour has no value. A shading gives its first stop, a pattern its cell colour.
  QRgb ColorOf(const CT_Color& color, QRgb fallback) const;
  // What fills or strokes with the colour: an axial or radial gradient for a shading (in the object's
  // coordinates), the cell's colour (grey when none) for a pattern, else the plain colour; with its Alpha.
  QBrush BrushOf(const CT_Color& color, QRgb fallback) const;
  // The image scaled smoothly to width × height.
  static QImage ResizeBitmap(const QImage& image, int width, int height);
  // Copies the pieces, "g n v" standing for n copies of v; a "g" short of two pieces ends the list. At
  // most `limit` entries are produced (later ones could never be used).
  static std::vector<std::string> ExpandDeltaList(const std::vector<std::string>& pieces, size_t limit = SIZE_MAX);
  // UTF-8 characters; a byte that cannot start a sequence is a character by itself.
  static std::vector<std::string> SplitCharacters(const std::string& text);

 private:
  // A character of a text object and its baseline origin, in millimetres from the Boundary's origin;
  // `index` counts the characters of all the object's codes.
  struct PlacedCharacter {
    std::string character;
    QPointF at;
    size_t index = 0;
  };
  // Every character where its code's X, Y and distances put it; characters past the last distance follow
  // by their advance (`metrics` at `unitsPerMm`) in the reading direction.
  std::vector<PlacedCharacter> LayoutText(const CT_Text& text, const QFontMetricsF& metrics, double unitsPerMm) const;
  // The glyph transform that holds the character `index`; null when none. A transform of as many
  // glyphs as characters draws one glyph at each character's place, any other its glyphs in a row
  // from its first character's place.
  static const CT_CGTransform* GlyphTransformOf(const CT_Text& text, size_t index);
  // The embedded font program of a font ID at a pixel size; null when none or Qt cannot read it.
  const QRawFont* RawFontFor(const std::string& fontId, double pixels) const;
  // The clip areas of an object in its Boundary's coordinates; united within a clip, intersected across.
  std::optional<QPainterPath> ClipPathOf(const CT_GraphicUnit& unit) const;
  // Puts the painter at the object's Boundary origin and applies its clips, Alpha and blend mode.
  void EnterObject(QPainter& painter, const QTransform& base, const CT_GraphicUnit& unit) const;

  // A transparent image of the given size, or a null one when the size is empty or too large.
  static QImage NewTransparent(double width, double height);
  void ComputePageSize(size_t index);
  // Fonts by font ID and size, kept while the renderer lives: a live QFont keeps its font engines, which
  // Qt's cache would otherwise drop and load again (through fontconfig) for later text objects.
  QFont FontFor(const CT_Text& text, double pointSize) const;
  QStringList FamiliesFor(const std::string& fontId) const;

  // Draws a content's objects in order; `base` maps the content's millimetres to page pixels.
  void PaintContent(QPainter& painter, const OFDPage& content, const QTransform& base, int depth) const;
  void PaintPath(QPainter& painter, const CT_Path& path) const;
  void PaintText(QPainter& painter, const CT_Text& text) const;
  void PaintComposite(QPainter& painter, const CT_Composite& composite, const QTransform& base, int depth) const;
  void PaintAnnotations(QPainter& painter, const OfdPageData& page) const;
  QImage DecodePicture(const std::string& resourceId) const;

  const OfdModel& model_;
  float scale_;
  float pageWidthPx_ = 0;
  float pageHeightPx_ = 0;
  bool printing_ = false;
  PictureDecoder decoder_;
  mutable std::map<std::string, QFont> fonts_;
  mutable std::map<std::string, QImage> pictures_;
  mutable std::map<std::string, std::unique_ptr<QRawFont>> rawFonts_;
};

}  // namespace quillet
