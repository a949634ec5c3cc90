// Writes the seed corpus of signature_fuzzer into the folder given: values and files signed in code, each
// behind the selector byte of the road it feeds.
#include <cstdio>
#include <fstream>
#include <string>

#include "signature_fixtures.h"

namespace {

// The road is written as a raw byte of value 0, 1 or 2, not as a digit character, because the
// fuzzer takes its first byte modulo 3 and decodes only what follows it.
void Write(const std::string& folder, const std::string& name, char road, const std::string& bytes) {
  std::ofstream out(folder + "/" + name, std::ios::binary);
  out.put(road);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: signature_fuzz_seeds FOLDER\n");
    return 2;
  }
  namespace fx = quillet::fixtures;
  const std::string folder = argv[1];
  fx::SignOptions v1;
  v1.form = fx::OfdSignatureForm::kSesV1;
  fx::SignOptions cms;
  cms.form = fx::OfdSignatureForm::kCms;
  // Each package serves two seeds: its bare signature value for road 0 or 1, and the whole zipped
  // package for road 2.
  const fx::SignedOfd signedV4 = fx::MakeSignedOfd();
  const fx::SignedOfd signedV1 = fx::MakeSignedOfd(v1);
  const fx::SignedOfd signedCms = fx::MakeSignedOfd(cms);
  Write(folder, "ses_v4", 0, signedV4.value);
  Write(folder, "ses_v1", 0, signedV1.value);
  Write(folder, "cms_ofd", 1, signedCms.value);
  Write(folder, "ofd_ses_v4", 2, signedV4.Zip());
  Write(folder, "ofd_ses_v1", 2, signedV1.Zip());
  Write(folder, "ofd_cms", 2, signedCms.Zip());
  Write(folder, "pdf_cms", 2, fx::MakeSignedPdf(false));
  Write(folder, "pdf_pkcs1", 2, fx::MakeSignedPdf(true));
  // The update is appended after signing, so this seed holds bytes the signature was made without.
  Write(folder, "pdf_updated", 2, fx::AppendIncrementalUpdate(fx::MakeSignedPdf(false)));
  return 0;
}
