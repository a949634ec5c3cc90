// Library extraction through the companion service on loopback, as the extraction window runs it: N
// distinct library files (the sample invoices, each copy made distinct so every file is its own upload),
// registered in a fresh library, then the pending-files job (two uploads on their way at a time, each
// outcome recorded in the library). Prints files per second, the service's CPU time per file (the
// process's CPU less the job thread's; the uploads' own threads count here) and the job thread's CPU per
// file. Run by hand:
//   build/bench/service_extract_bench [files = 1000] [ofd|pdf]     ($QUILLET_SAMPLES gives the samples folder)
// With "ofd" or "pdf" only the samples of that kind are used.
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/codecs.h"
#include "common/files.h"
#include "invoice/library_extraction.h"
#include "library/local_store.h"
#include "server/service_server.h"
#include "service/service_addresses.h"
#include "service/service_client.h"

namespace {

using Steady = std::chrono::steady_clock;

double CpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU of this process's children that are still running (utime and stime of /proc/PID/stat).
double LiveChildrenCpuSeconds() {
  double total = 0;
  const long ticks = sysconf(_SC_CLK_TCK);
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string stat = quillet::ReadFileBytes(entry.path().string() + "/stat", 4096).value_or("");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    // After the name: state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
    long ppid = 0;
    unsigned long long utime = 0, stime = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %*c %ld %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &ppid, &utime,
                    &stime) == 3 &&
        ppid == getpid())
      total += double(utime + stime) / double(ticks);
  }
  return total;
}

// Another file of the same invoice: a PDF gets a comment after its end, an OFD package a zip comment
// (the end-of-central-directory record is the last 22 bytes of a package without one).
std::string Distinct(const std::string& bytes, bool ofd, int n) {
  const std::string tag = "copy " + std::to_string(n);
  if (!ofd) return bytes + "\n%" + tag + "\n";
  if (bytes.size() < 22 || bytes.compare(bytes.size() - 22, 4, "PK\x05\x06") != 0) return {};
  std::string out = bytes;
  out[out.size() - 2] = char(tag.size() & 0xff);
  out[out.size() - 1] = char(tag.size() >> 8);
  return out + tag;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quillet;
  using namespace quillet::server;
  const int files = argc > 1 ? std::atoi(argv[1]) : 1000;
  const std::string only = argc > 2 ? argv[2] : "";
  const char* env = std::getenv("QUILLET_SAMPLES");
  const std::string samples = env ? env : QUILLET_SOURCE_DIR "/../shared/samples";
  struct Sample {
    std::string bytes;
    bool ofd;
  };
  std::vector<Sample> invoices;
  for (const char* sub : {"ofd", "pdf"}) {
    if (!only.empty() && only != sub) continue;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(samples + "/" + sub, ec)) {
      const std::string path = entry.path().string();
      if (path.find("not_invoice") != std::string::npos || path.find("encrypted") != std::string::npos) continue;
      if (auto bytes = ReadFileBytes(path, kMaxUploadBytes - 64)) invoices.push_back({*bytes, sub[0] == 'o'});
    }
  }
  if (invoices.empty()) {
    std::fprintf(stderr, "no sample invoices under %s\n", samples.c_str());
    return 1;
  }
  char folder[] = "/tmp/quillet-extract-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string library = std::string(folder) + "/library";
  std::filesystem::create_directories(library);
  LocalStore store(library + "/pim.db");
  int made = 0;
  for (int i = 0; made < files && i < files * 2; ++i) {
    const Sample& s = invoices[size_t(i) % invoices.size()];
    const std::string bytes = Distinct(s.bytes, s.ofd, i);
    if (bytes.empty()) continue;
    const std::string path = library + "/" + std::to_string(i) + (s.ofd ? ".ofd" : ".pdf");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 1;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    if (store.AddFile(Md5Hex(bytes), path, s.ofd ? "OFD" : "PDF")) ++made;
  }

  ServerSettings settings;
  settings.port = 0;
  settings.database = std::string(folder) + "/service.db";
  settings.startExtractions = files + 10;
  settings.extractProgram = QUILLET_SERVICE_PROGRAM;
  std::mutex mutex;
  std::string code;
  ServiceServer server(settings, nullptr, [&](const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex);
    if (line.find("SMS code for ") != std::string::npos) code = line.substr(line.rfind(' ') + 1);
    // Anything but a request answered as asked is worth seeing.
    if (line.find(" 200 ") == std::string::npos && line.find("SMS code") == std::string::npos)
      std::fprintf(stderr, "service: %s\n", line.c_str());
  });
  std::string error;
  if (!server.Start(&error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const ServiceAddresses addresses = ServiceAddresses::FromBase(server.baseUrl());
  std::string body;
  ServiceClient client;
  client.PostForm(addresses.phcode, "ph=13800009998", &body, 10000);
  std::string token;
  std::string smsCode;
  {
    std::lock_guard<std::mutex> lock(mutex);
    smsCode = code;
  }
  client.PostForm(addresses.phlogin, "ph=13800009998&smscode=" + smsCode, &body, 10000);
  const auto at = body.find("\"token\":\"");
  if (at != std::string::npos) token = body.substr(at + 9, body.find('"', at + 9) - at - 9);
  if (token.empty()) return 1;

  std::atomic<bool> stop{false};
  ExtractionResult result;
  double jobCpu = 0;
  const double cpuStart = CpuSeconds(RUSAGE_SELF);
  const auto start = Steady::now();
  std::thread worker([&] {
    const double mine = CpuSeconds(RUSAGE_THREAD);
    result = LibraryExtraction(store, addresses.fpExtract, token, &stop).ExtractPending(nullptr);
    jobCpu = CpuSeconds(RUSAGE_THREAD) - mine;
  });
  worker.join();
  const double seconds = std::chrono::duration<double>(Steady::now() - start).count();
  // The extraction workers are the service's children and still running: their CPU is read from /proc.
  const double serviceCpu = CpuSeconds(RUSAGE_SELF) - cpuStart - jobCpu + LiveChildrenCpuSeconds();
  std::printf(
      "%d library files (%zu sample invoices): %.1f s, %.1f files/s; service CPU %.2f ms per file, job CPU %.2f ms "
      "per file; %d extracted, %d refused, %d missing, end %d\n",
      result.current, invoices.size(), seconds, result.current / seconds, serviceCpu * 1000 / result.current,
      jobCpu * 1000 / result.current, result.extracted, result.failed, result.missing, int(result.end));
  server.Stop();
  std::filesystem::remove_all(folder);
  return result.end == ExtractionEnd::kDone ? 0 : 1;
}
