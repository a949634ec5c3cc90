#include "server/register_command.h"

#include <chrono>
#include <memory>

#include "extract/invoice_reader.h"
#include "server/extraction_pool.h"
#include "server/sqlite_registry.h"

namespace quillet::server {

int RegisterInvoiceFiles(const ServerSettings& settings, const std::vector<std::string>& files, std::FILE* out) {
  std::string database = settings.database.empty() ? DefaultDatabasePath() : settings.database;
  SqliteInvoiceRegistry registry;
  std::string error;
  if (!registry.Open(database, &error)) {
    std::fprintf(out, "quillet-service: %s\n", error.c_str());
    return 2;
  }
  // Read as the service reads uploads: in a worker with the same limits, so one hostile file costs its
  // own line only. Without a worker program (in-process callers), read here.
  std::unique_ptr<ExtractionPool> pool;
  if (!settings.extractProgram.empty()) {
    ExtractionLimits limits;
    limits.program = settings.extractProgram;
    limits.workers = 1;
    limits.deadlineMs = settings.extractSeconds * 1000;
    limits.memoryBytes = size_t(settings.extractMemoryMb) << 20;
    pool = std::make_unique<ExtractionPool>(
        limits, [out](const std::string& line) { std::fprintf(out, "quillet-service: %s\n", line.c_str()); });
  }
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
      std::fprintf(out, "%s: registered %s%s%s, %s, total %s\n", file.c_str(), d.code.c_str(),
                   d.code.empty() ? "" : " ", d.number.c_str(), d.issueDate.c_str(),
                   d.total.empty() ? d.amount.c_str() : d.total.c_str());
    }
    std::fflush(out);
  }
  return failed ? 1 : 0;
}

}  // namespace quillet::server
