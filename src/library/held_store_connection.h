#pragma once
// Keeps one library connection open on the calling thread; apart from store_connection.h so that jobs
// outside library/ hold one without including SQLite.
#include <map>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace quillet {

// One connection kept open for a run of store operations on one thread (a job that writes after every
// item), so that they neither open the file nor prepare their statements each time. Every LocalStore and
// InvoiceIndex operation of the creating thread on `dbPath` uses it while it lives; other threads and
// other files are not affected. A file that cannot be opened for writing (a newer schema) is not held:
// its operations go on as before; nor is a file replaced meanwhile noticed until it ends. Lives and dies
// on the creating thread; one per thread at a time (a second one while the first lives holds nothing).
class HeldStoreConnection {
 public:
  explicit HeldStoreConnection(const std::string& dbPath);
  ~HeldStoreConnection();
  HeldStoreConnection(const HeldStoreConnection&) = delete;
  HeldStoreConnection& operator=(const HeldStoreConnection&) = delete;

  bool Held() const { return db_ != nullptr; }

 private:
  friend class StoreConnection;
  friend class Statement;
  // A prepared statement of the held connection, and whether a Statement has it now.
  struct Cached {
    sqlite3_stmt* stmt = nullptr;
    bool inUse = false;
  };
  std::string path_;
  sqlite3* db_ = nullptr;
  std::map<std::string, Cached> statements_;
};

}  // namespace quillet
