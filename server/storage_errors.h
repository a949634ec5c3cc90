#pragma once
// Storage failures are told for what they are: a full disk answers 507 "服务器存储空间不足" on whatever
// route met it, and the request's log line says what failed and why. SQLite reports its errors through a
// process-wide log hook (installed before SQLite starts); file writers report theirs with
// NoteStorageError(). What was met is kept per thread and cleared before each request.
#include <string>

namespace quillet::server {

// Notes the failure with its cause (an errno); ENOSPC and EDQUOT mean the disk is full.
void NoteStorageError(const std::string& what, int error);
// Whether the current thread met a full disk since ClearStorageErrors().
bool StorageFullSeen();
// Notes a database server's failure by its SQLSTATE ("" when none): broken constraints are the caller's to
// handle and are not noted; 53100 means the server's disk is full.
void NoteDatabaseError(const std::string& message, const std::string& sqlstate = "");
// The storage failures the current thread met since ClearStorageErrors(), "; "-separated; "" when none.
std::string StorageErrorsSeen();
void ClearStorageErrors();

}  // namespace quillet::server
