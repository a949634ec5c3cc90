/*
 * Reads a file once, checks its signatures and records the verdict under the MD5 of those same
 * bytes, so verdict and digest describe the same content.
 */
#include "app/file_signatures.h"

#include "common/codecs.h"
#include "common/files.h"
#include "signature/signature_check.h"

namespace quillet {

std::optional<SignaturesResult> CheckAndRecordSignatures(const LocalStore& store, const std::string& path,
                                                         const TrustRoots& roots, const std::string& password) {
  const std::optional<std::string> bytes = ReadFileBytes(path, kMaxSignatureCheckedBytes);
  if (!bytes) return std::nullopt;
  SignaturesResult result = CheckFileSignatures(*bytes, password, roots);
  // The result is returned even when nothing is recorded, as with an empty format or an unknown
  // digest.
  if (!result.format.empty()) {
    const std::string digest = Md5Hex(*bytes);
    if (store.HasFile(digest)) store.SetSignature(digest, VerdictName(result.verdict));
  }
  return result;
}

std::string ChangedFilesLine(int changed) {
  return changed > 0 ? "其中 " + std::to_string(changed) + " 个文件签名后被修改" : std::string();
}

}  // namespace quillet
