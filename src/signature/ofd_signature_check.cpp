// The OFD half of the signature check: every signature the package's Signatures.xml lists.
#include <map>
#include <set>

#include "common/codecs.h"
#include "ofd/ofd_model.h"
#include "ofd/ofd_package.h"
#include "ofd/ofd_paths.h"
#include "ofd/ofd_readers.h"
#include "signature/check_steps.h"
#include "signature/signature_check.h"
#include "signature/signed_value.h"

namespace quillet {
namespace {

using sigcheck::AddCheck;

constexpr size_t kMaxDocBodies = 8;
// All the bytes one check digests: far beyond any invoice, and a package naming one large part thousands of
// times reads it once (the digests are kept).
constexpr uint64_t kMaxDigestedBytes = 512ull * 1024 * 1024;

// State shared by the signatures of one package. CheckOne and CheckReferences add to the name sets
// as they go and FindUnsignedParts reads them, so it must run after the last signature. The
// package is held by reference and must outlive this struct.
struct Package {
  OfdPackage& package;
  OfdEntryNames names;
  std::set<std::string> covered;         // entries some reference names
  std::set<std::string> signatureFiles;  // OFD.xml, the lists, the signature parts and their values
  std::set<std::string> signatureFolders;
  // Keyed by entry and algorithm, so one entry under two algorithms is read and counted twice. A
  // stored nullopt remembers a failed read or digest, which is then not tried again.
  std::map<std::pair<std::string, const EVP_MD*>, std::optional<std::string>> digests;
  uint64_t digested = 0;

  // The entry's digest; nullopt when it cannot be read or the check's budget is spent.
  std::optional<std::string> DigestOfEntry(const std::string& entry, const EVP_MD* md, bool& overBudget) {
    const auto key = std::make_pair(entry, md);
    if (auto found = digests.find(key); found != digests.end()) return found->second;
    const auto info = package.EntryTable().find(entry);
    const uint64_t size = info == package.EntryTable().end() ? 0 : info->second.size;
    // The size comes from the entry table, so the budget is tested before the read. A refusal is
    // neither stored nor counted: with 500 MiB spent, a 20 MiB entry is refused, yet a 10 MiB one
    // still fits under 512 MiB.
    if (digested + size > kMaxDigestedBytes) {
      overBudget = true;
      return std::nullopt;
    }
    digested += size;
    const auto bytes = package.ReadBinaryEntry(entry);
    auto digest = bytes ? sigcrypto::DigestOf(md, {*bytes}) : std::nullopt;
    digests.emplace(key, digest);
    return digest;
  }
};

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Finds the entry a reference names, digests it and compares the result with the decoded
// CheckValue, adding a check for the outcome. Names are resolved against the signature part.
// Running over the digest budget ends the loop and marks the report unreadable.
void CheckReferences(Package& p, const std::string& part, const OFDSignature& sig, SignatureReport& report) {
  const std::string method = Trim(sig.CheckMethod);
  // A method that is missing or blank means SM3. An unknown one leaves md null: the loop then
  // still records coverage and missing files, and CheckOne gives the unreadable verdict later.
  const EVP_MD* md = sigcrypto::DigestForMethod(method.empty() ? "sm3" : method);
  report.digestMethod = md ? sigcrypto::DigestName(md) : method;
  for (const CT_Reference& ref : sig.References) {
    const std::string name = ResolveOfdName(part, ref.FileRef);
    const auto entry = p.names.Find(name);
    if (!entry) {
      AddCheck(report, "reference", name, false, "签名引用的文件不存在：" + name);
      continue;
    }
    // Recorded before the digest, so an entry that cannot be read or has changed shows up as a
    // failed check and not also as an unsigned part.
    p.covered.insert(*entry);
    if (!md) continue;
    bool overBudget = false;
    const auto digest = p.DigestOfEntry(*entry, md, overBudget);
    if (overBudget) {
      sigcheck::MarkUnreadable(report, "签名引用的内容过大，无法检查");
      return;
    }
    if (!digest) {
      AddCheck(report, "reference", *entry, false, "文件无法读取：" + *entry);
      continue;
    }
    const auto expected = Base64Decode(Trim(ref.CheckValue));
    const bool same = expected && *expected == *digest;
    AddCheck(report, "reference", *entry, same, "文件在签名后被修改：" + *entry);
  }
}

// Checks the seal apart from the document signature: its maker's certificate must verify the
// seal's own signature. The maker is shown by common name, or by the full subject when that is
// empty.
void CheckSeal(const SesSeal& seal, SignatureReport& report) {
  report.sealName = seal.name;
  report.sealId = seal.id;
  sigcrypto::X509Ptr maker = sigcrypto::CertificateFromDer(seal.makerCert);
  if (maker) {
    const CertificateSummary summary = sigcrypto::Summarize(maker.get());
    report.sealMaker = summary.commonName.empty() ? summary.subject : summary.commonName;
  }
  const EVP_MD* md = sigcrypto::DigestOfSignatureAlgorithmText(seal.algorithm);
  if (!md) md = EVP_sm3();
  bool signedByMaker = false;
  // There may be more than one candidate for the bytes the maker signed; the first that verifies
  // settles it. If the maker's certificate did not parse, VerifyWithCertificate gets null and
  // returns false, so the check fails with its own wording.
  for (const std::string& candidate : seal.signedCandidates) {
    if (!signedByMaker) signedByMaker = sigcrypto::VerifyWithCertificate(maker.get(), md, candidate, seal.signature);
  }
  AddCheck(report, "sealSignature", seal.name, signedByMaker,
           maker ? "印章数据被修改或印章签名无效" : "印章制作者证书无法解析");
}

// Checks a seal signature as a chain: the signed data holds the digest of the signature part, and
// that part holds the digests of the files. The part's digest, the signer's signature, the seal
// and the trust are judged separately, so a failure in one does not hide the others.
void CheckSes(const SesSignature& ses, const std::string& part, const std::string& partBytes, const OFDSignature& sig,
              const TrustRoots& roots, SignatureReport& report) {
  report.form = "SES v" + std::to_string(ses.version);
  report.signatureMethod = ses.algorithm;
  // The time inside the signed data is preferred; the signature part's own date stands in when it
  // is missing.
  report.signingTime = ses.time.empty() ? sig.SignatureDateTime : ses.time;
  sigcrypto::X509Ptr cert = sigcrypto::CertificateFromDer(ses.signerCert);
  if (!cert) return sigcheck::MarkUnreadable(report, kReasonUnreadable);
  sigcheck::DescribeSigner(report, cert.get(),
                           ses.timeValue ? ses.timeValue : sigcrypto::ParseLooseTime(sig.SignatureDateTime));
  const EVP_MD* md = sigcrypto::DigestOfSignatureAlgorithmText(ses.algorithm);
  if (!md) md = EVP_sm3();
  const auto digest = sigcrypto::DigestOf(md, {partBytes});
  AddCheck(report, "dataHash", part, digest && *digest == ses.dataHash, "签名数据的摘要与签名文件不符");
  bool signedTbs = sigcrypto::VerifyWithCertificate(cert.get(), md, ses.signedBytes, ses.signature);
  std::string target = report.signer.commonName;
  if (!signedTbs && ses.version < 4 &&
      sigcrypto::VerifyDigestWithCertificate(cert.get(), ses.dataHash, ses.signature)) {
    // Some producers of the earlier form sign the data digest alone; the seal and the time are then bound
    // only by the seal's own signature, which is said beside the check.
    signedTbs = true;
    target += "（签名只覆盖数据摘要）";
  }
  AddCheck(report, "signature", target, signedTbs, "签名值无效（签名数据被修改或与证书不符）");
  CheckSeal(ses.seal, report);
  sigcheck::JudgeTrust(report, roots, ses.signerCert, {});
}

// CheckCmsSignature has already done the cryptography, so its two results are just recorded here.
// If the signer's certificate does not parse, DescribeSigner adds nothing and the signature check
// carries an empty name.
void CheckCms(const CmsCheck& cms, const std::string& part, const OFDSignature& sig, const TrustRoots& roots,
              SignatureReport& report) {
  report.form = "CMS";
  report.signatureMethod = cms.signatureMethod;
  report.signingTime = cms.signingTime.empty() ? sig.SignatureDateTime : cms.signingTime;
  sigcrypto::X509Ptr cert = sigcrypto::CertificateFromDer(cms.signerCert);
  sigcheck::DescribeSigner(
      report, cert.get(),
      cms.signingTimeValue ? cms.signingTimeValue : sigcrypto::ParseLooseTime(sig.SignatureDateTime));
  AddCheck(report, "dataHash", part, cms.digestMatches, "签名数据的摘要与签名文件不符");
  AddCheck(report, "signature", report.signer.commonName, cms.signatureValid,
           "签名值无效（签名数据被修改或与证书不符）");
  sigcheck::JudgeTrust(report, roots, cms.signerCert, cms.otherCerts);
}

// Reads one signature part, checks its references, then finds the signed value and tries it as a
// seal signature before CMS. A step that cannot go on marks the report unreadable and returns;
// otherwise Conclude draws the verdict from the recorded checks.
SignatureReport CheckOne(Package& p, const std::string& listName, const std::string& loc, const TrustRoots& roots) {
  SignatureReport report;
  report.id = ResolveOfdName(listName, loc);
  const auto part = p.names.Find(report.id);
  if (!part) {
    sigcheck::MarkUnreadable(report, "签名文件不存在：" + report.id);
    return report;
  }
  // Noted before reading, so a broken signature part and its folder still stay out of the unsigned
  // parts.
  p.signatureFiles.insert(*part);
  p.signatureFolders.insert(FolderOf(*part));
  // The raw bytes are what the signed value covers; the text form is for parsing the XML.
  const auto partBytes = p.package.ReadBinaryEntry(*part);
  const auto partText = p.package.ReadTextEntry(*part);
  OFDSignature sig;
  if (!partBytes || !partText || !ReadSignature(*partText, sig)) {
    sigcheck::MarkUnreadable(report, "签名文件无法读取：" + *part);
    return report;
  }
  if (sig.References.size() > kMaxCheckedReferences) {
    sigcheck::MarkUnreadable(report, "签名引用的文件过多");
    return report;
  }
  report.signatureMethod = sig.SignatureMethod;
  report.signingTime = sig.SignatureDateTime;
  CheckReferences(p, *part, sig, report);
  // AddCheck leaves the reason empty, so a reason here means the references were too large to
  // check.
  if (!report.reason.empty()) return report;

  // The value is named relative to the signature part, or (as many producers write it) from the root.
  auto value = p.names.Find(ResolveOfdName(*part, sig.SignedValue));
  if (!value) value = p.names.Find(ResolveOfdName("", sig.SignedValue));
  if (!value) {
    sigcheck::MarkUnreadable(report, "签名值文件不存在");
    return report;
  }
  p.signatureFiles.insert(*value);
  if (p.package.EntryTable().at(*value).size > kMaxSignedValueBytes) {
    sigcheck::MarkUnreadable(report, kReasonUnreadable);
    return report;
  }
  const auto der = p.package.ReadBinaryEntry(*value);
  if (!der) {
    sigcheck::MarkUnreadable(report, kReasonUnreadable);
    return report;
  }
  if (const auto ses = DecodeSesSignature(*der)) {
    CheckSes(*ses, *part, *partBytes, sig, roots, report);
  } else if (const CmsCheck cms = CheckCmsSignature(*der, {*partBytes}); cms.decoded) {
    CheckCms(cms, *part, sig, roots, report);
  } else {
    sigcheck::MarkUnreadable(report, kReasonUnreadable);
    return report;
  }
  // CheckSes marks the report unreadable when the signer's certificate does not parse. Conclude
  // would overwrite that verdict from the reference checks, so it must not be reached.
  if (report.result == SignatureVerdict::kUnreadable && !report.reason.empty()) return report;
  if (!sigcrypto::DigestForMethod(Trim(sig.CheckMethod).empty() ? "sm3" : Trim(sig.CheckMethod))) {
    // Nothing can be said of the parts (a keyed digest, say): neither intact nor changed.
    sigcheck::MarkUnreadable(report, "不支持的摘要算法：" + Trim(sig.CheckMethod));
    return report;
  }
  sigcheck::Conclude(report);
  return report;
}

// Parts no signature covers, leaving out the signature files and everything in a signature's folder.
void FindUnsignedParts(const Package& p, SignaturesResult& result) {
  for (const auto& entry : p.package.EntryTable()) {
    const std::string& name = entry.first;
    if (name.empty() || name.back() == '/' || p.covered.count(name) || p.signatureFiles.count(name)) continue;
    if (p.signatureFolders.count(FolderOf(name))) continue;
    result.unsignedParts.push_back(name);
  }
}

}  // namespace

// Reads OFD.xml, then the signature lists its document bodies name, and checks what those lists
// hold. A failure before the lists returns at once with a reason; a missing or broken list just
// moves on to the next body.
SignaturesResult CheckOfdSignatures(OfdPackage& package, const TrustRoots& roots) {
  SignaturesResult result;
  result.format = "ofd";
  if (!package.opened()) {
    result.reason = "文件无法打开";
    return result;
  }
  Package p{package, OfdEntryNames(package), {}, {}, {}};
  const auto rootName = p.names.Find("OFD.xml");
  const auto rootText = rootName ? package.ReadTextEntry(*rootName) : std::nullopt;
  OFDOFD root;
  if (!rootText || !ReadOfdRoot(*rootText, root)) {
    result.reason = "文件无法打开（OFD.xml 无法读取）";
    return result;
  }
  p.signatureFiles.insert(*rootName);
  for (size_t b = 0; b < root.DocBodies.size() && b < kMaxDocBodies; ++b) {
    const std::string listRef = Trim(root.DocBodies[b].Signatures);
    if (listRef.empty()) continue;
    const std::string wanted = ResolveOfdName("", listRef);
    const auto listName = p.names.Find(wanted);
    // A list OFD.xml names but the package lacks leaves nothing to check: the file carries no signature.
    if (!listName) continue;
    const auto listText = package.ReadTextEntry(*listName);
    OFDSignatures list;
    if (!listText || !ReadSignatureList(*listText, list)) {
      result.reason = "签名列表无法读取：" + wanted;
      continue;
    }
    p.signatureFiles.insert(*listName);
    for (const std::string& loc : list.BaseLocs) {
      if (result.signatures.size() >= kMaxCheckedSignatures) break;
      result.signatures.push_back(CheckOne(p, *listName, loc, roots));
    }
  }
  // Without a signature nearly the whole package would count as uncovered, so the list is left
  // empty and ConcludeFile settles the verdict without it.
  if (!result.signatures.empty()) FindUnsignedParts(p, result);
  sigcheck::ConcludeFile(result);
  return result;
}

}  // namespace quillet
