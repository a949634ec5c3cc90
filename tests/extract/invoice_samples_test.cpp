// The real samples: every invoice's extracted identity agrees with the QR text a reader gives for it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "extract/invoice_reader.h"
#include "invoice/qr_text.h"
#include "support/test_env.h"

namespace quillet {
namespace {

// Returns what stands between "_pw_" and the last dot, or an empty password when the marker is
// absent. In "a_pw_xyz.pdf" the marker is at 1 and the dot at 8, so 8 - 1 - 4 = 3 characters from
// position 5 give "xyz". With no dot the length is huge and substr cuts it at the end of the name.
std::string PasswordInName(const std::string& name) {
  auto at = name.find("_pw_");
  if (at == std::string::npos) return "";
  auto end = name.rfind('.');
  return name.substr(at + 4, end - at - 4);
}

TEST(InvoiceSamples, IdentityMatchesQrText) {
  QUILLET_REQUIRE_SAMPLES(dir);
  // One reader serves all the files, so this also shows that a read doesn't depend on what an
  // earlier one left behind.
  InvoiceReader reader;
  int checked = 0;
  for (const auto& [file, text] : test::SampleQrTexts(dir)) {
    auto qr = ParseInvoiceQr(text);
    if (!qr) continue;  // not an invoice's QR text (a bank receipt's)
    SCOPED_TRACE(file);
    auto result = reader.Read(dir + "/" + file, PasswordInName(file));
    // Ends the test at the first sample that can't be read, because the lines below dereference
    // the invoice. The trace set above names the file.
    ASSERT_TRUE(result.invoice) << result.error;
    const auto& d = *result.invoice;
    EXPECT_EQ(d.code, qr->code);
    EXPECT_EQ(d.number, qr->number);
    EXPECT_EQ(d.issueDate, qr->issueDate);
    // The QR text of a fully digital invoice states the total with tax, that of the older kinds
    // the amount without tax, so the field to compare with depends on the kind.
    EXPECT_EQ(qr->fullyDigital ? d.total : d.amount, qr->amount);
    EXPECT_EQ(d.kind, qr->kind);
    ++checked;
  }
  // Without this floor the test would pass on an empty folder, or if the QR parser refused every
  // text and the loop skipped them all.
  EXPECT_GE(checked, 10);
}

TEST(InvoiceSamples, FullyDigitalOfdFromTagsAndQr) {
  QUILLET_REQUIRE_SAMPLES(dir);
  InvoiceReader reader;
  // No QR text is read from these: the kind is the one their title names.
  struct Case {
    const char* file;
    const char* number;
    const char* date;
    const char* total;
    const char* kind;
  } cases[] = {
      {"ofd/sd_special_jiangsu_2024.ofd", "24322000000489101796", "2024-12-05", "20000.00", "31"},
      {"ofd/sd_ordinary_hubei_nuonuo_2025.ofd", "25422000000003570205", "2025-01-06", "264.00", "32"},
  };
  for (const auto& c : cases) {
    auto result = reader.Read(dir + "/" + c.file);
    ASSERT_TRUE(result.invoice) << c.file << ": " << result.error;
    // A fully digital invoice is identified by its 20-digit number alone, so the code has to stay
    // empty and not take digits from the number.
    EXPECT_EQ(result.invoice->code, "") << c.file;
    EXPECT_EQ(result.invoice->number, c.number) << c.file;
    EXPECT_EQ(result.invoice->issueDate, c.date) << c.file;
    EXPECT_EQ(result.invoice->total, c.total) << c.file;
    EXPECT_FALSE(result.invoice->buyer.name.empty()) << c.file;
    EXPECT_FALSE(result.invoice->seller.taxNumber.empty()) << c.file;
    EXPECT_EQ(result.invoice->kind, c.kind) << c.file;
  }
}

TEST(InvoiceSamples, RailwayTicketOfdFromItsXbrl) {
  QUILLET_REQUIRE_SAMPLES(dir);
  // The reader is a temporary that is gone after this statement, so the result has to own its
  // data.
  auto result = InvoiceReader().Read(dir + "/ofd/rail_exchange_sample_2022.ofd");
  ASSERT_TRUE(result.invoice) << result.error;
  const auto& d = *result.invoice;
  EXPECT_EQ(d.number, "22119130671000000049");
  EXPECT_EQ(d.issueDate, "2022-03-17");
  EXPECT_EQ(d.total, "181.00");
  EXPECT_EQ(d.tax, "14.95");
  EXPECT_FALSE(d.buyer.taxNumber.empty());
  EXPECT_EQ(d.kind, "51") << "its voucher type names a railway e-ticket";
  EXPECT_EQ(d.trip.from, "南京");
  EXPECT_EQ(d.trip.to, "上海虹桥");
  EXPECT_EQ(d.trip.train, "G7101");
  EXPECT_EQ(d.trip.date, "2022-03-01");
  EXPECT_EQ(d.trip.time, "06:23");
  // Joined before comparing, so the test checks the whole text but not where it is split between
  // carriage and seat. The PDF ticket below checks the two apart.
  EXPECT_EQ(d.trip.carriage + d.trip.seat, "01车05C号");
  EXPECT_EQ(d.trip.seatClass, "软卧");
  EXPECT_FALSE(d.trip.passenger.empty());
  // The passenger's ID is printed masked, and the asterisks must survive extraction.
  EXPECT_NE(d.trip.passengerId.find('*'), std::string::npos);
  EXPECT_TRUE(d.goods.empty()) << "the trip is the ticket's one line";
}

// The PDF ticket tells by its page text what the OFD one states in its XBRL facts.
TEST(InvoiceSamples, RailwayTicketPdfFromItsPageText) {
  QUILLET_REQUIRE_SAMPLES(dir);
  auto result = InvoiceReader().Read(dir + "/pdf/rail_fujian_suwell_2026.pdf");
  ASSERT_TRUE(result.invoice) << result.error;
  const auto& d = *result.invoice;
  EXPECT_EQ(d.kind, "51");
  EXPECT_EQ(d.number, "26359134169000269088");
  EXPECT_EQ(d.total, "30.00");
  EXPECT_FALSE(d.buyer.name.empty());
  EXPECT_EQ(d.buyer.taxNumber.size(), 18u) << d.buyer.taxNumber;
  EXPECT_EQ(d.trip.from, "泉州");
  EXPECT_EQ(d.trip.to, "厦门北");
  EXPECT_EQ(d.trip.train, "D3123");
  EXPECT_EQ(d.trip.date, "2026-04-07");
  EXPECT_EQ(d.trip.time, "13:43");
  EXPECT_EQ(d.trip.carriage, "07车");
  EXPECT_EQ(d.trip.seat, "08C号");
  EXPECT_EQ(d.trip.seatClass, "二等座");
  EXPECT_FALSE(d.trip.passenger.empty());
  // 18 bytes with a run of four asterisks inside: the mask counts towards the length, so neither
  // it nor the digits around it were dropped.
  EXPECT_EQ(d.trip.passengerId.size(), 18u);
  EXPECT_NE(d.trip.passengerId.find("****"), std::string::npos);
  EXPECT_TRUE(d.goods.empty()) << "the trip is the ticket's one line";
}

TEST(InvoiceSamples, OlderOfdCarriesItsAttachment) {
  QUILLET_REQUIRE_SAMPLES(dir);
  InvoiceReader reader;
  auto result = reader.Read(dir + "/ofd/vat_ordinary_jiangsu_2020b.ofd");
  ASSERT_TRUE(result.invoice) << result.error;
  const auto& d = *result.invoice;
  EXPECT_EQ(d.source, InvoiceSource::Attachment);
  EXPECT_EQ(d.total, "200.00");
  EXPECT_EQ(d.tax, "1.96");
  EXPECT_FALSE(d.seller.name.empty());
  // Stops here on an empty list, since the next line indexes the first element.
  ASSERT_FALSE(d.goods.empty());
  EXPECT_FALSE(d.goods[0].name.empty());
}

// The lines read from an invoice page's table (PDF, and fully digital OFD whose tags carry none) add up to
// the amount without tax the invoice prints (and the tax column to its tax): every line was found and
// each cell sits in its column.
TEST(InvoiceSamples, TableLinesAddUpToTheAmount) {
  QUILLET_REQUIRE_SAMPLES(dir);
  InvoiceReader reader;
  struct Case {
    const char* file;
    size_t lines;
    // Selects the list the lines belong in: passages for a toll invoice, goods for the others. For
    // a toll invoice the goods list must stay empty as well.
    bool toll;
  } cases[] = {
      {"pdf/toll_hubei_jiatong_2018.pdf", 1, true}, {"pdf/jd_tianjin_2019a.pdf", 2, false},
      {"pdf/qingdao_sinochem_2018.pdf", 1, false},  {"pdf/sd_special_jiangsu_2025.pdf", 3, false},
      {"pdf/sd_special_gd_jd_2026.pdf", 3, false},  {"ofd/sd_ordinary_hubei_nuonuo_2025.ofd", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto result = reader.Read(dir + "/" + c.file);
    ASSERT_TRUE(result.invoice) << result.error;
    const auto& d = *result.invoice;
    double amount = 0, tax = 0;
    if (c.toll) {
      // The count is checked before the sums, so a missed or split row is reported as such and not
      // just as a wrong total.
      ASSERT_EQ(d.passages.size(), c.lines);
      EXPECT_TRUE(d.goods.empty());
      for (const auto& p : d.passages) {
        // atof gives 0 for an empty or non-numeric cell, so such a cell adds nothing and shows up
        // as a difference from the printed amount.
        amount += std::atof(p.amount.c_str());
        tax += std::atof(p.tax.c_str());
        EXPECT_EQ(p.dateFrom.size(), 8u) << p.dateFrom;
        EXPECT_FALSE(p.plate.empty());
      }
    } else {
      ASSERT_EQ(d.goods.size(), c.lines);
      for (const auto& g : d.goods) {
        amount += std::atof(g.amount.c_str());
        tax += std::atof(g.tax.c_str());
        // rfind with position 0 can match at the very start and nowhere else, so this is a "starts
        // with" test.
        EXPECT_EQ(g.name.rfind("*", 0), 0u) << g.name;  // names begin with their "*category*"
        EXPECT_NE(g.taxRate.find('%'), std::string::npos) << g.taxRate;
      }
    }
    // Half a cent absorbs the rounding of binary fractions but still catches a sum that is off by
    // 0.01.
    EXPECT_NEAR(amount, std::atof(d.amount.c_str()), 0.005);
    EXPECT_NEAR(tax, std::atof(d.tax.c_str()), 0.005);
  }
}

TEST(InvoiceSamples, OtherDocumentsAreRefused) {
  QUILLET_REQUIRE_SAMPLES(dir);
  InvoiceReader reader;
  // These files can be opened but hold no invoice. Each must give a reason along with the missing
  // result, so that a user can be told why.
  for (const char* file : {"ofd/helloworld_not_invoice.ofd", "ofd/bank_receipt_cebbank_not_invoice.ofd",
                           "pdf/freight_receipt_2020_not_invoice.pdf"}) {
    auto result = reader.Read(dir + "/" + file);
    EXPECT_FALSE(result.invoice) << file;
    EXPECT_FALSE(result.error.empty()) << file;
  }
  // The password is left out on purpose although the file name carries it, and the message must
  // then mention the password (密码).
  auto locked = reader.Read(dir + "/pdf/jd_tianjin_2019a_encrypted_pw_secret5.pdf");
  EXPECT_FALSE(locked.invoice);
  EXPECT_NE(locked.error.find("密码"), std::string::npos);
}

TEST(InvoiceReaderFiles, MissingAndGarbageFiles) {
  InvoiceReader reader;
  EXPECT_FALSE(reader.Read(test::MakeTempDir() + "/none.pdf").invoice);
  std::string garbage = test::MakeTempDir() + "/garbage.ofd";
  // The text begins with the signature of a zip entry but no archive follows, so looking at the
  // first bytes is not enough to accept it. The length 22 takes in the 21 characters and the
  // literal's closing zero byte.
  test::WriteFile(garbage, std::string("PK\x03\x04 not really a zip", 22));
  auto result = reader.Read(garbage);
  EXPECT_FALSE(result.invoice);
  EXPECT_FALSE(result.error.empty());
}

}  // namespace
}  // namespace quillet
