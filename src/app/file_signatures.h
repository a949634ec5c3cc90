#pragma once
// The offline check of a file's digital signatures, its verdict kept with the file in the library: what
// the document windows show and what a folder import counts. No widgets; any thread.
#include <cstdint>
#include <optional>
#include <string>

#include "library/local_store.h"
#include "signature/signature_report.h"
#include "signature/trust_roots.h"

namespace quillet {

// Larger files are no invoices; their check would cost more than it tells.
inline constexpr uint64_t kMaxSignatureCheckedBytes = 256u << 20;

// Reads the file once and checks its signatures, the signer's certificate against `roots`; when the
// library holds a file of that content, its verdict is stored with it. The verdict does not depend on the
// roots (they only tell whether the signer is trusted), so a caller that keeps or counts only the verdict
// passes none. nullopt when the file cannot be read; a result whose format is empty for a file that is
// neither OFD nor PDF (then nothing is stored).
std::optional<SignaturesResult> CheckAndRecordSignatures(const LocalStore& store, const std::string& path,
                                                         const TrustRoots& roots, const std::string& password = {});

// The line the folder summaries add for files changed after signing: "其中 N 个文件签名后被修改"; empty
// for none.
std::string ChangedFilesLine(int changed);

}  // namespace quillet
