#pragma once
// A small OFD invoice made in code that the readers take as an invoice (its document data names number,
// code, date and amount), and the body a client uploads it in.
#include <string>

#include "common/codecs.h"
#include "ofd_fixtures.h"

namespace quillet::test {

// `tail` makes a different file of the same invoice.
inline std::string UploadableInvoice(const std::string& tail = "") {
  fixtures::InvoiceParts parts = fixtures::DefaultInvoiceParts();
  const std::string close = "</ofd:CustomDatas>";
  parts.ofdXml.insert(parts.ofdXml.find(close),
                      "<ofd:CustomData Name=\"发票代码\">032001900311</ofd:CustomData>"
                      "<ofd:CustomData Name=\"开票日期\">2020年11月12日</ofd:CustomData>");
  return fixtures::MakeInvoice(parts) + tail;
}

inline std::string UploadBody(const std::string& bytes, const std::string& filetype) {
  return R"({"base64":")" + Base64Encode(bytes) + R"(","filetype":")" + filetype + R"(","md5":")" + Md5Hex(bytes) +
         R"("})";
}

}  // namespace quillet::test
