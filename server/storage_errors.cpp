#include "server/storage_errors.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

namespace quillet::server {
namespace {

thread_local bool storageFull = false;
thread_local std::string seen;

void Note(const std::string& line) {
  if (seen.size() > 1000) return;  // the first failures tell the cause
  if (!seen.empty()) seen += "; ";
  seen += line;
}

// Only the errors that mean the storage itself failed; a busy database or a broken constraint is the
// caller's to handle.
void OnSqliteLog(void*, int code, const char* message) {
  switch (code & 0xFF) {
    case SQLITE_FULL:
      storageFull = true;
      [[fallthrough]];
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_NOMEM:
      Note(std::string("database: ") + (message ? message : "") + " (" + sqlite3_errstr(code) + ")");
      break;
    default:
      break;
  }
}

// SQLite takes its log hook only before it is first used.
const bool hooked = sqlite3_config(SQLITE_CONFIG_LOG, OnSqliteLog, nullptr) == SQLITE_OK;

}  // namespace

void NoteStorageError(const std::string& what, int error) {
  if (error == ENOSPC || error == EDQUOT) storageFull = true;
  Note(what + ": " + std::strerror(error));
}

void NoteDatabaseError(const std::string& message, const std::string& sqlstate) {
  if (sqlstate.rfind("23", 0) == 0) return;
  if (sqlstate == "53100") storageFull = true;
  Note("database: " + message + (sqlstate.empty() ? "" : " (" + sqlstate + ")"));
}

bool StorageFullSeen() { return storageFull; }

std::string StorageErrorsSeen() { return seen; }

void ClearStorageErrors() {
  (void)hooked;
  storageFull = false;
  seen.clear();
}

}  // namespace quillet::server
