/*
 * Fills in the signature reports that both format checks share and turns them into verdicts. A
 * check records its results in a report, adds the signer and the trust, then either marks the
 * report unreadable or lets the recorded checks decide it. Once the reports are collected, the
 * file's verdict is drawn from them.
 */
#include "signature/check_steps.h"

namespace quillet::sigcheck {

void AddCheck(SignatureReport& report, const std::string& name, const std::string& target, bool passed,
              const std::string& detail) {
  // A passed check drops the detail, so callers can hand over the failure text without testing the
  // outcome first.
  report.checks.push_back({name, target, passed, passed ? std::string() : detail});
}

void DescribeSigner(SignatureReport& report, X509* cert, std::optional<time_t> signingTime) {
  if (!cert) return;
  report.hasSigner = true;
  report.signer = sigcrypto::Summarize(cert);
  report.certificateAtSigning = sigcrypto::CertificateAtSigning(cert, signingTime);
}

void JudgeTrust(SignatureReport& report, const TrustRoots& roots, const std::string& certDer,
                const std::vector<std::string>& intermediates) {
  report.trust = roots.Check(certDer, intermediates, report.trustReason);
}

void MarkUnreadable(SignatureReport& report, const std::string& detail) {
  report.result = SignatureVerdict::kUnreadable;
  report.reason = detail.empty() ? kReasonUnreadable : detail;
}

void Conclude(SignatureReport& report) {
  for (const SignatureCheckItem& check : report.checks) {
    if (check.passed) continue;
    report.result = SignatureVerdict::kChanged;
    report.reason = check.detail;
    return;
  }
  report.result = SignatureVerdict::kIntact;
  report.reason = kReasonIntact;
}

void ConcludeFile(SignaturesResult& result) {
  if (result.signatures.empty()) {
    // An unreadable verdict that already carries a reason, such as a signature list that failed to
    // parse, is kept instead of being called unsigned.
    if (result.verdict != SignatureVerdict::kUnreadable || result.reason.empty()) {
      result.verdict = SignatureVerdict::kUnsigned;
      result.reason = kReasonUnsigned;
    }
    return;
  }
  // A changed signature outranks an unreadable one wherever it stands: reports of unreadable, then
  // changed, give changed.
  for (const SignatureReport& report : result.signatures) {
    if (report.result != SignatureVerdict::kChanged) continue;
    result.verdict = SignatureVerdict::kChanged;
    result.reason = report.reason;
    return;
  }
  for (const SignatureReport& report : result.signatures) {
    if (report.result != SignatureVerdict::kUnreadable) continue;
    // What an unreadable signature covers is unknown, so no part can be called unsigned.
    result.unsignedParts.clear();
    result.verdict = SignatureVerdict::kUnreadable;
    result.reason = report.reason;
    return;
  }
  if (!result.unsignedParts.empty()) {
    result.verdict = SignatureVerdict::kChanged;
    result.reason = kReasonUnsignedContent;
    return;
  }
  result.verdict = SignatureVerdict::kIntact;
  result.reason = kReasonIntact;
}

}  // namespace quillet::sigcheck
