// "查验文件夹" against the plain library extraction, in the same run and against the same service on
// loopback: N copies of the sample invoices (each made distinct, so every file is an upload of its own)
// written under distinct names into a temporary folder, then
//   - extraction: the files registered in a fresh library and extracted by the pending-files job
//     (/fp/extract), as the extraction window runs it;
//   - one step: the folder imported into another fresh library and every file verified (/fp/extractcheck
//     and /fp/info) by the folder verification job, as the main window runs it.
// The samples are registered at the service, so verifications agree (the first copy of each) or are found
// to be copies; each part has an account of its own, so neither finds the other's uploads. Prints files
// per second of each, run after run (the order alternates), and the load average. Run by hand:
//   build/bench/folder_check_bench [files = 300] [runs = 3]     ($QUILLET_SAMPLES gives the samples folder)
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/file_import.h"
#include "app/folder_check.h"
#include "common/codecs.h"
#include "common/files.h"
#include "invoice/library_extraction.h"
#include "library/local_store.h"
#include "server/register_command.h"
#include "server/service_server.h"
#include "service/service_addresses.h"
#include "service/service_client.h"

namespace {

using Steady = std::chrono::steady_clock;

// Another file of the same invoice: a PDF gets a comment after its end, an OFD package a zip comment
// (the end-of-central-directory record is the last 22 bytes of a package without one).
std::string Distinct(const std::string& bytes, bool ofd, const std::string& tag) {
  if (!ofd) return bytes + "\n%" + tag + "\n";
  if (bytes.size() < 22 || bytes.compare(bytes.size() - 22, 4, "PK\x05\x06") != 0) return {};
  std::string out = bytes;
  out[out.size() - 2] = char(tag.size() & 0xff);
  out[out.size() - 1] = char(tag.size() >> 8);
  return out + tag;
}

double LoadAverage() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quillet;
  using namespace quillet::server;
  const int files = argc > 1 ? std::atoi(argv[1]) : 300;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  const char* env = std::getenv("QUILLET_SAMPLES");
  const std::string samples = env ? env : QUILLET_SOURCE_DIR "/../shared/samples";
  struct Sample {
    std::string bytes;
    bool ofd;
  };
  std::vector<Sample> invoices;
  std::vector<std::string> samplePaths;
  for (const char* sub : {"ofd", "pdf"}) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(samples + "/" + sub, ec)) {
      const std::string path = entry.path().string();
      if (path.find("not_invoice") != std::string::npos || path.find("encrypted") != std::string::npos) continue;
      if (auto bytes = ReadFileBytes(path, kMaxUploadBytes - 64)) {
        invoices.push_back({*bytes, sub[0] == 'o'});
        samplePaths.push_back(path);
      }
    }
  }
  if (invoices.empty()) {
    std::fprintf(stderr, "no sample invoices under %s: skipped\n", samples.c_str());
    return 0;
  }
  char scratch[] = "/tmp/quillet-folder-check-bench-XXXXXX";
  if (!mkdtemp(scratch)) return 1;
  const std::string root = scratch;

  ServerSettings settings;
  settings.port = 0;
  settings.database = root + "/service.db";
  settings.startExtractions = files * runs + 10;
  settings.startVerifications = files * runs + 10;
  settings.extractProgram = QUILLET_SERVICE_PROGRAM;
  if (std::FILE* quiet = std::fopen("/dev/null", "w")) {
    RegisterInvoiceFiles(settings, samplePaths, quiet);  // samples the reader cannot read stay unregistered
    std::fclose(quiet);
  }
  std::mutex mutex;
  std::string code;
  ServiceServer server(settings, nullptr, [&](const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex);
    if (line.find("SMS code for ") != std::string::npos) code = line.substr(line.rfind(' ') + 1);
  });
  std::string error;
  if (!server.Start(&error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const ServiceAddresses addresses = ServiceAddresses::FromBase(server.baseUrl());
  const auto logIn = [&](const std::string& phone) {
    std::string body;
    ServiceClient client;
    client.PostForm(addresses.phcode, "ph=" + phone, &body, 10000);
    std::string smsCode;
    {
      std::lock_guard<std::mutex> lock(mutex);
      smsCode = code;
    }
    client.PostForm(addresses.phlogin, "ph=" + phone + "&smscode=" + smsCode, &body, 10000);
    const auto at = body.find("\"token\":\"");
    return at == std::string::npos ? std::string() : body.substr(at + 9, body.find('"', at + 9) - at - 9);
  };
  const std::string extractionToken = logIn("13800009997");
  const std::string checkToken = logIn("13800009996");
  if (extractionToken.empty() || checkToken.empty()) return 1;

  std::atomic<bool> stop{false};
  int failures = 0;
  for (int run = 0; run < runs; ++run) {
    // Each run its own files, so that neither the service nor a library has seen them.
    const std::string folder = root + "/run" + std::to_string(run) + "/invoices";
    std::filesystem::create_directories(folder);
    std::vector<std::pair<std::string, std::string>> written;  // path, digest
    for (int i = 0; int(written.size()) < files && i < files * 2; ++i) {
      const Sample& s = invoices[size_t(i) % invoices.size()];
      const std::string bytes = Distinct(s.bytes, s.ofd, "run " + std::to_string(run) + " copy " + std::to_string(i));
      if (bytes.empty()) continue;
      const std::string path = folder + "/invoice-" + std::to_string(i) + (s.ofd ? ".ofd" : ".pdf");
      std::FILE* f = std::fopen(path.c_str(), "wb");
      if (!f) return 1;
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
      written.emplace_back(path, Md5Hex(bytes));
    }
    const auto extraction = [&] {
      LocalStore store(root + "/run" + std::to_string(run) + "/extraction.db");
      const auto start = Steady::now();
      for (const auto& [path, md5] : written) store.AddFile(md5, path, ToUpperAscii(ExtensionOf(path)));
      const ExtractionResult r =
          LibraryExtraction(store, addresses.fpExtract, extractionToken, &stop).ExtractPending(nullptr);
      const double seconds = std::chrono::duration<double>(Steady::now() - start).count();
      std::printf("run %d extraction: %d files, %.1f s, %.1f files/s (%d extracted, %d refused, end %d), load %.2f\n",
                  run, r.current, seconds, r.current / seconds, r.extracted, r.failed, int(r.end), LoadAverage());
      if (r.end != ExtractionEnd::kDone) ++failures;
    };
    const auto oneStep = [&] {
      LocalStore store(root + "/run" + std::to_string(run) + "/check.db");
      const auto start = Steady::now();
      const FolderCheckResult r = CheckFolder(folder, store, addresses, checkToken, &stop, nullptr);
      const double seconds = std::chrono::duration<double>(Steady::now() - start).count();
      std::printf("run %d one step:   %d files, %.1f s, %.1f files/s (%s), load %.2f\n", run, r.total, seconds,
                  r.total / seconds, FolderCheckSummary(r).substr(FolderCheckSummary(r).find('\n') + 1).c_str(),
                  LoadAverage());
      if (r.end != ExtractionEnd::kDone) ++failures;
    };
    // The import part alone, for the share of the one step that is not the service's.
    const auto importAlone = [&] {
      LocalStore store(root + "/run" + std::to_string(run) + "/import.db");
      const auto start = Steady::now();
      int inLibrary = 0;
      for (const auto& [path, md5] : written) inLibrary += ImportFile(store, path).reason.empty() ? 1 : 0;
      const double seconds = std::chrono::duration<double>(Steady::now() - start).count();
      std::printf("run %d import alone: %d files, %.1f s, %.1f files/s\n", run, inLibrary, seconds,
                  written.size() / seconds);
    };
    importAlone();
    if (run % 2 == 0) {
      extraction();
      oneStep();
    } else {
      oneStep();
      extraction();
    }
    std::fflush(stdout);
  }
  server.Stop();
  std::filesystem::remove_all(root);
  return failures == 0 ? 0 : 1;
}
