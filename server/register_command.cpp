/*
 * Carries out two console commands against the service's database: marking one registered invoice,
 * and registering invoice files with optional marks. Both open the registry and the records over
 * one shared database handle, and both change marks through the same helper, registry first and
 * then records. Registering reads each file, in a worker process or in this one, stores the
 * invoice it finds and then applies the marks. Results go to the given stream as text, and the
 * return value is the exit status: 0 for success, 1 for a refused input or file, 2 for a database
 * failure.
 */
#include "server/register_command.h"

#include <chrono>
#include <memory>

#include "extract/invoice_reader.h"
#include "invoice/code_rules.h"
#include "server/check_records.h"
#include "server/extraction_pool.h"
#include "server/record_store.h"
#include "server/sqlite_registry.h"

namespace quillet::server {
namespace {

// The registry and the records of one database, opened for changing marks.
struct MarkTargets {
  SqliteInvoiceRegistry registry;
  RecordStore records;

  bool Open(const std::string& database, bool withRecords, std::FILE* out) {
    (void)withRecords;  // opening makes every table, the records' too
    std::string error;
    std::shared_ptr<sql::Database> db = sql::Database::Open(database, &error, 1);
    if (!db) {
      std::fprintf(out, "quillet-service: %s\n", error.c_str());
      return false;
    }
    // Both stores get the same handle, and neither is opened on the failure path above, so they
    // may be used only after this returns true.
    registry.Open(db);
    records.Open(db);
    return true;
  }

  // The registry first: a record is marked only for an invoice that is registered.
  int Mark(const std::string& code, const std::string& number, const InvoiceMarkChange& m, std::string* said) {
    const int registered = registry.SetMarks(code, number, m.voided, m.reversed, m.clear);
    // Zero (not registered) and negative (failed) go back unchanged, because MarkInvoice turns
    // them into exit statuses 1 and 2. The records are not touched in either case.
    if (registered <= 0) return registered;
    auto changed = records.SetMarks(code, number, m.voided, m.reversed, m.clear);
    if (!changed) return -1;
    *said = std::string(m.clear                  ? "marks cleared"
                        : m.voided && m.reversed ? "marked voided and reversed"
                        : m.voided               ? "marked voided"
                                                 : "marked reversed") +
            " (" + std::to_string(*changed) + " records)";
    // An invoice that no record has verified still counts as marked: the text then ends in "(0
    // records)".
    return 1;
  }
};

std::string DatabaseOf(const ServerSettings& settings) {
  return settings.database.empty() ? DefaultDatabasePath() : settings.database;
}

}  // namespace

int MarkInvoice(const ServerSettings& settings, const std::string& code, const std::string& number,
                const InvoiceMarkChange& marks, std::FILE* out) {
  const std::string name = code.empty() ? number : code + " " + number;
  // Checked before the database is opened, so a mistyped number ends with 1 and touches nothing.
  if (!IsValidCodeAndNumber(code, number)) {
    std::fprintf(out, "%s: not an invoice code and number\n", name.c_str());
    return 1;
  }
  MarkTargets targets;
  if (!targets.Open(DatabaseOf(settings), true, out)) return 2;
  std::string said;
  const int marked = targets.Mark(code, number, marks, &said);
  if (marked < 0) {
    std::fprintf(out, "%s: not marked: the database refused the change\n", name.c_str());
    return 2;
  }
  if (marked == 0) {
    std::fprintf(out, "%s: not registered\n", name.c_str());
    return 1;
  }
  std::fprintf(out, "%s: %s\n", name.c_str(), said.c_str());
  return 0;
}

int RegisterInvoiceFiles(const ServerSettings& settings, const std::vector<std::string>& files, std::FILE* out,
                         const InvoiceMarkChange& marks) {
  MarkTargets targets;
  if (!targets.Open(DatabaseOf(settings), marks.any(), out)) return 2;
  SqliteInvoiceRegistry& registry = targets.registry;
  // Read as the service reads uploads: in a worker with the same limits, so one hostile file costs its
  // own line only. Without a worker program (in-process callers), read here.
  std::unique_ptr<ExtractionPool> pool;
  if (!settings.extractProgram.empty()) {
    ExtractionLimits limits = ExtractionLimitsOf(settings);
    // The loop below hands over one file at a time and waits for its result, so more workers would
    // sit idle.
    limits.workers = 1;
    pool = std::make_unique<ExtractionPool>(
        limits, [out](const std::string& line) { std::fprintf(out, "quillet-service: %s\n", line.c_str()); });
  }
  // Exactly one of pool and reader is set, and the loop relies on it when it dereferences the
  // reader.
  std::unique_ptr<InvoiceReader> reader = pool ? nullptr : std::make_unique<InvoiceReader>();
  int failed = 0;
  for (const auto& file : files) {
    InvoiceReadResult result;
    if (pool) {
      Extraction read = pool->Extract(file);
      result = read.result;
      if (read.status != ExtractionStatus::Read) result.error = read.Reason();
    } else {
      result = reader->Read(file);
    }
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    if (!result.invoice) {
      std::fprintf(out, "%s: not registered: %s\n", file.c_str(), result.error.c_str());
      ++failed;
    } else if (!registry.Register(*result.invoice, file, now)) {
      std::fprintf(out, "%s: not registered: the database refused the entry\n", file.c_str());
      ++failed;
    } else {
      const auto& d = *result.invoice;
      std::string said;
      // The invoice stays registered when its marks fail. The line then reports both, and the file
      // counts once as failed.
      if (marks.any() && targets.Mark(d.code, d.number, marks, &said) <= 0) {
        said = "not marked: the database refused the change";
        ++failed;
      }
      std::fprintf(out, "%s: registered %s%s%s, %s, total %s%s%s\n", file.c_str(), d.code.c_str(),
                   d.code.empty() ? "" : " ", d.number.c_str(), d.issueDate.c_str(),
                   d.total.empty() ? d.amount.c_str() : d.total.c_str(), said.empty() ? "" : "; ", said.c_str());
    }
    std::fflush(out);
  }
  // The count is reduced to a status: three failed files still give 1, which keeps 2 for a
  // database that did not open.
  return failed ? 1 : 0;
}

}  // namespace quillet::server
