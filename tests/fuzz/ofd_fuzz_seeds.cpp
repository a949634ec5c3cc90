// Writes the seed corpus of ofd_fuzzer into the folder given: fixtures built in code, each behind the
// selector byte of the road it feeds.
#include <cstdio>
#include <fstream>
#include <string>

#include "hostile_fixtures.h"
#include "ofd_fixtures.h"

namespace {

void Write(const std::string& folder, const std::string& name, char road, const std::string& bytes) {
  std::ofstream out(folder + "/" + name, std::ios::binary);
  out.put(road);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ofd_fuzz_seeds FOLDER\n");
    return 2;
  }
  namespace fx = quillet::fixtures;
  const std::string folder = argv[1];
  const fx::InvoiceParts parts = fx::DefaultInvoiceParts();
  Write(folder, "invoice", 0, fx::MakeInvoice(parts));
  Write(folder, "invoice_draw_params", 0, fx::MakeInvoice(fx::DrawParamInvoiceParts()));
  Write(folder, "seal_picture_package", 0, fx::MakeSealPicturePackage());
  Write(folder, "every_feature", 0, fx::MakeEveryFeatureDocument());
  const char* names[] = {"ofd",      "document", "document_res", "public_res",
                         "template", "page",     "signatures",   "signature"};
  const std::string* xmls[] = {&parts.ofdXml,      &parts.documentXml, &parts.documentResXml, &parts.publicResXml,
                               &parts.templateXml, &parts.pageXml,     &parts.signaturesXml,  &parts.signatureXml};
  for (int i = 0; i < 8; ++i) Write(folder, std::string("xml_") + names[i], 1, *xmls[i]);
  Write(folder, "seal_first_form", 2, parts.sealDer);
  Write(folder, "seal_second_form", 2, fx::MakeSealDerSecondForm(fx::MakeSealPicturePackage()));
  // Files that ask for far more work than their size: the renderer's bounds must hold under mutation.
  Write(folder, "hostile_huge_boundaries", 0, fx::MakeHugeBoundaryInvoice(100));
  Write(folder, "hostile_repeated_picture", 0, fx::MakeRepeatedPictureInvoice(1000, 50));
  Write(folder, "hostile_long_content", 0, fx::MakeLongContentInvoice(20000, 5000));
  Write(folder, "hostile_long_seal_picture", 0, fx::MakeLongSealPictureInvoice(20000));
  Write(folder, "hostile_cut_page", 0, fx::MakeCutPageInvoice());
  return 0;
}
