// Checking a file's digital signatures with the file already read, median of N runs, against MD5 of the
// same bytes as an anchor for the machine's speed. Defaults to the signed samples (an OFD invoice with an
// SM2 seal signature, a PDF invoice with a CMS signature), else to files signed in code. Run by hand:
//   build/bench/signature_check_bench [runs = 50] [FILE...]     ($QUILLET_SAMPLES gives the samples folder)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/codecs.h"
#include "common/files.h"
#include "median_time.h"
#include "signature/signature_check.h"
#include "signature_fixtures.h"

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  std::vector<std::pair<std::string, std::string>> files;  // name, bytes
  for (int i = 2; i < argc; ++i) {
    if (auto bytes = quillet::ReadFileBytes(argv[i])) files.emplace_back(argv[i], std::move(*bytes));
  }
  if (argc <= 2) {
    const char* env = std::getenv("QUILLET_SAMPLES");
    const std::string dir = env && *env ? env : QUILLET_SOURCE_DIR "/../shared/samples";
    for (const char* name : {"/ofd/vat_ordinary_jiangsu_2020.ofd", "/pdf/jd_tianjin_2019a.pdf"}) {
      if (auto bytes = quillet::ReadFileBytes(dir + name)) files.emplace_back(dir + name, std::move(*bytes));
    }
  }
  if (files.empty()) {
    files.emplace_back("(code-built OFD, SES v4)", quillet::fixtures::MakeSignedOfd().Zip());
    files.emplace_back("(code-built PDF, CMS)", quillet::fixtures::MakeSignedPdf());
  }
  const quillet::TrustRoots roots;
  std::printf("%-60s %10s %12s %10s %s\n", "file", "bytes", "check ms", "md5 ms", "verdict");
  for (const auto& [name, bytes] : files) {
    quillet::SignaturesResult result;
    const double check = MedianMs(runs, [&] { result = quillet::CheckFileSignatures(bytes, "", roots); });
    const double md5 = MedianMs(runs, [&] { quillet::Md5Hex(bytes); });
    std::printf("%-60s %10zu %12.3f %10.3f %s\n", name.c_str(), bytes.size(), check, md5,
                quillet::VerdictName(result.verdict));
  }
  return 0;
}
