// Hostile uploads against the service: N at once (default 16), files made here to be slow or hungry to
// read, while a probe asks /sys/userinfo every 100 ms. Prints each upload's status and time, the probe's
// slowest and median answer, and the peak memory of the service with its extraction workers.
// Run by hand:  build/bench/service_hostile_bench [uploads = 16]
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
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
#include "hostile_fixtures.h"
#include "pdf/pdf_fixtures.h"
#include "server/service_server.h"

namespace {

using Steady = std::chrono::steady_clock;
using namespace quillet;
using namespace quillet::server;

// Written by the tests' PDF writer into `folder`, read back.
std::string Pdf(const std::string& folder, const test::FixturePage& page) {
  // Each call writes to this same path. That works because the bytes are read back into memory
  // before the next call overwrites the file.
  const std::string path = folder + "/hostile.pdf";
  test::FixtureOptions options;
  options.compress = true;
  if (!test::WritePdf(path, {page}, options)) return "";
  return ReadFileBytes(path).value_or("");
}

// One kind of upload. `type` is sent as the request's filetype, and it also tells the sender
// thread whether a PDF comment may be appended to the bytes.
struct Hostile {
  const char* name;
  std::string bytes;
  const char* type;
};

// The JSON is pasted together without escaping, which holds because Base64 and hex digits contain
// no quotes or backslashes; `type` must not either. The MD5 is taken over the raw bytes, not over
// their Base64 text.
std::string UploadBody(const std::string& bytes, const std::string& type) {
  return R"({"base64":")" + Base64Encode(bytes) + R"(","filetype":")" + type + R"(","md5":")" + Md5Hex(bytes) + R"("})";
}

// Resident memory of this process and its children (the workers), from /proc.
long ResidentKb() {
  long total = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string status = ReadFileBytes(entry.path().string() + "/status", 1 << 16).value_or("");
    // The leading newline ties each label to the start of a line, and the offsets 6 and 7 below
    // are the label lengths with that newline. Entries of /proc that are not processes, processes
    // that have just ended and kernel threads lack one of the labels and are skipped.
    const size_t ppidAt = status.find("\nPPid:");
    const size_t rssAt = status.find("\nVmRSS:");
    if (ppidAt == std::string::npos || rssAt == std::string::npos) continue;
    const long ppid = std::atol(status.c_str() + ppidAt + 6);
    const long pid = std::atol(entry.path().filename().c_str());
    // The service runs inside this process, so the clients' own buffers are counted too. Only
    // direct children are added, and a page shared by several processes counts once for each.
    if (pid == getpid() || ppid == getpid()) total += std::atol(status.c_str() + rssAt + 7);
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const int uploads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 16;
  const std::string folder = std::filesystem::temp_directory_path() / ("hostile-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  // Two million fills of the page: slow to interpret, small to send. A 14,400-point page (200 inches):
  // drawn whole at the readers' resolutions it would take gigabytes.
  const std::vector<Hostile> kinds = {
      {"2M operators", Pdf(folder, test::EndlessPage(2000000)), "PDF"},
      {"14400-pt page", Pdf(folder, test::FixturePage{14400, 14400, "0 0 1 rg 10 10 100 100 re f"}), "PDF"},
      {"500 big pictures",
       fixtures::MakeManyPicturesInvoice(fixtures::DefaultInvoiceParts(), 500, fixtures::MakeGreyPng(4000, 4000, 200)),
       "OFD"},
  };
  ServerSettings settings;
  settings.port = 0;
  settings.database = folder + "/service.db";
  settings.startExtractions = settings.startVerifications = 1000;
  settings.extractProgram = QUILLET_SERVICE_PROGRAM;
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
  httplib::Client client("127.0.0.1", server.port());
  // The order matters: this request makes the service log the code that the callback above picks
  // out, and the login below sends it back.
  client.Post("/sys/phcode", "ph=13800009997", "application/x-www-form-urlencoded");
  auto login = client.Post("/sys/phlogin", "ph=13800009997&smscode=" + code, "application/x-www-form-urlencoded");
  const std::string body = login ? login->body : "";
  const size_t at = body.find("\"token\":\"");
  if (at == std::string::npos) return 1;
  const std::string token = body.substr(at + 9, body.find('"', at + 9) - at - 9);
  // Taken after the login and before the probe and senders start, so it is the baseline for the
  // peak.
  const long idleKb = ResidentKb();

  std::atomic<bool> done{false};
  std::atomic<long> peakKb{0};
  std::vector<double> probeMs;
  std::thread probe([&] {
    httplib::Client c("127.0.0.1", server.port());
    c.set_read_timeout(30);
    while (!done) {
      const auto start = Steady::now();
      auto r = c.Get("/sys/userinfo", {{"X-Access-Token", token}});
      // A failed probe is recorded as 1e9 ms instead of being dropped, so it sorts last and shows
      // up as the slowest answer.
      probeMs.push_back(r && r->status == 200 ? std::chrono::duration<double, std::milli>(Steady::now() - start).count()
                                              : 1e9);
      // A plain load and store is enough because only this thread writes the peak. Memory is
      // sampled once per probe, so a spike between two samples goes unseen.
      peakKb = std::max(peakKb.load(), ResidentKb());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  struct Outcome {
    int status = 0;
    double seconds = 0;
    std::string message;
  };
  // Sized once and never resized: each sender writes only its own element, so no lock is needed,
  // and main reads them after the joins.
  std::vector<Outcome> outcomes{size_t(uploads)};
  std::vector<std::thread> senders;
  // One start for all senders, so a printed time runs from the launch of the whole batch, not from
  // that upload's own request.
  const auto start = Steady::now();
  for (int i = 0; i < uploads; ++i) {
    senders.emplace_back([&, i] {
      // Kinds are dealt out in turn: 16 uploads over 3 kinds give 6 of the first and 5 of each
      // other.
      const Hostile& h = kinds[size_t(i) % kinds.size()];
      // Each upload a file of its own, so none is answered from another's record.
      const std::string bytes = h.bytes + (std::string(h.type) == "PDF" ? "\n%" + std::to_string(i) + "\n" : "");
      httplib::Client c("127.0.0.1", server.port());
      c.set_read_timeout(300);
      auto r = c.Post("/fp/extract", {{"X-Access-Token", token}}, UploadBody(bytes, h.type), "application/json");
      Outcome& o = outcomes[size_t(i)];
      o.status = r ? r->status : 0;
      o.seconds = std::chrono::duration<double>(Steady::now() - start).count();
      const std::string b = r ? r->body : "";
      const size_t m = b.find("\"message\":\"");
      o.message = m == std::string::npos ? "" : b.substr(m + 11, b.find('"', m + 11) - m - 11);
    });
  }
  for (auto& t : senders) t.join();
  // Set only once every sender has finished, so the probe covers the whole load. The join must
  // come before `probeMs` is sorted, since the vector has no lock.
  done = true;
  probe.join();
  for (int i = 0; i < uploads; ++i) {
    const Outcome& o = outcomes[size_t(i)];
    std::printf("upload %2d (%s): %d after %.1f s: %s\n", i + 1, kinds[size_t(i) % kinds.size()].name, o.status,
                o.seconds, o.message.c_str());
  }
  std::sort(probeMs.begin(), probeMs.end());
  std::printf("probe /sys/userinfo: %zu answers, median %.1f ms, slowest %.1f ms\n", probeMs.size(),
              probeMs.empty() ? 0 : probeMs[probeMs.size() / 2], probeMs.empty() ? 0 : probeMs.back());
  std::printf("memory of the service and its workers: %ld MB idle, %ld MB at most\n", idleKb / 1024,
              peakKb.load() / 1024);
  server.Stop();
  std::filesystem::remove_all(folder);
  return 0;
}
