/*
 * Keeps each account's invoice check records in an SQL database and spends the account's quota in
 * the same transaction that stores or updates a check. Values used for filtering and summing are
 * derived from the invoice by ColumnsOf and stored beside its JSON; List first fills them in for
 * rows that lack them, then counts, picks a page of ids and reads those rows in full. WhereOf
 * turns a filter into SQL text plus its values, so both of List's filtered queries bind the same
 * parameters. Reimbursement marks are kept per invoice, not just per record: marking looks for an
 * earlier mark on any record of the same invoice. Open has to succeed before the other methods,
 * which take their connections from db_.
 */
#include "server/record_store.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "invoice/code_rules.h"
#include "invoice/invoice_json.h"
#include "invoice/invoice_kinds.h"
#include "invoice/invoice_text.h"

namespace quillet::server {
namespace {

// Amounts are summed in whole cents: exact, and no text to convert per record.
constexpr const char* kTotals =
    "SELECT COUNT(*), COALESCE(SUM(je_cents),0), COALESCE(SUM(se_cents),0), COALESCE(SUM(jshj_cents),0) ";

// The records of one invoice of the account (bound: account, number, code): by number, and by code too
// unless the number is a fully digital one.
constexpr const char* kSameInvoice = "account_id=? AND fphm=? AND (length(fphm)=20 OR fpdm=?)";

// The column order is a contract: ReadListed takes columns 12 (md5) to 19 (bx_confirmed) by
// position and leaves the earlier ones to ReadCheckRecord. A column added in the middle shifts all
// that follow.
constexpr const char* kSelect =
    "SELECT id, account_id, fpdm, fphm, kprq, jym, kpje, sfcy, message, cytime, invoice, file_key, md5, file, "
    "usetype, sfbx, sfzf, sfhc, bx_time, bx_confirmed FROM check_records ";

// What is stored beside a record's invoice JSON so that SQL can filter and sum without parsing it.
// ColumnsOf fills the struct by position, so its initializers must follow the order of these
// fields.
struct ListColumns {
  std::string usetype, gfmc, gfsh, xfmc, xfsh, kprqDay, jshj, se;
  int64_t amountCents, taxCents, totalCents;
};

// An invoice's amount in cents; 0 for a text that is no amount or beyond any invoice.
int64_t CentsOf(const std::string& text) {
  const std::string plain = NormalizeAmount(text);
  double value = 0;
  auto r = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  // The comparison is negated so that a NaN, for which every `<` is false, also ends up as 0.
  if (plain.empty() || r.ec != std::errc() || !(std::fabs(value) < 1e13)) return 0;
  // Rounded, not cut off: 0.29 * 100 is slightly below 29 in a double, and truncation would store
  // 28 cents.
  return std::llround(value * 100);
}

// Shared by AddWithQuota, ReverifyWithQuota and FillListColumns, so a row gets the same derived
// values whichever of them writes it. The kind depends on the record's own code and number as well
// as on the invoice.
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

// Expects a statement built from kSelect and standing on a row. firstCheckDay is not among the
// columns; the callers add it with FirstCheckDayOf.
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

// LIKE with the user's text taken literally.
std::string LikePattern(const std::string& text) {
  std::string out = "%";
  for (char c : text) {
    // Escapes the two wildcards and the escape character itself: `5%_a` becomes `%5\%\_a%`. It
    // works only with the ESCAPE '\' that WhereOf writes into the clause.
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "%";
}

// The WHERE clause of a filter and its values, bound in order after the account id.
struct Where {
  // One parameter: `number` tells BindTo whether to bind `value` or `text`.
  struct Value {
    bool number = false;
    std::string text;
    int64_t value = 0;
  };
  // Clauses are appended with a leading " AND", which relies on this first condition being there.
  // It also confines the queries to one account.
  std::string sql = "WHERE account_id=?";
  // In the order of the placeholders in `sql`, so a clause and its value must be added together.
  // List also reads an empty vector as "no filter" when it chooses an index.
  std::vector<Value> values;

  void Text(const char* clause, const std::string& value) {
    // An empty text means the filter is not set, so no clause is added; it never searches for
    // blank values.
    if (value.empty()) return;
    sql += clause;
    values.push_back({false, value, 0});
  }
  // " AND column NOT IN (?,?,...)" with one parameter a value.
  void NotIn(const char* column, const std::vector<std::string>& texts) {
    // With no values the clause would read "NOT IN ()", so it is left out and nothing is excluded.
    if (texts.empty()) return;
    sql += std::string(" AND ") + column + " NOT IN (";
    for (size_t i = 0; i < texts.size(); ++i) {
      sql += i == 0 ? "?" : ",?";
      values.push_back({false, texts[i], 0});
    }
    sql += ")";
  }
  void Number(const char* clause, int64_t value) {
    // Negative stands for "any", as the -1 that the flag filters carry when the request leaves
    // them out; 0 is a real value and is filtered on.
    if (value < 0) return;
    sql += clause;
    values.push_back({true, "", value});
  }
  // Returns the position of the next parameter.
  int BindTo(sql::Statement& st, int64_t accountId) const {
    // Parameter 1 is the account, so the values start at 2. With two values they take 2 and 3, and
    // 4 is returned for what the caller adds after the clause.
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

// Compares days as text, which gives date order because both sides are zero-padded year-month-day.
// A bound includes its own day: cytime is cut to its first ten characters, so a check late on the
// end day still matches.
Where WhereOf(const RecordFilter& f) {
  Where w;
  w.Text(" AND kprq_day>=?", f.kprqStart);
  w.Text(" AND kprq_day<=?", f.kprqEnd);
  w.Text(" AND substr(cytime,1,10)>=?", f.cyrqStart);
  w.Text(" AND substr(cytime,1,10)<=?", f.cyrqEnd);
  // The empty case is tested before LikePattern, which would turn "" into "%%": no longer empty,
  // so Where::Text would add a pointless clause and List would treat the page as filtered.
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
    // SQL's NOT IN does not select a NULL usetype, so this relies on FillListColumns having run
    // first.
    w.NotIn("usetype", named);
  } else {
    w.Text(" AND usetype=?", f.usetype);
  }
  w.Number(" AND sfcy=?", f.sfcy);
  w.Number(" AND sfbx=?", f.sfbx);
  w.Number(" AND sfhc=?", f.sfhc);
  w.Number(" AND sfzf=?", f.sfzf);
  // Keeps out records newer than a given id, so that pages fetched one after another do not shift
  // while new checks are being added.
  if (f.maxId > 0) w.Number(" AND id<=?", f.maxId);
  return w;
}

// One statement, so two requests at once never take the last one twice.
QuotaUse TakeQuota(sql::Connection& c, int64_t accountId, QuotaKind kind) {
  // The balance is tested in the WHERE clause, so it never drops below zero: with 1 left, the
  // first request changes a row and the next one changes none.
  sql::Statement st(c, kind == QuotaKind::Verification
                           ? "UPDATE accounts SET fpcyye=fpcyye-1, fpsl=fpsl+1 WHERE id=? AND fpcyye>0"
                           : "UPDATE accounts SET fptqye=fptqye-1, fpcysl=fpcysl+1 WHERE id=? AND fptqye>0");
  st.Bind(1, accountId);
  if (!st.Done()) return QuotaUse::Failed;
  // No row changed means the balance is used up, or that there is no such account; both come back
  // as NoneLeft.
  return st.Changes() == 1 ? QuotaUse::Used : QuotaUse::NoneLeft;
}

// The day of the account's earliest check of this invoice with an id below `beforeId`: "" if there
// is none, nullopt if the query failed. With records 5 and 9 of one invoice, asking for 9 gives
// the day of 5, and asking for 5 gives "".
std::optional<std::string> FirstCheckDayOf(sql::Connection& c, int64_t accountId, const std::string& fpdm,
                                           const std::string& fphm, int64_t beforeId) {
  if (fphm.empty()) return std::string();  // a record without a number is no known invoice
  sql::Statement st(c, "SELECT substr(cytime,1,10) FROM check_records " + sql::IndexedBy(c, "check_records_number") +
                           "WHERE " + kSameInvoice + " AND id<? ORDER BY id LIMIT 1");
  // A `beforeId` of 0 or less means no upper bound, for an invoice that has no record yet.
  st.Bind(1, accountId).Bind(2, fphm).Bind(3, fpdm).Bind(4, beforeId > 0 ? beforeId : INT64_MAX);
  int rc = st.Step();
  if (rc == sql::kDone) return std::string();
  if (rc != sql::kRow) return std::nullopt;
  return st.Text(0);
}

// Fills the derived columns of the account's rows that do not have them; a NULL usetype marks such
// a row. Returns false on a database error, and true when there was nothing to do.
bool FillListColumns(sql::Connection& c, int64_t accountId) {
  {
    // A cheap probe before the transaction: usually no row is waiting, and a listing then does not
    // have to open a transaction for writing.
    sql::Statement any(c, "SELECT 1 FROM check_records " + sql::IndexedBy(c, "check_records_unfilled") +
                              "WHERE account_id=? AND usetype IS NULL LIMIT 1");
    any.Bind(1, accountId);
    int rc = any.Step();
    if (rc == sql::kDone) return true;
    if (rc != sql::kRow) return false;
  }
  sql::Transaction tx(c);
  if (!tx) return false;
  // The rows are collected first and updated after the reading statement is gone, because the
  // updates change usetype, the very column that statement selects by.
  std::vector<std::pair<int64_t, ListColumns>> filled;
  {
    sql::Statement get(c, "SELECT id, fpdm, fphm, invoice FROM check_records WHERE account_id=? AND usetype IS NULL");
    get.Bind(1, accountId);
    int rc;
    while ((rc = get.Step()) == sql::kRow) {
      // JSON that cannot be read counts as an empty invoice, so the row is still filled in and one
      // bad record does not make the whole listing fail.
      InvoiceData invoice = InvoiceFromJson(get.Text(3)).value_or(InvoiceData{});
      filled.emplace_back(get.Int(0), ColumnsOf(get.Text(1), get.Text(2), invoice));
    }
    if (rc != sql::kDone) return false;
  }
  for (const auto& [id, cols] : filled) {
    sql::Statement put(c,
                       "UPDATE check_records SET usetype=?, gfmc=?, gfsh=?, xfmc=?, xfsh=?, kprq_day=?, jshj=?, se=?, "
                       "je_cents=?, se_cents=?, jshj_cents=? WHERE id=?");
    put.Bind(1, cols.usetype)
        .Bind(2, cols.gfmc)
        .Bind(3, cols.gfsh)
        .Bind(4, cols.xfmc)
        .Bind(5, cols.xfsh)
        .Bind(6, cols.kprqDay);
    put.Bind(7, cols.jshj).Bind(8, cols.se).Bind(9, cols.amountCents).Bind(10, cols.taxCents).Bind(11, cols.totalCents);
    put.Bind(12, id);
    if (!put.Done()) return false;
  }
  return tx.Commit();
}

// `where` must hold exactly two placeholders, the account first and then the id or the md5. A
// non-empty `md5` decides that it is bound instead of `id`. No matching row and a failed query
// both give nullopt.
std::optional<ListedRecord> ReadOne(sql::Connection& c, const char* where, int64_t accountId, int64_t id,
                                    const std::string& md5) {
  std::optional<ListedRecord> l;
  {
    sql::Statement st(c, std::string(kSelect) + where);
    st.Bind(1, accountId);
    if (md5.empty()) {
      st.Bind(2, id);
    } else {
      st.Bind(2, md5);
    }
    if (st.Step() != sql::kRow) return std::nullopt;
    l = ReadListed(st);
  }
  auto first = FirstCheckDayOf(c, accountId, l->record.fpdm, l->record.fphm, l->record.id);
  if (!first) return std::nullopt;
  l->firstCheckDay = *first;
  return l;
}

}  // namespace

std::string RecordUseType(const std::string& fpdm, const std::string& fphm, const std::string& qrKind) {
  return ListedKindOf(fpdm, fphm, qrKind);
}

bool RecordStore::Open(const std::string& path, std::string* error) {
  db_ = sql::Database::Open(path, error);
  return db_ != nullptr;
}

// Takes one use of the quota and inserts the record in one transaction, so a use is not committed
// without its record. With no quota left nothing is inserted, and the outcome says why.
AddOutcome RecordStore::AddWithQuota(const CheckRecord& r, const RecordFile& file, QuotaKind kind, int64_t now,
                                     const InvoiceMarks& marks) {
  sql::Lease c = db_->Acquire();
  sql::Transaction tx(*c);
  if (!tx) return {};
  AddOutcome out;
  out.quota = TakeQuota(*c, r.accountId, kind);
  if (out.quota != QuotaUse::Used) return out;
  ListColumns cols = ColumnsOf(r.fpdm, r.fphm, r.invoice);
  // 27 columns, 27 placeholders and 27 binds below, in the same order. The derived columns are
  // written at once, so FillListColumns has no work with this row. The reimbursement columns are
  // not named and take the table's defaults.
  sql::Statement st(
      *c,
      "INSERT INTO check_records(account_id, fpdm, fphm, kprq, jym, kpje, sfcy, message, cytime, "
      "invoice, file_key, created_at, md5, file, usetype, gfmc, gfsh, xfmc, xfsh, kprq_day, jshj, se, sfzf, "
      "sfhc, je_cents, se_cents, jshj_cents) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) "
      "RETURNING id");
  st.Bind(1, r.accountId).Bind(2, r.fpdm).Bind(3, r.fphm).Bind(4, r.kprq).Bind(5, r.jym).Bind(6, r.kpje);
  st.Bind(7, int64_t(r.sfcy)).Bind(8, r.message).Bind(9, r.cytime).Bind(10, InvoiceToJson(r.invoice, false));
  st.Bind(11, r.fileKey).Bind(12, now).Bind(13, file.md5).Bind(14, file.file).Bind(15, cols.usetype);
  st.Bind(16, cols.gfmc)
      .Bind(17, cols.gfsh)
      .Bind(18, cols.xfmc)
      .Bind(19, cols.xfsh)
      .Bind(20, cols.kprqDay)
      .Bind(21, cols.jshj);
  st.Bind(22, cols.se).Bind(23, int64_t(marks.sfzf)).Bind(24, int64_t(marks.sfhc)).Bind(25, cols.amountCents);
  st.Bind(26, cols.taxCents).Bind(27, cols.totalCents);
  // From here a failure returns a fresh outcome instead of `out`, whose quota already says Used
  // although nothing has been committed.
  if (st.Step() != sql::kRow) return {};
  out.id = st.Int(0);
  // The second Step runs the INSERT to its end after its one returned row; only then is the
  // transaction committed.
  if (st.Step() != sql::kDone || !tx.Commit()) return {};
  return out;
}

// Stores the result of a repeated check, at the cost of one verification. `agreed` may be null:
// then the check's result, message and time change, and the invoice data from before stays.
QuotaUse RecordStore::ReverifyWithQuota(int64_t accountId, int64_t id, int sfcy, const std::string& message,
                                        const std::string& cytime, const RegisteredInvoice* agreed) {
  sql::Lease c = db_->Acquire();
  sql::Transaction tx(*c);
  if (!tx) return QuotaUse::Failed;
  QuotaUse use = TakeQuota(*c, accountId, QuotaKind::Verification);
  if (use != QuotaUse::Used) return use;
  sql::Statement st(*c, "UPDATE check_records SET sfcy=?, message=?, cytime=? WHERE id=? AND account_id=?");
  st.Bind(1, int64_t(sfcy)).Bind(2, message).Bind(3, cytime).Bind(4, id).Bind(5, accountId);
  // An id that is unknown or belongs to another account changes no row and counts as Failed;
  // returning before Commit leaves the use just taken uncommitted.
  if (!st.Done() || st.Changes() != 1) return QuotaUse::Failed;
  if (agreed) {
    std::string fpdm, fphm;
    {
      // The code and number come from the stored row, not from `agreed`, since they are what the
      // record is filed under and this update leaves them alone.
      sql::Statement get(*c, "SELECT fpdm, fphm FROM check_records WHERE id=?");
      get.Bind(1, id);
      if (get.Step() != sql::kRow) return QuotaUse::Failed;
      fpdm = get.Text(0);
      fphm = get.Text(1);
    }
    ListColumns cols = ColumnsOf(fpdm, fphm, agreed->invoice);
    sql::Statement put(*c,
                       "UPDATE check_records SET invoice=?, usetype=?, gfmc=?, gfsh=?, xfmc=?, xfsh=?, kprq_day=?, "
                       "jshj=?, se=?, sfzf=?, sfhc=?, je_cents=?, se_cents=?, jshj_cents=? WHERE id=?");
    put.Bind(1, InvoiceToJson(agreed->invoice, false)).Bind(2, cols.usetype).Bind(3, cols.gfmc).Bind(4, cols.gfsh);
    put.Bind(5, cols.xfmc).Bind(6, cols.xfsh).Bind(7, cols.kprqDay).Bind(8, cols.jshj).Bind(9, cols.se);
    put.Bind(10, int64_t(agreed->marks.sfzf)).Bind(11, int64_t(agreed->marks.sfhc)).Bind(12, cols.amountCents);
    put.Bind(13, cols.taxCents).Bind(14, cols.totalCents).Bind(15, id);
    if (!put.Done()) return QuotaUse::Failed;
  }
  if (!tx.Commit()) return QuotaUse::Failed;
  return QuotaUse::Used;
}

// Works across all accounts: the void and reversal state belongs to the invoice, not to who
// checked it. Records whose check did not agree are passed over. Returns how many rows were
// updated, or nullopt on failure.
std::optional<int64_t> RecordStore::SetMarks(const std::string& fpdm, const std::string& fphm, bool voided,
                                             bool reversed, bool clear) {
  sql::Lease c = db_->Acquire();
  // Explicitly numbered from ?4, as the lower numbers belong to kSetMarks and are bound by
  // BindMarkChange.
  sql::Statement st(
      *c,
      (std::string("UPDATE check_records SET ") + sql::kSetMarks + " WHERE fpdm=?4 AND fphm=?5 AND sfcy=?6").c_str());
  sql::BindMarkChange(st, voided, reversed, clear);
  st.Bind(4, fpdm).Bind(5, fphm).Bind(6, int64_t(kCheckAgrees));
  if (!st.Done()) return std::nullopt;
  return st.Changes();
}

// Takes a use without storing a record. TakeQuota is a single statement, so it needs no
// transaction here.
QuotaUse RecordStore::UseQuota(int64_t accountId, QuotaKind kind) {
  sql::Lease c = db_->Acquire();
  return TakeQuota(*c, accountId, kind);
}

std::optional<ListedRecord> RecordStore::ForAccount(int64_t accountId, int64_t id) {
  sql::Lease c = db_->Acquire();
  return ReadOne(*c, "WHERE account_id=? AND id=?", accountId, id, "");
}

std::optional<ListedRecord> RecordStore::ForAccountAndFile(int64_t accountId, const std::string& md5) {
  if (md5.empty()) return std::nullopt;  // records without an upload share no file
  sql::Lease c = db_->Acquire();
  // The same file may have been uploaded more than once; the newest record wins. The 0 is a
  // filler, as a non-empty md5 is bound in place of the id.
  return ReadOne(*c, "WHERE account_id=? AND md5=? ORDER BY id DESC LIMIT 1", accountId, 0, md5);
}

std::optional<std::string> RecordStore::FirstCheckDay(int64_t accountId, const std::string& fpdm,
                                                      const std::string& fphm, int64_t beforeId) {
  sql::Lease c = db_->Acquire();
  return FirstCheckDayOf(*c, accountId, fpdm, fphm, beforeId);
}

std::optional<RecordPage> RecordStore::List(int64_t accountId, const RecordFilter& filter, int64_t offset,
                                            int64_t limit, bool totals) {
  sql::Lease c = db_->Acquire();
  // Has to come before the queries, which filter and sum on the derived columns, and before the
  // snapshot below, because it may open a writing transaction of its own on this connection.
  if (!FillListColumns(*c, accountId)) return std::nullopt;
  Where where = WhereOf(filter);
  sql::Transaction read(*c, false);  // count and page from one snapshot
  if (!read) return std::nullopt;
  // No filter pages on the narrow account index and sums on the narrow sums index; a number is looked up
  // by its own index; any other filter scans the list index.
  const char* index = !filter.fphm.empty()   ? "check_records_number"
                      : where.values.empty() ? "check_records_account"
                                             : "check_records_listing";
  const std::string from = "FROM check_records " + sql::IndexedBy(*c, index);
  // With a filter, the sums must go through the same index as the page; the sums index is used
  // just for the unfiltered case.
  const std::string countFrom =
      totals && where.values.empty() ? "FROM check_records " + sql::IndexedBy(*c, "check_records_sums") : from;
  sql::Statement count(*c, (totals ? std::string(kTotals) : std::string("SELECT COUNT(*) ")) + countFrom + where.sql);
  where.BindTo(count, accountId);
  if (count.Step() != sql::kRow) return std::nullopt;
  RecordPage page;
  page.total = count.Int(0);
  // Column 0 is the count in both forms of the query; the three sums follow it only when kTotals
  // was selected.
  if (totals) page.totals = RecordTotals{page.total, count.Int(1), count.Int(2), count.Int(3)};
  std::vector<int64_t> ids;
  {
    // Ids alone are selected here, so the rows skipped by OFFSET are not read with their invoice
    // JSON. Newest first, and the loop below keeps that order.
    sql::Statement get(*c, "SELECT id " + from + where.sql + " ORDER BY id DESC LIMIT ? OFFSET ?");
    int next = where.BindTo(get, accountId);
    get.Bind(next, limit).Bind(next + 1, offset);
    int rc;
    while ((rc = get.Step()) == sql::kRow) ids.push_back(get.Int(0));
    if (rc != sql::kDone) return std::nullopt;
  }
  for (int64_t id : ids) {
    // No account condition is needed: the ids come from the query above, which is already limited
    // to the account.
    sql::Statement get(*c, std::string(kSelect) + "WHERE id=?");
    get.Bind(1, id);
    if (get.Step() != sql::kRow) return std::nullopt;
    page.records.push_back(ReadListed(get));
    ListedRecord& l = page.records.back();
    auto first = FirstCheckDayOf(*c, accountId, l.record.fpdm, l.record.fphm, l.record.id);
    if (!first) return std::nullopt;
    l.firstCheckDay = *first;
  }
  read.Commit();
  return page;
}

// Marks or unmarks the records and gives one outcome per id, in the order of `ids`. Refusals do
// not stop the others, but a database error gives up the whole batch before Commit. An id listed
// twice sees its own earlier change: marking 7 and 7 gives done, then already reimbursed.
std::optional<std::vector<MarkOutcome>> RecordStore::SetReimbursed(int64_t accountId, const std::vector<int64_t>& ids,
                                                                   bool reimbursed, bool confirmed,
                                                                   const std::string& time) {
  sql::Lease c = db_->Acquire();
  // A request on another connection (or instance) waits, so two requests never both find the invoice
  // unmarked: SQLite's transaction holds the write lock, and PostgreSQL locks the account's row.
  sql::Transaction tx(*c);
  if (!tx) return std::nullopt;
  if (c->dialect() == sql::Dialect::Postgres) {
    sql::Statement lock(*c, "SELECT id FROM accounts WHERE id=? FOR UPDATE");
    lock.Bind(1, accountId);
    if (lock.Step() == sql::kError) return std::nullopt;
  }
  std::vector<MarkOutcome> outcomes;
  for (int64_t id : ids) {
    MarkOutcome out;
    out.id = id;
    std::string fpdm, fphm, bxTime;
    int sfcy = 0, sfbx = 0;
    {
      sql::Statement get(
          *c, "SELECT fpdm, fphm, sfcy, sfbx, message, bx_time FROM check_records WHERE id=? AND account_id=?");
      get.Bind(1, id).Bind(2, accountId);
      int rc = get.Step();
      if (rc != sql::kRow && rc != sql::kDone) return std::nullopt;
      // The query asks for id and account together, so another account's record looks the same as
      // one that does not exist.
      if (rc == sql::kDone) {
        out.result = MarkResult::kUnknown;
        outcomes.push_back(out);
        continue;
      }
      fpdm = get.Text(0);
      fphm = get.Text(1);
      sfcy = int(get.Int(2));
      sfbx = int(get.Int(3));
      // Kept in the outcome just for the refusals that rest on the check's result; the other paths
      // clear it.
      out.message = get.Text(4);
      bxTime = get.Text(5);
    }
    // Unmarking touches this record alone and asks neither for an agreeing check nor for
    // confirmation. It also clears the time and the confirmed flag, so a later mark starts fresh.
    if (!reimbursed) {
      if (sfbx == 0) {
        out.result = MarkResult::kNotReimbursed;
      } else {
        sql::Statement put(*c, "UPDATE check_records SET sfbx=0, bx_time='', bx_confirmed=0 WHERE id=?");
        put.Bind(1, id);
        if (!put.Done()) return std::nullopt;
      }
      out.message.clear();
      outcomes.push_back(out);
      continue;
    }
    // This record, or any other of the same invoice (a record without a number is only itself).
    std::optional<std::string> markedDay;
    // An optional, not a plain text: a mark with an empty time still counts as marked, with "" as
    // its day.
    if (sfbx == 1) markedDay = bxTime.substr(0, 10);
    if (!markedDay && !fphm.empty()) {
      // Finds a mark under another record id. A 20-digit number matches whatever the code is; a
      // shorter one needs the same code too, as it may repeat under different codes.
      sql::Statement marked(*c, "SELECT substr(bx_time,1,10) FROM check_records " +
                                    sql::IndexedBy(*c, "check_records_number") + "WHERE " + kSameInvoice +
                                    " AND sfbx=1 ORDER BY id LIMIT 1");
      marked.Bind(1, accountId).Bind(2, fphm).Bind(3, fpdm);
      int rc = marked.Step();
      if (rc != sql::kRow && rc != sql::kDone) return std::nullopt;
      if (rc == sql::kRow) markedDay = marked.Text(0);
    }
    if (markedDay) {
      out.result = MarkResult::kAlreadyReimbursed;
      out.day = *markedDay;
      out.message.clear();
      outcomes.push_back(out);
      continue;
    }
    // Tested after the search for an earlier mark, so confirming can override a missing or
    // disagreeing check but never a second reimbursement of the same invoice.
    if (sfcy != kCheckAgrees && !confirmed) {
      out.result = sfcy == kCheckNotYet ? MarkResult::kNotVerified : MarkResult::kDisagrees;
      outcomes.push_back(out);
      continue;
    }
    sql::Statement put(*c, "UPDATE check_records SET sfbx=1, bx_time=?, bx_confirmed=? WHERE id=?");
    // bx_confirmed becomes 1 just when the mark rests on the user's confirmation; an agreeing
    // record stores 0 even if the request carried confirm=1.
    put.Bind(1, time).Bind(2, int64_t(sfcy != kCheckAgrees)).Bind(3, id);
    if (!put.Done()) return std::nullopt;
    out.message.clear();
    outcomes.push_back(out);
  }
  // The outcomes are handed out only once the marks are committed, so a reported "done" is never
  // one that was lost.
  if (!tx.Commit()) return std::nullopt;
  return outcomes;
}

}  // namespace quillet::server
