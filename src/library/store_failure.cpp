/*
 * Turns a failed library write into a log line and, at most once per installed handler, a notice
 * to the user. ReportStoreFailure derives the folder and a Chinese cause, logs them, then consults
 * the mutex-guarded state shared with SetStoreFailureHandler.
 */
#include "library/store_failure.h"

#include <sqlite3.h>

#include <mutex>
#include <utility>

#include "common/log.h"

namespace quillet {
namespace {

struct FailureState {
  std::mutex mutex;
  StoreFailureHandler handler;
  bool told = false;
};

FailureState& State() {
  static FailureState state;
  return state;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // "pim.db" gives ".", "/pim.db" gives "/", and "/a/pim.db" gives "/a".
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

void SetStoreFailureHandler(StoreFailureHandler handler) {
  FailureState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.handler = std::move(handler);
  state.told = false;
}

std::string StoreFailureCause(int code, const std::string& message) {
  const char* cause = "写入失败";
  // The low byte is the primary code, so an extended one such as 778 (SQLITE_IOERR_WRITE) is
  // matched as 10, SQLITE_IOERR.
  switch (code & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
    case SQLITE_AUTH:
      cause = "没有写入权限";
      break;
    case SQLITE_FULL:
      cause = "磁盘已满";
      break;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      cause = "发票库文件已损坏";
      break;
    case SQLITE_IOERR:
      cause = "读写错误";
      break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      cause = "发票库正被占用";
      break;
    default:
      break;
  }
  // Compared unmasked: -2 & 0xff is 254, which matches no case above.
  if (code == kStoreNewerSchema) cause = "发票库由更新版本的 Quillet 创建，只能读取";
  return message.empty() ? cause : std::string(cause) + " (" + message + ")";
}

void ReportStoreFailure(const std::string& dbPath, int code, const std::string& message) {
  const std::string folder = FolderOf(dbPath);
  const std::string cause = StoreFailureCause(code, message);
  LogLine("library", dbPath + ": " + cause);
  // Copied under the lock but called after its release, so a handler may itself call
  // SetStoreFailureHandler without deadlocking.
  StoreFailureHandler handler;
  {
    FailureState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Without a handler, told stays false, so one installed later still gets the next failure.
    if (state.told || !state.handler) return;
    state.told = true;
    handler = state.handler;
  }
  handler(folder, cause);
}

}  // namespace quillet
