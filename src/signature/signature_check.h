#pragma once
// Offline checks of a file's digital signatures: one call on the file's bytes (or an opened OFD package)
// gives a SignaturesResult. OFD: every signature its Signatures.xml lists — each referenced part's digest,
// the signature value over the signature part (an electronic seal signature or a CMS SignedData), the
// seal's own signature by its maker, and the parts no signature covers. PDF: every signature field — the
// signed byte ranges against the file, the CMS or PKCS#1 value over them, and what was appended after.
// Headless and Qt-free; the work is bounded by the sizes and counts below. Not thread-affine: separate
// calls may run on separate threads.
#include <string>
#include <string_view>

#include "signature/signature_report.h"
#include "signature/trust_roots.h"

namespace quillet {

class OfdPackage;

// Bounds on what a hostile file can make a check do.
inline constexpr size_t kMaxCheckedSignatures = 64;
inline constexpr size_t kMaxCheckedReferences = 4096;

SignaturesResult CheckOfdSignatures(OfdPackage& package, const TrustRoots& roots);
SignaturesResult CheckPdfSignatures(std::string_view bytes, const std::string& password, const TrustRoots& roots);
// A PDF (by its "%PDF-" header) or an OFD package (a zip archive), told apart by content.
SignaturesResult CheckFileSignatures(std::string_view bytes, const std::string& password, const TrustRoots& roots);

// The result as one JSON object: the verdict, its reason, each signature with its checks.
std::string SignaturesToJson(const SignaturesResult& result);

}  // namespace quillet
