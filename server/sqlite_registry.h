#pragma once
// The registry of issued invoices kept in the service's own database (table "issued_invoices"):
// `quillet-service register` writes it while the service reads it.
#include <memory>

#include "server/database.h"
#include "server/invoice_registry.h"

namespace quillet::server {

class SqliteInvoiceRegistry : public InvoiceRegistry {
 public:
  SqliteInvoiceRegistry() = default;
  ~SqliteInvoiceRegistry() override = default;
  SqliteInvoiceRegistry(const SqliteInvoiceRegistry&) = delete;
  SqliteInvoiceRegistry& operator=(const SqliteInvoiceRegistry&) = delete;

  // Opens (creating when needed) the database and its table.
  bool Open(const std::string& path, std::string* error);
  void Open(std::shared_ptr<sql::Database> db) { db_ = std::move(db); }
  // Records the invoice under its code and number; an invoice registered again is replaced.
  bool Register(const InvoiceData& invoice, const std::string& file, int64_t now);

  // Sets (or with `clear` removes) the marks of a registered invoice: voided with `voided`, reversed with
  // `reversed`. Returns 1 when changed, 0 when the invoice is not registered, -1 on a database failure.
  int SetMarks(const std::string& code, const std::string& number, bool voided, bool reversed, bool clear);

  std::optional<RegisteredInvoice> Find(const std::string& code, const std::string& number) override;

 private:
  std::shared_ptr<sql::Database> db_;
};

}  // namespace quillet::server
