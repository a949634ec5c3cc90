// Invoice files read in worker processes: the real worker reads and is reused; a worker that dies, hangs
// or answers nonsense costs its own file only and is replaced; beyond the queue the pool is busy at once.
// Misbehaving workers are small shell scripts standing in for the worker program.
#include "server/extraction_pool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "common/files.h"
#include "invoice_upload_fixture.h"
#include "support/test_env.h"

namespace quillet::server {
namespace {

// A worker program that runs `body` (sh) and counts its starts in `<dir>/starts`.
std::string ScriptWorker(const std::string& dir, const std::string& body) {
  // The start line is appended before the body runs, so a worker whose body kills itself at once
  // is still counted. The folder goes between single quotes in the script and must not contain one
  // itself.
  const std::string path = dir + "/worker.sh";
  test::WriteFile(path, "#!/bin/sh\necho started >> '" + dir + "/starts'\n" + body + "\n");
  chmod(path.c_str(), 0755);
  return path;
}

// Counts the "started" lines that ScriptWorker's script appends. A missing file reads as "" and
// gives 0, so a test may poll this before any worker has run.
int Starts(const std::string& dir) {
  const std::string text = ReadFileBytes(dir + "/starts").value_or("");
  int n = 0;
  for (size_t at = text.find("started"); at != std::string::npos; at = text.find("started", at + 1)) ++n;
  return n;
}

// One worker and one waiting place. The 1500 ms deadline is far below the 30 s the hanging scripts
// sleep, so a hang ends as a timeout and not as a finished process.
ExtractionLimits Limits(const std::string& program) {
  ExtractionLimits limits;
  limits.program = program;
  limits.workers = 1;
  limits.queue = 1;
  limits.deadlineMs = 1500;
  return limits;
}

TEST(ExtractionPool, TheWorkerReadsInvoicesAndRefusesOtherFilesAndIsReused) {
  const std::string dir = test::MakeTempDir("pool");
  test::WriteFile(dir + "/invoice.ofd", test::UploadableInvoice());
  test::WriteFile(dir + "/other.pdf", "%PDF-1.4\nnot really a document\n");
  std::vector<std::string> log;
  ExtractionLimits limits = Limits(test::ServiceProgram());
  // Three rounds of two files make six extractions against a limit of two per worker, so the loop
  // outlives a single worker.
  limits.jobsPerWorker = 2;
  ExtractionPool pool(limits, [&](const std::string& line) { log.push_back(line); });

  for (int round = 0; round < 3; ++round) {  // the third round runs in a replacement worker
    Extraction invoice = pool.Extract(dir + "/invoice.ofd");
    ASSERT_EQ(invoice.status, ExtractionStatus::Read) << invoice.Reason();
    ASSERT_TRUE(invoice.result.invoice) << invoice.result.error;
    EXPECT_FALSE(invoice.result.invoice->number.empty());
    EXPECT_EQ(invoice.Reason(), "");

    Extraction other = pool.Extract(dir + "/other.pdf");
    // Read means only that the worker gave an answer. A file it refused has this status too, and
    // is told apart by the absent invoice and a filled Reason().
    EXPECT_EQ(other.status, ExtractionStatus::Read);
    EXPECT_FALSE(other.result.invoice);
    EXPECT_FALSE(other.Reason().empty());
  }
  // The streamed text is evaluated only when the expectation fails, that is when the log has a
  // line, so front() is not called on an empty vector.
  EXPECT_TRUE(log.empty()) << log.front();
}

TEST(ExtractionPool, ThreadsSharingWorkersThatAreReplacedEachGetTheAnswerToTheirOwnFile) {
  const std::string dir = test::MakeTempDir("shared");
  test::WriteFile(dir + "/invoice.ofd", test::UploadableInvoice());
  test::WriteFile(dir + "/other.pdf", "%PDF-1.4\nnot really a document\n");
  ExtractionLimits limits = Limits(test::ServiceProgram());
  limits.workers = 2;
  // Six threads with one call outstanding each stay below sixteen waiting places, so none of the
  // 48 extractions should come back Busy, which would count as wrong.
  limits.queue = 16;
  limits.deadlineMs = 20000;
  limits.jobsPerWorker = 3;  // workers are replaced while other threads wait for them
  std::vector<std::string> log;
  std::mutex logMutex;
  ExtractionPool pool(limits, [&](const std::string& line) {
    std::lock_guard<std::mutex> lock(logMutex);
    log.push_back(line);
  });
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 8; ++i) {
        // Neighbouring threads start with different files and then alternate: thread 0 begins with
        // the invoice, thread 1 with the PDF. An answer handed to the wrong thread can then show
        // up as an invoice where none belongs, or the reverse.
        const bool invoice = (t + i) % 2 == 0;
        Extraction read = pool.Extract(dir + (invoice ? "/invoice.ofd" : "/other.pdf"));
        if (read.status != ExtractionStatus::Read || bool(read.result.invoice) != invoice) ++wrong;
      }
    });
  }
  // The threads use the pool, the log and the counter by reference, so they must end before the
  // results are read and before those locals go away.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(log.empty()) << log.front();
}

TEST(ExtractionPool, AWorkerThatDiesHangsOrTalksNonsenseCostsOnlyItsFile) {
  struct Case {
    const char* name;
    const char* script;
    ExtractionStatus status;
    const char* logged;
  } cases[] = {
      {"crash", "kill -SEGV $$", ExtractionStatus::Crashed, "signal 11"},
      {"assertion", "kill -ABRT $$", ExtractionStatus::Crashed, "signal 6"},
      {"exit", "exit 3", ExtractionStatus::Crashed, "without an answer"},
      {"hang", "exec sleep 30", ExtractionStatus::TimedOut, "deadline"},
      {"nonsense", "printf 'xxxxxxxx'; exec sleep 30", ExtractionStatus::Crashed, "none"},
  };
  // A fresh folder and pool for each case make Starts() begin at 0, so after upload 1 it must be 1
  // and after upload 2 it must be 2. The file any.ofd is not created because the scripts do not
  // open it. The "nonsense" script also sleeps, yet must end as Crashed: its eight bytes are
  // rejected before the deadline could pass.
  for (const Case& c : cases) {
    const std::string dir = test::MakeTempDir(c.name);
    std::vector<std::string> log;
    ExtractionPool pool(Limits(ScriptWorker(dir, c.script)), [&](const std::string& line) { log.push_back(line); });
    for (int upload = 1; upload <= 2; ++upload) {
      Extraction read = pool.Extract(dir + "/any.ofd");
      EXPECT_EQ(read.status, c.status) << c.name;
      EXPECT_FALSE(read.result.invoice) << c.name;
      EXPECT_FALSE(read.Reason().empty()) << c.name;
      EXPECT_EQ(Starts(dir), upload) << c.name << ": each upload meets a new worker";
    }
    ASSERT_FALSE(log.empty()) << c.name;
    EXPECT_NE(log.back().find(c.logged), std::string::npos) << c.name << ": " << log.back();
  }
}

TEST(ExtractionPool, BeyondItsQueueThePoolIsBusyAtOnce) {
  const std::string dir = test::MakeTempDir("busy");
  // With exec the shell becomes the sleep under the same process id, so ending the worker process
  // leaves no sleeping child behind.
  ExtractionLimits limits = Limits(ScriptWorker(dir, "exec sleep 30"));
  limits.queue = 0;
  limits.deadlineMs = 3000;
  ExtractionPool pool(limits, [](const std::string&) {});
  std::atomic<bool> done{false};
  std::thread first([&] {
    EXPECT_EQ(pool.Extract(dir + "/a.ofd").status, ExtractionStatus::TimedOut);
    done = true;
  });
  while (Starts(dir) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The loop above has seen the script start, so the only worker is taken by the first file. With
  // no waiting places, this call has to be turned away while the first still has most of its 3000
  // ms left.
  Extraction second = pool.Extract(dir + "/b.ofd");
  EXPECT_EQ(second.status, ExtractionStatus::Busy);
  EXPECT_FALSE(done) << "the busy answer did not wait for the first file";
  first.join();
}

TEST(ExtractionPool, NoProgramMeansNoExtraction) {
  std::vector<std::string> log;
  ExtractionPool pool(Limits(""), [&](const std::string& line) { log.push_back(line); });
  EXPECT_EQ(pool.Extract("/nonexistent.ofd").status, ExtractionStatus::Failed);
  ExtractionPool missing(Limits("/nonexistent/quillet-service"), [&](const std::string& line) { log.push_back(line); });
  EXPECT_EQ(missing.Extract("/nonexistent.ofd").status, ExtractionStatus::Failed);
  // Both pools write to this one log: the empty program name and the path that does not exist must
  // leave two lines together.
  EXPECT_EQ(log.size(), 2u);
}

}  // namespace
}  // namespace quillet::server
