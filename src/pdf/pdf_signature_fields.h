#pragma once
// The signature fields of a PDF held in memory, as their dictionaries state them: what a signature check
// needs (the signed byte ranges, the signature value, the certificate of the older form, the stated time),
// read through MuPDF without checking anything. Headless, no Qt; any thread (each call has its own
// MuPDF context).
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet {

struct PdfSignatureField {
  std::string name;       // the field's /T
  std::string subFilter;  // "adbe.pkcs7.detached", "adbe.x509.rsa_sha1", "ETSI.CAdES.detached", ...
  std::vector<std::pair<int64_t, int64_t>> byteRange;  // offset and length of each signed range
  std::string contents;                                // the signature value's bytes
  std::vector<std::string> certs;                      // /Cert (DER), the older form's signer first
  std::string signingTime;                             // /M as written ("D:20190101120000+08'00'")
};

struct PdfSignatureFields {
  bool opened = false;                    // MuPDF read the file as a PDF
  bool needsPassword = false;             // it is encrypted and the password given does not open it
  bool cut = false;                       // more fields than are read (see kMaxFields)
  std::vector<PdfSignatureField> fields;  // the fields that hold a signature value, in field order
};

// Bounds on a hostile form: fields visited, nesting of the field tree, and one value's size.
inline constexpr size_t kMaxPdfFields = 4096;
inline constexpr int kMaxPdfFieldDepth = 32;
inline constexpr size_t kMaxPdfSignatureBytes = 4u * 1024 * 1024;

// `bytes` must stay alive and unchanged for the call only.
PdfSignatureFields ReadPdfSignatureFields(std::string_view bytes, const std::string& password);

}  // namespace quillet
