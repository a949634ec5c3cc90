// libFuzzer target for the signature check's decoders. The first byte picks the road, the rest is the
// input: 0 an electronic seal signature value (either form) and the certificates it carries, 1 a CMS
// SignedData checked over a fixed content, 2 a whole file (OFD package or PDF) through the full check.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "signature/signature_check.h"
#include "signature/signature_crypto.h"
#include "signature/signed_value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      if (auto ses = quillet::DecodeSesSignature(input)) {
        for (const std::string* der : {&ses->signerCert, &ses->seal.makerCert}) {
          auto cert = quillet::sigcrypto::CertificateFromDer(*der);
          quillet::sigcrypto::Summarize(cert.get());
          quillet::sigcrypto::VerifyWithCertificate(cert.get(), EVP_sm3(), ses->signedBytes, ses->signature);
          quillet::sigcrypto::VerifyDigestWithCertificate(cert.get(), ses->dataHash, ses->signature);
        }
      }
      break;
    }
    case 1:
      quillet::CheckCmsSignature(input, {"signed", " content"});
      break;
    default: {
      static const quillet::TrustRoots roots;
      const quillet::SignaturesResult result = quillet::CheckFileSignatures(input, "", roots);
      quillet::SignaturesToJson(result);
      break;
    }
  }
  return 0;
}
