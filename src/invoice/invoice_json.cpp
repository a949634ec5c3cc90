#include "invoice/invoice_json.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace quillet {
namespace {

template <class Writer>
void Field(Writer& w, const char* key, const std::string& value) {
  w.Key(key);
  w.String(value.c_str(), rapidjson::SizeType(value.size()));
}

template <class Writer>
void Write(Writer& w, const InvoiceData& d) {
  w.StartObject();
  Field(w, "source", InvoiceSourceName(d.source));
  Field(w, "fpzl", d.kind);
  Field(w, "fpdm", d.code);
  Field(w, "fphm", d.number);
  Field(w, "kprq", d.issueDate);
  Field(w, "je", d.amount);
  Field(w, "se", d.tax);
  Field(w, "jshj", d.total);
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
  Field(w, "bz", d.remarks);
  Field(w, "mm", d.cipher);
  Field(w, "ewm", d.qrText);
  w.Key("lines");
  w.StartArray();
  for (const auto& g : d.goods) {
    w.StartObject();
    Field(w, "wwmc", g.name);
    Field(w, "ggxh", g.model);
    Field(w, "dw", g.unit);
    Field(w, "count", g.quantity);
    Field(w, "dj", g.unitPrice);
    Field(w, "je", g.amount);
    Field(w, "sl", g.taxRate);
    Field(w, "se", g.tax);
    w.EndObject();
  }
  for (const auto& p : d.passages) {
    w.StartObject();
    Field(w, "xmmc", p.item);
    Field(w, "cph", p.plate);
    Field(w, "lx", p.vehicleType);
    Field(w, "rqq", p.dateFrom);
    Field(w, "rqz", p.dateTo);
    Field(w, "je", p.amount);
    Field(w, "sl", p.taxRate);
    Field(w, "se", p.tax);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
}

}  // namespace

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
  if (pretty) {
    rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buffer);
    w.SetIndent(' ', 2);
    Write(w, data);
  } else {
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    Write(w, data);
  }
  return buffer.GetString();
}

namespace {

std::string Text(const rapidjson::Value& o, const char* key) {
  auto it = o.FindMember(key);
  return it != o.MemberEnd() && it->value.IsString() ? std::string(it->value.GetString(), it->value.GetStringLength())
                                                     : std::string();
}

InvoiceSource SourceNamed(const std::string& name) {
  for (auto s : {InvoiceSource::QrText, InvoiceSource::Attachment, InvoiceSource::CustomTags, InvoiceSource::PageText})
    if (name == InvoiceSourceName(s)) return s;
  return InvoiceSource::None;
}

}  // namespace

std::optional<InvoiceData> InvoiceFromJson(const std::string& json) {
  rapidjson::Document doc;
  doc.Parse(json.c_str(), json.size());
  if (doc.HasParseError() || !doc.IsObject()) return std::nullopt;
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
  d.buyer = {Text(doc, "gfmc"), Text(doc, "gfsh"), Text(doc, "gfdzdh"), Text(doc, "gfyhzh")};
  d.seller = {Text(doc, "xfmc"), Text(doc, "xfsh"), Text(doc, "xfdzdh"), Text(doc, "xfyhzh")};
  d.remarks = Text(doc, "bz");
  d.cipher = Text(doc, "mm");
  d.qrText = Text(doc, "ewm");
  auto lines = doc.FindMember("lines");
  if (lines != doc.MemberEnd() && lines->value.IsArray()) {
    for (const auto& l : lines->value.GetArray()) {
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
  return d;
}

}  // namespace quillet
