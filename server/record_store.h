#pragma once
// The account's invoice records as the records window lists them, and every change to a record that
// also spends quota. Works on the "check_records" table of CheckRecords (the same database file, a
// connection of its own) and adds the columns the list filters on: the invoice's kind, names, tax
// numbers, issue day and amounts, the uploaded file, and the reimbursed / voided / reversed marks with
// when a record was marked reimbursed and whether the user confirmed it over a failed check.
// Records written by older versions without those columns get them filled the first time they are listed.
//
// A record and the quota it uses are written in one transaction: a failure leaves neither, and a quota
// never goes below zero, however many instances share the database. Safe on any thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/check_records.h"
#include "server/database.h"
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

// An invoice is the same invoice when its code and number are (the code fixes the kind); a fully digital
// number (20 digits) stands alone, whatever code a record carries with it.
struct ListedRecord {
  CheckRecord record;
  RecordFile file;
  std::string usetype;
  int sfbx = 0, sfzf = 0, sfhc = 0;
  std::string bxTime;        // when it was marked reimbursed; empty when it is not (or was before this was kept)
  bool bxConfirmed = false;  // marked over a check that had not agreed, as the user confirmed
  // The day an older record of the account checked the same invoice ("YYYY-MM-DD"); empty when none did.
  std::string firstCheckDay;
};

// Sums of a filter's records in cents, so no rounding adds up.
struct RecordTotals {
  int64_t count = 0;
  int64_t amountCents = 0, taxCents = 0, totalCents = 0;  // 金额, 税额, 价税合计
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
  int64_t total = 0;                   // matching records on all pages
  std::optional<RecordTotals> totals;  // their sums, when asked for
};

// What became of one record of a reimbursement request.
enum class MarkResult {
  kDone,
  kUnknown,            // no record of the account has that id
  kAlreadyReimbursed,  // this or another record of the same invoice is marked reimbursed
  kNotVerified,        // sfcy 0: allowed once the user confirms
  kDisagrees,          // sfcy 2: allowed once the user confirms
  kNotReimbursed,      // asked to unmark a record that is not marked
};
struct MarkOutcome {
  int64_t id = 0;
  MarkResult result = MarkResult::kDone;
  std::string day;      // kAlreadyReimbursed: the day it was marked ("" when not known)
  std::string message;  // kDisagrees: what the check found
};

struct AddOutcome {
  QuotaUse quota = QuotaUse::Failed;
  int64_t id = 0;  // the new record's id when quota is Used
};

class RecordStore {
 public:
  RecordStore() = default;
  ~RecordStore() = default;
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  // Opens the database, bringing its schema up to date.
  bool Open(const std::string& path, std::string* error);
  void Open(std::shared_ptr<sql::Database> db) { db_ = std::move(db); }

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
  // The account's matching records, newest first; with `totals` also the count and sums of every matching
  // record, from the same snapshot.
  std::optional<RecordPage> List(int64_t accountId, const RecordFilter& filter, int64_t offset, int64_t limit,
                                 bool totals = false);
  // The day the account first checked the invoice of this code and number, before record `beforeId` (0:
  // any record); empty when it never did.
  std::optional<std::string> FirstCheckDay(int64_t accountId, const std::string& fpdm, const std::string& fphm,
                                           int64_t beforeId = 0);
  // Marks the account's records reimbursed at `time` ("YYYY-MM-DD HH:MM:SS"), one outcome per id in
  // order, checked and written in one transaction: an invoice is reimbursed once (a second record of it,
  // in this request or another, is refused), and a record whose check did not agree only when `confirmed`.
  // Unmarking (`reimbursed` false) has no such rule. Another account's ids are kUnknown and stay as they are.
  std::optional<std::vector<MarkOutcome>> SetReimbursed(int64_t accountId, const std::vector<int64_t>& ids,
                                                        bool reimbursed, bool confirmed = false,
                                                        const std::string& time = "");

 private:
  std::shared_ptr<sql::Database> db_;
};

// The kind the list shows and filters by (ListedKindOf): the code's kind, or the read kind of a fully
// digital invoice.
std::string RecordUseType(const std::string& fpdm, const std::string& fphm, const std::string& qrKind);

}  // namespace quillet::server
