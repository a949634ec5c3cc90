#pragma once
// Private to src/signature: the steps the OFD and PDF checks share — recording a check, the signer and
// its trust, and the verdicts of one signature and of the whole file.
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "signature/signature_crypto.h"
#include "signature/signature_report.h"
#include "signature/trust_roots.h"

namespace quillet::sigcheck {

void AddCheck(SignatureReport& report, const std::string& name, const std::string& target, bool passed,
              const std::string& detail);
// The signer's certificate, its validity at the signing time, and whether it leads to a trusted root.
void DescribeSigner(SignatureReport& report, X509* cert, std::optional<time_t> signingTime);
void JudgeTrust(SignatureReport& report, const TrustRoots& roots, const std::string& certDer,
                const std::vector<std::string>& intermediates);
// A signature that could not be read: the reason, and nothing else decided.
void MarkUnreadable(SignatureReport& report, const std::string& detail);
// From the checks: intact when all passed, else changed with the first failure's words.
void Conclude(SignatureReport& report);
// The file's verdict from its signatures (and, for OFD, the parts none covers).
void ConcludeFile(SignaturesResult& result);

}  // namespace quillet::sigcheck
