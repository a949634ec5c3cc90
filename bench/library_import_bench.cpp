// Imports a generated tree of invoice-sized files into an empty library and compares the time with
// md5sum over the same files (a whole md5sum process). Run by hand:
//   build/bench/library_import_bench [file count = 1000] [runs = 3]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "library/history_list.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// User plus system time. The microsecond parts may add up to more than a second, which the
// floating-point sum carries: 1 s 700000 us and 0 s 600000 us give 2.3 s.
double CpuSeconds(const rusage& u) {
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Counts the whole process with all its threads since it started, so only the difference between
// two calls means anything.
double SelfCpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return CpuSeconds(u);
}

struct Timing {
  double wall = 0;
  double cpu = 0;
};

// Files of 50-300 KB spread over two levels of folders, names of mixed case.
std::vector<std::string> MakeTree(const std::string& root, int count, uint64_t* totalBytes) {
  // The seed is fixed so that repeated runs of the bench work on the same sizes and contents.
  std::mt19937_64 random(20210705);
  std::uniform_int_distribution<size_t> size(50 * 1024, 300 * 1024);
  std::vector<std::string> paths;
  *totalBytes = 0;
  for (int i = 0; i < count; ++i) {
    // As 4 divides 12, each m folder falls under a single y folder: files 1 and 13 go to y1/m1,
    // file 5 to y1/m5. That makes at most 12 leaf folders.
    std::string dir = root + "/y" + std::to_string(i % 4) + "/m" + std::to_string(i % 12);
    fs::create_directories(dir);
    std::string path = dir + "/invoice_" + std::to_string(i) + (i % 3 == 0 ? ".OFD" : i % 3 == 1 ? ".pdf" : ".Pdf");
    std::string bytes(size(random), '\0');
    // Random contents give each file a digest of its own, which the row count check in main relies
    // on. Up to seven bytes at the end stay zero when the size is not a multiple of 8.
    for (size_t k = 0; k + 8 <= bytes.size(); k += 8) {
      uint64_t v = random();
      std::memcpy(&bytes[k], &v, 8);
    }
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    *totalBytes += bytes.size();
    paths.push_back(path);
  }
  return paths;
}

// Runs one md5sum process over all paths, so the system's limit on argument length bounds the file
// count. The argument array only points into `paths`, which has to stay unchanged until the
// process is spawned.
Timing TimeMd5sum(const std::vector<std::string>& paths) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>("md5sum"));
  for (const std::string& p : paths) argv.push_back(const_cast<char*>(p.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output is discarded, so printing the digests to a terminal does not
  // count.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "md5sum", &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "md5sum cannot be started\n");
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  // wait4 reports the resource use of this one child, where RUSAGE_CHILDREN would add up the
  // md5sum processes of earlier runs too.
  wait4(pid, &status, 0, &usage);
  // Read straight after the wait, so the wall time includes starting and ending the process.
  Timing t{Seconds(start), CpuSeconds(usage)};
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "md5sum failed\n");
    std::exit(1);
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 1000;
  int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  std::string tmpl = (fs::temp_directory_path() / "quillet-bench-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so the final name can be copied only after it
  // succeeds.
  if (!mkdtemp(tmpl.data())) return 1;
  const std::string work = tmpl;
  uint64_t totalBytes = 0;
  std::vector<std::string> paths = MakeTree(work + "/tree", count, &totalBytes);
  std::printf("%d files, %.1f MB\n", count, totalBytes / 1048576.0);

  std::vector<Timing> imports, md5sums;
  std::vector<double> storeOnly;
  for (int run = 0; run < runs; ++run) {
    // md5sum goes before the import, so in the first run the cost of any file no longer in the
    // page cache falls on md5sum.
    md5sums.push_back(TimeMd5sum(paths));
    // an empty library each time
    std::string library = work + "/library" + std::to_string(run);
    fs::create_directories(library);
    // The library is opened before the clock starts, which leaves creating the database out of the
    // import time.
    quillet::HistoryList list{quillet::LocalStore(library + "/pim.db")};
    auto start = Clock::now();
    double cpu = SelfCpu();
    auto accepted = list.ImportFolder(work + "/tree");
    imports.push_back({Seconds(start), SelfCpu() - cpu});
    int rows = list.Store().CountPending();
    // A time counts only if the whole tree came in: each path accepted and each file with a
    // pending row of its own.
    if (accepted.size() != paths.size() || rows != count) {
      std::fprintf(stderr, "import gave %zu paths and %d rows\n", accepted.size(), rows);
      return 1;
    }
    // the store's share: the same look-ups and inserts without reading any file
    quillet::LocalStore store(library + "/store-only.db");
    start = Clock::now();
    for (int i = 0; i < count; ++i) {
      // The counter stands in for a digest. Being distinct, it makes each look-up miss, so each
      // turn costs one look-up and one insert.
      std::string digest = std::to_string(i);
      if (!store.HasFile(digest)) store.AddFile(digest, paths[size_t(i)], "PDF");
    }
    storeOnly.push_back(Seconds(start));
    std::printf("run %d: import %.3f s (cpu %.3f s, store alone %.3f s), md5sum %.3f s (cpu %.3f s)\n", run + 1,
                imports.back().wall, imports.back().cpu, storeOnly.back(), md5sums.back().wall, md5sums.back().cpu);
  }
  // Picks the fastest run by wall time; the CPU figure printed with it is from that same run, not
  // the lowest CPU time seen.
  auto byWall = [](const Timing& a, const Timing& b) { return a.wall < b.wall; };
  Timing import = *std::min_element(imports.begin(), imports.end(), byWall);
  Timing md5sum = *std::min_element(md5sums.begin(), md5sums.end(), byWall);
  std::printf("best: import %.3f s, md5sum %.3f s, ratio %.2f (cpu ratio %.2f); goal: at most 1.05x md5sum\n",
              import.wall, md5sum.wall, import.wall / md5sum.wall, import.cpu / md5sum.cpu);
  // With an error code, a failed clean-up does not throw and the results already printed stand.
  std::error_code ec;
  fs::remove_all(work, ec);
  return 0;
}
