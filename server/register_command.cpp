#include "server/register_command.h"

#include <chrono>

#include "extract/invoice_reader.h"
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
  InvoiceReader reader;
  int failed = 0;
  for (const auto& file : files) {
    auto result = reader.Read(file);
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
