/*
 * Writes invoices and check records straight into a service database and reads counts back,
 * without any HTTP request. Every function opens its own store on the given path for the length of
 * the call, so a test needs to pass only the path and a phone number. The phone number is turned
 * into an account first; without one, seeding gives no ids and the readers give -1.
 */
#include "record_seed.h"

#include <gtest/gtest.h>

#include "server/invoice_upload.h"
#include "server/record_store.h"
#include "server/server_store.h"
#include "server/sqlite_registry.h"

namespace quillet::test {
namespace {

std::optional<server::Account> AccountOf(const std::string& database, const std::string& phone) {
  server::ServerStore store;
  std::string error;
  EXPECT_TRUE(store.Open(database, &error)) << error;
  return store.AccountForPhone(phone, 0, 0, 0);
}

}  // namespace

// The same n gives the same invoice each time. For n = 3 that is number 30000003, date 2026-04-13,
// amount 103.50 and the second seller and buyer. n must not be negative, as it also picks the
// array entries. Months stay within 01 to 09 and days within 10 to 19, so each date is valid.
InvoiceData SeededInvoice(int n) {
  static const char* sellers[] = {"南京某文化传播有限公司", "上海某科技有限公司"};
  static const char* buyers[] = {"四川某电器股份有限公司", "无锡某工程有限公司"};
  InvoiceData d;
  d.kind = "10";
  d.code = "032001900311";
  d.number = std::to_string(30000000 + n);
  d.issueDate = "2026-0" + std::to_string(1 + n % 9) + "-1" + std::to_string(n % 10);
  d.amount = std::to_string(100 + n) + ".50";
  d.total = d.amount;
  d.tax = "1.25";
  d.checkCode = "58569302723370975117";
  d.seller = {sellers[n % 2], "91320111339366503A", "", ""};
  d.buyer = {buyers[n % 2], "91510700205412308D", "", ""};
  return d;
}

std::vector<int64_t> SeedRecords(const std::string& database, const std::string& phone,
                                 const std::vector<InvoiceData>& invoices, int sfcy) {
  auto account = AccountOf(database, phone);
  EXPECT_TRUE(account) << phone;
  if (!account) return {};
  server::RecordStore records;
  std::string error;
  EXPECT_TRUE(records.Open(database, &error)) << error;
  std::vector<int64_t> ids;
  int n = 0;
  for (const InvoiceData& d : invoices) {
    server::CheckRecord r;
    // The record gets the values a user would have typed for this invoice, beside the full invoice
    // stored below.
    server::CheckRequestValues values = server::CheckValuesOf(d);
    r.accountId = account->id;
    r.fpdm = values.fpdm;
    r.fphm = values.fphm;
    r.kprq = values.kprq;
    r.jym = values.jym;
    r.kpje = values.kpje;
    r.sfcy = sfcy;
    // The seconds run from 10 to 59, always two digits, and start over after 50 records.
    r.cytime = "2026-12-01 10:00:" + std::to_string(10 + n % 50);
    r.invoice = d;
    // The position keeps the keys apart when one call holds the same invoice twice. n is raised
    // here, after cytime has used it, so both see the same position.
    r.fileKey = "seed-" + std::to_string(account->id) + "-" + d.number + "-" + std::to_string(n++);
    server::AddOutcome added = records.AddWithQuota(r, {}, server::QuotaKind::Extraction, 0);
    EXPECT_EQ(added.quota, server::QuotaUse::Used);
    ids.push_back(added.id);
  }
  return ids;
}

void RegisterInvoices(const std::string& database, const std::vector<InvoiceData>& invoices) {
  server::SqliteInvoiceRegistry registry;
  std::string error;
  ASSERT_TRUE(registry.Open(database, &error)) << error;
  // The first failure ends the loop and this function, but not the test that called it.
  for (const InvoiceData& d : invoices) ASSERT_TRUE(registry.Register(d, "fixture", 1));
}

int UnverifiedRecords(const std::string& database, const std::string& phone) {
  auto account = AccountOf(database, phone);
  if (!account) return -1;
  server::RecordStore records;
  std::string error;
  EXPECT_TRUE(records.Open(database, &error)) << error;
  server::RecordFilter filter;
  filter.sfcy = server::kCheckNotYet;
  // Only the total is used, so there is no need to fetch more than a small page.
  auto page = records.List(account->id, filter, 0, 1);
  return page ? int(page->total) : -1;
}

std::pair<int, int> QuotaLeft(const std::string& database, const std::string& phone) {
  auto account = AccountOf(database, phone);
  // The pair is (fpcyye, fptqye). Without an account it is (-1, -1), which differs from a used-up
  // quota of (0, 0).
  return account ? std::pair{int(account->fpcyye), int(account->fptqye)} : std::pair{-1, -1};
}

}  // namespace quillet::test
