#include "extract/ofd_invoice.h"

#include <tinyxml2.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>

#include "extract/line_table.h"
#include "extract/named_fields.h"
#include "extract/page_fields.h"
#include "extract/qr_reader.h"
#include "invoice/qr_text.h"
#include "ofd/ofd_loader.h"
#include "ofd/ofd_package.h"
#include "ofd/ofd_paths.h"
#include "pdf/image_decode.h"
#include "pdf/qr_image.h"
#include "pdf/read_budget.h"

namespace quillet::extract {
namespace {

// A QR image of a few dozen pixels reads better scaled up.
constexpr int kMinQrSide = 300;
// Which of the page's other pictures may hold the QR symbol, judged by their headers before any is
// decoded: a symbol's picture is square give or take its margins and never a page-sized scan, and an
// invoice has a handful of pictures at most; decoding every one of a package's hundreds is what a
// hostile file would ask.
constexpr double kMaxQrAspect = 1.25;
constexpr int kMaxQrPictureSide = 2048;
constexpr int kMaxQrPictureTries = 8;

std::string_view LocalName(const tinyxml2::XMLElement* e) {
  std::string_view name = e->Name() ? e->Name() : "";
  size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The package and its entry names: parts are found by the renderer's rules (backslashes, other case).
struct Parts {
  OfdPackage& package;
  OfdEntryNames names;
};

// Parses the part `name` (an archive name, resolved but maybe in another case); false when it is missing or
// no XML.
bool ParseEntry(Parts& parts, const std::string& name, tinyxml2::XMLDocument& doc) {
  const std::optional<std::string> entry = parts.names.Find(name);
  if (!entry) return false;
  auto text = parts.package.ReadTextEntry(*entry);
  return text && doc.Parse(text->data(), text->size()) == tinyxml2::XML_SUCCESS && doc.RootElement();
}

std::string ElementText(const tinyxml2::XMLElement* e) {
  const char* t = e->GetText();
  return t ? t : "";
}

bool HasChildElements(const tinyxml2::XMLElement* e) { return e->FirstChildElement() != nullptr; }

void ReadLine(const tinyxml2::XMLElement* e, InvoiceData& d) {
  GoodsLine line;
  for (auto* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
    if (HasChildElements(c)) {
      // XBRL nests the line's fields one level deeper.
      for (auto* cc = c->FirstChildElement(); cc; cc = cc->NextSiblingElement())
        SetLineField(line, LocalName(cc), ElementText(cc));
    } else {
      SetLineField(line, LocalName(c), ElementText(c));
    }
  }
  if (!line.name.empty() || !line.amount.empty()) d.goods.push_back(line);
}

// Every named field of an invoice XML (e-invoice or XBRL), at any depth. An XBRL instance states its
// facts as the root's children.
void ReadInvoiceXml(const tinyxml2::XMLElement* e, InvoiceData& d, bool* any) {
  const bool xbrlFacts = e->Parent() == e->GetDocument() && LocalName(e) == "xbrl";
  for (auto* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
    std::string_view name = LocalName(c);
    if (IsLineElement(name)) {
      ReadLine(c, d);
      *any = true;
    } else if (HasChildElements(c)) {
      ReadInvoiceXml(c, d, any);
    } else if (IsQrTextElement(name)) {
      if (d.qrText.empty()) d.qrText = ElementText(c);
    } else if (SetHeaderField(d, name, ElementText(c)) || (xbrlFacts && SetXbrlFactField(d, name, ElementText(c)))) {
      *any = true;
    }
  }
}

bool ReadAttachments(Parts& parts, const std::string& docRoot, const std::string& listLoc, InvoiceData& d) {
  tinyxml2::XMLDocument list;
  const std::string listName = ResolveOfdName(docRoot, listLoc);
  if (!ParseEntry(parts, listName, list)) return false;
  bool any = false;
  for (auto* a = list.RootElement()->FirstChildElement(); a; a = a->NextSiblingElement()) {
    if (LocalName(a) != "Attachment") continue;
    for (auto* loc = a->FirstChildElement(); loc; loc = loc->NextSiblingElement()) {
      if (LocalName(loc) != "FileLoc") continue;
      tinyxml2::XMLDocument xml;
      if (ParseEntry(parts, ResolveOfdName(listName, ElementText(loc)), xml))
        ReadInvoiceXml(xml.RootElement(), d, &any);
    }
  }
  return any;
}

using TextById = std::map<std::string, std::string>;

std::string RefText(const tinyxml2::XMLElement* ref, const TextById& texts) {
  auto it = texts.find(ElementText(ref));
  return it == texts.end() ? "" : it->second;
}

// Elements holding ObjectRef children take the text of the objects they point at; the refs of a line
// field are one per goods line.
void ReadTagElement(const tinyxml2::XMLElement* e, const TextById& texts, InvoiceData& d, bool* any) {
  for (auto* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
    std::string_view name = LocalName(c);
    std::vector<std::string> refs;
    for (auto* r = c->FirstChildElement(); r; r = r->NextSiblingElement()) {
      if (LocalName(r) == "ObjectRef") refs.push_back(RefText(r, texts));
    }
    if (refs.empty()) {
      ReadTagElement(c, texts, d, any);
      continue;
    }
    std::string joined;
    for (const auto& r : refs) joined += r;
    if (SetHeaderField(d, name, joined)) {
      *any = true;
      continue;
    }
    GoodsLine probe;
    if (!SetLineField(probe, name, "")) continue;
    if (d.goods.size() < refs.size()) d.goods.resize(refs.size());
    for (size_t i = 0; i < refs.size(); ++i) SetLineField(d.goods[i], name, refs[i]);
    *any = true;
  }
}

bool ReadCustomTags(Parts& parts, const std::string& docRoot, const std::string& listLoc, const TextById& texts,
                    InvoiceData& d) {
  tinyxml2::XMLDocument list;
  const std::string listName = ResolveOfdName(docRoot, listLoc);
  if (!ParseEntry(parts, listName, list)) return false;
  bool any = false;
  const size_t linesBefore = d.goods.size();
  InvoiceData tagged;
  for (auto* t = list.RootElement()->FirstChildElement(); t; t = t->NextSiblingElement()) {
    if (LocalName(t) != "CustomTag") continue;
    for (auto* loc = t->FirstChildElement(); loc; loc = loc->NextSiblingElement()) {
      if (LocalName(loc) != "FileLoc") continue;
      tinyxml2::XMLDocument xml;
      if (ParseEntry(parts, ResolveOfdName(listName, ElementText(loc)), xml))
        ReadTagElement(xml.RootElement(), texts, tagged, &any);
    }
  }
  // Tags fill what the attachment left empty; its lines win when it had any.
  for (auto field : {&InvoiceData::code, &InvoiceData::number, &InvoiceData::issueDate, &InvoiceData::amount,
                     &InvoiceData::tax, &InvoiceData::total, &InvoiceData::checkCode, &InvoiceData::machineNumber,
                     &InvoiceData::remarks, &InvoiceData::cipher}) {
    if ((d.*field).empty()) d.*field = tagged.*field;
  }
  for (auto party : {&InvoiceData::buyer, &InvoiceData::seller}) {
    for (auto field :
         {&InvoiceParty::name, &InvoiceParty::taxNumber, &InvoiceParty::addressPhone, &InvoiceParty::bankAccount}) {
      if ((d.*party.*field).empty()) d.*party.*field = tagged.*party.*field;
    }
  }
  if (linesBefore == 0) d.goods = tagged.goods;
  return any;
}

std::optional<InvoiceQr> DecodeQr(const OfdModel& m, PdfEngine& engine, std::string* text) {
  auto tryImage = [&](const std::shared_ptr<const PageImage>& image) -> std::optional<InvoiceQr> {
    if (!image) return std::nullopt;
    for (const auto& t : ReadQrCodes(*image)) {
      if (auto qr = ParseInvoiceQr(t)) {
        *text = t;
        return qr;
      }
    }
    return std::nullopt;
  };
  if (m.hasQrImage) {
    if (auto qr = tryImage(DecodePicture(engine, m.qrImage, kMinQrSide))) return qr;
    if (auto qr = tryImage(DecodeQrImage(engine, m.qrImage))) return qr;
  }
  int tries = 0;
  for (const auto& [id, bytes] : m.images) {
    if (tries == kMaxQrPictureTries || (engine.Budget() && engine.Budget()->Expired())) break;
    const std::optional<PictureSize> size = PictureHeaderSize(engine, bytes);
    if (!size || std::max(size->width, size->height) > kMaxQrPictureSide ||
        std::max(size->width, size->height) > kMaxQrAspect * std::min(size->width, size->height))
      continue;
    ++tries;
    if (auto qr = tryImage(DecodePicture(engine, bytes, kMinQrSide))) return qr;
  }
  return std::nullopt;
}

// The page's text objects as text lines for the table reader: each object's texts in its boundary (in
// millimetres; the reader compares sizes only with each other).
std::vector<PageTextLine> PageLines(const OfdModel& m) {
  std::vector<PageTextLine> lines;
  for (const auto* page : {&m.templatePage, &m.page}) {
    for (const auto& t : page->Texts) {
      PageTextLine line;
      for (const auto& code : t.TextCodes) line.text += code.Text;
      if (line.text.empty()) line.text = t.TextCode.Text;
      const Box& b = t.Boundary;
      line.box = PdfRect{b.x, b.y, b.x + b.width, b.y + b.height};
      if (!line.text.empty()) lines.push_back(std::move(line));
    }
  }
  return lines;
}

}  // namespace

bool ReadOfdInvoice(const std::string& path, PdfEngine& engine, InvoiceData* out) {
  OfdPackage pkg;
  if (!pkg.OpenFromFile(path)) return false;
  OfdModel m = LoadOfdDocument(pkg);
  if (!m.opened) return false;
  InvoiceData d;
  const std::string docRoot = m.ofd.DocBodies.empty() ? "" : ResolveOfdName("", m.ofd.DocBodies.front().DocRoot);
  Parts parts{pkg, OfdEntryNames(pkg)};

  TextById texts;
  for (const auto* page : {&m.templatePage, &m.page}) {
    for (const auto& t : page->Texts) texts[t.ID] += t.TextCode.Text;
  }
  if (ReadAttachments(parts, docRoot, m.document.Attachments, d)) d.source = InvoiceSource::Attachment;
  if (ReadCustomTags(parts, docRoot, m.document.CustomTags, texts, d) && d.source == InvoiceSource::None)
    d.source = InvoiceSource::CustomTags;
  if (!m.ofd.DocBodies.empty()) {
    for (const auto& data : m.ofd.DocBodies.front().DocInfo.CustomDatas) SetHeaderField(d, data.Name, data.Value);
  }

  // Fully digital invoices tag no lines: read them from the page's table.
  const std::vector<PageTextLine> lines = PageLines(m);
  ApplyLineTable(lines, d);

  std::string qrText;
  auto qr = DecodeQr(m, engine, &qrText);
  if (!qr && !d.qrText.empty()) {
    qr = ParseInvoiceQr(d.qrText);
    qrText = d.qrText;
  }
  if (qr) {
    // The QR text is what a checker reads too: it decides the identifying values.
    InvoiceData fromQr = InvoiceFromQr(*qr, qrText);
    d.kind = fromQr.kind;
    d.code = fromQr.code;
    d.number = fromQr.number;
    d.issueDate = fromQr.issueDate;
    if (!fromQr.amount.empty()) d.amount = fromQr.amount;
    if (!fromQr.total.empty()) d.total = fromQr.total;
    if (!fromQr.checkCode.empty()) d.checkCode = fromQr.checkCode;
    d.qrText = fromQr.qrText;
    if (d.source == InvoiceSource::None) d.source = InvoiceSource::QrText;
  }
  // Without a QR text a fully digital invoice is told apart by its printed title.
  if (d.kind.empty() && d.fullyDigital()) d.kind = TitleKind(lines);
  *out = d;
  return true;
}

}  // namespace quillet::extract
