#pragma once
// The verification records of the service: one per check of an invoice found in the registry, owned by
// the account that asked. Kept in the service's database (table "check_records"). This class finds a
// record by its result page; records are written only by RecordStore, together with the quota they use.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "invoice/invoice_data.h"
#include "server/database.h"

namespace quillet::server {

// The result message of a record whose uploaded file failed its signature check.
inline constexpr const char* kSignatureInvalid = "文件签名无效";

// Verification states as the client reads them (sfcy).
inline constexpr int kCheckAgrees = 1;
inline constexpr int kCheckDisagrees = 2;

struct CheckRecord {
  int64_t id = 0;
  int64_t accountId = 0;
  std::string fpdm, fphm, kprq, jym, kpje;  // as the request gave them
  int sfcy = 0;
  std::string message;  // sfcymessage
  std::string cytime;   // "YYYY-MM-DD HH:MM:SS", local time of the service
  InvoiceData invoice;  // the registry's entry at the time of the check
  std::string fileKey;  // unguessable name of the record's result page
};

// The record in a row whose first twelve columns are id, account_id, fpdm, fphm, kprq, jym, kpje, sfcy,
// message, cytime, invoice and file_key, in that order (the records list reads more columns after them).
CheckRecord ReadCheckRecord(sql::Statement& st);

class CheckRecords {
 public:
  CheckRecords() = default;
  ~CheckRecords() = default;
  CheckRecords(const CheckRecords&) = delete;
  CheckRecords& operator=(const CheckRecords&) = delete;

  bool Open(const std::string& path, std::string* error);
  void Open(std::shared_ptr<sql::Database> db) { db_ = std::move(db); }
  // The record whose result page has this name.
  std::optional<CheckRecord> ByFileKey(const std::string& key);

 private:
  std::optional<CheckRecord> Read(const char* where, int64_t id, const std::string& key);

  std::shared_ptr<sql::Database> db_;
};

}  // namespace quillet::server
