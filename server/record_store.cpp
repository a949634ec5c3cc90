#include "server/record_store.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "invoice/code_rules.h"
#include "invoice/invoice_json.h"
#include "invoice/invoice_kinds.h"
#include "invoice/invoice_text.h"
#include "server/sqlite_util.h"

namespace quillet::server {
namespace {

// The list's own columns, added to the records table when missing. usetype NULL marks a record whose
// columns have not been filled from its invoice yet.
constexpr std::pair<const char*, const char*> kListColumns[] = {
    {"md5", "TEXT NOT NULL DEFAULT ''"},
    {"file", "TEXT NOT NULL DEFAULT ''"},
    {"usetype", "TEXT"},
    {"gfmc", "TEXT NOT NULL DEFAULT ''"},
    {"gfsh", "TEXT NOT NULL DEFAULT ''"},
    {"xfmc", "TEXT NOT NULL DEFAULT ''"},
    {"xfsh", "TEXT NOT NULL DEFAULT ''"},
    {"kprq_day", "TEXT NOT NULL DEFAULT ''"},
    {"jshj", "TEXT NOT NULL DEFAULT ''"},
    {"se", "TEXT NOT NULL DEFAULT ''"},
    {"je_cents", "INTEGER NOT NULL DEFAULT 0"},
    {"se_cents", "INTEGER NOT NULL DEFAULT 0"},
    {"jshj_cents", "INTEGER NOT NULL DEFAULT 0"},
    {"sfbx", "INTEGER NOT NULL DEFAULT 0"},
    {"sfzf", "INTEGER NOT NULL DEFAULT 0"},
    {"sfhc", "INTEGER NOT NULL DEFAULT 0"},
    {"bx_time", "TEXT NOT NULL DEFAULT ''"},
    {"bx_confirmed", "INTEGER NOT NULL DEFAULT 0"},
};

// Every filtered column and the summed amounts in one index ordered by id: a filtered count with its sums
// or a page reads the index only (never the records' invoice texts), newest first without sorting, and
// then fetches the page's rows. It replaces an older index without the amounts.
constexpr const char* kListIndex =
    "CREATE INDEX IF NOT EXISTS check_records_listing ON check_records(account_id, id, sfbx, sfcy, usetype, "
    "kprq_day, cytime, sfzf, sfhc, fpdm, fphm, gfsh, xfsh, xfmc, gfmc, je_cents, se_cents, jshj_cents)";

// Amounts are summed in whole cents: exact, and no text to convert per record.
constexpr const char* kTotals = "SELECT COUNT(*), TOTAL(je_cents), TOTAL(se_cents), TOTAL(jshj_cents) ";

// The records of one invoice of the account (bound: account, number, code): by number, and by code too
// unless the number is a fully digital one.
constexpr const char* kSameInvoice = "account_id=? AND fphm=? AND (length(fphm)=20 OR fpdm=?)";

constexpr const char* kSelect =
    "SELECT id, account_id, fpdm, fphm, kprq, jym, kpje, sfcy, message, cytime, invoice, file_key, md5, file, "
    "usetype, sfbx, sfzf, sfhc, bx_time, bx_confirmed FROM check_records ";

struct ListColumns {
  std::string usetype, gfmc, gfsh, xfmc, xfsh, kprqDay, jshj, se;
  int64_t amountCents, taxCents, totalCents;
};

// An invoice's amount in cents; 0 for a text that is no amount or beyond any invoice.
int64_t CentsOf(const std::string& text) {
  const std::string plain = NormalizeAmount(text);
  double value = 0;
  auto r = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (plain.empty() || r.ec != std::errc() || !(std::fabs(value) < 1e13)) return 0;
  return std::llround(value * 100);
}

ListColumns ColumnsOf(const std::string& fpdm, const std::string& fphm, const InvoiceData& d) {
  return {RecordUseType(fpdm, fphm, d.kind),
          d.buyer.name,
          d.buyer.taxNumber,
          d.seller.name,
          d.seller.taxNumber,
          NormalizeDate(d.issueDate),
          NormalizeAmount(d.total),
          NormalizeAmount(d.tax),
          CentsOf(d.amount),
          CentsOf(d.tax),
          CentsOf(d.total)};
}

ListedRecord ReadListed(sql::Statement& st) {
  ListedRecord l;
  l.record = ReadCheckRecord(st);
  l.file.md5 = st.Text(12);
  l.file.file = st.Text(13);
  l.usetype = st.Text(14);
  l.sfbx = int(st.Int(15));
  l.sfzf = int(st.Int(16));
  l.sfhc = int(st.Int(17));
  l.bxTime = st.Text(18);
  l.bxConfirmed = st.Int(19) != 0;
  return l;
}

bool Exec(sqlite3* db, const std::string& sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// LIKE with the user's text taken literally.
std::string LikePattern(const std::string& text) {
  std::string out = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "%";
}

// The WHERE clause of a filter and its values, bound in order after the account id.
struct Where {
  struct Value {
    bool number = false;
    std::string text;
    int64_t value = 0;
  };
  std::string sql = "WHERE account_id=?";
  std::vector<Value> values;

  void Text(const char* clause, const std::string& value) {
    if (value.empty()) return;
    sql += clause;
    values.push_back({false, value, 0});
  }
  // " AND column NOT IN (?,?,...)" with one parameter a value.
  void NotIn(const char* column, const std::vector<std::string>& texts) {
    if (texts.empty()) return;
    sql += std::string(" AND ") + column + " NOT IN (";
    for (size_t i = 0; i < texts.size(); ++i) {
      sql += i == 0 ? "?" : ",?";
      values.push_back({false, texts[i], 0});
    }
    sql += ")";
  }
  void Number(const char* clause, int64_t value) {
    if (value < 0) return;
    sql += clause;
    values.push_back({true, "", value});
  }
  // Returns the position of the next parameter.
  int BindTo(sql::Statement& st, int64_t accountId) const {
    st.Bind(1, accountId);
    int i = 2;
    for (const Value& v : values) {
      if (v.number) {
        st.Bind(i++, v.value);
      } else {
        st.Bind(i++, v.text);
      }
    }
    return i;
  }
};

Where WhereOf(const RecordFilter& f) {
  Where w;
  w.Text(" AND kprq_day>=?", f.kprqStart);
  w.Text(" AND kprq_day<=?", f.kprqEnd);
  w.Text(" AND substr(cytime,1,10)>=?", f.cyrqStart);
  w.Text(" AND substr(cytime,1,10)<=?", f.cyrqEnd);
  w.Text(" AND xfmc LIKE ? ESCAPE '\\'", f.xfmc.empty() ? "" : LikePattern(f.xfmc));
  w.Text(" AND gfmc LIKE ? ESCAPE '\\'", f.gfmc.empty() ? "" : LikePattern(f.gfmc));
  w.Text(" AND fpdm=?", f.fpdm);
  w.Text(" AND fphm=?", f.fphm);
  w.Text(" AND gfsh=?", f.gfsh);
  w.Text(" AND xfsh=?", f.xfsh);
  if (f.usetype == kOtherKinds) {
    // The other kinds are every kind the filter does not name, whatever code they are stored with.
    std::vector<std::string> named;
    for (const InvoiceKindName& k : NamedInvoiceKinds()) named.push_back(k.code);
    w.NotIn("usetype", named);
  } else {
    w.Text(" AND usetype=?", f.usetype);
  }
  w.Number(" AND sfcy=?", f.sfcy);
  w.Number(" AND sfbx=?", f.sfbx);
  w.Number(" AND sfhc=?", f.sfhc);
  w.Number(" AND sfzf=?", f.sfzf);
  if (f.maxId > 0) w.Number(" AND id<=?", f.maxId);
  return w;
}

// One statement, so two requests at once never take the last one twice.
QuotaUse TakeQuota(sqlite3* db, int64_t accountId, QuotaKind kind) {
  sql::Statement st(db, kind == QuotaKind::Verification
                            ? "UPDATE accounts SET fpcyye=fpcyye-1, fpsl=fpsl+1 WHERE id=? AND fpcyye>0"
                            : "UPDATE accounts SET fptqye=fptqye-1, fpcysl=fpcysl+1 WHERE id=? AND fptqye>0");
  st.Bind(1, accountId);
  if (!st.Done()) return QuotaUse::Failed;
  return sqlite3_changes(db) == 1 ? QuotaUse::Used : QuotaUse::NoneLeft;
}

}  // namespace

std::string RecordUseType(const std::string& fpdm, const std::string& fphm, const std::string& qrKind) {
  return ListedKindOf(fpdm, fphm, qrKind);
}

RecordStore::~RecordStore() { sqlite3_close_v2(db_); }

bool RecordStore::Open(const std::string& path, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  sqlite3_close_v2(db_);
  db_ = sql::OpenDatabase(path, "", error);
  if (!db_) return false;
  sql::Transaction tx(db_);
  bool ok = bool(tx);
  // Records listed before the amount had its column are filled again the next time they are listed.
  bool hadAmount = false;
  {
    sql::Statement has(db_, "SELECT 1 FROM pragma_table_info('check_records') WHERE name='jshj_cents'");
    hadAmount = has.Step() == SQLITE_ROW;
  }
  for (const auto& [name, type] : kListColumns) ok = ok && sql::AddMissingColumn(db_, "check_records", name, type);
  ok = ok && (hadAmount || Exec(db_, "UPDATE check_records SET usetype=NULL"));
  ok = ok && Exec(db_, "CREATE INDEX IF NOT EXISTS check_records_file ON check_records(account_id, md5)") &&
       Exec(db_,
            "CREATE INDEX IF NOT EXISTS check_records_unfilled ON check_records(account_id) WHERE usetype IS NULL") &&
       Exec(db_, "CREATE INDEX IF NOT EXISTS check_records_number ON check_records(account_id, fphm)") &&
       Exec(db_, "DROP INDEX IF EXISTS check_records_list") && Exec(db_, kListIndex) &&
       Exec(db_,
            "CREATE INDEX IF NOT EXISTS check_records_sums ON check_records(account_id, je_cents, se_cents, "
            "jshj_cents)");
  ok = ok && tx.Commit();
  if (!ok && error) *error = std::string("cannot prepare the records of ") + path + ": " + sqlite3_errmsg(db_);
  return ok;
}

AddOutcome RecordStore::AddWithQuota(const CheckRecord& r, const RecordFile& file, QuotaKind kind, int64_t now,
                                     const InvoiceMarks& marks) {
  std::lock_guard<std::mutex> lock(mutex_);
  sql::Transaction tx(db_);
  if (!tx) return {};
  AddOutcome out;
  out.quota = TakeQuota(db_, r.accountId, kind);
  if (out.quota != QuotaUse::Used) return out;
  ListColumns c = ColumnsOf(r.fpdm, r.fphm, r.invoice);
  sql::Statement st(
      db_,
      "INSERT INTO check_records(account_id, fpdm, fphm, kprq, jym, kpje, sfcy, message, cytime, "
      "invoice, file_key, created_at, md5, file, usetype, gfmc, gfsh, xfmc, xfsh, kprq_day, jshj, se, sfzf, "
      "sfhc, je_cents, se_cents, jshj_cents) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  st.Bind(1, r.accountId).Bind(2, r.fpdm).Bind(3, r.fphm).Bind(4, r.kprq).Bind(5, r.jym).Bind(6, r.kpje);
  st.Bind(7, int64_t(r.sfcy)).Bind(8, r.message).Bind(9, r.cytime).Bind(10, InvoiceToJson(r.invoice, false));
  st.Bind(11, r.fileKey).Bind(12, now).Bind(13, file.md5).Bind(14, file.file).Bind(15, c.usetype);
  st.Bind(16, c.gfmc).Bind(17, c.gfsh).Bind(18, c.xfmc).Bind(19, c.xfsh).Bind(20, c.kprqDay).Bind(21, c.jshj);
  st.Bind(22, c.se).Bind(23, int64_t(marks.sfzf)).Bind(24, int64_t(marks.sfhc)).Bind(25, c.amountCents);
  st.Bind(26, c.taxCents).Bind(27, c.totalCents);
  if (!st.Done()) return {};
  out.id = sqlite3_last_insert_rowid(db_);
  if (!tx.Commit()) return {};
  return out;
}

QuotaUse RecordStore::ReverifyWithQuota(int64_t accountId, int64_t id, int sfcy, const std::string& message,
                                        const std::string& cytime, const RegisteredInvoice* agreed) {
  std::lock_guard<std::mutex> lock(mutex_);
  sql::Transaction tx(db_);
  if (!tx) return QuotaUse::Failed;
  QuotaUse use = TakeQuota(db_, accountId, QuotaKind::Verification);
  if (use != QuotaUse::Used) return use;
  sql::Statement st(db_, "UPDATE check_records SET sfcy=?, message=?, cytime=? WHERE id=? AND account_id=?");
  st.Bind(1, int64_t(sfcy)).Bind(2, message).Bind(3, cytime).Bind(4, id).Bind(5, accountId);
  if (!st.Done() || sqlite3_changes(db_) != 1) return QuotaUse::Failed;
  if (agreed) {
    std::string fpdm, fphm;
    {
      sql::Statement get(db_, "SELECT fpdm, fphm FROM check_records WHERE id=?");
      get.Bind(1, id);
      if (get.Step() != SQLITE_ROW) return QuotaUse::Failed;
      fpdm = get.Text(0);
      fphm = get.Text(1);
    }
    ListColumns c = ColumnsOf(fpdm, fphm, agreed->invoice);
    sql::Statement put(db_,
                       "UPDATE check_records SET invoice=?, usetype=?, gfmc=?, gfsh=?, xfmc=?, xfsh=?, kprq_day=?, "
                       "jshj=?, se=?, sfzf=?, sfhc=?, je_cents=?, se_cents=?, jshj_cents=? WHERE id=?");
    put.Bind(1, InvoiceToJson(agreed->invoice, false)).Bind(2, c.usetype).Bind(3, c.gfmc).Bind(4, c.gfsh);
    put.Bind(5, c.xfmc).Bind(6, c.xfsh).Bind(7, c.kprqDay).Bind(8, c.jshj).Bind(9, c.se);
    put.Bind(10, int64_t(agreed->marks.sfzf)).Bind(11, int64_t(agreed->marks.sfhc)).Bind(12, c.amountCents);
    put.Bind(13, c.taxCents).Bind(14, c.totalCents).Bind(15, id);
    if (!put.Done()) return QuotaUse::Failed;
  }
  if (!tx.Commit()) return QuotaUse::Failed;
  return QuotaUse::Used;
}

std::optional<int64_t> RecordStore::SetMarks(const std::string& fpdm, const std::string& fphm, bool voided,
                                             bool reversed, bool clear) {
  std::lock_guard<std::mutex> lock(mutex_);
  sql::Statement st(
      db_,
      (std::string("UPDATE check_records SET ") + sql::kSetMarks + " WHERE fpdm=?4 AND fphm=?5 AND sfcy=?6").c_str());
  sql::BindMarkChange(st, voided, reversed, clear);
  st.Bind(4, fpdm).Bind(5, fphm).Bind(6, int64_t(kCheckAgrees));
  if (!st.Done()) return std::nullopt;
  return sqlite3_changes(db_);
}

QuotaUse RecordStore::UseQuota(int64_t accountId, QuotaKind kind) {
  std::lock_guard<std::mutex> lock(mutex_);
  return TakeQuota(db_, accountId, kind);
}

std::optional<ListedRecord> RecordStore::ReadOne(const char* where, int64_t accountId, int64_t id,
                                                 const std::string& md5) {
  std::optional<ListedRecord> l;
  {
    sql::Statement st(db_, (std::string(kSelect) + where).c_str());
    st.Bind(1, accountId);
    if (md5.empty()) {
      st.Bind(2, id);
    } else {
      st.Bind(2, md5);
    }
    if (st.Step() != SQLITE_ROW) return std::nullopt;
    l = ReadListed(st);
  }
  auto first = FirstCheckDayLocked(accountId, l->record.fpdm, l->record.fphm, l->record.id);
  if (!first) return std::nullopt;
  l->firstCheckDay = *first;
  return l;
}

std::optional<ListedRecord> RecordStore::ForAccount(int64_t accountId, int64_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  return ReadOne("WHERE account_id=? AND id=?", accountId, id, "");
}

std::optional<ListedRecord> RecordStore::ForAccountAndFile(int64_t accountId, const std::string& md5) {
  if (md5.empty()) return std::nullopt;  // records without an upload share no file
  std::lock_guard<std::mutex> lock(mutex_);
  return ReadOne("WHERE account_id=? AND md5=? ORDER BY id DESC LIMIT 1", accountId, 0, md5);
}

std::optional<std::string> RecordStore::FirstCheckDay(int64_t accountId, const std::string& fpdm,
                                                      const std::string& fphm, int64_t beforeId) {
  std::lock_guard<std::mutex> lock(mutex_);
  return FirstCheckDayLocked(accountId, fpdm, fphm, beforeId);
}

std::optional<std::string> RecordStore::FirstCheckDayLocked(int64_t accountId, const std::string& fpdm,
                                                            const std::string& fphm, int64_t beforeId) {
  if (fphm.empty()) return std::string();  // a record without a number is no known invoice
  sql::Statement st(db_, (std::string("SELECT substr(cytime,1,10) FROM check_records INDEXED BY check_records_number "
                                      "WHERE ") +
                          kSameInvoice + " AND id<? ORDER BY id LIMIT 1")
                             .c_str());
  st.Bind(1, accountId).Bind(2, fphm).Bind(3, fpdm).Bind(4, beforeId > 0 ? beforeId : INT64_MAX);
  int rc = st.Step();
  if (rc == SQLITE_DONE) return std::string();
  if (rc != SQLITE_ROW) return std::nullopt;
  return st.Text(0);
}

bool RecordStore::FillListColumns(int64_t accountId) {
  {
    sql::Statement any(
        db_,
        "SELECT 1 FROM check_records INDEXED BY check_records_unfilled WHERE account_id=? AND usetype IS NULL LIMIT 1");
    any.Bind(1, accountId);
    int rc = any.Step();
    if (rc == SQLITE_DONE) return true;
    if (rc != SQLITE_ROW) return false;
  }
  sql::Transaction tx(db_);
  if (!tx) return false;
  std::vector<std::pair<int64_t, ListColumns>> filled;
  {
    sql::Statement get(db_, "SELECT id, fpdm, fphm, invoice FROM check_records WHERE account_id=? AND usetype IS NULL");
    get.Bind(1, accountId);
    int rc;
    while ((rc = get.Step()) == SQLITE_ROW) {
      InvoiceData invoice = InvoiceFromJson(get.Text(3)).value_or(InvoiceData{});
      filled.emplace_back(get.Int(0), ColumnsOf(get.Text(1), get.Text(2), invoice));
    }
    if (rc != SQLITE_DONE) return false;
  }
  for (const auto& [id, c] : filled) {
    sql::Statement put(db_,
                       "UPDATE check_records SET usetype=?, gfmc=?, gfsh=?, xfmc=?, xfsh=?, kprq_day=?, jshj=?, se=?, "
                       "je_cents=?, se_cents=?, jshj_cents=? WHERE id=?");
    put.Bind(1, c.usetype).Bind(2, c.gfmc).Bind(3, c.gfsh).Bind(4, c.xfmc).Bind(5, c.xfsh).Bind(6, c.kprqDay);
    put.Bind(7, c.jshj).Bind(8, c.se).Bind(9, c.amountCents).Bind(10, c.taxCents).Bind(11, c.totalCents);
    put.Bind(12, id);
    if (!put.Done()) return false;
  }
  return tx.Commit();
}

std::optional<RecordPage> RecordStore::List(int64_t accountId, const RecordFilter& filter, int64_t offset,
                                            int64_t limit, bool totals) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!FillListColumns(accountId)) return std::nullopt;
  Where where = WhereOf(filter);
  if (!Exec(db_, "BEGIN")) return std::nullopt;  // count and page from one snapshot
  struct EndRead {
    sqlite3* db;
    ~EndRead() { sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); }
  } endRead{db_};
  // No filter pages on the narrow account index and sums on the narrow sums index; a number is looked up
  // by its own index; any other filter scans the list index.
  const char* index = !filter.fphm.empty()   ? "check_records_number"
                      : where.values.empty() ? "check_records_account"
                                             : "check_records_listing";
  const std::string from = std::string("FROM check_records INDEXED BY ") + index + " ";
  const std::string countFrom =
      totals && where.values.empty() ? std::string("FROM check_records INDEXED BY check_records_sums ") : from;
  sql::Statement count(
      db_, ((totals ? std::string(kTotals) : std::string("SELECT COUNT(*) ")) + countFrom + where.sql).c_str());
  where.BindTo(count, accountId);
  if (count.Step() != SQLITE_ROW) return std::nullopt;
  RecordPage page;
  page.total = count.Int(0);
  if (totals) page.totals = RecordTotals{page.total, count.Int(1), count.Int(2), count.Int(3)};
  std::vector<int64_t> ids;
  {
    sql::Statement get(db_, ("SELECT id " + from + where.sql + " ORDER BY id DESC LIMIT ? OFFSET ?").c_str());
    int next = where.BindTo(get, accountId);
    get.Bind(next, limit).Bind(next + 1, offset);
    int rc;
    while ((rc = get.Step()) == SQLITE_ROW) ids.push_back(get.Int(0));
    if (rc != SQLITE_DONE) return std::nullopt;
  }
  for (int64_t id : ids) {
    sql::Statement get(db_, (std::string(kSelect) + "WHERE id=?").c_str());
    get.Bind(1, id);
    if (get.Step() != SQLITE_ROW) return std::nullopt;
    page.records.push_back(ReadListed(get));
    ListedRecord& l = page.records.back();
    auto first = FirstCheckDayLocked(accountId, l.record.fpdm, l.record.fphm, l.record.id);
    if (!first) return std::nullopt;
    l.firstCheckDay = *first;
  }
  return page;
}

std::optional<std::vector<MarkOutcome>> RecordStore::SetReimbursed(int64_t accountId, const std::vector<int64_t>& ids,
                                                                   bool reimbursed, bool confirmed,
                                                                   const std::string& time) {
  std::lock_guard<std::mutex> lock(mutex_);
  // BEGIN IMMEDIATE: a request on another connection waits, so two requests never both find the invoice
  // unmarked.
  sql::Transaction tx(db_);
  if (!tx) return std::nullopt;
  std::vector<MarkOutcome> outcomes;
  for (int64_t id : ids) {
    MarkOutcome out;
    out.id = id;
    std::string fpdm, fphm, bxTime;
    int sfcy = 0, sfbx = 0;
    {
      sql::Statement get(
          db_, "SELECT fpdm, fphm, sfcy, sfbx, message, bx_time FROM check_records WHERE id=? AND account_id=?");
      get.Bind(1, id).Bind(2, accountId);
      int rc = get.Step();
      if (rc != SQLITE_ROW && rc != SQLITE_DONE) return std::nullopt;
      if (rc == SQLITE_DONE) {
        out.result = MarkResult::kUnknown;
        outcomes.push_back(out);
        continue;
      }
      fpdm = get.Text(0);
      fphm = get.Text(1);
      sfcy = int(get.Int(2));
      sfbx = int(get.Int(3));
      out.message = get.Text(4);
      bxTime = get.Text(5);
    }
    if (!reimbursed) {
      if (sfbx == 0) {
        out.result = MarkResult::kNotReimbursed;
      } else {
        sql::Statement put(db_, "UPDATE check_records SET sfbx=0, bx_time='', bx_confirmed=0 WHERE id=?");
        put.Bind(1, id);
        if (!put.Done()) return std::nullopt;
      }
      out.message.clear();
      outcomes.push_back(out);
      continue;
    }
    // This record, or any other of the same invoice (a record without a number is only itself).
    std::optional<std::string> markedDay;
    if (sfbx == 1) markedDay = bxTime.substr(0, 10);
    if (!markedDay && !fphm.empty()) {
      sql::Statement marked(db_, (std::string("SELECT substr(bx_time,1,10) FROM check_records INDEXED BY "
                                              "check_records_number WHERE ") +
                                  kSameInvoice + " AND sfbx=1 ORDER BY id LIMIT 1")
                                     .c_str());
      marked.Bind(1, accountId).Bind(2, fphm).Bind(3, fpdm);
      int rc = marked.Step();
      if (rc != SQLITE_ROW && rc != SQLITE_DONE) return std::nullopt;
      if (rc == SQLITE_ROW) markedDay = marked.Text(0);
    }
    if (markedDay) {
      out.result = MarkResult::kAlreadyReimbursed;
      out.day = *markedDay;
      out.message.clear();
      outcomes.push_back(out);
      continue;
    }
    if (sfcy != kCheckAgrees && !confirmed) {
      out.result = sfcy == kCheckNotYet ? MarkResult::kNotVerified : MarkResult::kDisagrees;
      outcomes.push_back(out);
      continue;
    }
    sql::Statement put(db_, "UPDATE check_records SET sfbx=1, bx_time=?, bx_confirmed=? WHERE id=?");
    put.Bind(1, time).Bind(2, int64_t(sfcy != kCheckAgrees)).Bind(3, id);
    if (!put.Done()) return std::nullopt;
    out.message.clear();
    outcomes.push_back(out);
  }
  if (!tx.Commit()) return std::nullopt;
  return outcomes;
}

}  // namespace quillet::server
