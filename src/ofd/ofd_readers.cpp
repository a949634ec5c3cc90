/*
 * Turns the XML parts of an OFD package into plain structures. Each public reader of XML parses
 * its text with tinyxml2, walks the tree and fills or appends to its output; it returns false only
 * when the text does not parse or has no root element. The Take helpers leave a field alone when
 * its element or attribute is absent, so defaults survive. Pages, templates, composite units and
 * annotation appearances share ReadObjects, which sorts objects into one list per kind and records
 * their document order. Numbers pass through ReadDecimal and ReadWhole, which give 0 for
 * unreadable text instead of reporting an error.
 */
#include "ofd/ofd_readers.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <memory>

namespace quillet {
namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// Entities on, white space kept as written: the texts of the parts are taken as they stand.
bool Parse(XMLDocument& doc, const std::string& xml) {
  // Text can parse without an error and still have no root, for instance when it holds only a
  // comment. Callers use the root without testing it again.
  return doc.Parse(xml.data(), xml.size()) == tinyxml2::XML_SUCCESS && doc.RootElement() != nullptr;
}

// A null parent gives null, so lookups can be nested without a test at each level. tinyxml2 does
// not resolve namespaces: the name has to match with its prefix.
const XMLElement* Child(const XMLElement* e, const char* name) { return e ? e->FirstChildElement(name) : nullptr; }

// An attribute that is present but empty still overwrites the field with an empty string; only an
// absent one leaves it.
void TakeAttribute(const XMLElement* e, const char* name, std::string& field) {
  if (!e) return;
  if (const char* value = e->Attribute(name)) field = value;
}

// GetText gives null for an empty element, and the field then keeps its earlier value.
void TakeText(const XMLElement* e, std::string& field) {
  if (!e) return;
  if (const char* text = e->GetText()) field = text;
}

void TakeChildText(const XMLElement* e, const char* name, std::string& field) { TakeText(Child(e, name), field); }

// An attribute that is present but unreadable sets the field to 0; the default survives only when
// the attribute is absent.
void TakeDecimal(const XMLElement* e, const char* name, double& field) {
  if (!e) return;
  if (const char* value = e->Attribute(name)) field = ReadDecimal(value);
}

// Converting a double beyond float's range is undefined in C++, so the value is cut to the largest
// finite float first.
float ToFloat(double v) {
  if (v > FLT_MAX) return FLT_MAX;
  if (v < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(v);
}

void TakeDecimalBox(const XMLElement* e, const char* name, Box& box) {
  if (!e) return;
  if (const char* value = e->Attribute(name)) ReadDecimalBox(value, box);
}

// Stops of a shading; more than this are no gradient a page needs.
constexpr size_t kMaxShadingSegments = 64;

// An axial shading wins when both kinds are present. With neither, the shading is left as it was.
void ReadShading(const XMLElement* e, CT_Shading& shading) {
  const XMLElement* axial = Child(e, "ofd:AxialShd");
  const XMLElement* shd = axial ? axial : Child(e, "ofd:RadialShd");
  if (!shd) return;
  shading.kind = axial ? CT_Shading::kAxial : CT_Shading::kRadial;
  TakeAttribute(shd, "StartPoint", shading.StartPoint);
  TakeAttribute(shd, "EndPoint", shading.EndPoint);
  TakeDecimal(shd, "StartRadius", shading.StartRadius);
  TakeDecimal(shd, "EndRadius", shading.EndRadius);
  // The clamp works on long values before the cast, so a huge number becomes 3 instead of being
  // narrowed to something arbitrary.
  if (const char* extend = shd->Attribute("Extend")) shading.Extend = int(std::clamp(ReadWhole(extend), 0L, 3L));
  for (const XMLElement* seg = shd->FirstChildElement("ofd:Segment");
       seg && shading.Segments.size() < kMaxShadingSegments; seg = seg->NextSiblingElement("ofd:Segment")) {
    CT_ShadingSegment segment;
    // Outside the valid range on purpose: a stop without a Position keeps -1, which the loop after
    // this one recognises and replaces.
    double position = -1;
    TakeDecimal(seg, "Position", position);
    segment.Position = position;
    TakeAttribute(Child(seg, "ofd:Color"), "Value", segment.Value);
    shading.Segments.push_back(std::move(segment));
  }
  // Stops without a position spread evenly between their neighbours' (the first at 0, the last at 1).
  const size_t n = shading.Segments.size();
  for (size_t i = 0; i < n; ++i) {
    CT_ShadingSegment& segment = shading.Segments[i];
    // Positions outside 0 to 1 are replaced like missing ones. The second of five stops gets 1 / 4
    // = 0.25; a lone stop gets 0, which avoids dividing by zero.
    if (segment.Position < 0 || segment.Position > 1) segment.Position = n > 1 ? double(i) / double(n - 1) : 0;
  }
}

// The first colour a pattern's cell draws with.
void ReadPatternColor(const XMLElement* pattern, std::string& value) {
  // Looks only at the direct children of the cell and stops at the first non-empty value. Within
  // one child the fill colour is tried before the stroke colour.
  const XMLElement* cell = Child(pattern, "ofd:CellContent");
  for (const XMLElement* e = cell ? cell->FirstChildElement() : nullptr; e && value.empty();
       e = e->NextSiblingElement()) {
    for (const char* name : {"ofd:FillColor", "ofd:StrokeColor"}) {
      if (value.empty()) TakeAttribute(Child(e, name), "Value", value);
    }
  }
}

// The first two calls accept a null element; the direct Attribute call further down does not,
// hence the return between them. A colour can carry a plain value, a shading and a pattern
// together, and all of them are recorded.
void TakeColor(const XMLElement* e, CT_Color& color) {
  TakeAttribute(e, "Value", color.Value);
  TakeAttribute(e, "ColorSpace", color.ColorSpace);
  if (!e) return;
  if (const char* alpha = e->Attribute("Alpha")) color.Alpha = int(std::clamp(ReadWhole(alpha), 0L, 255L));
  ReadShading(e, color.Shading);
  if (const XMLElement* pattern = Child(e, "ofd:Pattern")) {
    color.Pattern = true;
    ReadPatternColor(pattern, color.PatternValue);
  }
}

// std::isspace is undefined for negative values, which bytes of UTF-8 text are where char is
// signed; the cast prevents that.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view SkipBlanks(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  return text.substr(i);
}

// Page blocks nest; deeper than any real page is skipped, which also bounds the recursion.
constexpr int kMaxBlockDepth = 32;
// More text codes than this in one text object are no text a page shows; they would only cost time.
constexpr size_t kMaxTextCodes = 4096;

// Needs a non-null element. Only the exact spellings "true", "1", "false" and "0" count; anything
// else, "TRUE" included, gives the fallback.
bool ReadBool(const XMLElement* e, const char* name, bool fallback) {
  const char* value = e->Attribute(name);
  if (!value) return fallback;
  const std::string_view v(value);
  if (v == "true" || v == "1") return true;
  if (v == "false" || v == "0") return false;
  return fallback;
}

// Declared ahead because clips can hold text objects and text objects can hold clips. Passing
// false for `withClips` breaks that cycle, so clip text adds no further recursion.
void ReadTextObject(const XMLElement* e, CT_Text& text, const std::string& layerDrawParam, bool withClips);

// Accepts a null element and then adds nothing. TransFlag is written once on the container and
// copied into each clip read from it.
void ReadClips(const XMLElement* clips, std::vector<CT_Clip>& out) {
  const bool transFlag = clips && ReadBool(clips, "TransFlag", false);
  for (const XMLElement* c = clips ? clips->FirstChildElement("ofd:Clip") : nullptr; c;
       c = c->NextSiblingElement("ofd:Clip")) {
    CT_Clip clip;
    clip.TransFlag = transFlag;
    for (const XMLElement* a = c->FirstChildElement("ofd:Area"); a; a = a->NextSiblingElement("ofd:Area")) {
      const XMLElement* path = Child(a, "ofd:Path");
      // A path takes precedence, so an area holding both is read as a path. An area with neither
      // is skipped, and a clip left without areas is not added.
      const XMLElement* text = path ? nullptr : Child(a, "ofd:Text");
      if (!path && !text) continue;
      CT_ClipArea area;
      TakeAttribute(a, "CTM", area.CTM);
      if (text) {
        // The characters' outlines; a clip's own text is not clipped again.
        auto outline = std::make_shared<CT_Text>();
        ReadTextObject(text, *outline, "", false);
        area.Text = std::move(outline);
        clip.Areas.push_back(std::move(area));
        continue;
      }
      // The area's matrix and the path's own matrix are kept in separate fields; neither replaces
      // the other.
      TakeAttribute(path, "CTM", area.PathCTM);
      TakeAttribute(path, "Rule", area.Rule);
      TakeDecimalBox(path, "Boundary", area.PathBoundary);
      TakeChildText(path, "ofd:AbbreviatedData", area.AbbreviatedData);
      clip.Areas.push_back(std::move(area));
    }
    if (!clip.Areas.empty()) out.push_back(std::move(clip));
  }
}

// The attributes every object shares.
void ReadGraphicUnit(const XMLElement* e, CT_GraphicUnit& unit, const std::string& layerDrawParam,
                     bool withClips = true) {
  TakeAttribute(e, "ID", unit.ID);
  TakeAttribute(e, "CTM", unit.CTM);
  TakeAttribute(e, "DrawParam", unit.DrawParam);
  unit.LayerDrawParam = layerDrawParam;
  TakeDecimalBox(e, "Boundary", unit.Boundary);
  TakeDecimal(e, "LineWidth", unit.LineWidth);
  // Unlike the Take calls, this assigns the field every time: an object with no Visible attribute,
  // or an unreadable one, becomes visible.
  unit.Visible = ReadBool(e, "Visible", true);
  if (const char* alpha = e->Attribute("Alpha")) unit.Alpha = int(std::clamp(ReadWhole(alpha), 0L, 255L));
  TakeAttribute(e, "Cap", unit.Cap);
  TakeAttribute(e, "Join", unit.Join);
  TakeDecimal(e, "MiterLimit", unit.MiterLimit);
  TakeDecimal(e, "DashOffset", unit.DashOffset);
  TakeAttribute(e, "DashPattern", unit.DashPattern);
  TakeAttribute(e, "BlendMode", unit.BlendMode);
  // Clips are skipped for the text inside a clip area, which is what ends the recursion between
  // ReadClips and ReadTextObject.
  if (withClips) ReadClips(Child(e, "ofd:Clips"), unit.Clips);
}

// A quarter turn as 0, 90, 180 or 270; anything else is 0.
int ReadQuarterTurn(const XMLElement* e, const char* name) {
  // The value is not reduced modulo 360, so 450 and -90 both give 0.
  const char* value = e->Attribute(name);
  const long turn = value ? ReadWhole(value) : 0;
  return turn == 90 || turn == 180 || turn == 270 ? int(turn) : 0;
}

// More signatures (or stamps of one) than this are no document a person signs.
constexpr size_t kMaxSignatures = 64;

// Glyph lists longer than this are no text a page shows.
constexpr size_t kMaxGlyphs = 4096;

void ReadCGTransform(const XMLElement* e, CT_CGTransform& out) {
  // Clamped to 0 through 1048576, so a position cannot be negative, and a count written as 0 or
  // less becomes 1.
  if (const char* at = e->Attribute("CodePosition")) out.CodePosition = int(std::clamp(ReadWhole(at), 0L, 1L << 20));
  if (const char* count = e->Attribute("CodeCount")) out.CodeCount = int(std::clamp(ReadWhole(count), 1L, 1L << 20));
  std::string glyphs;
  TakeChildText(e, "ofd:Glyphs", glyphs);
  for (const std::string& piece : SplitTokens(glyphs)) {
    // A list that is too long is cut here and keeps its first glyphs; it is not dropped as a
    // whole.
    if (out.Glyphs.size() >= kMaxGlyphs) break;
    // Glyph numbers are held to 16 bits: 70000 becomes 65535 and -3 becomes 0.
    out.Glyphs.push_back(uint32_t(std::clamp(ReadWhole(piece), 0L, 65535L)));
  }
}

void ReadTextCode(const XMLElement* code, CT_TextCode& out) {
  TakeAttribute(code, "DeltaX", out.DeltaX);
  TakeAttribute(code, "DeltaY", out.DeltaY);
  // X and Y are assigned only when written, so a code without them keeps the initial values of
  // CT_TextCode.
  if (const char* x = code->Attribute("X")) out.X = ToFloat(ReadDecimal(x));
  if (const char* y = code->Attribute("Y")) out.Y = ToFloat(ReadDecimal(y));
  TakeText(code, out.Text);
}

void ReadTextObject(const XMLElement* e, CT_Text& text, const std::string& layerDrawParam, bool withClips) {
  // Template labels keep their CTM too: fully digital invoices squeeze them (0.89 0 0 1 0 0) to fit
  // beside the values the page puts after them.
  ReadGraphicUnit(e, text, layerDrawParam, withClips);
  TakeDecimal(e, "Size", text.Size);
  TakeAttribute(e, "Font", text.Font);
  // Text is filled and not stroked unless it says otherwise, the reverse of the defaults
  // ReadObjects uses for paths.
  text.Fill = ReadBool(e, "Fill", true);
  text.Stroke = ReadBool(e, "Stroke", false);
  text.Italic = ReadBool(e, "Italic", false);
  if (const char* weight = e->Attribute("Weight")) text.Weight = int(std::clamp(ReadWhole(weight), 0L, 1000L));
  if (const char* scale = e->Attribute("HScale")) text.HScale = ReadDecimal(scale);
  text.ReadDirection = ReadQuarterTurn(e, "ReadDirection");
  text.CharDirection = ReadQuarterTurn(e, "CharDirection");
  TakeColor(Child(e, "ofd:FillColor"), text.FillColor);
  TakeColor(Child(e, "ofd:StrokeColor"), text.StrokeColor);
  for (const XMLElement* code = e->FirstChildElement("ofd:TextCode"); code && text.TextCodes.size() < kMaxTextCodes;
       code = code->NextSiblingElement("ofd:TextCode")) {
    // The entry is added first and filled in place. The reference from back() holds because
    // nothing else is added to the list during the call.
    text.TextCodes.emplace_back();
    ReadTextCode(code, text.TextCodes.back());
  }
  for (const XMLElement* t = e->FirstChildElement("ofd:CGTransform"); t && text.CGTransforms.size() < kMaxTextCodes;
       t = t->NextSiblingElement("ofd:CGTransform")) {
    text.CGTransforms.emplace_back();
    ReadCGTransform(t, text.CGTransforms.back());
  }
  // TextCode repeats the first entry of the list, so it can be set only after the loop. A text
  // object without codes leaves it untouched.
  if (!text.TextCodes.empty()) text.TextCode = text.TextCodes.front();
}

// The objects of a layer or of a page block, in document order; `depth` counts the enclosing blocks.
// Every object notes its layer's draw parameter.
void ReadObjects(const XMLElement* parent, OFDPage& out, const std::string& layerDrawParam, int depth) {
  // Elements of other names are skipped. A block's objects go into the same lists as their
  // parent's, at the block's place in the order. Depth starts at 0 for a layer and a block is
  // entered while it is below 32, so 32 nested levels are read and a thirty-third is skipped with
  // its contents.
  for (const XMLElement* e = parent->FirstChildElement(); e; e = e->NextSiblingElement()) {
    const std::string name = e->Name();
    if (name == "ofd:PathObject") {
      CT_Path path;
      ReadGraphicUnit(e, path, layerDrawParam);
      // A path with neither attribute is an outline: stroked, not filled.
      path.Stroke = ReadBool(e, "Stroke", true);
      path.Fill = ReadBool(e, "Fill", false);
      TakeAttribute(e, "Rule", path.Rule);
      TakeColor(Child(e, "ofd:FillColor"), path.FillColor);
      TakeColor(Child(e, "ofd:StrokeColor"), path.StrokeColor);
      TakeChildText(e, "ofd:AbbreviatedData", path.AbbreviatedData);
      // The entry in Order is written before the object is added, because the size of the list is
      // then the index the object is about to get. Swapping the two lines would make every index
      // one too large. The other kinds of object follow the same order.
      out.Order.push_back({ObjectRef::kPath, out.Paths.size()});
      out.Paths.push_back(std::move(path));
    } else if (name == "ofd:ImageObject") {
      CT_Image image;
      ReadGraphicUnit(e, image, layerDrawParam);
      TakeAttribute(e, "ResourceID", image.ResourceID);
      out.Order.push_back({ObjectRef::kImage, out.Images.size()});
      out.Images.push_back(std::move(image));
    } else if (name == "ofd:TextObject") {
      CT_Text text;
      ReadTextObject(e, text, layerDrawParam, true);
      out.Order.push_back({ObjectRef::kText, out.Texts.size()});
      out.Texts.push_back(std::move(text));
    } else if (name == "ofd:CompositeObject") {
      CT_Composite composite;
      ReadGraphicUnit(e, composite, layerDrawParam);
      TakeAttribute(e, "ResourceID", composite.ResourceID);
      out.Order.push_back({ObjectRef::kComposite, out.Composites.size()});
      out.Composites.push_back(std::move(composite));
    } else if (name == "ofd:PageBlock") {
      // Fully digital invoices group their QR code and labels in blocks: drawn like the layer's own objects.
      if (depth < kMaxBlockDepth) ReadObjects(e, out, layerDrawParam, depth + 1);
    }
  }
}

// The children of an "ofd:DrawParams" element.
void ReadDrawParams(const XMLElement* params, std::vector<CT_DrawParam>& out) {
  // Takes each child element whatever its name. A null container gives an empty loop, so a part
  // without draw parameters adds nothing.
  for (const XMLElement* e = params ? params->FirstChildElement() : nullptr; e; e = e->NextSiblingElement()) {
    CT_DrawParam param;
    TakeAttribute(e, "ID", param.ID);
    TakeAttribute(e, "Relative", param.Relative);
    TakeDecimal(e, "LineWidth", param.LineWidth);
    TakeAttribute(e, "Cap", param.Cap);
    TakeAttribute(e, "Join", param.Join);
    TakeDecimal(e, "MiterLimit", param.MiterLimit);
    TakeDecimal(e, "DashOffset", param.DashOffset);
    TakeAttribute(e, "DashPattern", param.DashPattern);
    TakeColor(Child(e, "ofd:FillColor"), param.FillColor);
    TakeColor(Child(e, "ofd:StrokeColor"), param.StrokeColor);
    out.push_back(std::move(param));
  }
}

// The layers of a content element (a page's, a template's or a composite unit's).
void ReadContentElement(const XMLElement* content, OFDPage& out) {
  // Taken before the passes by type, so the ID comes from the first layer written even when a
  // Background layer further on is read ahead of it.
  const XMLElement* first = Child(content, "ofd:Layer");
  TakeAttribute(first, "ID", out.LayerID);
  // One pass over all layers for each type puts the objects into Order from back to front while
  // keeping document order within a type.
  for (const char* type : {"Background", "Body", "Foreground"}) {
    for (const XMLElement* layer = first; layer; layer = layer->NextSiblingElement("ofd:Layer")) {
      const char* written = layer->Attribute("Type");
      const std::string_view layerType = written ? written : "Body";
      const bool known = layerType == "Background" || layerType == "Foreground";
      // An unknown type counts as Body. A layer of type "Header" fails this test in the Background
      // and Foreground passes and is read in the Body pass, so each layer is read exactly once.
      if (known ? layerType != type : std::string_view(type) != "Body") continue;
      std::string drawParam;
      TakeAttribute(layer, "DrawParam", drawParam);
      ReadObjects(layer, out, drawParam, 0);
    }
  }
}

// Page and template content share one reader: layers by type (Background, Body, Foreground), each type's
// in document order; LayerID is the first layer's in the file.
bool ReadContent(const std::string& xml, OFDPage& out, bool isTemplate) {
  XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  if (!Parse(doc, xml)) return false;
  const XMLElement* root = doc.RootElement();
  ReadContentElement(Child(root, "ofd:Content"), out);
  // Templates stop at their content: a page area, template references or page resources written in
  // a template are not read.
  if (!isTemplate) {
    if (const XMLElement* box = Child(Child(root, "ofd:Area"), "ofd:PhysicalBox")) {
      if (const char* text = box->GetText()) {
        // The same text fills two boxes. For a width of "210.5" AreaBox gets 210 and PhysicalBox
        // gets 210.5.
        ReadWholeBox(text, out.AreaBox);
        ReadDecimalBox(text, out.PhysicalBox);
      }
    }
    // References are kept in document order and unresolved; whether a template with that ID exists
    // is not checked here.
    for (const XMLElement* t = Child(root, "ofd:Template"); t; t = t->NextSiblingElement("ofd:Template")) {
      CT_TemplateRef ref;
      TakeAttribute(t, "TemplateID", ref.TemplateID);
      TakeAttribute(t, "ZOrder", ref.ZOrder);
      out.Templates.push_back(std::move(ref));
    }
    for (const XMLElement* r = Child(root, "ofd:PageRes"); r; r = r->NextSiblingElement("ofd:PageRes")) {
      std::string name;
      TakeText(r, name);
      if (!name.empty()) out.PageRes.push_back(std::move(name));
    }
  }
  return true;
}

}  // namespace

// Runs of delimiters, and delimiters at either end, give no empty pieces: " 10  20 " split at
// blanks gives "10" and "20". ResolveOfdName relies on this to drop leading and doubled slashes.
std::vector<std::string> SplitTokens(std::string_view text, std::string_view delimiters) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of(delimiters, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) pieces.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// Reads the number at the front and ignores what follows, so "12.5mm" gives 12.5. std::from_chars
// does not depend on the locale, but it accepts neither leading blanks nor a plus sign, so both
// are removed first.
double ReadDecimal(std::string_view text) {
  text = SkipBlanks(text);
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    // Without this test "+-5" would lose its plus and be read as -5.
    if (!text.empty() && text[0] == '-') return 0;
  }
  double value = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // std::from_chars also accepts the words "inf" and "nan", which the finite test turns into 0. A
  // number too large for a double is reported as an error and gives 0 as well.
  if (result.ec != std::errc() || !std::isfinite(value)) return 0;
  return value;
}

// Stops at the first character that is not a digit, so "210.7" gives 210 and text without leading
// digits gives 0.
long ReadWhole(std::string_view text) {
  text = SkipBlanks(text);
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    const int digit = c - '0';
    // Saturates like the C library's conversion.
    if (!negative && value > (LONG_MAX - digit) / 10) return LONG_MAX;
    // Tests before multiplying, because signed overflow is undefined.
    if (negative && value < (LONG_MIN + digit) / 10) return LONG_MIN;
    // Negative numbers are built downwards, since LONG_MIN has no positive counterpart: "-42" goes
    // from 0 to -4 and then to -42.
    value = negative ? value * 10 - digit : value * 10 + digit;
  }
  return value;
}

// Only blanks separate the numbers. With fewer than four the box stays as it was and the result is
// false; further numbers are ignored.
bool ReadDecimalBox(std::string_view text, Box& box) {
  auto pieces = SplitTokens(text, " ");
  if (pieces.size() < 4) return false;
  box = {ToFloat(ReadDecimal(pieces[0])), ToFloat(ReadDecimal(pieces[1])), ToFloat(ReadDecimal(pieces[2])),
         ToFloat(ReadDecimal(pieces[3]))};
  return true;
}

// Fractions are cut off, not rounded: "0 0 210.9 297" gives a width of 210.
bool ReadWholeBox(std::string_view text, Box& box) {
  auto pieces = SplitTokens(text, " ");
  if (pieces.size() < 4) return false;
  box = {static_cast<float>(ReadWhole(pieces[0])), static_cast<float>(ReadWhole(pieces[1])),
         static_cast<float>(ReadWhole(pieces[2])), static_cast<float>(ReadWhole(pieces[3]))};
  return true;
}

bool ReadOfdRoot(const std::string& xml, OFDOFD& out) {
  XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  if (!Parse(doc, xml)) return false;
  const XMLElement* root = doc.RootElement();
  TakeAttribute(root, "DocType", out.DocType);
  TakeAttribute(root, "Version", out.Version);
  // Only the first DocBody is read; any further ones are ignored.
  const XMLElement* body = Child(root, "ofd:DocBody");
  // A root without a body still counts as read. True therefore does not promise an entry in
  // DocBodies, and callers have to test for one.
  if (!body) return true;
  DocBody docBody;
  TakeChildText(body, "ofd:DocRoot", docBody.DocRoot);
  TakeChildText(body, "ofd:Signatures", docBody.Signatures);
  const XMLElement* info = Child(body, "ofd:DocInfo");
  if (!info) return true;  // a body without document information is dropped
  // A reference into docBody, so it has to be filled before docBody is moved into the list at the
  // end.
  CT_DocInfo& d = docBody.DocInfo;
  TakeChildText(info, "ofd:Title", d.Title);
  TakeChildText(info, "ofd:Author", d.Author);
  TakeChildText(info, "ofd:Subject", d.Subject);
  TakeChildText(info, "ofd:DocID", d.DocID);
  TakeChildText(info, "ofd:Creator", d.Creator);
  TakeChildText(info, "ofd:CreatorVersion", d.CreatorVersion);
  TakeChildText(info, "ofd:CreationDate", d.CreationDate);
  // Every child counts as an entry whatever its name, including one without a Name attribute.
  // Duplicate names are all kept, in document order.
  const XMLElement* customs = Child(info, "ofd:CustomDatas");
  for (const XMLElement* e = customs ? customs->FirstChildElement() : nullptr; e; e = e->NextSiblingElement()) {
    CT_CustomData data;
    TakeAttribute(e, "Name", data.Name);
    TakeText(e, data.Value);
    d.CustomDatas.push_back(std::move(data));
  }
  out.DocBodies.push_back(std::move(docBody));
  return true;
}

bool ReadDocument(const std::string& xml, OFDDocument& out) {
  XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  if (!Parse(doc, xml)) return false;
  const XMLElement* root = doc.RootElement();
  if (const XMLElement* common = Child(root, "ofd:CommonData")) {
    TakeChildText(common, "ofd:MaxUnitID", out.MaxUnitID);
    for (const XMLElement* tpl = Child(common, "ofd:TemplatePage"); tpl;
         tpl = tpl->NextSiblingElement("ofd:TemplatePage")) {
      CT_TemplatePage page;
      TakeAttribute(tpl, "ID", page.ID);
      TakeAttribute(tpl, "BaseLoc", page.BaseLoc);
      TakeAttribute(tpl, "ZOrder", page.ZOrder);
      out.TemplatePages.push_back(std::move(page));
    }
    // TemplatePage repeats the first entry of the list; the list holds them all.
    if (!out.TemplatePages.empty()) out.TemplatePage = out.TemplatePages.front();
    if (const XMLElement* area = Child(common, "ofd:PageArea")) {
      std::string text;
      TakeChildText(area, "ofd:PhysicalBox", text);
      // When the element is missing the text is empty, the read fails and the box keeps its
      // initial value.
      ReadWholeBox(text, out.PageArea.PhysicalBox);
      // TakeChildText leaves the string alone when the element is absent, so without this an area
      // lacking an ApplicationBox would take over the numbers of its PhysicalBox.
      text.clear();
      TakeChildText(area, "ofd:ApplicationBox", text);
      ReadWholeBox(text, out.PageArea.ApplicationBox);
    }
    // These two fields hold only the first element of each kind; the loop below collects every
    // non-empty one into the lists.
    TakeChildText(common, "ofd:DocumentRes", out.DocumentRes);
    TakeChildText(common, "ofd:PublicRes", out.PublicRes);
    for (const char* name : {"ofd:PublicRes", "ofd:DocumentRes"}) {
      // Index 4 is the first letter after the "ofd:" prefix: 'P' in "ofd:PublicRes", 'D' in
      // "ofd:DocumentRes". Another name added to the loop needs a test that still tells them
      // apart.
      auto& list = name[4] == 'P' ? out.PublicResList : out.DocumentResList;
      for (const XMLElement* r = Child(common, name); r; r = r->NextSiblingElement(name)) {
        std::string loc;
        TakeText(r, loc);
        if (!loc.empty()) list.push_back(std::move(loc));
      }
    }
  }
  TakeChildText(root, "ofd:Annotations", out.Annotations);
  TakeChildText(root, "ofd:Attachments", out.Attachments);
  TakeChildText(root, "ofd:CustomTags", out.CustomTags);
  const XMLElement* pages = Child(root, "ofd:Pages");
  // Pages keep document order, so an index into this list is the page's position in the document.
  // Entries without an ID or BaseLoc are kept too, which stops later pages from moving up.
  for (const XMLElement* e = pages ? pages->FirstChildElement() : nullptr; e; e = e->NextSiblingElement()) {
    Page page;
    TakeAttribute(e, "ID", page.ID);
    TakeAttribute(e, "BaseLoc", page.BaseLoc);
    out.Pages.push_back(std::move(page));
  }
  return true;
}

bool ReadTemplateContent(const std::string& xml, OFDPage& out) { return ReadContent(xml, out, true); }
bool ReadPageContent(const std::string& xml, OFDPage& out) { return ReadContent(xml, out, false); }

bool ReadDocumentRes(const std::string& xml, OFDRes& out) {
  XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  if (!Parse(doc, xml)) return false;
  const XMLElement* root = doc.RootElement();
  // The first child of a named container, or null when the container is absent or empty; the loops
  // below then do not run.
  auto children = [root](const char* container) {
    const XMLElement* c = Child(root, container);
    return c ? c->FirstChildElement() : nullptr;
  };
  TakeAttribute(root, "BaseLoc", out.BaseLoc);
  ReadDrawParams(Child(root, "ofd:DrawParams"), out.DrawParams);
  for (const XMLElement* e = children("ofd:MultiMedias"); e; e = e->NextSiblingElement()) {
    CT_MultiMedia media;
    TakeAttribute(e, "ID", media.ID);
    TakeAttribute(e, "Type", media.Type);
    TakeAttribute(e, "Format", media.Format);
    TakeChildText(e, "ofd:MediaFile", media.MediaFile);
    out.MultiMedias.push_back(std::move(media));
  }
  for (const XMLElement* e = children("ofd:Fonts"); e; e = e->NextSiblingElement()) {
    CT_Font font;
    TakeAttribute(e, "ID", font.ID);
    TakeAttribute(e, "FontName", font.FontName);
    TakeAttribute(e, "FamilyName", font.FamilyName);
    TakeChildText(e, "ofd:FontFile", font.FontFile);
    font.Bold = ReadBool(e, "Bold", false);
    font.Italic = ReadBool(e, "Italic", false);
    out.Fonts.push_back(std::move(font));
  }
  for (const XMLElement* e = children("ofd:ColorSpaces"); e; e = e->NextSiblingElement()) {
    CT_ColorSpace space;
    TakeAttribute(e, "ID", space.ID);
    TakeAttribute(e, "Type", space.Type);
    TakeDecimal(e, "BitsPerComponent", space.BitsPerComponent);
    out.ColorSpaces.push_back(std::move(space));
  }
  for (const XMLElement* e = children("ofd:CompositeGraphicUnits"); e; e = e->NextSiblingElement()) {
    CT_VectorG unit;
    TakeAttribute(e, "ID", unit.ID);
    TakeDecimal(e, "Width", unit.Width);
    TakeDecimal(e, "Height", unit.Height);
    // A unit's objects are read straight from its content, with no layer above them and so with an
    // empty layer draw parameter.
    if (const XMLElement* content = Child(e, "ofd:Content")) ReadObjects(content, unit.Content, "", 0);
    out.CompositeGraphicUnits.push_back(std::move(unit));
  }
  return true;
}

// For callers that need only the fonts; the draw parameters are read and thrown away.
bool ReadPublicRes(const std::string& xml, std::vector<CT_Font>& out) {
  std::vector<CT_DrawParam> drawParams;
  return ReadPublicRes(xml, out, drawParams);
}

bool ReadPublicRes(const std::string& xml, std::vector<CT_Font>& out, std::vector<CT_DrawParam>& drawParams) {
  XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  if (!Parse(doc, xml)) return false;
  // Both lists are appended to and not cleared, so calls for several resource parts can collect
  // into the same vectors.
  ReadDrawParams(Child(doc.RootElement(), "ofd:DrawParams"), drawParams);
  const XMLElement* fonts = Child(doc.RootElement(), "ofd:Fonts");
  for (const XMLElement* e = fonts ? fonts->FirstChildElement() : nullptr; e; e = e->NextSiblingElement()) {
    CT_Font font;
    TakeAttribute(e, "ID", font.ID);
    TakeAttribute(e, "FontName", font.FontName);
    // Has to follow the FontName call: both write the same field and the later one wins.
    TakeAttribute(e, "FamilyName", font.FontName);  // the family name, when given, is the one drawn with
    out.push_back(std::move(font));
  }
  return true;
}

bool ReadSignatureList(const std::string& xml, OFDSignatures& out) {
  XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  if (!Parse(doc, xml)) return false;
  // Holds the first signature's location, even when the loop below skips that signature for having
  // none.
  TakeAttribute(Child(doc.RootElement(), "ofd:Signature"), "BaseLoc", out.BaseLoc);
  for (const XMLElement* e = Child(doc.RootElement(), "ofd:Signature"); e; e = e->NextSiblingElement("ofd:Signature")) {
    std::string loc, type;
    TakeAttribute(e, "BaseLoc", loc);
    TakeAttribute(e, "Type", type);
    // Signatures without a location are left out, and once the limit is reached the rest are
    // passed over.
    if (loc.empty() || out.BaseLocs.size() >= kMaxSignatures) continue;
    // Both lists grow together, so the type at an index belongs to the location at the same index.
    // Adding to one alone would shift the pairs.
    out.BaseLocs.push_back(std::move(loc));
    out.Types.push_back(std::move(type));
  }
  return true;
}

// Copies the signature's fields as text and verifies nothing. A part without SignedInfo still
// gives its SignedValue and returns true.
bool ReadSignature(const std::string& xml, OFDSignature& out) {
  XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  if (!Parse(doc, xml)) return false;
  const XMLElement* root = doc.RootElement();
  if (const XMLElement* info = Child(root, "ofd:SignedInfo")) {
    const XMLElement* provider = Child(info, "ofd:Provider");
    TakeAttribute(provider, "ProviderName", out.ProviderName);
    TakeAttribute(provider, "Version", out.Version);
    TakeAttribute(provider, "Company", out.Company);
    TakeChildText(info, "ofd:SignatureMethod", out.SignatureMethod);
    TakeChildText(info, "ofd:SignatureDateTime", out.SignatureDateTime);
    // The single stamp fields come from the first annotation, which the loop below also stores as
    // the first entry of StampAnnots. A signature without an annotation leaves both fields at
    // their initial values.
    TakeDecimalBox(Child(info, "ofd:StampAnnot"), "Boundary", out.StampBoundary);
    TakeAttribute(Child(info, "ofd:StampAnnot"), "PageRef", out.StampPageRef);
    for (const XMLElement* e = Child(info, "ofd:StampAnnot"); e && out.StampAnnots.size() < kMaxSignatures;
         e = e->NextSiblingElement("ofd:StampAnnot")) {
      CT_StampAnnot stamp;
      TakeAttribute(e, "PageRef", stamp.PageRef);
      TakeDecimalBox(e, "Boundary", stamp.Boundary);
      out.StampAnnots.push_back(std::move(stamp));
    }
    const XMLElement* refs = Child(info, "ofd:References");
    TakeAttribute(refs, "CheckMethod", out.CheckMethod);
    // References are not limited in number, unlike the stamps, and one without a FileRef or check
    // value is kept with that field empty.
    for (const XMLElement* e = refs ? refs->FirstChildElement() : nullptr; e; e = e->NextSiblingElement()) {
      CT_Reference ref;
      TakeAttribute(e, "FileRef", ref.FileRef);
      TakeChildText(e, "ofd:CheckValue", ref.CheckValue);
      out.References.push_back(std::move(ref));
    }
  }
  TakeChildText(root, "ofd:SignedValue", out.SignedValue);
  return true;
}

bool ReadAnnotationList(const std::string& xml, std::vector<AnnotationFile>& out) {
  XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  if (!Parse(doc, xml)) return false;
  for (const XMLElement* p = Child(doc.RootElement(), "ofd:Page"); p; p = p->NextSiblingElement("ofd:Page")) {
    AnnotationFile file;
    TakeAttribute(p, "PageID", file.PageID);
    TakeChildText(p, "ofd:FileLoc", file.FileLoc);
    // An entry that names no file is dropped, as there is nothing to load for it; one without a
    // PageID is kept.
    if (!file.FileLoc.empty()) out.push_back(std::move(file));
  }
  return true;
}

bool ReadPageAnnotations(const std::string& xml, std::vector<CT_Annot>& out) {
  XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  if (!Parse(doc, xml)) return false;
  for (const XMLElement* a = Child(doc.RootElement(), "ofd:Annot"); a; a = a->NextSiblingElement("ofd:Annot")) {
    CT_Annot annot;
    TakeAttribute(a, "ID", annot.ID);
    TakeAttribute(a, "Type", annot.Type);
    TakeAttribute(a, "Subtype", annot.Subtype);
    // With no attributes an annotation is visible, printed and not hidden from view. The flags are
    // only recorded; annotations that are switched off are returned as well.
    annot.Visible = ReadBool(a, "Visible", true);
    annot.Print = ReadBool(a, "Print", true);
    annot.NoView = ReadBool(a, "NoView", false);
    if (const XMLElement* appearance = Child(a, "ofd:Appearance")) {
      TakeDecimalBox(appearance, "Boundary", annot.AppearanceBoundary);
      // An appearance holds objects directly, like a layer, so it is read at depth 0 with an empty
      // layer draw parameter. An annotation without an appearance is still added, with no objects.
      ReadObjects(appearance, annot.Appearance, "", 0);
    }
    out.push_back(std::move(annot));
  }
  return true;
}

}  // namespace quillet
