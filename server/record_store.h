#pragma once
// The account's invoice records as the records window lists them, and every change to a record that
// also spends quota. Works on the "check_records" table of CheckRecords (the same database file, a
// connection of its own) and adds the columns the list filters on: the invoice's kind, names, tax
// numbers, issue day and amounts, the uploaded file, and the reimbursed / voided / reversed marks.
// Records written without those columns (by /fp/check) get them filled the first time they are listed.
//
// A record and the quota it uses are written in one transaction: a failure leaves neither.
// Safe on any thread.
#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/check_records.h"
#include "server/invoice_registry.h"
#include "server/server_store.h"

namespace quillet::server {

// sfcy of a record that was extracted but not verified yet.
inline constexpr int kCheckNotYet = 0;

enum class QuotaKind { Verification, Extraction };

// What a record carries beyond CheckRecord.
struct RecordFile {
  std::string md5;   // digest of the uploaded file; empty when none was uploaded
  std::string file;  // its service path, "/upload/<md5>.<ofd|pdf>"
};

struct ListedRecord {
  CheckRecord record;
  RecordFile file;
  std::string usetype;
  int sfbx = 0, sfzf = 0, sfhc = 0;
};

// Every member empty / -1 matches every record. Days are "YYYY-MM-DD", both ends included.
struct RecordFilter {
  std::string kprqStart, kprqEnd, cyrqStart, cyrqEnd;
  std::string xfmc, gfmc;              // parts of the names
  std::string fpdm, fphm, gfsh, xfsh;  // whole values
  std::string usetype;                 // "01", "08", ...; kOtherKinds: every kind not named
  int sfcy = -1, sfbx = -1, sfhc = -1, sfzf = -1;
  // Only records up to this id (0: no bound). An export pages with it, so records added or changed while
  // it runs neither shift nor repeat the rows still to come.
  int64_t maxId = 0;
};

struct RecordPage {
  std::vector<ListedRecord> records;
  int64_t total = 0;  // matching records on all pages
};

struct AddOutcome {
  QuotaUse quota = QuotaUse::Failed;
  int64_t id = 0;  // the new record's id when quota is Used
};

class RecordStore {
 public:
  RecordStore() = default;
  ~RecordStore();
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  // Opens the database after CheckRecords has created its table, and adds the list's columns.
  bool Open(const std::string& path, std::string* error);

  // Takes one of the account's quota of that kind and adds the record (id ignored) with the invoice's
  // marks, at once; with no quota left nothing is written.
  AddOutcome AddWithQuota(const CheckRecord& record, const RecordFile& file, QuotaKind kind, int64_t now,
                          const InvoiceMarks& marks = {});
  // Takes one verification and records the outcome of verifying the account's record again; `agreed`
  // is the registered invoice when it agrees, and becomes the record's invoice with its marks. NoneLeft
  // also when the record is not the account's (nothing changes then).
  QuotaUse ReverifyWithQuota(int64_t accountId, int64_t id, int sfcy, const std::string& message,
                             const std::string& cytime, const RegisteredInvoice* agreed = nullptr);
  // Sets (or with `clear` removes) the voided / reversed marks of every record that verified the invoice
  // with this code and number; returns how many records changed. Records that did not agree with it are
  // left alone: they are not known to be that invoice.
  std::optional<int64_t> SetMarks(const std::string& fpdm, const std::string& fphm, bool voided, bool reversed,
                                  bool clear);
  // Takes one verification and nothing else (a check whose invoice is not registered).
  QuotaUse UseQuota(int64_t accountId, QuotaKind kind);

  // The account's record with this id, with its list columns.
  std::optional<ListedRecord> ForAccount(int64_t accountId, int64_t id);
  // The account's newest record of the uploaded file with this digest.
  std::optional<ListedRecord> ForAccountAndFile(int64_t accountId, const std::string& md5);
  // The account's matching records, newest first.
  std::optional<RecordPage> List(int64_t accountId, const RecordFilter& filter, int64_t offset, int64_t limit);
  // Sets sfbx of those of the ids that are the account's records; returns how many changed.
  std::optional<int64_t> SetReimbursed(int64_t accountId, const std::vector<int64_t>& ids, bool reimbursed);

 private:
  bool FillListColumns(int64_t accountId);

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

// The kind the list shows and filters by (ListedKindOf): the code's kind, or the read kind of a fully
// digital invoice.
std::string RecordUseType(const std::string& fpdm, const std::string& fphm, const std::string& qrKind);

}  // namespace quillet::server
