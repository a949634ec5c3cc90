/*
 * Turns an InvoiceData into JSON and back. WriteInvoiceMembers streams the members into an object
 * its caller has opened, while Field, Amount and Rate settle whether a value travels as text, as a
 * number or not at all in the chosen form. InvoiceToJson wraps that writer for the read form and
 * InvoiceFromJson undoes it key by key, so a key changed on one side has to change on the other.
 * Only the trip is spared this, since both directions walk kTripKeys.
 */
#include "invoice/invoice_json.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdlib>

#include "common/json_text.h"
#include "invoice/invoice_text.h"

namespace quillet {
namespace {

void Field(JsonOut& w, const char* key, const std::string& value) {
  w.Key(key);
  // The size is passed along, so a text with a NUL byte inside is written whole instead of ending
  // there.
  w.String(value.c_str(), rapidjson::SizeType(value.size()));
}

// A text of the read form, or in the record form a number (left out when the text is none).
void Amount(JsonOut& w, InvoiceJsonForm form, const char* key, const std::string& text) {
  if (form == InvoiceJsonForm::kRead) return Field(w, key, text);
  // NormalizeAmount strips yuan signs, commas and blanks first, because atof would stop at the
  // comma of "1,181.14" and give 1. A text such as "***" comes back empty and its key is then
  // missing from the record.
  const std::string plain = NormalizeAmount(text);
  if (plain.empty()) return;
  w.Key(key);
  w.Double(std::atof(plain.c_str()));
}

// "13%" → 0.13 in the record form; "免税", "不征税" and the like travel as the text the invoice prints,
// since a reader cannot tell them from a missing rate otherwise.
void Rate(JsonOut& w, InvoiceJsonForm form, const std::string& rate) {
  if (form == InvoiceJsonForm::kRead) return Field(w, "sl", rate);
  // The percent sign has to go before NormalizeAmount, which refuses it: "13%" becomes "13" and is
  // written as 13 / 100, while "0.13" is divided by 1. The emptiness test comes first because
  // back() on an empty string is undefined.
  const bool percent = !rate.empty() && rate.back() == '%';
  const std::string plain = NormalizeAmount(percent ? rate.substr(0, rate.size() - 1) : rate);
  if (plain.empty()) {
    const std::string printed = TrimBlanks(rate);
    // A blank rate leaves "sl" out of the record form, whereas the read form writes it as an empty
    // text.
    if (!printed.empty()) Field(w, "sl", printed);
    return;
  }
  w.Key("sl");
  w.Double(std::atof(plain.c_str()) / (percent ? 100 : 1));
}

void WriteGoods(JsonOut& w, InvoiceJsonForm form, const GoodsLine& g) {
  w.StartObject();
  Field(w, "wwmc", g.name);
  Field(w, "ggxh", g.model);
  Field(w, "dw", g.unit);
  Amount(w, form, "count", g.quantity);
  Amount(w, form, "dj", g.unitPrice);
  Amount(w, form, "je", g.amount);
  Rate(w, form, g.taxRate);
  Amount(w, form, "se", g.tax);
  w.EndObject();
}

// InvoiceFromJson tells a passage from a goods line by the presence of "xmmc", so that key must be
// written even when the item is empty, and WriteGoods must not use it.
void WritePassage(JsonOut& w, InvoiceJsonForm form, const PassageLine& p) {
  w.StartObject();
  Field(w, "xmmc", p.item);
  Field(w, "cph", p.plate);
  Field(w, "lx", p.vehicleType);
  Field(w, "rqq", p.dateFrom);
  Field(w, "rqz", p.dateTo);
  Amount(w, form, "je", p.amount);
  Rate(w, form, p.taxRate);
  Amount(w, form, "se", p.tax);
  w.EndObject();
}

// The trip's members under their keys, one table for the writer and the reader.
struct TripKey {
  const char* key;
  std::string RailwayTrip::*field;
};
// A new trip member needs a row here and a test in RailwayTrip::empty(); without the latter, a
// trip holding nothing else would not be written.
constexpr TripKey kTripKeys[] = {
    {"cfz", &RailwayTrip::from},         {"ddz", &RailwayTrip::to},       {"cc", &RailwayTrip::train},
    {"ccrq", &RailwayTrip::date},        {"cfsj", &RailwayTrip::time},    {"cx", &RailwayTrip::carriage},
    {"zwh", &RailwayTrip::seat},         {"xb", &RailwayTrip::seatClass}, {"ccr", &RailwayTrip::passenger},
    {"zjhm", &RailwayTrip::passengerId},
};

void WriteTrip(JsonOut& w, const RailwayTrip& trip) {
  w.Key("trip");
  w.StartObject();
  for (const TripKey& k : kTripKeys) Field(w, k.key, trip.*k.field);
  w.EndObject();
}

}  // namespace

// The caller must have started the object and ends it afterwards, so it can add members of its own
// around these.
void WriteInvoiceMembers(JsonOut& w, const InvoiceData& d, InvoiceJsonForm form) {
  const bool read = form == InvoiceJsonForm::kRead;
  if (read) {
    Field(w, "source", InvoiceSourceName(d.source));
    Field(w, "fpzl", d.kind);
  }
  Field(w, "fpdm", d.code);
  // A fully digital number has 20 digits, more than a 64-bit integer holds; older numbers keep their
  // leading zeros. Both travel as text.
  Field(w, "fphm", d.number);
  Field(w, "kprq", d.issueDate);
  Amount(w, form, "je", d.amount);
  Amount(w, form, "se", d.tax);
  Amount(w, form, read ? "jshj" : "jshjxx", d.total);
  // AmountInWords gives an empty text for a negative or unreadable total, and the key is written
  // all the same. For "***" the record therefore has an empty "jshjdx" and no "jshjxx".
  if (!read) Field(w, "jshjdx", AmountInWords(d.total));
  Field(w, "jym", d.checkCode);
  Field(w, "jqbh", d.machineNumber);
  Field(w, "gfmc", d.buyer.name);
  Field(w, "gfsh", d.buyer.taxNumber);
  Field(w, "gfdzdh", d.buyer.addressPhone);
  Field(w, "gfyhzh", d.buyer.bankAccount);
  Field(w, "xfmc", d.seller.name);
  Field(w, "xfsh", d.seller.taxNumber);
  Field(w, "xfdzdh", d.seller.addressPhone);
  Field(w, "xfyhzh", d.seller.bankAccount);
  Field(w, read ? "bz" : "remarks", d.remarks);
  Field(w, "mm", d.cipher);
  if (read) Field(w, "ewm", d.qrText);
  const bool toll = !d.passages.empty();
  // One passage is enough to make the record form a toll record: its array then holds passages
  // only, and goods lines are left out. The read form puts goods first and passages after them in
  // the same array.
  w.Key(read ? "lines" : toll ? "listTaxBilltaxTxfDetails" : "listTaxBilltaxDetails");
  w.StartArray();
  if (read || !toll) {
    for (const auto& g : d.goods) WriteGoods(w, form, g);
  }
  for (const auto& p : d.passages) WritePassage(w, form, p);
  w.EndArray();
  // Without a trip the key is absent, which InvoiceFromJson reads back as an empty trip.
  if (!d.trip.empty()) WriteTrip(w, d.trip);
}

// SourceNamed compares against these names to read a source back, so they have to stay distinct. A
// new source needs a case here and an entry in that function's list, or it returns as None.
const char* InvoiceSourceName(InvoiceSource source) {
  switch (source) {
    case InvoiceSource::QrText:
      return "qr";
    case InvoiceSource::Attachment:
      return "attachment";
    case InvoiceSource::CustomTags:
      return "tags";
    case InvoiceSource::PageText:
      return "page";
    case InvoiceSource::None:
      break;
  }
  return "none";
}

std::string InvoiceToJson(const InvoiceData& data, bool pretty) {
  rapidjson::StringBuffer buffer;
  JsonOut w(buffer);
  w.StartObject();
  WriteInvoiceMembers(w, data, InvoiceJsonForm::kRead);
  w.EndObject();
  if (!pretty) return buffer.GetString();
  // WriteInvoiceMembers takes the compact writer type, so the indented text is made by parsing the
  // compact one and replaying the document through a PrettyWriter.
  rapidjson::Document doc;
  ParseJsonText(doc, std::string_view(buffer.GetString(), buffer.GetSize()));
  rapidjson::StringBuffer prettyBuffer;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> out(prettyBuffer);
  out.SetIndent(' ', 2);
  doc.Accept(out);
  return prettyBuffer.GetString();
}

namespace {

// A missing key and a value that is no string both give an empty text, so the numbers of the
// record form would not be read. The value must be an object, which FindMember requires.
std::string Text(const rapidjson::Value& o, const char* key) {
  auto it = o.FindMember(key);
  return it != o.MemberEnd() && it->value.IsString() ? std::string(it->value.GetString(), it->value.GetStringLength())
                                                     : std::string();
}

// "none", an empty text and an unknown name all end as None.
InvoiceSource SourceNamed(const std::string& name) {
  for (auto s : {InvoiceSource::QrText, InvoiceSource::Attachment, InvoiceSource::CustomTags, InvoiceSource::PageText})
    if (name == InvoiceSourceName(s)) return s;
  return InvoiceSource::None;
}

}  // namespace

std::optional<InvoiceData> InvoiceFromJson(const std::string& json) {
  rapidjson::Document doc;
  if (!ParseJsonText(doc, json) || !doc.IsObject()) return std::nullopt;
  InvoiceData d;
  d.source = SourceNamed(Text(doc, "source"));
  d.kind = Text(doc, "fpzl");
  d.code = Text(doc, "fpdm");
  d.number = Text(doc, "fphm");
  d.issueDate = Text(doc, "kprq");
  d.amount = Text(doc, "je");
  d.tax = Text(doc, "se");
  d.total = Text(doc, "jshj");
  d.checkCode = Text(doc, "jym");
  d.machineNumber = Text(doc, "jqbh");
  // These braces, like those of the lines below, fill the structs by position, so reordering the
  // members of InvoiceParty, GoodsLine or PassageLine would silently swap values.
  d.buyer = {Text(doc, "gfmc"), Text(doc, "gfsh"), Text(doc, "gfdzdh"), Text(doc, "gfyhzh")};
  d.seller = {Text(doc, "xfmc"), Text(doc, "xfsh"), Text(doc, "xfdzdh"), Text(doc, "xfyhzh")};
  d.remarks = Text(doc, "bz");
  d.cipher = Text(doc, "mm");
  d.qrText = Text(doc, "ewm");
  auto lines = doc.FindMember("lines");
  if (lines != doc.MemberEnd() && lines->value.IsArray()) {
    for (const auto& l : lines->value.GetArray()) {
      // HasMember may only be asked of an object, so other array elements are passed over and the
      // rest of the lines still load.
      if (!l.IsObject()) continue;
      if (l.HasMember("xmmc")) {
        d.passages.push_back({Text(l, "xmmc"), Text(l, "cph"), Text(l, "lx"), Text(l, "rqq"), Text(l, "rqz"),
                              Text(l, "je"), Text(l, "sl"), Text(l, "se")});
      } else {
        d.goods.push_back({Text(l, "wwmc"), Text(l, "ggxh"), Text(l, "dw"), Text(l, "count"), Text(l, "dj"),
                           Text(l, "je"), Text(l, "sl"), Text(l, "se")});
      }
    }
  }
  auto trip = doc.FindMember("trip");
  if (trip != doc.MemberEnd() && trip->value.IsObject()) {
    for (const TripKey& k : kTripKeys) d.trip.*k.field = Text(trip->value, k.key);
  }
  return d;
}

}  // namespace quillet
