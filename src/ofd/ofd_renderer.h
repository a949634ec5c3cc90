#pragma once
// OfdRenderer: a page of a loaded OFD document (or of a seal picture) as a 32-bit ARGB image.
//
// A page is drawn as the OFD standard has it: its background templates, its own content, its foreground
// templates, then its annotations' appearances; objects in document order, each with its CTM, clips and
// Alpha. Paths and pictures are painted straight onto the page. Text is drawn into an image of its own,
// sized to its Boundary, at ten pixels per millimetre or more and scaled down to the page's scale, so
// small zooms keep their letter shapes.
//
// Each page is drawn within the budgets of ofd_budget.h: objects are clipped to the page (an object's
// own image holds only what lands on it), and what a page's paths, characters and painted pixels go
// beyond is left out, the page then marked incomplete. Pictures are decoded once, in a cache that the
// renderers of a document's pages may share.
//
// QtGui only; needs a QGuiApplication (fonts). Renderers are made, used and dropped on one thread; the
// model is borrowed and must outlive the renderer. Nothing here reports to the user.
#include <QBrush>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QRgb>
#include <QStringList>
#include <QTransform>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ofd/ofd_budget.h"
#include "ofd/ofd_loader.h"
#include "ofd/ofd_picture_cache.h"

class QPainter;
class QRawFont;

namespace quillet {

class OfdRenderer {
 public:
  // Larger object images are not allocated (a page at 432 dpi needs about 12 million pixels).
  static constexpr int64_t kMaxImagePixels = 48ll * 1024 * 1024;
  static constexpr int kMaxImageSide = 16384;

  // Pictures of more pixels are not decoded: 30 million pixels at 4 bytes stay below the 128 MB that Qt
  // allows one decoded image (a larger one it drops with only a line on standard error). Real invoice
  // pictures have well under a million.
  static constexpr int64_t kMaxPicturePixels = 30'000'000;

  // Composite units inside composite units are followed this deep.
  static constexpr int kMaxCompositeDepth = 8;

  // Decodes picture bytes Qt cannot (JBIG2, TIFF); given by callers that hold a document engine.
  using PictureDecoder = std::function<QImage(const std::string& bytes)>;

  // scale: pixels per millimetre (dots per inch / 25.4).
  OfdRenderer(const OfdModel& model, float scale);
  ~OfdRenderer();

  void SetPictureDecoder(PictureDecoder decoder) { decoder_ = std::move(decoder); }
  // Decoded pictures shared with other renderers of the same document (a renderer has its own without).
  void SetPictureCache(std::shared_ptr<OfdPictureCache> cache) {
    if (cache) pictures_ = std::move(cache);
  }
  // Printing draws the annotations marked for print; the screen those not hidden from view.
  void SetPrinting(bool printing) { printing_ = printing; }
  // Drawing ends between two objects once `stop` (may be null; read from any thread) is set or `deadline`
  // has passed; the page keeps what was drawn so far.
  void SetStop(const std::atomic<bool>* stop, std::chrono::steady_clock::time_point deadline) {
    stop_ = stop;
    deadline_ = deadline;
  }
  // The last RenderPage ended early (see SetStop).
  bool CutShort() const { return cutShort_; }

  // Pages of the document; at least 1 (a document without pages shows one empty page).
  size_t pageCount() const;
  // A page: white (transparent for a seal picture), one millimetre larger than the page each way.
  // Format_ARGB32_Premultiplied. Sets pageWidthPx() and pageHeightPx(). An index past the last page
  // gives the last one.
  QImage RenderPage(size_t index = 0);
  float pageWidthPx() const { return pageWidthPx_; }
  float pageHeightPx() const { return pageHeightPx_; }
  float scale() const { return scale_; }
  // Something of the last page rendered was left out: it went beyond the page's budgets.
  bool incomplete() const { return budget_.incomplete(); }
  // A picture of the last page rendered was left out for being larger than kMaxPicturePixels.
  bool picturesTooLarge() const { return picturesTooLarge_; }

  // A path object alone, in an image of its Boundary's size plus 2 mm (its origin at the Boundary's).
  // Template and page paths are drawn alike.
  QImage DrawTemplatePath(const CT_Path& path) const;
  QImage DrawPagePath(const CT_Path& path) const;
  // A text object's own image: its Boundary plus half an em to the right and a quarter below, at ten
  // pixels per millimetre or more, scaled to the page's scale. Null when there is nothing to draw.
  QImage DrawTextObject(const CT_Text& text) const;
  // Sets the painter to draw one character with its origin at `at` (pixels at `textScale` in the text's
  // image): the text's CTM, the image's origin, then the character's own turn and stretch.
  void EnterCharacter(QPainter& painter, const CT_Text& text, float textScale, QPointF at) const;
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
  // UTF-8 characters, the first `limit` of them; a byte that cannot start a sequence is a character by
  // itself.
  static std::vector<std::string> SplitCharacters(const std::string& text, size_t limit = SIZE_MAX);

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
  // At most `maxCharacters` are placed; `cut` tells whether any were left.
  std::vector<PlacedCharacter> LayoutText(const CT_Text& text, const QFontMetricsF& metrics, double unitsPerMm,
                                          size_t maxCharacters = SIZE_MAX, bool* cut = nullptr) const;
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
  // The part of `local` (the painter's coordinates) that lands on the page, in the painter's coordinates;
  // empty when none. The whole of it outside a page render.
  QRectF VisiblePart(const QPainter& painter, const QRectF& local) const;
  // The pixels `local` covers on the page.
  double PagePixels(const QPainter& painter, const QRectF& local) const;
  // A text object's image holding `part` of it (millimetres from its Boundary's origin); `origin` gets
  // where the image's top-left is, in the same millimetres.
  QImage DrawTextPart(const CT_Text& text, const QRectF& part, QPointF* origin) const;
  // What painting the outline costs: its area and the pixels its edges cross.
  double PathPixels(const QPainter& painter, const QPainterPath& outline, double lineWidth) const;
  // Where a text object's characters may leave ink, in millimetres from its Boundary's origin.
  QRectF InkBounds(const CT_Text& text, const std::vector<PlacedCharacter>& placed, double em) const;
  // The outline of path data, its commands taken from the page's budget.
  QPainterPath OutlineOf(const std::string& abbreviatedData) const;
  // True (and from then on) once the stop flag is set or the deadline has passed.
  bool ShouldStop() const;

  const OfdModel& model_;
  float scale_;
  float pageWidthPx_ = 0;
  float pageHeightPx_ = 0;
  bool printing_ = false;
  const std::atomic<bool>* stop_ = nullptr;
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
  mutable bool cutShort_ = false;
  mutable bool picturesTooLarge_ = false;
  PictureDecoder decoder_;
  mutable std::map<std::string, QFont> fonts_;
  std::shared_ptr<OfdPictureCache> pictures_ = std::make_shared<OfdPictureCache>();
  // Outside a page render (an object drawn alone) only the image size limits hold.
  mutable OfdPageBudget budget_{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  QRectF pageRect_;  // the page image's pixels during a page render; empty otherwise
  // Where the text image being drawn starts, in its pixels: glyphs are drawn that much up and left.
  mutable QPointF textOrigin_;
  mutable std::map<std::string, std::unique_ptr<QRawFont>> rawFonts_;
};

}  // namespace quillet
