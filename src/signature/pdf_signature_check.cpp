// The PDF half of the signature check: every signature field, its byte ranges against the file and its
// value over them.
#include <openssl/asn1.h>

#include <algorithm>

#include "pdf/pdf_signature_fields.h"
#include "signature/check_steps.h"
#include "signature/signature_check.h"
#include "signature/signed_value.h"

namespace quillet {
namespace {

using sigcheck::AddCheck;

bool IsPdfSpace(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == '\0'; }

// What follows the signed ranges, once white space and end-of-file markers are left out: anything there
// was added after signing.
bool OnlyEndMarkers(std::string_view tail) {
  size_t at = 0;
  // Near the end the comparison takes fewer than five characters, so a cut marker such as "%%EO"
  // does not match and counts as added content. A tail of a line break, "%%EOF" and another line
  // break passes.
  while (at < tail.size()) {
    if (IsPdfSpace(tail[at])) {
      ++at;
    } else if (tail.compare(at, 5, "%%EOF") == 0) {
      at += 5;
    } else {
      return false;
    }
  }
  return true;
}

// The gap includes its angle brackets, so "<30 82>" passes and "30 82" does not. The size test
// comes first because the range between the brackets is formed with begin + 1 and end - 1.
bool IsHexString(std::string_view gap) {
  if (gap.size() < 2 || gap.front() != '<' || gap.back() != '>') return false;
  return std::all_of(gap.begin() + 1, gap.end() - 1,
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || IsPdfSpace(c); });
}

// The ranges must start the file, follow each other in order and leave out only the value's hex string.
// On success `pieces` holds the signed bytes and `end` where they stop.
bool ReadRanges(std::string_view file, const PdfSignatureField& field, std::vector<std::string_view>& pieces,
                uint64_t& end, std::string& problem) {
  if (field.byteRange.empty() || field.byteRange.size() > 16) {
    problem = "签名范围缺失";
    return false;
  }
  // Holds where the previous range stopped. For ranges (0, 100) and (300, 50), bytes 100 to 299
  // must be the hex string, and end becomes 350.
  uint64_t next = 0;
  for (size_t i = 0; i < field.byteRange.size(); ++i) {
    const auto [offset, length] = field.byteRange[i];
    // The offset is tested against the file size before it is subtracted from it, and the length
    // is compared with what remains, so no sum can wrap.
    if (offset < 0 || length < 0 || uint64_t(offset) > file.size() || uint64_t(length) > file.size() - offset) {
      problem = "签名范围超出文件";
      return false;
    }
    // Overlapping ranges stop here. Ranges that touch pass this test but fail the next, since an
    // empty gap is not a hex string.
    if (uint64_t(offset) < next || (i == 0 && offset != 0)) {
      problem = "签名范围不从文件开头连续排列";
      return false;
    }
    if (i > 0 && !IsHexString(file.substr(next, uint64_t(offset) - next))) {
      problem = "签名范围漏掉了签名值以外的内容";
      return false;
    }
    pieces.push_back(file.substr(size_t(offset), size_t(length)));
    next = uint64_t(offset) + uint64_t(length);
  }
  end = next;
  return true;
}

// Opens the RSA signature with the signer's key to get the digest that was signed, then compares
// it with the digest of the signed pieces. The recovered algorithm is used for that second digest;
// "SHA1" is just the name shown when recovery fails.
void CheckRsaSha1(const PdfSignatureField& field, const std::vector<std::string_view>& pieces, const TrustRoots& roots,
                  SignatureReport& report) {
  report.form = "PKCS#1 RSA-SHA1";
  report.signatureMethod = "rsaEncryption";
  sigcrypto::X509Ptr cert = field.certs.empty() ? nullptr : sigcrypto::CertificateFromDer(field.certs.front());
  // The value is the signature wrapped in an OCTET STRING.
  const auto* p = reinterpret_cast<const unsigned char*>(field.contents.data());
  ASN1_OCTET_STRING* wrapped = d2i_ASN1_OCTET_STRING(nullptr, &p, long(field.contents.size()));
  const std::string signature(sigcrypto::BytesOf(wrapped));
  ASN1_OCTET_STRING_free(wrapped);
  // Returning here for a missing certificate also guarantees that certs is not empty, which front
  // and begin + 1 below rely on.
  if (!cert || signature.empty()) return sigcheck::MarkUnreadable(report, kReasonUnreadable);
  sigcheck::DescribeSigner(report, cert.get(), sigcrypto::ParseLooseTime(field.signingTime));
  const auto recovered = sigcrypto::RecoverRsaDigest(cert.get(), signature);
  report.digestMethod = recovered ? sigcrypto::DigestName(recovered->md) : "SHA1";
  AddCheck(report, "signature", report.signer.commonName, recovered.has_value(),
           "签名值无效（签名数据被修改或与证书不符）");
  if (recovered) {
    const auto digest = sigcrypto::DigestOf(recovered->md, pieces);
    AddCheck(report, "digest", "ByteRange", digest && *digest == recovered->digest, "签名范围内的内容在签名后被修改");
  }
  std::vector<std::string> others(field.certs.begin() + 1, field.certs.end());
  sigcheck::JudgeTrust(report, roots, field.certs.front(), others);
}

// CheckCmsSignature verifies the value over the pieces and this records the outcome. A signing
// time inside the CMS replaces the one CheckPdfSignatures took from the field; without it the
// field's time stays.
void CheckCmsValue(const PdfSignatureField& field, const std::vector<std::string_view>& pieces, const TrustRoots& roots,
                   SignatureReport& report) {
  report.form = "CMS";
  const CmsCheck cms = CheckCmsSignature(field.contents, pieces);
  if (!cms.decoded) return sigcheck::MarkUnreadable(report, kReasonUnreadable);
  report.digestMethod = cms.digestMethod;
  report.signatureMethod = cms.signatureMethod;
  if (!cms.signingTime.empty()) report.signingTime = cms.signingTime;
  sigcrypto::X509Ptr cert = sigcrypto::CertificateFromDer(cms.signerCert);
  sigcheck::DescribeSigner(report, cert.get(),
                           cms.signingTimeValue ? cms.signingTimeValue : sigcrypto::ParseLooseTime(field.signingTime));
  AddCheck(report, "digest", "ByteRange", cms.digestMatches, "签名范围内的内容在签名后被修改");
  AddCheck(report, "signature", report.signer.commonName, cms.signatureValid,
           "签名值无效（签名数据被修改或与证书不符）");
  sigcheck::JudgeTrust(report, roots, cms.signerCert, cms.otherCerts);
}

}  // namespace

// Checks a field in stages: the byte ranges, then whether they reach the end of the file, then the
// value over the signed bytes by its subFilter. Conclude reports the first failed check, so this
// order puts a range problem ahead of a digest mismatch.
SignaturesResult CheckPdfSignatures(std::string_view bytes, const std::string& password, const TrustRoots& roots) {
  SignaturesResult result;
  result.format = "pdf";
  const PdfSignatureFields fields = ReadPdfSignatureFields(bytes, password);
  if (!fields.opened || fields.needsPassword) {
    result.reason = fields.needsPassword ? "文件已加密，需要正确的密码" : "文件无法打开";
    return result;
  }
  // A signature whose ranges end before another's was followed by that one's update: only the last
  // reaching one is held to the end of the file.
  uint64_t furthest = 0;
  for (const PdfSignatureField& field : fields.fields) {
    for (const auto& [offset, length] : field.byteRange) {
      // Ranges outside the file do not count. With signatures ending at 600 and 1000 in a
      // 1000-byte file, furthest is 1000: the first is not held to the file's end, the second is.
      if (offset >= 0 && length >= 0 && uint64_t(offset) + uint64_t(length) <= bytes.size())
        furthest = std::max(furthest, uint64_t(offset) + uint64_t(length));
    }
  }
  for (const PdfSignatureField& field : fields.fields) {
    if (result.signatures.size() >= kMaxCheckedSignatures) break;
    SignatureReport report;
    report.id = field.name;
    report.signingTime = field.signingTime;
    // A time that parses is rewritten as UTC; text that does not is shown as it stands.
    if (auto t = sigcrypto::ParseLooseTime(field.signingTime)) report.signingTime = sigcrypto::IsoTime(*t);
    std::vector<std::string_view> pieces;
    uint64_t end = 0;
    std::string problem;
    // On failure pieces may hold the ranges read before the bad one. The value is still examined
    // so the signer can be reported, but the failed byteRange check makes the verdict changed
    // unless the value turns out unreadable.
    const bool ranges = ReadRanges(bytes, field, pieces, end, problem);
    AddCheck(report, "byteRange", "ByteRange", ranges, std::string(kReasonChangedAfterSigning) + "（" + problem + "）");
    if (ranges) {
      const bool last = end >= furthest;
      const bool covers = !last || OnlyEndMarkers(bytes.substr(end));
      AddCheck(report, "coversFile", "ByteRange", covers, kReasonChangedAfterSigning);
    }
    if (field.contents.empty() || field.contents.size() > kMaxPdfSignatureBytes) {
      sigcheck::MarkUnreadable(report, kReasonUnreadable);
    } else if (field.subFilter == "adbe.x509.rsa_sha1") {
      CheckRsaSha1(field, pieces, roots, report);
    } else if (field.subFilter == "adbe.pkcs7.detached" || field.subFilter == "ETSI.CAdES.detached" ||
               field.subFilter.empty()) {
      CheckCmsValue(field, pieces, roots, report);
    } else {
      sigcheck::MarkUnreadable(report, "不支持的签名类型：" + field.subFilter);
    }
    // A reason is present when the value was marked unreadable, and Conclude would overwrite that
    // verdict.
    if (report.reason.empty()) sigcheck::Conclude(report);
    result.signatures.push_back(std::move(report));
  }
  sigcheck::ConcludeFile(result);
  return result;
}

}  // namespace quillet
