#include "ofd/ofd_renderer.h"

#include <QByteArray>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

#include "ofd/font_substitutes.h"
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

QPen LinePen(QColor color, double width) {
  QPen pen(color, width);
  pen.setCapStyle(Qt::FlatCap);  // a zero-length segment leaves no mark
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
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
  return nullptr;
}

}  // namespace

OfdRenderer::OfdRenderer(const OfdModel& model, float scale) : model_(model), scale_(scale) {}
OfdRenderer::~OfdRenderer() = default;

QFont OfdRenderer::FontFor(const std::string& family, double pointSize) const {
  const auto key = std::make_pair(family, pointSize);
  auto found = fonts_.find(key);
  if (found != fonts_.end()) return found->second;
  if (fonts_.size() >= 64) fonts_.clear();  // sizes and names come from the file: keep it bounded
  QFont font;
  font.setFamilies(InstalledFontFamilies(family));
  font.setStyleStrategy(QFont::PreferAntialias);
  font.setPointSizeF(pointSize);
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

void OfdRenderer::ComputePageSize() {
  const float s = scale_;
  const Box& area = model_.page.AreaBox;
  pageWidthPx_ = area.width * s + s;
  pageHeightPx_ = area.height * s + s;
  if (s >= pageWidthPx_) {
    const Box& physical = model_.document.PageArea.PhysicalBox;
    pageWidthPx_ = physical.width * s + s;
    pageHeightPx_ = physical.height * s + s;
  }
}

QImage OfdRenderer::RenderPage() {
  ComputePageSize();
  // A page too large (or of no size) for one image is cut to what one image holds.
  auto side = [](float px) {
    if (!(px >= 1)) return 1;
    return px >= kMaxImageSide ? kMaxImageSide : static_cast<int>(px);
  };
  const int width = side(pageWidthPx_);
  const int height = std::min<int64_t>(side(pageHeightPx_), kMaxImagePixels / width);
  QImage page(width, height, QImage::Format_ARGB32_Premultiplied);
  page.fill(model_.sealPicture ? QColor(Qt::transparent) : QColor(Qt::white));

  QPainter painter(&page);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const float s = scale_;
  auto place = [&](const Box& boundary, const QImage& object) {
    if (!object.isNull() && Placeable(boundary.x * s, boundary.y * s))
      painter.drawImage(QPointF(boundary.x * s, boundary.y * s), object);
  };
  for (const CT_Path& path : model_.templatePage.Paths) place(path.Boundary, DrawTemplatePath(path));
  for (const CT_Text& text : model_.templatePage.Texts) place(text.Boundary, DrawTextObject(text));
  // Pictures (QR codes and logos of fully digital invoices) go under the page's own text and lines.
  for (const CT_Image& image : model_.page.Images) DrawImageObject(painter, image);
  for (const CT_Text& text : model_.page.Texts) place(text.Boundary, DrawTextObject(text));
  for (const CT_Path& path : model_.page.Paths) place(path.Boundary, DrawPagePath(path));
  painter.end();
  return page;
}

QImage OfdRenderer::DrawTemplatePath(const CT_Path& path) const {
  const float s = scale_;
  QImage image = NewTransparent((path.Boundary.width + 1) * s, (path.Boundary.height + 1) * s);
  if (image.isNull()) return image;
  auto pieces = SplitTokens(path.AbbreviatedData);
  QPointF start, end;
  for (size_t i = 0; i + 2 < pieces.size(); ++i) {
    if (pieces[i] == "M") start = QPointF(Number(pieces[i + 1]), Number(pieces[i + 2]));
    if (pieces[i] == "L") end = QPointF(Number(pieces[i + 1]), Number(pieces[i + 2]));
  }
  const std::string& value = path.FillColor.Value.empty() ? path.StrokeColor.Value : path.FillColor.Value;
  const QColor color = QColor::fromRgba(ParseColorValue(value));
  if (color.alpha() == 0) return image;
  QPainter painter(&image);
  BeginObjectPainter(painter);
  painter.setPen(LinePen(color, path.LineWidth * s));
  painter.drawLine(start * s, end * s);
  return image;
}

QImage OfdRenderer::DrawPagePath(const CT_Path& path) const {
  const float s = scale_;
  const Box& b = path.Boundary;
  const float dx = b.x < 0 ? -b.x : 0;
  const float dy = b.y < 0 ? -b.y : 0;
  QImage image = NewTransparent((b.width + dx + 2) * s, (b.height + dy) * s);
  if (image.isNull() || path.AbbreviatedData.empty()) return image;

  QRgb rgb;
  if (path.FillColor.Value.empty())
    rgb = model_.sealPicture ? 0xFFFF0000u : 0xFF000000u;
  else
    rgb = ParseColorValue(path.FillColor.Value);
  const QPen pen = LinePen(QColor(qRed(rgb), qGreen(rgb), qBlue(rgb), 254), std::ceil(path.LineWidth * s));
  const std::optional<QTransform> ctm = ParseCtm(path.CTM, s);

  QPainter painter(&image);
  BeginObjectPainter(painter);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  auto pieces = SplitTokens(path.AbbreviatedData);
  auto point = [&](size_t at) { return QPointF(Number(pieces[at]) * s, Number(pieces[at + 1]) * s); };
  QPointF current(0, 0);
  for (size_t i = 0; i + 2 < pieces.size(); ++i) {
    const std::string& piece = pieces[i];
    if (piece == "M") {
      current = point(i + 1);
    } else if (piece == "B") {
      if (i + 6 >= pieces.size()) continue;
      if (ctm) painter.setWorldTransform(*ctm);
      QPainterPath curve(current);
      const QPointF end = point(i + 5);
      curve.cubicTo(point(i + 1), point(i + 3), end);
      painter.drawPath(curve);
      current = end;
    } else if (piece == "L") {
      if (ctm) painter.setWorldTransform(*ctm);
      const QPointF end = point(i + 1);
      painter.drawLine(current, end);
      current = end;
    }
  }
  return image;
}

std::string OfdRenderer::ResolveFontFamily(const std::string& fontId) const {
  for (const auto* fonts : {&model_.publicFonts, &model_.documentRes.Fonts}) {
    for (const CT_Font& font : *fonts) {
      if (font.ID == fontId) return font.FontName;
    }
  }
  return "微软雅黑";
}

QImage OfdRenderer::DrawTextObject(const CT_Text& text) const {
  const float s = scale_;
  const float t = s >= kMinTextScale ? s : kMinTextScale;
  const Box& b = text.Boundary;
  if (!(b.width > 0) || !(b.height > 0)) return {};
  // The stand-in fonts are often wider than the ones the Boundary was measured with; half an em of room
  // to the right (a quarter below) keeps a last digit whole instead of cutting it at the Boundary.
  const double em = text.Size > 0 && text.Size < 1000 ? text.Size : 0;
  const double width = b.width + em / 2, height = b.height + em / 4;
  QImage image = NewTransparent(width * t, height * t);
  if (image.isNull()) return image;

  const std::vector<std::string> characters = SplitCharacters(text.TextCode.Text);
  const double pixels = text.Size * t;
  if (!characters.empty() && pixels > 0 && pixels <= kMaxFontPixels) {
    const auto dx = ExpandDeltaList(SplitTokens(text.TextCode.DeltaX), characters.size());
    const auto dy = ExpandDeltaList(SplitTokens(text.TextCode.DeltaY), characters.size());
    const QRgb color = text.FillColor.Value.empty() ? 0xFF000000u : ParseColorValue(text.FillColor.Value);

    QPainter painter(&image);
    BeginObjectPainter(painter);
    // Points at the image's resolution give an em of exactly `pixels` (QFont's pixel sizes are whole).
    const QFont font = FontFor(ResolveFontFamily(text.Font), pixels * 72.0 / image.logicalDpiY());
    painter.setFont(font);
    auto glyph = [&](size_t index, double ox, double oy) {
      if (index < characters.size()) DrawGlyph(painter, font, text, characters[index], t, QPointF(ox, oy), color);
    };

    glyph(0, 0, 0);
    double ox = 0, oy = 0;
    if (!dx.empty()) {
      for (size_t k = 0; k < dx.size(); ++k) {
        ox += Number(dx[k]) * t;
        if (!dy.empty()) oy += Number(k < dy.size() ? dy[k] : dy[0]) * t;
        glyph(k + 1, ox, oy);
      }
    } else if (!dy.empty()) {
      for (size_t k = 0; k < dy.size(); ++k) {
        oy += Number(dy[k]) * t;
        glyph(k + 1, 0, oy);
      }
    }
    // Characters past the last distance follow by their own advance, as OFD places them; dropped, real
    // invoices lost visible text ("单 位" with one distance for three characters, a closing bracket).
    const QFontMetricsF metrics(font, &image);
    for (size_t i = 1 + (dx.empty() ? dy.size() : dx.size()); i < characters.size(); ++i) {
      ox += metrics.horizontalAdvance(QString::fromUtf8(characters[i - 1].data(), qsizetype(characters[i - 1].size())));
      glyph(i, ox, oy);
    }
  }
  if (s < kMinTextScale) return ResizeBitmap(image, std::max(1, int(width * s)), std::max(1, int(height * s)));
  return image;
}

void OfdRenderer::DrawGlyph(QPainter& painter, const QFont& font, const CT_Text& text,
                            const std::string& character, float textScale, QPointF offset, QRgb color) const {
  // QPainter places text by its baseline origin: the character lands exactly on TextCode X, Y.
  const QPointF at(text.TextCode.X * textScale + offset.x(), text.TextCode.Y * textScale + offset.y());
  if (auto ctm = ParseCtm(text.CTM, textScale))
    painter.setWorldTransform(*ctm);
  else
    painter.resetTransform();
  const QColor opaque(qRed(color), qGreen(color), qBlue(color), 255);
  const QString glyph = QString::fromUtf8(character.data(), qsizetype(character.size()));
  if (glyph == QString(QChar(0xFFE5))) {
    // The fullwidth yuan sign is drawn as the plain yen sign's outline.
    QPainterPath outline;
    outline.setFillRule(Qt::WindingFill);
    outline.addText(at, font, QString(QChar(0x00A5)));
    painter.fillPath(outline, opaque);
  } else {
    painter.setPen(opaque);
    painter.drawText(at, glyph);
  }
}

void OfdRenderer::DrawImageObject(QPainter& page, const CT_Image& image) const {
  auto found = model_.images.find(image.ResourceID);
  if (found == model_.images.end()) return;
  const char* format = PictureFormat(found->second);
  if (!format) return;
  const QByteArray bytes = QByteArray::fromRawData(found->second.data(), qsizetype(found->second.size()));
  const QImage picture = QImage::fromData(bytes, format);
  if (picture.isNull()) return;

  // The CTM maps the picture's unit square into the Boundary, in millimetres.
  const float s = scale_;
  const Box& b = image.Boundary;
  if (!Placeable(b.x * s, b.y * s) || !Placeable(b.width * s, b.height * s)) return;
  page.save();
  page.translate(b.x * s, b.y * s);
  page.setClipRect(QRectF(0, 0, b.width * s, b.height * s));
  page.scale(s, s);
  QRectF target(0, 0, b.width, b.height);
  if (auto ctm = ParseCtm(image.CTM, 1)) {  // the painter is already in millimetres
    page.setTransform(*ctm, true);
    target = QRectF(0, 0, 1, 1);
  }
  page.drawImage(target, picture);
  page.restore();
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

std::vector<std::string> OfdRenderer::SplitCharacters(const std::string& text) {
  std::vector<std::string> characters;
  for (size_t i = 0; i < text.size();) {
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
