/*
 * Takes an uploaded invoice from the JSON request to extraction and on to the values of a check
 * request. ReadInvoiceUpload validates the body and, on refusal, has already written the reply
 * when it returns nullopt, so the caller must not go on. ExtractUploadedInvoice passes the bytes
 * to the pool through a scratch file, since workers are given a path. CheckValuesOf then picks the
 * second value by the invoice's kind.
 */
#include "server/invoice_upload.h"

#include <rapidjson/document.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "common/app_paths.h"
#include "common/codecs.h"
#include "common/json_text.h"
#include "invoice/code_rules.h"
#include "invoice/invoice_text.h"
#include "server/json_reply.h"

namespace quillet::server {
namespace {

// A member of another type counts as missing, while an empty string is returned as present. The
// explicit length keeps any NUL bytes inside the value.
std::optional<std::string> StringMember(const rapidjson::Document& doc, const char* key) {
  auto it = doc.FindMember(key);
  if (it == doc.MemberEnd() || !it->value.IsString()) return std::nullopt;
  return std::string(it->value.GetString(), it->value.GetStringLength());
}

std::string Lower(std::string s) {
  for (char& c : s) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  return s;
}

// What the bytes are, by their start: an OFD package is a zip archive, a PDF starts with its header
// (both may follow a few bytes of other data, as readers allow).
std::string KindOfBytes(const std::string& bytes) {
  // The signature must fit wholly in the first 1024 bytes: "%PDF-" is found at offset 1019 but not
  // at 1020. The zip test runs first, so a head holding both marks counts as "ofd".
  std::string_view head(bytes.data(), std::min<size_t>(bytes.size(), 1024));
  if (head.find("PK\x03\x04") != std::string_view::npos) return "ofd";
  if (head.find("%PDF-") != std::string_view::npos) return "pdf";
  return "";
}

bool Refuse(httplib::Response& res, const std::string& message) {
  ReplyFailure(res, 400, kCodeBadRequest, message);
  return false;
}

}  // namespace

std::optional<InvoiceUpload> ReadInvoiceUpload(const httplib::Request& req, httplib::Response& res) {
  rapidjson::Document doc;
  if (!ParseJsonText(doc, req.body) || !doc.IsObject()) {
    Refuse(res, "请求格式不正确：需要 JSON 对象");
    return std::nullopt;
  }
  auto base64 = StringMember(doc, "base64");
  auto filetype = StringMember(doc, "filetype");
  auto md5 = StringMember(doc, "md5");
  if (!base64 || !filetype || !md5) {
    Refuse(res, std::string("缺少参数 ") + (!base64 ? "base64" : !filetype ? "filetype" : "md5"));
    return std::nullopt;
  }
  InvoiceUpload upload;
  upload.extension = Lower(*filetype);
  if (upload.extension != "ofd" && upload.extension != "pdf") {
    Refuse(res, "文件类型不正确：只接受 OFD 和 PDF");
    return std::nullopt;
  }
  auto bytes = Base64Decode(*base64);
  if (!bytes) {
    Refuse(res, "文件内容不是有效的 base64");
    return std::nullopt;
  }
  if (bytes->empty()) {
    Refuse(res, "文件为空");
    return std::nullopt;
  }
  // The digest is taken over the decoded bytes, not the base64 text. Md5Hex's own spelling is
  // stored, and only the client's value is lowered for the comparison.
  upload.md5 = Md5Hex(*bytes);
  if (Lower(*md5) != upload.md5) {
    Refuse(res, "文件校验值(md5)与内容不符");
    return std::nullopt;
  }
  if (KindOfBytes(*bytes) != upload.extension) {
    Refuse(res, "文件类型与内容不符");
    return std::nullopt;
  }
  // The move comes last because the digest and the type test still read the bytes.
  upload.bytes = std::move(*bytes);
  return upload;
}

Extraction ExtractUploadedInvoice(const StoredFiles& files, ExtractionPool& pool, const InvoiceUpload& upload,
                                  int* writeError) {
  const std::string path = files.WriteScratchFile(upload.bytes, writeError);
  if (path.empty()) {
    // A default Extraction has status Failed, which the pool also returns when no worker starts; a
    // nonzero *writeError marks this case as a failed write.
    if (*writeError == 0) *writeError = EIO;
    return Extraction{};
  }
  // The file must exist until Extract returns, because the worker opens it by path. By then the
  // worker has answered or ended, so the file can be removed.
  Extraction read = pool.Extract(path);
  ::unlink(path.c_str());
  return read;
}

// Follows the same choice as CompareWithRegistered, including the total for an invoice without an
// amount, so both sides use the same value. A check code "12345678901234567890" gives "567890";
// one of six characters or fewer is used whole.
CheckRequestValues CheckValuesOf(const InvoiceData& d) {
  std::string secondValue;
  if (AsksForCheckCodeTail(InvoiceKindOf(d.code, d.number))) {
    secondValue = d.checkCode.size() <= 6 ? d.checkCode : d.checkCode.substr(d.checkCode.size() - 6);
  } else if (d.fullyDigital() || d.amount.empty()) {
    secondValue = NormalizeAmount(d.total);
  } else {
    secondValue = NormalizeAmount(d.amount);
  }
  CheckRequest r = MakeCheckRequest(d.code, d.number, d.issueDate, secondValue);
  return {r.fpdm, r.fphm, r.kprq, r.jym, r.kpje};
}

}  // namespace quillet::server
