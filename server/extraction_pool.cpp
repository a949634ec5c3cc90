#include "server/extraction_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "invoice/invoice_json.h"
#include "signature/signature_check.h"

extern char** environ;

namespace quillet::server {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Messages both ways are a 4-byte length (little end first) and that many bytes. An answer's first byte
// says what follows: 'I' the invoice, 'E' why the file is no invoice. After 'I' come the signature
// verdict's letter, its reason up to a line feed, and the invoice as JSON.
constexpr uint32_t kMaxMessage = 64u << 20;

constexpr char kVerdictLetters[] = {'i', 'c', 'u', 'r'};  // by SignatureVerdict's order

char VerdictLetter(SignatureVerdict v) { return kVerdictLetters[int(v)]; }

std::optional<SignatureVerdict> VerdictOfLetter(char c) {
  for (int i = 0; i < 4; ++i)
    if (kVerdictLetters[i] == c) return SignatureVerdict(i);
  return std::nullopt;
}

// The worker's own reading of the file's signatures. The service has no trusted roots: whether a
// signer is trusted does not decide whether the file was changed.
SignaturesResult CheckSignaturesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) {
    SignaturesResult unread;
    unread.reason = kReasonUnreadable;
    return unread;
  }
  return CheckFileSignatures(bytes, std::string(), TrustRoots());
}

// 'I', the verdict, its reason (line feeds made spaces) and the invoice.
std::string InvoiceAnswer(const InvoiceData& invoice, const SignaturesResult& signatures) {
  std::string reason = signatures.reason;
  std::replace(reason.begin(), reason.end(), '\n', ' ');
  return std::string("I") + VerdictLetter(signatures.verdict) + reason + "\n" + InvoiceToJson(invoice, false);
}

// Reads an 'I' answer into `out`; false when it is malformed.
bool ReadInvoiceAnswer(const std::string& answer, Extraction& out) {
  const size_t end = answer.find('\n', 2);
  const auto verdict = answer.size() > 1 ? VerdictOfLetter(answer[1]) : std::nullopt;
  if (!verdict || end == std::string::npos) return false;
  out.signature = *verdict;
  out.signatureReason = answer.substr(2, end - 2);
  out.result.invoice = InvoiceFromJson(answer.substr(end + 1));
  return bool(out.result.invoice);
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

bool WriteMessage(int fd, const std::string& body) {
  const uint32_t size = uint32_t(body.size());
  const char head[4] = {char(size & 0xFF), char((size >> 8) & 0xFF), char((size >> 16) & 0xFF), char(size >> 24)};
  return WriteAll(fd, head, 4) && WriteAll(fd, body.data(), body.size());
}

// Reads exactly `size` bytes, waiting no later than `deadline` (none when it is max()). 0 done, -1 the
// other end closed or failed, -2 the deadline passed.
int ReadAll(int fd, char* data, size_t size, SteadyClock::time_point deadline) {
  while (size > 0) {
    if (deadline != SteadyClock::time_point::max()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
      if (left <= 0) return -2;
      pollfd p{fd, POLLIN, 0};
      int ready = poll(&p, 1, int(std::min<int64_t>(left, INT32_MAX)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return -1;
      if (ready == 0) return -2;
    }
    ssize_t n = read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    data += n;
    size -= size_t(n);
  }
  return 0;
}

int ReadMessage(int fd, std::string* body, SteadyClock::time_point deadline) {
  unsigned char head[4];
  if (int r = ReadAll(fd, reinterpret_cast<char*>(head), 4, deadline)) return r;
  const uint32_t size = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 | uint32_t(head[3]) << 24;
  if (size > kMaxMessage) return -1;
  body->assign(size, '\0');
  return ReadAll(fd, body->data(), size, deadline);
}

bool UnderSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

// Waits up to `graceMs` for the worker (its input already closed) to leave, then kills it. Its wait
// status; *killed tells whether it had to be killed.
int EndWorker(pid_t pid, int graceMs, bool* killed) {
  int status = 0;
  for (int waited = 0; waited < graceMs; waited += 2) {
    if (waitpid(pid, &status, WNOHANG) != 0) {
      *killed = false;
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  *killed = true;
  return status;
}

}  // namespace

// The process is gone; whoever holds the worker keeps it.
void ExtractionPool::Forget(Worker& w) {
  w.pid = -1;
  w.fd = -1;
  w.jobs = 0;
}

std::string Extraction::Reason() const {
  switch (status) {
    case ExtractionStatus::Read:
      return result.invoice ? std::string() : result.error;
    case ExtractionStatus::Crashed:
      return "文件无法读取：文件内容损坏或过于复杂";
    case ExtractionStatus::TimedOut:
      return kReadOutOfTimeText;
    case ExtractionStatus::Busy:
      return "服务繁忙，请稍后再试";
    case ExtractionStatus::Failed:
      break;
  }
  return "服务器内部错误";
}

ExtractionLimits ExtractionLimitsOf(const ServerSettings& s) {
  ExtractionLimits limits;
  limits.program = s.extractProgram;
  limits.workers = s.extractWorkers ? s.extractWorkers : std::max(2u, std::thread::hardware_concurrency());
  // Waiting uploads hold request workers: half of them stay free for every other route.
  limits.queue = std::min(s.extractQueue, s.workers / 2);
  limits.deadlineMs = s.extractSeconds * 1000;
  limits.memoryBytes = size_t(s.extractMemoryMb) << 20;
  return limits;
}

ExtractionPool::ExtractionPool(ExtractionLimits limits, Log log)
    : limits_(std::move(limits)), log_(std::move(log)), workers_(std::max<size_t>(1, limits_.workers)) {}

ExtractionPool::~ExtractionPool() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Worker& w : workers_) Stop(w, false);
}

bool ExtractionPool::Start(Worker& w) {
  if (limits_.program.empty()) {
    log_("extraction: no worker program set");
    return false;
  }
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    log_(std::string("extraction: cannot make a socket pair: ") + std::strerror(errno));
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 clears close-on-exec on the copies; every other descriptor of the service stays behind.
  posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
  posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
  const std::string memory = std::to_string(UnderSanitizer() ? 0 : limits_.memoryBytes);
  // The reader stops itself a little before the deadline and says why; the kill is for a reader that
  // does not.
  const std::string readMs = std::to_string(std::max<int64_t>(1, limits_.deadlineMs * 4 / 5));
  std::string program = limits_.program;
  char arg0[] = "quillet-service";
  char arg1[] = "extract-worker";
  char arg2[] = "--memory";
  char arg4[] = "--read-ms";
  std::vector<char*> argv{
      arg0, arg1, arg2, const_cast<char*>(memory.c_str()), arg4, const_cast<char*>(readMs.c_str()), nullptr};
  pid_t pid = -1;
  const int err = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pair[1]);
  if (err != 0) {
    close(pair[0]);
    log_("extraction: cannot start " + program + ": " + std::strerror(err));
    return false;
  }
  w.pid = pid;
  w.fd = pair[0];
  w.jobs = 0;
  return true;
}

void ExtractionPool::Stop(Worker& w, bool kill) {
  if (w.pid <= 0) return;
  close(w.fd);  // an idle worker reads the end of its input and leaves
  bool killed = false;
  // A worker told to leave is given a moment; one that does not is killed.
  EndWorker(w.pid, kill ? 0 : 500, &killed);
  Forget(w);
}

ExtractionPool::Worker* ExtractionPool::TakeWorker() {
  std::unique_lock<std::mutex> lock(mutex_);
  auto free = [this]() -> Worker* {
    for (Worker& w : workers_)
      if (!w.busy) return &w;
    return nullptr;
  };
  Worker* w = free();
  if (!w) {
    if (waiting_ >= limits_.queue) return nullptr;
    ++waiting_;
    const auto until = SteadyClock::now() + std::chrono::milliseconds(limits_.deadlineMs);
    freed_.wait_until(lock, until, [&] { return (w = free()) != nullptr; });
    --waiting_;
    if (!w) return nullptr;
  }
  w->busy = true;
  return w;
}

void ExtractionPool::GiveBack(Worker* w) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    w->busy = false;
  }
  freed_.notify_one();
}

Extraction ExtractionPool::Extract(const std::string& path) {
  Worker* w = TakeWorker();
  if (!w) {
    Extraction busy;
    busy.status = ExtractionStatus::Busy;
    return busy;
  }
  // The worker is this thread's alone until it is given back.
  Extraction out = Run(*w, path);
  GiveBack(w);
  return out;
}

Extraction ExtractionPool::Run(Worker& w, const std::string& path) {
  Extraction out;
  if (w.pid > 0 && w.jobs >= limits_.jobsPerWorker) Stop(w, false);
  if (w.pid <= 0 && !Start(w)) return out;
  ++w.jobs;
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(limits_.deadlineMs);
  std::string answer;
  int read = WriteMessage(w.fd, path) ? ReadMessage(w.fd, &answer, deadline) : -1;
  if (read == 0 && !answer.empty() && (answer[0] == 'I' || answer[0] == 'E')) {
    out.status = ExtractionStatus::Read;
    if (answer[0] == 'E') {
      out.result.error = answer.substr(1);
    } else if (!ReadInvoiceAnswer(answer, out)) {
      out.result.invoice.reset();
      out.result.error = "服务器内部错误";
    }
    return out;
  }
  if (read == -2) {
    out.status = ExtractionStatus::TimedOut;
    log_("extraction: worker " + std::to_string(w.pid) + " stopped at its deadline of " +
         std::to_string(limits_.deadlineMs) + " ms");
    Stop(w, true);
    return out;
  }
  // The worker ended, or spoke nonsense (it is still there): find out which, and replace it.
  const pid_t pid = w.pid;
  close(w.fd);
  bool killed = false;
  const int status = EndWorker(pid, 200, &killed);
  const std::string how = killed                ? "gave an answer that is none"
                          : WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                                : "ended without an answer";
  log_("extraction: worker " + std::to_string(pid) + " " + how);
  Forget(w);
  out.status = ExtractionStatus::Crashed;
  return out;
}

int RunExtractionWorker(int in, int out, size_t memoryBytes, int readMs) {
  // No core files of hostile input; the service first. A worker whose service has gone reads the end of
  // its input once its file is read (within its read time) and leaves. (No parent-death signal: it
  // follows the thread that started the worker, not the service.)
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  if (memoryBytes > 0) {
    rlimit memory{memoryBytes, memoryBytes};
    setrlimit(RLIMIT_AS, &memory);
  }
  setpriority(PRIO_PROCESS, 0, 10);
  ReadLimits limits;
  limits.timeMs = readMs;
  InvoiceReader reader(limits);
  std::string path;
  while (ReadMessage(in, &path, SteadyClock::time_point::max()) == 0) {
    InvoiceReadResult read;
    try {
      read = reader.Read(path);
    } catch (const std::bad_alloc&) {
      return 3;  // the memory limit: the service sees the worker end
    }
    // Only a file read as an invoice is worth the signature check; it runs here, with the reader's limits.
    std::string answer;
    try {
      answer = read.invoice ? InvoiceAnswer(*read.invoice, CheckSignaturesOf(path)) : "E" + read.error;
    } catch (const std::bad_alloc&) {
      return 3;
    }
    if (!WriteMessage(out, answer)) return 1;
  }
  return 0;
}

}  // namespace quillet::server
