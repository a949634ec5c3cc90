#pragma once
// A small OFD invoice made in code that the readers take as an invoice (its document data names number,
// code, date, check code and amount), and the body a client uploads it in. Unsigned, as fully digital invoices are;
// SignedUploadableInvoice carries a real signature over the same parts, for tests to keep or break.
#include <string>

#include "common/codecs.h"
#include "ofd_fixtures.h"
#include "signature_fixtures.h"

namespace quillet::test {

inline fixtures::InvoiceParts UploadableInvoiceParts() {
  fixtures::InvoiceParts parts = fixtures::DefaultInvoiceParts();
  const std::string close = "</ofd:CustomDatas>";
  parts.ofdXml.insert(parts.ofdXml.find(close),
                      "<ofd:CustomData Name=\"发票代码\">032001900311</ofd:CustomData>"
                      "<ofd:CustomData Name=\"开票日期\">2020年11月12日</ofd:CustomData>"
                      "<ofd:CustomData Name=\"校验码\">58569302723370975117</ofd:CustomData>");
  return parts;
}

// The parts zipped without their signature; `tail` makes a different file of the same invoice.
inline std::string UnsignedInvoice(fixtures::InvoiceParts parts, const std::string& tail = "") {
  const std::string signs = "<ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures>";
  parts.ofdXml.erase(parts.ofdXml.find(signs), signs.size());
  parts.signaturesXml.clear();
  parts.signatureXml.clear();
  parts.sealDer.clear();
  return fixtures::MakeInvoice(parts) + tail;
}

inline std::string UploadableInvoice(const std::string& tail = "") {
  return UnsignedInvoice(UploadableInvoiceParts(), tail);
}

// Zip() gives the intact file; change a part first (SignedOfd::Part) for one changed after signing.
inline fixtures::SignedOfd SignedUploadableInvoice() { return fixtures::SignInvoice(UploadableInvoiceParts()); }

// The signed invoice with its amount raised after signing.
inline std::string TamperedUploadableInvoice() {
  fixtures::SignedOfd signed_ = SignedUploadableInvoice();
  std::string& ofd = signed_.Part("OFD.xml");
  const std::string from = ">181.14<";
  ofd.replace(ofd.find(from), from.size(), ">981.14<");
  return signed_.Zip();
}

inline std::string UploadBody(const std::string& bytes, const std::string& filetype) {
  return R"({"base64":")" + Base64Encode(bytes) + R"(","filetype":")" + filetype + R"(","md5":")" + Md5Hex(bytes) +
         R"("})";
}

}  // namespace quillet::test
