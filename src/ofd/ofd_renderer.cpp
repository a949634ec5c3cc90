#include "ofd/ofd_renderer.h"

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QFontMetricsF>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRadialGradient>
#include <QRawFont>
#include <QTransform>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <utility>

#include "ofd/font_substitutes.h"
#include "ofd/ofd_path_data.h"
#include "ofd/ofd_readers.h"

namespace quillet {
namespace {

constexpr size_t kMaxDeltaEntries = 1 << 20;
// Larger em sizes are no text an invoice carries; they would only cost time.
constexpr double kMaxFontPixels = 4096;

double Number(const std::string& piece) { return ReadDecimal(piece); }

// An object whose origin lies this far outside any page image cannot show; Qt's integer device
// coordinates are kept well away from overflowing.
bool Placeable(double x, double y) { return std::abs(x) < 1e6 && std::abs(y) < 1e6; }

// "a b c d e f" as a world transform for an object drawn at `unit` pixels per millimetre. The translation
// (e, f) is in millimetres like the object's own coordinates, so it is scaled with them; fewer than six
// numbers give none.
std::optional<QTransform> ParseCtm(const std::string& ctm, double unit) {
  if (ctm.empty()) return std::nullopt;
  auto pieces = SplitTokens(ctm);
  if (pieces.size() < 6) return std::nullopt;
  double m[6];
  for (int i = 0; i < 6; ++i) m[i] = ReadDecimal(pieces[i]);
  m[4] *= unit;
  m[5] *= unit;
  if (!std::isfinite(m[4]) || !std::isfinite(m[5])) return std::nullopt;
  return QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
}

void BeginObjectPainter(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

// Formats Qt decodes that an invoice uses for its pictures, told by their first bytes.
const char* PictureFormat(const std::string& bytes) {
  if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return "PNG";
  if (bytes.compare(0, 3, "\xFF\xD8\xFF") == 0) return "JPEG";
  if (bytes.compare(0, 2, "BM") == 0) return "BMP";
  if (bytes.compare(0, 4, "GIF8") == 0) return "GIF";
  return nullptr;
}

// The picture's size as its header gives it (nothing is decoded); invalid when Qt cannot tell.
QSize PictureSize(const std::string& bytes, const char* format) {
  QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  return QImageReader(&buffer, format).size();
}

// The standard's default line width: 0.353 mm, one point.
constexpr double kDefaultLineWidth = 0.353;

// A text's horizontal scale and outline width, as far as they are believable.
double HorizontalScale(const CT_Text& text) { return text.HScale > 0 && text.HScale < 100 ? text.HScale : 1; }
double TextLineWidth(const CT_Text& text) {
  return text.LineWidth > 0 && text.LineWidth < 100 ? text.LineWidth : kDefaultLineWidth;
}

// How each character is turned and stretched about its own origin (CharDirection, then HScale).
QTransform CharacterTurn(const CT_Text& text) {
  QTransform turn;
  if (text.CharDirection) turn.rotate(text.CharDirection);
  if (text.HScale > 0 && text.HScale < 100 && text.HScale != 1) turn.scale(text.HScale, 1);
  return turn;
}

// Fills and strokes one character's outline in the text's colours; the stroke width is in pixels at textScale.
void PaintCharacterOutline(QPainter& painter, const QPainterPath& outline, const CT_Text& text, float textScale,
                           QRgb fill, QRgb stroke) {
  if (qAlpha(fill)) painter.fillPath(outline, QColor::fromRgba(fill));
  if (qAlpha(stroke)) painter.strokePath(outline, QPen(QColor::fromRgba(stroke), TextLineWidth(text) * textScale));
}

Qt::PenCapStyle CapOf(const std::string& cap) {
  if (cap == "Round") return Qt::RoundCap;
  if (cap == "Square") return Qt::SquareCap;
  return Qt::FlatCap;
}

Qt::PenJoinStyle JoinOf(const std::string& join) {
  if (join == "Round") return Qt::RoundJoin;
  if (join == "Bevel") return Qt::BevelJoin;
  return Qt::MiterJoin;
}

QPen ObjectPen(const CT_GraphicUnit& unit, const QBrush& brush) {
  const double width = unit.LineWidth > 0 && unit.LineWidth < 1000 ? unit.LineWidth : kDefaultLineWidth;
  QPen pen(brush, width);
  pen.setCapStyle(CapOf(unit.Cap));
  pen.setJoinStyle(JoinOf(unit.Join));
  if (unit.MiterLimit > 0 && unit.MiterLimit < 1000) pen.setMiterLimit(unit.MiterLimit);
  if (!unit.DashPattern.empty()) {
    // Qt counts dashes in pen widths.
    QVector<qreal> dashes;
    for (const std::string& piece : SplitTokens(unit.DashPattern)) {
      if (dashes.size() >= 64) break;
      dashes.push_back(std::clamp(ReadDecimal(piece) / width, 0.01, 1e4));
    }
    if (dashes.size() % 2) dashes += dashes;
    if (!dashes.isEmpty()) {
      pen.setDashPattern(dashes);
      pen.setDashOffset(std::clamp(unit.DashOffset / width, -1e4, 1e4));
    }
  }
  return pen;
}

bool Finite(const Box& b) { return Placeable(b.x, b.y) && Placeable(b.width, b.height); }

// The blend modes objects name, as Qt composes them; "Normal" and unknown names draw over.
QPainter::CompositionMode BlendModeOf(const std::string& mode) {
  static const std::map<std::string, QPainter::CompositionMode> kModes = {
      {"Multiply", QPainter::CompositionMode_Multiply},   {"Screen", QPainter::CompositionMode_Screen},
      {"Overlay", QPainter::CompositionMode_Overlay},     {"Darken", QPainter::CompositionMode_Darken},
      {"Lighten", QPainter::CompositionMode_Lighten},     {"ColorDodge", QPainter::CompositionMode_ColorDodge},
      {"ColorBurn", QPainter::CompositionMode_ColorBurn}, {"HardLight", QPainter::CompositionMode_HardLight},
      {"SoftLight", QPainter::CompositionMode_SoftLight}, {"Difference", QPainter::CompositionMode_Difference},
      {"Exclusion", QPainter::CompositionMode_Exclusion},
  };
  auto found = kModes.find(mode);
  return found == kModes.end() ? QPainter::CompositionMode_SourceOver : found->second;
}

CT_Color PlainColor(const std::string& value, const std::string& space) {
  CT_Color color;
  color.Value = value;
  color.ColorSpace = space;
  return color;
}

// A point "x y" in millimetres.
QPointF PointOf(const std::string& text) {
  const auto pieces = SplitTokens(text);
  if (pieces.size() < 2) return {};
  const double x = ReadDecimal(pieces[0]), y = ReadDecimal(pieces[1]);
  return Placeable(x, y) ? QPointF(x, y) : QPointF();
}

// Where a character without distances goes after the one before, by the text's reading direction.
QPointF AdvanceAlong(int readDirection, double advance) {
  switch (readDirection) {
    case 90:
      return {0, advance};
    case 180:
      return {-advance, 0};
    case 270:
      return {0, -advance};
    default:
      return {advance, 0};
  }
}

// Producers right-align numbers with a Boundary of negative width (and a negative X): the same text in
// a Boundary of positive size, so that it is drawn rather than dropped as empty.
CT_Text WithPositiveBoundary(const CT_Text& text) {
  if (text.Boundary.width >= 0 && text.Boundary.height >= 0) return text;
  CT_Text moved = text;
  Box& b = moved.Boundary;
  const float dx = b.width < 0 ? -b.width : 0, dy = b.height < 0 ? -b.height : 0;
  b = {b.x - dx, b.y - dy, std::abs(b.width), std::abs(b.height)};
  auto pieces = SplitTokens(moved.CTM);
  if (pieces.size() >= 6) {
    // The CTM maps into the Boundary's coordinates: move its translation instead of the codes.
    moved.CTM = pieces[0] + ' ' + pieces[1] + ' ' + pieces[2] + ' ' + pieces[3] + ' ' +
                std::to_string(ReadDecimal(pieces[4]) + dx) + ' ' + std::to_string(ReadDecimal(pieces[5]) + dy);
    return moved;
  }
  moved.TextCode.X += dx;
  moved.TextCode.Y += dy;
  for (CT_TextCode& code : moved.TextCodes) {
    code.X += dx;
    code.Y += dy;
  }
  return moved;
}

// The object order of a content; contents built without one (in code) draw pictures, paths, texts.
std::vector<ObjectRef> OrderOf(const OFDPage& content) {
  const size_t total = content.Texts.size() + content.Paths.size() + content.Images.size() + content.Composites.size();
  if (content.Order.size() == total) return content.Order;
  std::vector<ObjectRef> order;
  for (size_t i = 0; i < content.Images.size(); ++i) order.push_back({ObjectRef::kImage, i});
  for (size_t i = 0; i < content.Composites.size(); ++i) order.push_back({ObjectRef::kComposite, i});
  for (size_t i = 0; i < content.Paths.size(); ++i) order.push_back({ObjectRef::kPath, i});
  for (size_t i = 0; i < content.Texts.size(); ++i) order.push_back({ObjectRef::kText, i});
  return order;
}

// Qt pads a gradient past both ends with its end colours; a shading goes on past its start circle or point
// only with Extend bit 1, past its end only with bit 2. Elsewhere the fill leaves the page as it was.
void LimitToExtend(QGradientStops& stops, int extend) {
  constexpr double kEdge = 1e-3;  // one step of Qt's gradient table
  for (auto& stop : stops) stop.first = std::clamp(stop.first, 0.0, 1.0);
  if (!(extend & 1)) {
    for (auto& stop : stops) stop.first = std::max(stop.first, kEdge);
    stops.insert(stops.begin(), {0.0, QColor(Qt::transparent)});
  }
  if (!(extend & 2)) {
    for (auto& stop : stops) stop.first = std::min(stop.first, 1.0 - kEdge);
    stops.push_back({1.0, QColor(Qt::transparent)});
  }
}

}  // namespace

OfdRenderer::OfdRenderer(const OfdModel& model, float scale) : model_(model), scale_(scale) {}
OfdRenderer::~OfdRenderer() = default;

std::vector<OfdRenderer::PlacedCharacter> OfdRenderer::LayoutText(const CT_Text& text, const QFontMetricsF& metrics,
                                                                  double unitsPerMm, size_t maxCharacters,
                                                                  bool* cut) const {
  std::vector<PlacedCharacter> placed;
  if (cut) *cut = false;
  // Text objects built in code carry their one code in TextCode only.
  const std::vector<CT_TextCode> single{text.TextCode};
  const std::vector<CT_TextCode>& codes = text.TextCodes.empty() ? single : text.TextCodes;
  const double hScale = HorizontalScale(text);
  const double em = text.Size > 0 && text.Size < 1000 ? text.Size : 0;
  const bool vertical = text.ReadDirection == 90 || text.ReadDirection == 270;
  size_t index = 0;  // counts the characters of every code, as glyph transforms do
  for (const CT_TextCode& code : codes) {
    // Characters beyond the budget are not even split off.
    const size_t room = maxCharacters - placed.size();
    std::vector<std::string> characters = SplitCharacters(code.Text, room == SIZE_MAX ? room : room + 1);
    if (characters.size() > room) {
      characters.resize(room);
      if (cut) *cut = true;
    }
    if (characters.empty()) continue;
    const auto dx = ExpandDeltaList(SplitTokens(code.DeltaX), characters.size());
    const auto dy = ExpandDeltaList(SplitTokens(code.DeltaY), characters.size());
    const size_t given = dx.empty() ? dy.size() : dx.size();
    QPointF at(code.X, code.Y);
    for (size_t i = 0; i < characters.size(); ++i) {
      if (i > 0 && i <= given) {
        const size_t k = i - 1;
        at += QPointF(k < dx.size() ? Number(dx[k]) : 0, dy.empty() ? 0 : Number(k < dy.size() ? dy[k] : dy[0]));
      } else if (i > 0) {
        // Characters past the last distance follow by their own advance (an em across the lines of
        // vertical text), as OFD places them; dropped, real invoices lost visible text ("单 位" with one
        // distance for three characters, a closing bracket).
        const std::string& previous = characters[i - 1];
        const double advance =
            vertical ? em
                     : metrics.horizontalAdvance(QString::fromUtf8(previous.data(), qsizetype(previous.size()))) *
                           hScale / unitsPerMm;
        at += AdvanceAlong(text.ReadDirection, advance);
      }
      placed.push_back({characters[i], at, index + i});
    }
    index += characters.size();
  }
  return placed;
}

const CT_CGTransform* OfdRenderer::GlyphTransformOf(const CT_Text& text, size_t index) {
  for (const CT_CGTransform& t : text.CGTransforms) {
    const size_t from = size_t(t.CodePosition), to = from + size_t(t.CodeCount);
    if (index >= from && index < to && !t.Glyphs.empty()) return &t;
  }
  return nullptr;
}

const QRawFont* OfdRenderer::RawFontFor(const std::string& fontId, double pixels) const {
  auto program = model_.fontFiles.find(fontId);
  if (program == model_.fontFiles.end()) return nullptr;
  const std::string key = fontId + '\n' + std::to_string(pixels);
  auto found = rawFonts_.find(key);
  if (found == rawFonts_.end()) {
    if (rawFonts_.size() >= 64) rawFonts_.clear();  // sizes come from the file: keep it bounded
    const QByteArray bytes(program->second.data(), qsizetype(program->second.size()));
    found = rawFonts_.emplace(key, std::make_unique<QRawFont>(bytes, pixels)).first;
  }
  return found->second->isValid() ? found->second.get() : nullptr;
}

std::optional<QPainterPath> OfdRenderer::ClipPathOf(const CT_GraphicUnit& unit) const {
  std::optional<QPainterPath> clip;
  for (const CT_Clip& c : unit.Clips) {
    QPainterPath united;
    for (const CT_ClipArea& area : c.Areas) {
      QPainterPath outline;
      QTransform toBoundary;
      if (area.Text) {
        outline = TextOutline(*area.Text);
        if (auto ctm = ParseCtm(area.Text->CTM, 1)) toBoundary = *ctm;
        toBoundary *= QTransform::fromTranslate(area.Text->Boundary.x, area.Text->Boundary.y);
      } else {
        outline = OutlineOf(area.AbbreviatedData);
        if (area.Rule == "Even-Odd") outline.setFillRule(Qt::OddEvenFill);
        if (auto ctm = ParseCtm(area.PathCTM, 1)) toBoundary = *ctm;
        toBoundary *= QTransform::fromTranslate(area.PathBoundary.x, area.PathBoundary.y);
      }
      if (auto ctm = ParseCtm(area.CTM, 1)) toBoundary *= *ctm;
      if (c.TransFlag) {
        if (auto ctm = ParseCtm(unit.CTM, 1)) toBoundary *= *ctm;
      }
      united = united.united(toBoundary.map(outline));
    }
    clip = clip ? clip->intersected(united) : united;
  }
  return clip;
}

QPainterPath OfdRenderer::TextOutline(const CT_Text& text) const {
  QPainterPath outline;
  outline.setFillRule(Qt::WindingFill);
  const double em = text.Size > 0 && text.Size < 1000 ? text.Size : 0;
  if (!(em > 0)) return outline;
  // Outlines are made at 100 pixels an em and scaled to millimetres.
  constexpr int kEmPixels = 100;
  const double unitsPerMm = kEmPixels / em;
  QFont font = FontFor(text, kEmPixels);
  font.setPixelSize(kEmPixels);
  const QFontMetricsF metrics(font);
  bool cut = false;
  const std::vector<PlacedCharacter> placed = LayoutText(text, metrics, unitsPerMm, budget_.charactersLeft(), &cut);
  budget_.SpendCharacters(placed.size(), cut);
  for (const PlacedCharacter& c : placed) {
    QPainterPath glyph;
    glyph.addText(QPointF(0, 0), font, QString::fromUtf8(c.character.data(), qsizetype(c.character.size())));
    QTransform place;
    place.translate(c.at.x(), c.at.y());
    place.scale(1 / unitsPerMm, 1 / unitsPerMm);
    outline.addPath((CharacterTurn(text) * place).map(glyph));
  }
  return outline;
}

void OfdRenderer::EnterObject(QPainter& painter, const QTransform& base, const CT_GraphicUnit& unit) const {
  painter.setTransform(base);
  painter.translate(unit.Boundary.x, unit.Boundary.y);
  if (auto clip = ClipPathOf(unit)) painter.setClipPath(*clip, Qt::IntersectClip);
  painter.setOpacity(painter.opacity() * unit.Alpha / 255.0);
  if (!unit.BlendMode.empty()) painter.setCompositionMode(BlendModeOf(unit.BlendMode));
}

QBrush OfdRenderer::BrushOf(const CT_Color& color, QRgb fallback) const {
  auto withAlpha = [&](QRgb rgb) {
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(float(c.alphaF() * color.Alpha / 255.0));
    return c;
  };
  const CT_Shading& shading = color.Shading;
  if (shading.kind != CT_Shading::kNone && !shading.Segments.empty()) {
    QGradientStops stops;
    for (const CT_ShadingSegment& segment : shading.Segments)
      stops.push_back({segment.Position, withAlpha(ColorOf(PlainColor(segment.Value, color.ColorSpace), fallback))});
    std::stable_sort(stops.begin(), stops.end(), [](auto& a, auto& b) { return a.first < b.first; });
    LimitToExtend(stops, shading.Extend);
    const QPointF start = PointOf(shading.StartPoint), end = PointOf(shading.EndPoint);
    if (shading.kind == CT_Shading::kAxial) {
      QLinearGradient gradient(start, end);
      gradient.setStops(stops);
      return QBrush(gradient);
    }
    // The start circle is the focal one, the end circle the outer one.
    const double radius = std::clamp(shading.EndRadius, 0.0, 1e5);
    QRadialGradient gradient(end, radius, start, std::clamp(shading.StartRadius, 0.0, radius));
    gradient.setStops(stops);
    return QBrush(gradient);
  }
  if (color.Pattern && color.Value.empty())
    return withAlpha(ColorOf(PlainColor(color.PatternValue, color.ColorSpace), qRgb(128, 128, 128)));
  return withAlpha(ColorOf(color, fallback));
}

QStringList OfdRenderer::FamiliesFor(const std::string& fontId) const {
  QStringList families = InstalledFontFamilies(ResolveFontFamily(fontId));
  auto program = model_.fontFiles.find(fontId);
  if (program != model_.fontFiles.end()) {
    const QString embedded = EmbeddedFontFamily(program->second);
    if (!embedded.isEmpty()) families.prepend(embedded);
  }
  return families;
}

QFont OfdRenderer::FontFor(const CT_Text& text, double pointSize) const {
  const std::string key =
      text.Font + '\n' + std::to_string(pointSize) + '\n' + std::to_string(text.Weight) + (text.Italic ? "i" : "");
  auto found = fonts_.find(key);
  if (found != fonts_.end()) return found->second;
  if (fonts_.size() >= 64) fonts_.clear();  // sizes and names come from the file: keep it bounded
  QFont font;
  font.setFamilies(FamiliesFor(text.Font));
  font.setStyleStrategy(QFont::PreferAntialias);
  // Unhinted outlines keep their drawn shape and fractional places at screen sizes, where hinting would
  // snap small CJK strokes to the pixel grid and shift the characters from their given positions.
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setPointSizeF(pointSize);
  if (text.Weight >= 600) font.setWeight(QFont::Bold);
  for (const CT_Font& f : model_.resources.Fonts) {
    if (f.ID == text.Font && f.Bold) font.setWeight(QFont::Bold);
    if (f.ID == text.Font && f.Italic) font.setItalic(true);
  }
  if (text.Italic) font.setItalic(true);
  return fonts_.emplace(key, font).first->second;
}

QImage OfdRenderer::NewTransparent(double width, double height) {
  // Cut to whole pixels; a positive size below one pixel still gets one, so thin lines stay visible.
  if (!(width > 0) || !(height > 0) || width >= kMaxImageSide + 1 || height >= kMaxImageSide + 1) return {};
  const int w = std::max(1, static_cast<int>(width));
  const int h = std::max(1, static_cast<int>(height));
  if (int64_t(w) * h > kMaxImagePixels) return {};
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  image.fill(Qt::transparent);
  return image;
}

size_t OfdRenderer::pageCount() const { return std::max<size_t>(1, model_.pages.size()); }

void OfdRenderer::ComputePageSize(size_t index) {
  const float s = scale_;
  const Box& area = index < model_.pages.size() ? model_.pages[index].content.AreaBox : model_.page.AreaBox;
  pageWidthPx_ = area.width * s + s;
  pageHeightPx_ = area.height * s + s;
  if (s >= pageWidthPx_) {
    const Box& physical = model_.document.PageArea.PhysicalBox;
    pageWidthPx_ = physical.width * s + s;
    pageHeightPx_ = physical.height * s + s;
  }
}

bool OfdRenderer::ShouldStop() const {
  if (!cutShort_ && ((stop_ && stop_->load()) || std::chrono::steady_clock::now() >= deadline_)) cutShort_ = true;
  return cutShort_;
}

QImage OfdRenderer::RenderPage(size_t index) {
  cutShort_ = false;
  picturesTooLarge_ = false;
  if (!model_.pages.empty()) index = std::min(index, model_.pages.size() - 1);
  ComputePageSize(index);
  // A page too large (or of no size) for one image is cut to what one image holds.
  auto side = [](float px) {
    if (!(px >= 1)) return 1;
    return px >= kMaxImageSide ? kMaxImageSide : static_cast<int>(px);
  };
  const int width = side(pageWidthPx_);
  const int height = std::min<int64_t>(side(pageHeightPx_), kMaxImagePixels / width);
  QImage page(width, height, QImage::Format_ARGB32_Premultiplied);
  page.fill(model_.sealPicture ? QColor(Qt::transparent) : QColor(Qt::white));
  const double area = double(width) * height;
  budget_ =
      OfdPageBudget(kMaxPageAreasPainted * area, std::max(kMinPageTextImagePixels, kMaxPageTextImageAreas * area));
  pageRect_ = QRectF(0, 0, width, height);

  QPainter painter(&page);
  BeginObjectPainter(painter);
  const QTransform base = QTransform::fromScale(scale_, scale_);
  if (index < model_.pages.size()) {
    const OfdPageData& data = model_.pages[index];
    auto templates = [&](bool foreground) {
      for (const auto& [at, above] : data.templates) {
        if (above == foreground && at < model_.templates.size())
          PaintContent(painter, model_.templates[at].content, base, 0);
      }
    };
    templates(false);
    PaintContent(painter, data.content, base, 0);
    templates(true);
    PaintAnnotations(painter, data);
  } else {
    // A model built without its page list (the seal picture of old, tests): template, then page.
    PaintContent(painter, model_.templatePage, base, 0);
    PaintContent(painter, model_.page, base, 0);
  }
  painter.end();
  pageRect_ = QRectF();
  return page;
}

void OfdRenderer::PaintAnnotations(QPainter& painter, const OfdPageData& page) const {
  const QTransform base = QTransform::fromScale(scale_, scale_);
  for (const CT_Annot& annot : page.annotations) {
    if (!annot.Visible || (printing_ ? !annot.Print : annot.NoView)) continue;
    const Box& b = annot.AppearanceBoundary;
    if (!Finite(b)) continue;
    painter.save();
    QTransform at = base;
    at.translate(b.x, b.y);
    PaintContent(painter, annot.Appearance, at, 0);
    painter.restore();
  }
}

void OfdRenderer::PaintContent(QPainter& painter, const OFDPage& content, const QTransform& base, int depth) const {
  for (const ObjectRef& ref : OrderOf(content)) {
    if (ShouldStop()) return;
    const CT_GraphicUnit* unit = nullptr;
    switch (ref.kind) {
      case ObjectRef::kText:
        unit = &content.Texts[ref.index];
        break;
      case ObjectRef::kPath:
        unit = &content.Paths[ref.index];
        break;
      case ObjectRef::kImage:
        unit = &content.Images[ref.index];
        break;
      case ObjectRef::kComposite:
        unit = &content.Composites[ref.index];
        break;
    }
    if (!unit->Visible || unit->Alpha == 0 || !Finite(unit->Boundary)) continue;
    painter.save();
    if (ref.kind == ObjectRef::kText) {
      const CT_Text text = WithPositiveBoundary(content.Texts[ref.index]);
      EnterObject(painter, base, text);
      PaintText(painter, text);
      painter.restore();
      continue;
    }
    EnterObject(painter, base, *unit);
    switch (ref.kind) {
      case ObjectRef::kText:
        break;
      case ObjectRef::kPath:
        PaintPath(painter, content.Paths[ref.index]);
        break;
      case ObjectRef::kImage:
        DrawImageObject(painter, content.Images[ref.index]);
        break;
      case ObjectRef::kComposite:
        PaintComposite(painter, content.Composites[ref.index], base, depth);
        break;
    }
    painter.restore();
  }
}

// The painter stands at the path's Boundary origin, in millimetres.
void OfdRenderer::PaintPath(QPainter& painter, const CT_Path& path) const {
  if (path.AbbreviatedData.empty() || (!path.Stroke && !path.Fill)) return;
  QPainterPath outline = OutlineOf(path.AbbreviatedData);
  if (outline.isEmpty()) return;
  outline.setFillRule(path.Rule == "Even-Odd" ? Qt::OddEvenFill : Qt::WindingFill);
  if (auto ctm = ParseCtm(path.CTM, 1)) painter.setTransform(*ctm, true);
  if (!budget_.SpendPaint(PathPixels(painter, outline, path.Stroke ? ObjectPen(path, QBrush()).widthF() : 0))) return;
  const CT_Color& fill = path.FillColor;
  if (path.Fill && (!fill.Value.empty() || fill.Shading.kind != CT_Shading::kNone || fill.Pattern))
    painter.fillPath(outline, BrushOf(fill, 0));
  if (path.Stroke) {
    // Seal pictures draw their lines red unless told otherwise.
    const QRgb fallback = model_.sealPicture ? 0xFFFF0000u : 0xFF000000u;
    painter.strokePath(outline, ObjectPen(path, BrushOf(path.StrokeColor, fallback)));
  }
}

void OfdRenderer::PaintText(QPainter& painter, const CT_Text& text) const {
  const Box& b = text.Boundary;
  const double em = text.Size > 0 && text.Size < 1000 ? text.Size : 0;
  const QRectF part = VisiblePart(painter, QRectF(0, 0, b.width + em / 2, b.height + em / 4));
  if (part.isEmpty()) return;
  QPointF at;
  const QImage image = DrawTextPart(text, part, &at);
  if (image.isNull()) return;
  // The object's image is at the page's scale: drawn pixel for pixel when the painter is at that scale.
  const QTransform pixels = painter.transform();
  if (pixels.type() <= QTransform::TxScale && qFuzzyCompare(pixels.m11(), qreal(scale_)) &&
      qFuzzyCompare(pixels.m22(), qreal(scale_))) {
    const QPointF origin = pixels.map(at);
    painter.resetTransform();
    painter.drawImage(origin, image);
  } else {
    painter.translate(at);
    painter.scale(1 / scale_, 1 / scale_);
    painter.drawImage(QPointF(0, 0), image);
  }
}

QRectF OfdRenderer::VisiblePart(const QPainter& painter, const QRectF& local) const {
  if (pageRect_.isEmpty()) return local;
  const QTransform& toPage = painter.transform();
  const QRectF onPage = toPage.mapRect(local);
  if (pageRect_.contains(onPage)) return local;
  const QRectF shown = onPage.intersected(pageRect_);
  bool invertible = false;
  const QTransform fromPage = toPage.inverted(&invertible);
  if (shown.isEmpty() || !invertible) return {};
  return fromPage.mapRect(shown).intersected(local);
}

double OfdRenderer::PagePixels(const QPainter& painter, const QRectF& local) const {
  const QRectF onPage = painter.transform().mapRect(local);
  const QRectF shown = pageRect_.isEmpty() ? onPage : onPage.intersected(pageRect_);
  return shown.isValid() ? shown.width() * shown.height() : 0;
}

double OfdRenderer::PathPixels(const QPainter& painter, const QPainterPath& outline, double lineWidth) const {
  // A fill paints its area; every edge costs the rasteriser the rows and columns it crosses, which a
  // path of many long edges over one another (cheap in commands) makes large.
  double pixels = PagePixels(painter, outline.boundingRect());
  const QTransform& toPage = painter.transform();
  const double margin = std::max(1.0, lineWidth * std::sqrt(std::abs(toPage.determinant())) / 2);
  const QRectF within = pageRect_.isEmpty() ? QRectF(-1e7, -1e7, 2e7, 2e7) : pageRect_;
  // Each segment's box, from the point before it through its control points to its end.
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool open = false;
  auto flush = [&] {
    const QRectF shown = QRectF(x0 - margin, y0 - margin, x1 - x0 + 2 * margin, y1 - y0 + 2 * margin) & within;
    if (open && shown.isValid()) pixels += shown.width() * shown.height();
    open = false;
  };
  QPointF previous;
  for (int i = 0; i < outline.elementCount(); ++i) {
    const QPainterPath::Element e = outline.elementAt(i);
    const QPointF at = toPage.map(QPointF(e.x, e.y));
    if (e.type == QPainterPath::CurveToDataElement) {
      x0 = std::min(x0, at.x()), y0 = std::min(y0, at.y()), x1 = std::max(x1, at.x()), y1 = std::max(y1, at.y());
    } else {
      flush();
      if (e.type != QPainterPath::MoveToElement) {
        x0 = std::min(previous.x(), at.x()), y0 = std::min(previous.y(), at.y());
        x1 = std::max(previous.x(), at.x()), y1 = std::max(previous.y(), at.y());
        open = true;
      }
    }
    previous = at;
  }
  flush();
  return pixels;
}

QPainterPath OfdRenderer::OutlineOf(const std::string& abbreviatedData) const {
  PathDataUse use;
  QPainterPath outline = ParseAbbreviatedData(abbreviatedData, budget_.commandsLeft(), &use);
  budget_.SpendCommands(use.commands, use.cut);
  return outline;
}

void OfdRenderer::PaintComposite(QPainter& painter, const CT_Composite& composite, const QTransform& base,
                                 int depth) const {
  if (depth >= kMaxCompositeDepth) return;
  for (const CT_VectorG& unit : model_.resources.CompositeGraphicUnits) {
    if (unit.ID != composite.ResourceID) continue;
    QTransform inner = painter.transform();
    if (auto ctm = ParseCtm(composite.CTM, 1)) inner = *ctm * inner;
    PaintContent(painter, unit.Content, inner, depth + 1);
    return;
  }
}

QImage OfdRenderer::DrawTemplatePath(const CT_Path& path) const { return DrawPagePath(path); }

QImage OfdRenderer::DrawPagePath(const CT_Path& path) const {
  const float s = scale_;
  const Box& b = path.Boundary;
  QImage image = NewTransparent((b.width + 2) * s, (b.height + 2) * s);
  if (image.isNull() || path.AbbreviatedData.empty()) return image;
  QPainter painter(&image);
  BeginObjectPainter(painter);
  painter.scale(s, s);
  PaintPath(painter, path);
  return image;
}

std::string OfdRenderer::ResolveFontFamily(const std::string& fontId) const {
  for (const auto* fonts : {&model_.publicFonts, &model_.documentRes.Fonts}) {
    for (const CT_Font& font : *fonts) {
      if (font.ID == fontId) return font.FontName;
    }
  }
  for (const CT_Font& font : model_.resources.Fonts) {
    if (font.ID == fontId) return font.FamilyName.empty() ? font.FontName : font.FamilyName;
  }
  return "微软雅黑";
}

QImage OfdRenderer::DrawTextObject(const CT_Text& text) const {
  const double em = text.Size > 0 && text.Size < 1000 ? text.Size : 0;
  QPointF origin;
  return DrawTextPart(text, QRectF(0, 0, text.Boundary.width + em / 2, text.Boundary.height + em / 4), &origin);
}

QRectF OfdRenderer::InkBounds(const CT_Text& text, const std::vector<PlacedCharacter>& placed, double em) const {
  // Glyph transforms draw runs of glyphs whose extent the characters do not tell.
  if (!text.CGTransforms.empty()) return QRectF(-1e7, -1e7, 2e7, 2e7);
  // Two ems (and the stroke) around each character's origin hold its glyph however it is turned.
  const double m = 2 * em * std::max(1.0, HorizontalScale(text)) + TextLineWidth(text);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (size_t i = 0; i < placed.size(); ++i) {
    const QPointF& at = placed[i].at;
    x0 = i ? std::min(x0, at.x()) : at.x(), y0 = i ? std::min(y0, at.y()) : at.y();
    x1 = i ? std::max(x1, at.x()) : at.x(), y1 = i ? std::max(y1, at.y()) : at.y();
  }
  if (placed.empty()) return {};
  const QRectF ink(x0 - m, y0 - m, x1 - x0 + 2 * m, y1 - y0 + 2 * m);
  const auto ctm = ParseCtm(text.CTM, 1);
  return ctm ? ctm->mapRect(ink) : ink;
}

QImage OfdRenderer::DrawTextPart(const CT_Text& text, const QRectF& part, QPointF* origin) const {
  const float t = scale_;
  const Box& b = text.Boundary;
  *origin = QPointF();
  if (!(b.width > 0) || !(b.height > 0)) return {};
  // The stand-in fonts are often wider than the ones the Boundary was measured with; half an em of room
  // to the right (a quarter below) keeps a last digit whole instead of cutting it at the Boundary.
  const double em = text.Size > 0 && text.Size < 1000 ? text.Size : 0;
  double width = b.width + em / 2, height = b.height + em / 4;
  const double pixels = text.Size * t;
  const bool draws = pixels > 0 && pixels <= kMaxFontPixels && (text.Fill || text.Stroke);
  // Points at the image's resolution give an em of exactly `pixels` (QFont's pixel sizes are whole).
  const QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
  const QFont font = draws ? FontFor(text, pixels * 72.0 / probe.logicalDpiY()) : QFont();
  const QFontMetricsF metrics(font, &probe);
  bool cut = false;
  const std::vector<PlacedCharacter> placed =
      draws ? LayoutText(text, metrics, t, budget_.charactersLeft(), &cut) : std::vector<PlacedCharacter>();
  budget_.SpendCharacters(placed.size(), cut);

  // The image holds the part of the object on the page, and of that only where its characters are,
  // from whole pixels.
  QRectF region(0, 0, width, height);
  // Alone (outside a page render) an object gets its whole image.
  if (!pageRect_.isEmpty()) region = part.intersected(InkBounds(text, placed, em)).intersected(region);
  if (region.isEmpty()) return {};
  QPointF offset;
  if (region != QRectF(0, 0, width, height)) {
    offset = QPointF(std::floor(region.left() * t), std::floor(region.top() * t));
    width = (std::ceil(region.right() * t) - offset.x()) / t;
    height = (std::ceil(region.bottom() * t) - offset.y()) / t;
    *origin = offset / t;
  }
  if (!(width * t < kMaxImageSide + 1 && height * t < kMaxImageSide + 1) ||
      !budget_.SpendTextImage(std::max(1.0, width * t) * std::max(1.0, height * t)))
    return {};
  QImage image = NewTransparent(width * t, height * t);
  if (image.isNull() || !draws) return image;
  const QRgb fill = text.Fill ? ColorOf(text.FillColor, 0xFF000000u) : 0;
  const QRgb stroke = text.Stroke ? ColorOf(text.StrokeColor, 0) : 0;
  QPainter painter(&image);
  BeginObjectPainter(painter);
  painter.setFont(font);

  textOrigin_ = offset;
  for (const PlacedCharacter& c : placed) {
    const QPointF at = c.at * t;
    const CT_CGTransform* transform = GlyphTransformOf(text, c.index);
    // Glyph indexes mean something only in the font they were taken from; without it the characters
    // themselves are drawn.
    const QRawFont* raw = transform ? RawFontFor(text.Font, pixels) : nullptr;
    if (!raw) {
      DrawGlyph(painter, font, text, CT_TextCode{}, c.character, t, at, fill, stroke);
      continue;
    }
    const size_t k = c.index - size_t(transform->CodePosition);
    if (transform->Glyphs.size() == size_t(transform->CodeCount))
      DrawGlyphs(painter, *raw, text, {transform->Glyphs[k]}, t, at, fill, stroke);  // one glyph a character
    else if (k == 0)
      DrawGlyphs(painter, *raw, text, transform->Glyphs, t, at, fill, stroke);  // the group at its first
  }

  painter.end();
  textOrigin_ = QPointF();
  return image;
}

void OfdRenderer::EnterCharacter(QPainter& painter, const CT_Text& text, float textScale, QPointF at) const {
  QTransform world = ParseCtm(text.CTM, textScale).value_or(QTransform());
  world *= QTransform::fromTranslate(-textOrigin_.x(), -textOrigin_.y());
  painter.setWorldTransform(world);
  painter.translate(at);
  painter.setTransform(CharacterTurn(text), true);
}

void OfdRenderer::DrawGlyph(QPainter& painter, const QFont& font, const CT_Text& text, const CT_TextCode& code,
                            const std::string& character, float textScale, QPointF offset, QRgb fill,
                            QRgb stroke) const {
  // QPainter places text by its baseline origin: the character lands exactly on TextCode X, Y.
  const QPointF at(code.X * textScale + offset.x(), code.Y * textScale + offset.y());
  EnterCharacter(painter, text, textScale, at);
  QString glyph = QString::fromUtf8(character.data(), qsizetype(character.size()));
  // The fullwidth yuan sign is drawn as the plain yen sign's outline.
  const bool yuan = glyph == QString(QChar(0xFFE5));
  if (yuan) glyph = QString(QChar(0x00A5));
  if (!yuan && qAlpha(stroke) == 0) {
    painter.setPen(QColor(qRed(fill), qGreen(fill), qBlue(fill), qAlpha(fill)));
    painter.drawText(QPointF(0, 0), glyph);
    return;
  }
  QPainterPath outline;
  outline.setFillRule(Qt::WindingFill);
  outline.addText(QPointF(0, 0), font, glyph);
  PaintCharacterOutline(painter, outline, text, textScale, fill, stroke);
}

void OfdRenderer::DrawGlyphs(QPainter& painter, const QRawFont& raw, const CT_Text& text,
                             const std::vector<uint32_t>& glyphs, float textScale, QPointF at, QRgb fill,
                             QRgb stroke) const {
  EnterCharacter(painter, text, textScale, at);
  const QVector<quint32> indexes(glyphs.begin(), glyphs.end());
  const QVector<QPointF> advances = raw.advancesForGlyphIndexes(indexes);
  QPointF pen(0, 0);
  for (int i = 0; i < indexes.size(); ++i) {
    QPainterPath outline = raw.pathForGlyph(indexes[i]);
    outline.translate(pen);
    PaintCharacterOutline(painter, outline, text, textScale, fill, stroke);
    if (i < advances.size()) pen += advances[i];
  }
}

QImage OfdRenderer::DecodePicture(const std::string& resourceId) const {
  return pictures_->Get(resourceId, [&] {
    QImage picture;
    auto found = model_.images.find(resourceId);
    if (found == model_.images.end()) return picture;
    if (const char* format = PictureFormat(found->second)) {
      // One too large is refused before anything is allocated.
      const QSize size = PictureSize(found->second, format);
      if (int64_t(size.width()) * size.height() > kMaxPicturePixels) return picture;
      const QByteArray bytes = QByteArray::fromRawData(found->second.data(), qsizetype(found->second.size()));
      picture = QImage::fromData(bytes, format);
    } else if (decoder_) {
      picture = decoder_(found->second);
    }
    return picture;
  });
}

// The painter stands at the picture's Boundary origin, in millimetres; the CTM maps the picture's unit
// square into the Boundary.
void OfdRenderer::DrawImageObject(QPainter& page, const CT_Image& image) const {
  const Box& b = image.Boundary;
  if (!budget_.SpendPaint(PagePixels(page, QRectF(0, 0, b.width, b.height)))) return;
  const QImage picture = DecodePicture(image.ResourceID);
  if (picture.isNull()) {
    // Said apart from a broken picture: the file is fine, the picture is beyond what is drawn. (Pictures
    // of the decoder keep to its own bound, image_decode.h.)
    auto found = model_.images.find(image.ResourceID);
    const char* format = found == model_.images.end() ? nullptr : PictureFormat(found->second);
    if (format) {
      const QSize size = PictureSize(found->second, format);
      picturesTooLarge_ = picturesTooLarge_ || int64_t(size.width()) * size.height() > kMaxPicturePixels;
    }
    return;
  }
  page.save();
  page.setClipRect(QRectF(0, 0, b.width, b.height), Qt::IntersectClip);
  QRectF target(0, 0, b.width, b.height);
  if (auto ctm = ParseCtm(image.CTM, 1)) {
    page.setTransform(*ctm, true);
    target = QRectF(0, 0, 1, 1);
  }
  page.drawImage(target, picture);
  page.restore();
}

QRgb OfdRenderer::ColorOf(const CT_Color& color, QRgb fallback) const {
  if (color.Value.empty()) {
    // Plain-colour drawing (text) takes a shading's first stop and a pattern's cell colour.
    if (!color.Shading.Segments.empty() && !color.Shading.Segments.front().Value.empty())
      return ColorOf(PlainColor(color.Shading.Segments.front().Value, color.ColorSpace), fallback);
    if (color.Pattern && !color.PatternValue.empty())
      return ColorOf(PlainColor(color.PatternValue, color.ColorSpace), fallback);
    return fallback;
  }
  std::string type = "RGB";
  for (const CT_ColorSpace& space : model_.resources.ColorSpaces) {
    if (space.ID == color.ColorSpace) type = space.Type;
  }
  std::vector<int> parts;
  for (const std::string& piece : SplitTokens(color.Value)) {
    long v = piece[0] == '#' ? std::strtol(piece.c_str() + 1, nullptr, 16) : ReadWhole(piece);
    parts.push_back(int(std::clamp(v, 0L, 255L)));
  }
  if (type == "GRAY" || type == "Gray" || parts.size() == 1) {
    const int g = parts.empty() ? 0 : parts[0];
    return qRgb(g, g, g);
  }
  if (type == "CMYK" && parts.size() >= 4) {
    auto channel = [&](int c) { return 255 - std::min(255, c + parts[3]); };
    return qRgb(channel(parts[0]), channel(parts[1]), channel(parts[2]));
  }
  if (parts.size() < 3) return fallback;
  return qRgb(parts[0], parts[1], parts[2]);
}

uint32_t OfdRenderer::ParseColorValue(const std::string& value) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex = "FF";
  for (const std::string& piece : SplitTokens(value)) {
    // Written in hexadecimal as a 32-bit value would be, of which the last two digits are kept.
    const uint32_t number = static_cast<uint32_t>(ReadWhole(piece));
    hex += kDigits[(number >> 4) & 0xF];
    hex += kDigits[number & 0xF];
  }
  if (hex.size() > 8) return 0xFFFFFFFFu;  // the unsigned reading saturates
  uint32_t result = 0;
  for (char c : hex) result = result * 16 + static_cast<uint32_t>(std::string_view(kDigits).find(c));
  return result;
}

QImage OfdRenderer::ResizeBitmap(const QImage& image, int width, int height) {
  if (image.isNull() || width < 1 || height < 1) return {};
  return image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

std::vector<std::string> OfdRenderer::ExpandDeltaList(const std::vector<std::string>& pieces, size_t limit) {
  limit = std::min(limit, kMaxDeltaEntries);
  std::vector<std::string> out;
  for (size_t i = 0; i < pieces.size() && out.size() < limit;) {
    if (pieces[i] != "g") {
      out.push_back(pieces[i++]);
      continue;
    }
    if (i + 2 >= pieces.size()) break;
    const long count = ReadWhole(pieces[i + 1]);
    for (long n = 0; n < count && out.size() < limit; ++n) out.push_back(pieces[i + 2]);
    i += 3;
  }
  return out;
}

std::vector<std::string> OfdRenderer::SplitCharacters(const std::string& text, size_t limit) {
  std::vector<std::string> characters;
  for (size_t i = 0; i < text.size() && characters.size() < limit;) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length = 1;
    if (lead >= 0xC0 && lead < 0xE0)
      length = 2;
    else if (lead >= 0xE0 && lead < 0xF0)
      length = 3;
    else if (lead >= 0xF0 && lead < 0xF8)
      length = 4;
    length = std::min(length, text.size() - i);
    characters.push_back(text.substr(i, length));
    i += length;
  }
  return characters;
}

}  // namespace quillet
