/*
 * Stores what was extracted from each library file in FPDATA and answers searches over FP and
 * FPDATA, joined by digest. The two writers change the data row first and the file's load state
 * second inside one transaction, so both statements must succeed before the commit. The readers
 * turn a LibrarySearch into one Conditions object and use its clause and its values together,
 * which makes List, ListAll, Count and Totals agree on the matching files. Rows are read by column
 * position, so each SELECT list and its reading code have to change together. Nothing but the
 * database path is kept between calls.
 */
#include "library/invoice_index.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "common/dates.h"
#include "library/store_connection.h"
#include "library/store_ops.h"

namespace quillet {
namespace {

using namespace store_ops;

// Files with their data; the two sub-queries count the files of the same invoice and find the first of
// them (an invoice is known by code and number; a file without a number has no copies).
constexpr const char* kEntryColumns =
    "SELECT FP.ID, FP.MD5, FP.ISLOAD, FP.PATH, FP.FILETYPE, FP.OPENDATE, D.MD5, D.RECORDID, D.FPZL, D.FPDM,"
    " D.FPHM, D.KPRQ, D.XFMC, D.XFSH, D.GFMC, D.GFSH, D.JE, D.SE, D.JSHJ, D.TQSJ, D.SFCY, D.MESSAGE,"
    " CASE WHEN D.FPHM <> '' THEN (SELECT count(DISTINCT D2.MD5) FROM FPDATA D2 JOIN FP F2 ON F2.MD5 = D2.MD5"
    "   WHERE D2.FPHM = D.FPHM AND D2.FPDM = D.FPDM) ELSE 1 END,"
    " CASE WHEN D.FPHM <> '' THEN (SELECT min(F2.ID) FROM FPDATA D2 JOIN FP F2 ON F2.MD5 = D2.MD5"
    "   WHERE D2.FPHM = D.FPHM AND D2.FPDM = D.FPDM) ELSE FP.ID END,"
    " FP.SIGNATURE"
    " FROM FP LEFT JOIN FPDATA D ON D.MD5 = FP.MD5";

// ReadInvoice reads these fifteen columns by position. kEntryColumns repeats them in the same
// order from its column 6 on, so a column added or moved here must be changed in all three places.
constexpr const char* kDataColumns =
    "SELECT MD5, RECORDID, FPZL, FPDM, FPHM, KPRQ, XFMC, XFSH, GFMC, GFSH, JE, SE, JSHJ, TQSJ, SFCY FROM FPDATA";

// The data columns from `first` on, in kDataColumns' order.
ExtractedInvoice ReadInvoice(const Statement& st, int first) {
  ExtractedInvoice d;
  // Find passes 0 and Query passes 6, because the joined rows begin with six FP columns.
  int i = first;
  d.md5 = st.Text(i++);
  d.recordId = sqlite3_column_int64(st.Get(), i++);
  d.kind = st.Text(i++);
  d.code = st.Text(i++);
  d.number = st.Text(i++);
  d.issueDate = st.Text(i++);
  d.sellerName = st.Text(i++);
  d.sellerTaxNumber = st.Text(i++);
  d.buyerName = st.Text(i++);
  d.buyerTaxNumber = st.Text(i++);
  d.amount = st.Text(i++);
  d.tax = st.Text(i++);
  d.total = st.Text(i++);
  d.extractedAt = st.Text(i++);
  d.checkState = st.Int(i++);
  return d;
}

// LIKE pattern for "contains `text`", with the pattern's own characters escaped.
std::string ContainsPattern(const std::string& text) {
  // "5%_" becomes "%5\%\_%", which finds the literal text 5%_ anywhere in the value. The backslash
  // is escaped too, since the queries name it as their ESCAPE character; without that it would
  // swallow the character after it.
  std::string out = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out + "%";
}

// The number, seller and amount conditions name the alias D, so a query using the result must join
// FPDATA as D. Under the LEFT JOIN a file without a data row has NULL there, which satisfies none
// of the three, so setting one of them drops such files.
Conditions ConditionsOf(const LibrarySearch& s) {
  Conditions c;
  AddFileConditions(s.files, c);
  if (!s.number.empty()) c.AddText("D.FPHM LIKE ? ESCAPE '\\'", ContainsPattern(s.number));
  // The char(1) between name and tax number stops a match from running across the two: a name
  // ending in "12" followed by a number starting with "34" is not found by "1234".
  if (!s.seller.empty()) {
    // One pattern for both columns: bound twice through a sub-select would cost more than the text.
    c.AddText("(D.XFMC || char(1) || D.XFSH) LIKE ? ESCAPE '\\'", ContainsPattern(s.seller));
  }
  if (!s.amount.empty()) {
    // A text that is no amount matches nothing (NaN never compares equal).
    const double value = ParseAmountText(s.amount).value_or(std::nan(""));
    // Stored texts become floating-point numbers, so the comparison allows half a cent: 1234.5
    // finds "1234.50", while "1234.51" is 0.01 away and stays out. The final 2 stands for the two
    // placeholders that take the same value.
    c.AddReal("(abs(CAST(D.JSHJ AS REAL) - ?) < 0.005 OR abs(CAST(D.JE AS REAL) - ?) < 0.005)", value, 2);
  }
  return c;
}

}  // namespace

// Copies digits, dots and minus signs, skips separators and non-ASCII bytes, and gives up at other
// characters. "1,234.50" is reduced to "1234.50" and yields 1234.5; "12a" fails at the letter.
std::optional<double> ParseAmountText(const std::string& text) {
  std::string digits;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((c >= '0' && c <= '9') || c == '.' || c == '-') {
      digits += c;
    } else if (c == ',' || c == ' ') {
      continue;
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      continue;  // currency signs such as ¥ (any multibyte character of the code page)
    } else {
      return std::nullopt;
    }
  }
  // Text made up only of separators or a currency sign leaves nothing to convert.
  if (digits.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(digits.c_str(), &end);
  // The conversion must use up the whole text: "1.2.3" stops at the second dot and "-" converts
  // nothing, so both are refused. A digit string too long for a double becomes infinity and is
  // refused as well.
  if (!end || *end != '\0' || !std::isfinite(value)) return std::nullopt;
  return value;
}

InvoiceIndex::InvoiceIndex(std::string dbPath) : path_(std::move(dbPath)) {}

bool InvoiceIndex::RecordExtracted(const ExtractedInvoice& d) const {
  StoreConnection conn(path_, StoreAccess::kWrite);
  if (!conn.Ok()) {
    WriteFailed(path_, kOpenFail, conn);
    return false;
  }
  Transaction tx(conn);
  bool ok = tx.Begun();
  if (ok) {
    // SQLite evaluates the VALUES before REPLACE deletes the old row, so the sub-select still sees
    // the file's previous check state. A new state of 2 is stored as 2; a 0 becomes NULL and falls
    // back to the old state, or to 0 when there was no row. The empty MESSAGE clears the reason of
    // an earlier failure.
    Statement st(conn,
                 "INSERT OR REPLACE INTO FPDATA (MD5, RECORDID, FPZL, FPDM, FPHM, KPRQ, XFMC, XFSH, GFMC, GFSH, JE,"
                 " SE, JSHJ, MESSAGE, TQSJ, SFCY) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '', ?,"
                 " coalesce(nullif(?, 0), (SELECT SFCY FROM FPDATA WHERE MD5 = ?), 0))");
    // The counter follows the order of the placeholders: the digest, the record number, eleven
    // texts, the time, the check state, and the digest again for the sub-select.
    int i = 0;
    for (const std::string* text : {&d.md5}) st.Bind(++i, *text);
    st.Bind(++i, (long long)d.recordId);
    for (const std::string* text : {&d.kind, &d.code, &d.number, &d.issueDate, &d.sellerName, &d.sellerTaxNumber,
                                    &d.buyerName, &d.buyerTaxNumber, &d.amount, &d.tax, &d.total})
      st.Bind(++i, *text);
    // The time of recording is stored; the caller's extractedAt is not used.
    st.Bind(++i, NowText());
    st.Bind(++i, (long long)d.checkState);
    st.Bind(++i, d.md5);
    ok = st.Ok() && st.Step() == SQLITE_DONE;
  }
  if (ok) {
    // A digest that has no FP row changes nothing here and still counts as success, so its data
    // row is committed.
    Statement st(conn, "UPDATE FP SET ISLOAD=1 where MD5=?");
    st.Bind(1, d.md5);
    ok = st.Ok() && st.Step() == SQLITE_DONE;
  }
  if (ok && tx.Commit()) return true;
  WriteFailed(path_, "modify FP fail: ", conn);
  return false;
}

bool InvoiceIndex::RecordFailed(const std::string& md5, const std::string& reason) const {
  StoreConnection conn(path_, StoreAccess::kWrite);
  if (!conn.Ok()) {
    WriteFailed(path_, kOpenFail, conn);
    return false;
  }
  Transaction tx(conn);
  bool ok = tx.Begun();
  if (ok) {
    // REPLACE drops the old row and only three columns are given, so the earlier number, amounts
    // and check state fall back to the column defaults.
    Statement st(conn, "INSERT OR REPLACE INTO FPDATA (MD5, MESSAGE, TQSJ) VALUES (?, ?, ?)");
    st.Bind(1, md5);
    st.Bind(2, reason);
    st.Bind(3, NowText());
    ok = st.Ok() && st.Step() == SQLITE_DONE;
  }
  if (ok) {
    Statement st(conn, "UPDATE FP SET ISLOAD=2 where MD5=?");
    st.Bind(1, md5);
    ok = st.Ok() && st.Step() == SQLITE_DONE;
  }
  if (ok && tx.Commit()) return true;
  WriteFailed(path_, "modify FP fail: ", conn);
  return false;
}

// Asking for a non-empty number passes over rows written by RecordFailed, which carry only a
// reason and a time. An invoice recorded without a number is not returned either.
std::optional<ExtractedInvoice> InvoiceIndex::Find(const std::string& md5) const {
  std::optional<ExtractedInvoice> found;
  RunQuery(
      path_, std::string(kDataColumns) + " where MD5=? and FPHM <> ''", "fp: ", [&](Statement& st) { st.Bind(1, md5); },
      [&](const Statement& st) { found = ReadInvoice(st, 0); });
  return found;
}

std::vector<LibraryEntry> InvoiceIndex::Query(const LibrarySearch& search, long long limit, long long offset) const {
  std::vector<LibraryEntry> rows;
  const Conditions c = ConditionsOf(search);
  RunQuery(
      path_, std::string(kEntryColumns) + c.Where() + " ORDER BY FP.ID limit ? offset ?", "fp: ",
      [&](Statement& st) {
        // Bind returns the index of the last placeholder it filled, so the page values come after
        // the search values: with three of those, limit is 4 and offset is 5.
        int i = c.Bind(st);
        st.Bind(i + 1, limit);
        st.Bind(i + 2, offset);
      },
      [&](const Statement& st) {
        LibraryEntry e;
        e.file.id = st.Text(0);
        e.file.md5 = st.Text(1);
        e.file.isLoad = st.Int(2);
        e.file.path = st.Text(3);
        e.file.fileType = st.Text(4);
        e.file.openDate = st.Text(5);
        // Column 10 is the invoice number. It is empty when the file has no data row or its
        // extraction failed, and the invoice then stays unset.
        if (!st.Text(10).empty()) e.invoice = ReadInvoice(st, 6);
        e.failure = st.Text(21);
        // Counts distinct digests, so two FP rows of the same content are one copy.
        e.copies = st.Int(22);
        // Column 23 holds the lowest FP ID among the files of this invoice. With copies at 4 and
        // 9, row 4 is the first copy and row 9 is not; a file without a number is compared with
        // its own ID and is first.
        e.firstCopy = sqlite3_column_int64(st.Get(), 23) == sqlite3_column_int64(st.Get(), 0);
        e.file.signature = st.Text(24);
        rows.push_back(std::move(e));
      });
  return rows;
}

std::vector<LibraryEntry> InvoiceIndex::List(const LibrarySearch& search) const {
  const long long pageSize = search.files.pageSize;
  // Page 3 of size 10 skips 20 rows; a page number of 1 or less starts at the beginning. The 1LL
  // widens the product so that it cannot overflow int.
  const long long offset = search.files.pageNumber > 1 ? (search.files.pageNumber - 1LL) * pageSize : 0;
  return Query(search, pageSize, offset);
}

// SQLite takes a negative LIMIT as no limit.
std::vector<LibraryEntry> InvoiceIndex::ListAll(const LibrarySearch& search) const { return Query(search, -1, 0); }

int InvoiceIndex::Count(const LibrarySearch& search) const {
  int count = 0;
  const Conditions c = ConditionsOf(search);
  bool opened = RunQuery(
      path_, "SELECT count(*) FROM FP LEFT JOIN FPDATA D ON D.MD5 = FP.MD5" + c.Where(),
      "fp: ", [&](Statement& st) { c.Bind(st); }, [&](const Statement& st) { count = st.Int(0); });
  return opened ? count : -1;
}

std::optional<LibraryTotals> InvoiceIndex::Totals(const LibrarySearch& search) const {
  LibraryTotals totals;
  const Conditions c = ConditionsOf(search);
  // Amounts are plain decimal texts: each is rounded to whole cents before adding, so the sums are exact.
  bool opened = RunQuery(
      path_,
      "SELECT count(*), TOTAL(ROUND(CAST(D.JE AS REAL) * 100)), TOTAL(ROUND(CAST(D.SE AS REAL) * 100)),"
      " TOTAL(ROUND(CAST(D.JSHJ AS REAL) * 100)) FROM FP LEFT JOIN FPDATA D ON D.MD5 = FP.MD5" +
          c.Where(),
      "fp: ", [&](Statement& st) { c.Bind(st); },
      [&](const Statement& st) {
        totals.count = st.Int(0);
        // TOTAL gives 0.0 rather than NULL when nothing matches or no amounts exist, so the sums
        // can be read directly as whole cents.
        totals.amountCents = sqlite3_column_int64(st.Get(), 1);
        totals.taxCents = sqlite3_column_int64(st.Get(), 2);
        totals.totalCents = sqlite3_column_int64(st.Get(), 3);
      });
  if (!opened) return std::nullopt;
  return totals;
}

// Compares with the lowest ID of the given digest, since one content may have several FP rows. If
// A has rows 3 and 8 and B, of the same invoice, has row 5, asking for B gives row 3 and asking
// for A gives nothing.
std::optional<FpRecord> InvoiceIndex::EarlierCopyOf(const std::string& md5) const {
  std::optional<FpRecord> first;
  RunQuery(
      path_,
      "SELECT F2.ID, F2.MD5, F2.ISLOAD, F2.PATH, F2.FILETYPE, F2.OPENDATE FROM FPDATA D"
      " JOIN FPDATA D2 ON D2.FPHM = D.FPHM AND D2.FPDM = D.FPDM AND D2.MD5 <> D.MD5"
      " JOIN FP F2 ON F2.MD5 = D2.MD5"
      " WHERE D.MD5 = ? AND D.FPHM <> '' AND F2.ID < (SELECT min(ID) FROM FP WHERE MD5 = D.MD5)"
      " ORDER BY F2.ID limit 1",
      "fp: ", [&](Statement& st) { st.Bind(1, md5); },
      [&](const Statement& st) {
        FpRecord r;
        r.id = st.Text(0);
        r.md5 = st.Text(1);
        r.isLoad = st.Int(2);
        r.path = st.Text(3);
        r.fileType = st.Text(4);
        r.openDate = st.Text(5);
        first = r;
      });
  return first;
}

// Works from the passed values rather than a stored row, so it can be asked before
// RecordExtracted. A check state of 1 or 2 counts as verified, whether or not the service agreed.
std::optional<FpRecord> InvoiceIndex::VerifiedCopyOf(const ExtractedInvoice& d) const {
  if (d.number.empty()) return std::nullopt;
  std::optional<FpRecord> first;
  RunQuery(
      path_,
      "SELECT F.ID, F.MD5, F.ISLOAD, F.PATH, F.FILETYPE, F.OPENDATE FROM FPDATA D JOIN FP F ON F.MD5 = D.MD5"
      " WHERE D.FPHM = ? AND D.FPDM = ? AND (D.FPZL = ? OR D.FPZL = '' OR ? = '') AND D.MD5 <> ? AND D.SFCY <> 0"
      " ORDER BY F.ID limit 1",
      "fp: ",
      [&](Statement& st) {
        st.Bind(1, d.number);
        st.Bind(2, d.code);
        st.Bind(3, d.kind);
        // The third value is compared with the stored kind; the fourth only tests whether the
        // caller's kind is empty.
        st.Bind(4, d.kind);
        st.Bind(5, d.md5);
      },
      [&](const Statement& st) {
        FpRecord r;
        r.id = st.Text(0);
        r.md5 = st.Text(1);
        r.isLoad = st.Int(2);
        r.path = st.Text(3);
        r.fileType = st.Text(4);
        r.openDate = st.Text(5);
        first = r;
      });
  return first;
}

}  // namespace quillet
