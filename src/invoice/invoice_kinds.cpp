/*
 * Maps kind codes to printed names and back through the table in NamedInvoiceKinds, which the
 * lookups, the window title and the title recognition all share. Codes come from InvoiceKindOf,
 * which also yields kinds the table does not name, so each lookup has an answer for an unnamed
 * one.
 */
#include "invoice/invoice_kinds.h"

#include "invoice/code_rules.h"
#include "invoice/invoice_text.h"

namespace quillet {

const std::vector<InvoiceKindName>& NamedInvoiceKinds() {
  // Built on the first call and unchanged afterwards, which lets Named hand out pointers into it.
  static const std::vector<InvoiceKindName> kinds = {
      {"01", "专用发票", true},
      {"08", "专用电子发票", true},
      {"10", "普通电子发票", true},
      {"04", "普通发票", true},
      {"14", "通行费发票", true},
      {"11", "卷式发票", true},
      {"31", "电子发票（增值税专用发票）", false},
      {"32", "电子发票（普通发票）", false},
      {"51", "电子发票（铁路电子客票）", false},
  };
  return kinds;
}

namespace {

const InvoiceKindName* Named(std::string_view code) {
  for (const InvoiceKindName& k : NamedInvoiceKinds()) {
    if (code == k.code) return &k;
  }
  return nullptr;
}

// `text` without blanks, its ASCII brackets made full-width, so "电子发票(普通发票)" reads as printed.
std::string TitleForm(std::string_view text) {
  std::string out;
  for (char c : TrimBlanks(text)) {
    if (c == ' ' || c == '\t') continue;
    if (c == '(') {
      out += "（";
    } else if (c == ')') {
      out += "）";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::string InvoiceKindText(std::string_view code) {
  const InvoiceKindName* k = Named(code);
  return k ? k->name : kOtherKindsName;
}

// For region "江苏", "01" gives "江苏专用发票" and the unnamed "03" gives "江苏发票"; "31" ignores the region.
std::string InvoiceKindTitle(std::string_view code, std::string_view region) {
  const InvoiceKindName* k = Named(code);
  if (k && !k->regional) return k->name;
  if (region.empty()) return {};
  return std::string(region) + (k ? k->name : "发票");
}

std::string InvoiceKindOfText(std::string_view text) {
  for (const InvoiceKindName& k : NamedInvoiceKinds()) {
    if (text == k.name) return k.code;
  }
  return text == kOtherKindsName ? kOtherKinds : "-1";
}

std::string ListedKindOf(std::string_view code, std::string_view number, std::string_view readKind) {
  std::string kind = InvoiceKindOf(code, number);
  // An older invoice keeps the kind its code tells, whatever it was read with. Only the "32" of an
  // empty code and 20 digits gives way, for example to "31".
  if (kind == kKindFullyDigital && !readKind.empty()) return std::string(readKind);
  return kind;
}

std::string FullyDigitalKindOfTitle(std::string_view text) {
  // A title is short: a longer text (a goods name, a remark) is not looked at.
  if (text.size() > 2 * kMaxValueLength) return {};
  const std::string title = TitleForm(text);
  for (const char* code : {"31", "32", "51"}) {
    // Named is dereferenced unchecked, so these three codes must stay in the table.
    if (title == Named(code)->name) return code;
  }
  return {};
}

}  // namespace quillet
