// The records export as an accountant opens it: every column the list answer carries, the fields a service
// may not send yet left empty, codes that survive a spreadsheet and texts from invoices that run nothing.
#include "app/records_table.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/test_env.h"

namespace quillet {
namespace {

ListedInvoice Listed(const char* json) {
  rapidjson::Document doc;
  doc.Parse(json);
  EXPECT_TRUE(doc.IsObject()) << json;
  return ReadListedInvoice(doc);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(RecordsTable, CsvCarriesAmountsRatesReasonsMarksAndSafeCodes) {
  const std::vector<ListedInvoice> records = {
      Listed(R"({"id":1,"sfcy":2,"sfbx":1,"sfzf":0,"sfhc":0,"sfcymessage":"查验异常：开票日期不符",
                 "cytime":"2026-12-01 10:00:10","fpUseType":"10","fpdm":"032001900311","fphm":"04875996",
                 "kprq":"2026-01-15","xfmc":"=cmd|' /C calc'!A0","xfsh":"91320111339366503A",
                 "gfmc":"无锡某工程有限公司","gfsh":"91510700205412308D","je":1045.13,"hjse":135.87,
                 "jshjxx":1181,"slv":"13%、6%","bxrq":"2026-12-02","sfcf":1,"cfrq":"2026-11-30"})"),
      // what a service that knows no duplicates sends; a time left from an undone mark is no reimbursement
      Listed(
          R"({"id":2,"sfcy":1,"sfbx":0,"bxrq":"2026-12-03","sfcymessage":"查验无误","fphm":"25322000000012345678",
                 "kprq":"2026-02-01","cytime":"2026-12-01 10:00:11","jshjxx":100})")};
  const std::string path = test::MakeTempDir("records") + "/records.csv";
  std::string error;
  ASSERT_TRUE(WriteCsv(path, RecordsTable(records), &error)) << error;
  EXPECT_EQ(ReadAll(path),
            "\xEF\xBB\xBF"
            "查验结果,查验异常原因,报销状态,报销日期,发票状态,重复发票,首次查验日期,查验时间,发票类型,发票代码,"
            "发票号码,开票日期,销方名称,销方税号,金额(不含税),税率,税额,价税合计,购方税号,购方名称\r\n"
            "查验异常,开票日期不符,已报销,2026-12-02,正常,重复,2026-11-30,2026-12-01 10:00:10,"
            "普通电子发票,\"=\"\"032001900311\"\"\",\"=\"\"04875996\"\"\",2026-01-15,'=cmd|' /C calc'!A0,"
            "\"=\"\"91320111339366503A\"\"\",1045.13,13%、6%,135.87,1181.00,\"=\"\"91510700205412308D\"\"\","
            "无锡某工程有限公司\r\n"
            "查验无误,,未报销,,正常,,,2026-12-01 10:00:11,其他,,\"=\"\"25322000000012345678\"\"\",2026-02-01,,,,,,"
            "100.00,,\r\n");
}

}  // namespace
}  // namespace quillet
