#pragma once
// What a check of a file's digital signatures found: one report per signature, each with the checks it
// ran, and one verdict for the file. Plain values, no Qt; texts are UTF-8 and the reasons are the user's
// words (Chinese), so a window or the service can show them as they are.
#include <string>
#include <vector>

namespace quillet {

enum class SignatureVerdict {
  kIntact,      // every signature checks and covers the whole file
  kChanged,     // a signature does not check, or the file holds something no signature covers
  kUnsigned,    // the file carries no signature
  kUnreadable,  // the file, or a signature in it, cannot be read
};

// Whether the signer's certificate leads to a root the user trusts (see TrustRoots).
enum class TrustState { kNotChecked, kNoRoots, kChains, kDoesNotChain };

inline constexpr const char* kReasonIntact = "签名有效，文件未被修改";
inline constexpr const char* kReasonUnsigned = "无数字签名";
inline constexpr const char* kReasonUnreadable = "签名数据无法解析";
inline constexpr const char* kReasonUnsignedContent = "文件含未签名的内容";
inline constexpr const char* kReasonChangedAfterSigning = "签名后文件被修改";
inline constexpr const char* kReasonNoRoots = "未配置受信任的根证书";

struct CertificateSummary {
  std::string subject;       // the whole name, one line, UTF-8
  std::string commonName;    // CN
  std::string organization;  // O
  std::string issuer;
  std::string notBefore;  // "2019-10-11T00:00:00Z"
  std::string notAfter;
  std::string serial;  // hexadecimal
};

// One thing a signature check looked at: a part's digest, the signed data's digest, the signature value,
// the seal maker's signature, the signed byte ranges.
struct SignatureCheckItem {
  std::string name;    // "reference", "dataHash", "signature", "sealSignature", "byteRange", ...
  std::string target;  // what it was about: a part's name, a certificate, a range
  bool passed = false;
  std::string detail;  // why it failed (empty when it passed)
};

struct SignatureReport {
  std::string id;    // the signature's ID in the list, or the PDF field's name
  std::string form;  // "SES v4", "SES v1", "CMS", "PKCS#1 RSA-SHA1"
  CertificateSummary signer;
  bool hasSigner = false;
  std::string signingTime;  // as the signature states it, ISO form where it could be read
  // Whether the signer's certificate was valid at the signing time: an expired certificate is no sign of
  // tampering, so it is told apart. Empty when either is unknown.
  std::string certificateAtSigning;
  std::string sealName;   // the seal's own name, where there is a seal
  std::string sealMaker;  // the seal's maker (the subject of the certificate that signed the seal)
  std::string sealId;
  std::string digestMethod;
  std::string signatureMethod;
  std::vector<SignatureCheckItem> checks;
  SignatureVerdict result = SignatureVerdict::kUnreadable;  // kIntact, kChanged or kUnreadable
  std::string reason;
  TrustState trust = TrustState::kNotChecked;
  std::string trustReason;
};

struct SignaturesResult {
  SignatureVerdict verdict = SignatureVerdict::kUnreadable;
  std::string reason;
  std::string format;  // "ofd", "pdf", or "" when the file is neither
  std::vector<SignatureReport> signatures;
  std::vector<std::string> unsignedParts;  // OFD parts no signature covers
};

const char* VerdictName(SignatureVerdict verdict);  // "intact", "changed", "unsigned", "unreadable"
const char* TrustName(TrustState trust);            // "not-checked", "no-roots", "chains", "does-not-chain"

}  // namespace quillet
