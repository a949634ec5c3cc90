#pragma once
// What the service extracted from the library's files (table FPDATA of pim.db, one row per file digest),
// kept beside the files (table FP) so that the library can be searched by invoice number, seller or
// amount without the service, and two different files of one invoice (same code and number) are seen as
// copies of each other.
//
// Thread rules as LocalStore: nothing but the database path is held; every operation opens its own
// connection (or borrows its thread's HeldStoreConnection). An extraction's outcome is written in one transaction
// together with the file's load state, so a file is never seen done without its data (or failed without its reason).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "library/local_store.h"

namespace quillet {

// The invoice data of one file as the service read it. Texts in the active code page; amounts are plain
// decimal texts ("1234.50").
struct ExtractedInvoice {
  std::string md5;
  int64_t recordId = 0;  // the service's record of the extraction
  std::string kind;      // the QR text's kind ("01", "10", "31", ...)
  std::string code;      // empty for fully digital invoices
  std::string number;
  std::string issueDate;  // YYYY-MM-DD
  std::string sellerName;
  std::string sellerTaxNumber;
  std::string buyerName;
  std::string buyerTaxNumber;
  std::string amount;  // without tax
  std::string tax;
  std::string total;        // with tax
  std::string extractedAt;  // "YYYY-MM-DD HH:MM:SS", set when recorded
  int checkState = 0;       // the service's verification of it: 0 none, 1 agrees, 2 disagrees
};

// One library file with what is known about its invoice.
struct LibraryEntry {
  FpRecord file;
  std::optional<ExtractedInvoice> invoice;  // set once extracted
  std::string failure;                      // why the last extraction failed, when it did
  int copies = 1;                           // files in the library that hold this invoice (1: no duplicate)
  bool firstCopy = true;                    // this file was added before every other copy
};

// A file filter plus conditions on the extracted data; an empty text asks for nothing.
struct LibrarySearch {
  FileFilter files;
  std::string number;  // part of the invoice number
  std::string seller;  // part of the seller's name or tax number
  std::string amount;  // total with tax or amount without tax, to the cent ("1,234.5" and "¥1234.50" alike)
};

struct LibraryTotals {
  int count = 0;
  int64_t amountCents = 0, taxCents = 0, totalCents = 0;  // 金额, 税额, 价税合计
};

class InvoiceIndex {
 public:
  explicit InvoiceIndex(std::string dbPath);
  explicit InvoiceIndex(const LocalStore& store) : InvoiceIndex(store.DbPath()) {}

  // The data of `invoice.md5`'s file and its state "processed" (ISLOAD 1), together. A check state of 0
  // keeps the one the file had: extracting a verified file again does not make it unverified.
  bool RecordExtracted(const ExtractedInvoice& invoice) const;
  // The file's state "failed" (ISLOAD 2) and the reason, together; earlier data of the file is dropped.
  bool RecordFailed(const std::string& md5, const std::string& reason) const;
  std::optional<ExtractedInvoice> Find(const std::string& md5) const;

  // One page of the matching files, in the order they were added (filter.files's page and page size).
  std::vector<LibraryEntry> List(const LibrarySearch& search) const;
  // The number of matching files; -1 when the database cannot be opened.
  int Count(const LibrarySearch& search) const;
  // The number of matching files and the sums of their invoices' amounts in cents (files not extracted
  // add nothing); nullopt when the database cannot be opened.
  std::optional<LibraryTotals> Totals(const LibrarySearch& search) const;
  // Every matching file (for exports), in the order they were added.
  std::vector<LibraryEntry> ListAll(const LibrarySearch& search) const;

  // The file added first of those that hold the same invoice as `md5`'s file, when that is another file.
  std::optional<FpRecord> EarlierCopyOf(const std::string& md5) const;
  // The first file added of the other files whose invoice (kind, code and number) the service has
  // verified already; nullopt for an invoice without a number. A kind left empty matches any.
  std::optional<FpRecord> VerifiedCopyOf(const ExtractedInvoice& invoice) const;

 private:
  std::vector<LibraryEntry> Query(const LibrarySearch& search, long long limit, long long offset) const;
  std::string path_;
};

// "1,234.50", "¥1234.5", " 1234.500 " → 1234.5; nullopt when the text is no amount.
std::optional<double> ParseAmountText(const std::string& text);

}  // namespace quillet
