/*
 * Tells a PDF from an OFD package by content, hands the file to the matching check and writes the
 * result as JSON. CheckFileSignatures is the entry for raw bytes; SignaturesToJson walks a
 * finished result and turns verdicts and trust states into fixed words. A file of neither kind
 * gives a result that carries a reason and no signatures.
 */
#include "signature/signature_check.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include "ofd/ofd_package.h"

namespace quillet {
namespace {

using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

// The length is passed along, so a NUL inside a certificate name does not cut the value short.
void Field(Writer& w, const char* key, const std::string& value) {
  w.Key(key);
  w.String(value.c_str(), rapidjson::SizeType(value.size()));
}

void WriteCertificate(Writer& w, const CertificateSummary& cert) {
  w.StartObject();
  Field(w, "subject", cert.subject);
  Field(w, "commonName", cert.commonName);
  Field(w, "organization", cert.organization);
  Field(w, "issuer", cert.issuer);
  Field(w, "notBefore", cert.notBefore);
  Field(w, "notAfter", cert.notAfter);
  Field(w, "serial", cert.serial);
  w.EndObject();
}

void WriteReport(Writer& w, const SignatureReport& r) {
  w.StartObject();
  Field(w, "id", r.id);
  Field(w, "form", r.form);
  w.Key("signer");
  // The key is written either way, so a reader finds null instead of a missing signer.
  if (r.hasSigner)
    WriteCertificate(w, r.signer);
  else
    w.Null();
  Field(w, "signingTime", r.signingTime);
  Field(w, "certificateAtSigning", r.certificateAtSigning);
  Field(w, "sealName", r.sealName);
  Field(w, "sealId", r.sealId);
  Field(w, "sealMaker", r.sealMaker);
  Field(w, "digestMethod", r.digestMethod);
  Field(w, "signatureMethod", r.signatureMethod);
  w.Key("checks");
  w.StartArray();
  for (const SignatureCheckItem& check : r.checks) {
    w.StartObject();
    Field(w, "check", check.name);
    Field(w, "target", check.target);
    w.Key("passed");
    w.Bool(check.passed);
    if (!check.passed) Field(w, "detail", check.detail);
    w.EndObject();
  }
  w.EndArray();
  Field(w, "result", VerdictName(r.result));
  Field(w, "reason", r.reason);
  Field(w, "trust", TrustName(r.trust));
  Field(w, "trustReason", r.trustReason);
  w.EndObject();
}

// The header may follow other bytes, as long as it lies wholly within the first 1024. For a
// smaller file substr takes what there is.
bool LooksLikePdf(std::string_view bytes) { return bytes.substr(0, 1024).find("%PDF-") != std::string_view::npos; }

}  // namespace

const char* VerdictName(SignatureVerdict verdict) {
  switch (verdict) {
    case SignatureVerdict::kIntact:
      return "intact";
    case SignatureVerdict::kChanged:
      return "changed";
    case SignatureVerdict::kUnsigned:
      return "unsigned";
    case SignatureVerdict::kUnreadable:
      break;
  }
  // kUnreadable leaves the switch and ends here, as would a value outside the enum.
  return "unreadable";
}

const char* TrustName(TrustState trust) {
  switch (trust) {
    case TrustState::kNoRoots:
      return "no-roots";
    case TrustState::kChains:
      return "chains";
    case TrustState::kDoesNotChain:
      return "does-not-chain";
    case TrustState::kNotChecked:
      break;
  }
  return "not-checked";
}

SignaturesResult CheckFileSignatures(std::string_view bytes, const std::string& password, const TrustRoots& roots) {
  // A file that passes the header test goes to the PDF check and is not tried as a package
  // afterwards, even if it does not open as a PDF.
  if (LooksLikePdf(bytes)) return CheckPdfSignatures(bytes, password, roots);
  OfdPackage package;
  if (package.OpenFromMemory(bytes.data(), bytes.size())) return CheckOfdSignatures(package, roots);
  SignaturesResult result;
  result.reason = "文件无法打开（既不是 OFD 也不是 PDF 文件）";
  return result;
}

std::string SignaturesToJson(const SignaturesResult& result) {
  rapidjson::StringBuffer buffer;
  Writer w(buffer);
  w.SetIndent(' ', 2);
  w.StartObject();
  Field(w, "format", result.format);
  Field(w, "verdict", VerdictName(result.verdict));
  Field(w, "reason", result.reason);
  w.Key("signatures");
  w.StartArray();
  for (const SignatureReport& report : result.signatures) WriteReport(w, report);
  w.EndArray();
  w.Key("unsignedParts");
  w.StartArray();
  for (const std::string& part : result.unsignedParts) w.String(part.c_str(), rapidjson::SizeType(part.size()));
  w.EndArray();
  w.EndObject();
  // RapidJSON escapes control characters inside strings, NUL included, so the buffer holds no raw
  // NUL that would end this copy early.
  return buffer.GetString();
}

}  // namespace quillet
