// Kept apart from document.cpp so that a tool drawing pages links no signature code.
#include "common/files.h"
#include "document/document.h"
#include "signature/signature_check.h"

namespace quillet {
namespace {

// Larger files are no invoices; their check would cost more than it tells.
constexpr uint64_t kMaxCheckedBytes = 256u << 20;

}  // namespace

std::optional<SignaturesResult> Document::CheckSignatures(const TrustRoots& roots) const {
  const std::optional<std::string> bytes = ReadFileBytes(path_, kMaxCheckedBytes);
  if (!bytes) return std::nullopt;
  return CheckFileSignatures(*bytes, password_, roots);
}

}  // namespace quillet
