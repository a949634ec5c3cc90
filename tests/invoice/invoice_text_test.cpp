/*
 * Table-driven checks of how printed invoice text becomes plain dates, amounts, amounts in Chinese
 * words, tax-rate summaries and region names, and of how an InvoiceData is written to JSON and
 * read back. Each text table pairs an input with its exact output, and an empty output means that
 * nothing could be read. The JSON tests fill an InvoiceData, pass it through the writer and then
 * either read it back or inspect the parsed members. No state is shared between the tests, so
 * their order does not matter.
 */
#include "invoice/invoice_text.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <memory>
#include <vector>

#include "invoice/invoice_json.h"
#include "support/invoice_fixtures.h"

namespace quillet {
namespace {

// Month and day are padded but not checked for range: 12020-11-12 reads as year 1202, month 0, day
// 11 and gives 1202-00-11. After the year, 20201 has one digit left, too few for both a month and
// a day, so the result is empty.
TEST(InvoiceText, Dates) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"2020年11月12日", "2020-11-12"},
               {"2020-1-2", "2020-01-02"},
               {" 2020 年 07 月 05 日", "2020-07-05"},
               {"20201112", "2020-11-12"},
               {"2020/11/12", "2020-11-12"},
               {"no date", ""},
               // the leftmost reading, a separator and two digits preferred where both read
               {"202011", "2020-01-01"},
               {"2020-111", "2020-11-01"},
               {"开票日期:2020.3.4", "2020-03-04"},
               {"12020-11-12", "1202-00-11"},
               {"2020/1112", "2020-11-12"},
               {"20201", ""},
               {"2020月11年12", ""},
               {"99999年9月9日", "9999-09-09"}};
  for (const auto& c : cases) EXPECT_EQ(NormalizeDate(c.in), c.out) << c.in;
}

// Commas are dropped wherever they stand, so 1,2,3 gives 123, and the decimals stay as written: 57
// gains none. A point with no digit after it, or a second point, empties the whole result instead
// of keeping the readable part.
TEST(InvoiceText, Amounts) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"¥181.14", "181.14"},
               {"￥ 1,181.14", "1181.14"},
               {" 57 ", "57"},
               {"***", ""},
               {"", ""},
               {"-3.20", "-3.20"},
               {"1.", ""},
               {"-", ""},
               {"1,2,3", "123"},
               {"￥-0.5", "-0.5"},
               {"1.2.3", ""}};
  for (const auto& c : cases) EXPECT_EQ(NormalizeAmount(c.in), c.out) << c.in;
}

// A gap between digits is spoken as one 零: 10600 has no thousands, hence 壹万零陆佰, and 1.05 has no 角,
// hence 壹圆零伍分. 整 closes an amount unless it ends in 分, and 0.5 drops the 圆 part altogether.
TEST(InvoiceText, AmountInWords) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"10600.00", "壹万零陆佰圆整"},
      {"8819.60", "捌仟捌佰壹拾玖圆陆角整"},
      {"11.2", "壹拾壹圆贰角整"},
      {"1.05", "壹圆零伍分"},
      {"0.5", "伍角整"},
      {"100000000", "壹亿圆整"},
      {"10000001", "壹仟万零壹圆整"},
      {"100010", "壹拾万零壹拾圆整"},
      {"0", "零圆整"},
      {"abc", ""},
      {"20000.00", "贰万圆整"},
  };
  for (const auto& c : cases) EXPECT_EQ(AmountInWords(c.in), c.out) << c.in;
}

TEST(InvoiceJson, RoundTrip) {
  InvoiceData d = test::OlderInvoice();
  // Quotes and non-ASCII text make the round trip depend on correct escaping.
  d.remarks = "备注 \"引号\"";
  d.source = InvoiceSource::Attachment;
  d.passages.push_back({"通行费", "鄂A12345", "货车", "20180301", "20180331", "140.95", "3%", "4.23"});
  auto back = InvoiceFromJson(InvoiceToJson(d, false));
  ASSERT_TRUE(back);
  // Comparing the written JSON covers just the fields that InvoiceToJson writes; a new field is
  // tested here only once the writer includes it.
  EXPECT_EQ(InvoiceToJson(*back), InvoiceToJson(d));
  EXPECT_FALSE(InvoiceFromJson("not json"));
  EXPECT_FALSE(InvoiceFromJson("[1]"));
  // A million open brackets would exhaust the stack of a parser that recurses per level, so deep
  // nesting has to end in an empty result, at the top as well as inside a member.
  EXPECT_FALSE(InvoiceFromJson(std::string(1000000, '[')));
  EXPECT_FALSE(InvoiceFromJson(R"({"fphm":"1","goods":)" + std::string(1000000, '[')));
}

// The members of a verification record: the same fields, amounts and rates as numbers for the detail
// window, the lines under the array that fits the invoice.
TEST(InvoiceJson, RecordForm) {
  // WriteInvoiceMembers writes members without the braces, so the object is opened and closed
  // here. Parse copies the strings into the document, which therefore outlives the local buffer.
  auto record = [](const InvoiceData& d) {
    rapidjson::StringBuffer buffer;
    JsonOut w(buffer);
    w.StartObject();
    WriteInvoiceMembers(w, d, InvoiceJsonForm::kRecord);
    w.EndObject();
    auto doc = std::make_unique<rapidjson::Document>();
    doc->Parse(buffer.GetString());
    return doc;
  };
  InvoiceData d;
  d.code = "032001900311";
  d.number = "04875996";
  d.total = "1,181.10";
  d.tax = "***";
  d.remarks = "备注";
  d.goods.push_back({"*印刷品*图书", "", "本", "2", "90.57", "181.14", "13%", "23.55"});
  d.goods.push_back({"*印刷品*杂志", "", "本", "", "", "0.00", "免税", ""});
  auto goods = record(d);
  const auto& g = *goods;
  EXPECT_STREQ(g["fphm"].GetString(), "04875996");
  EXPECT_DOUBLE_EQ(g["jshjxx"].GetDouble(), 1181.10);
  // The words are derived from the total, since no field of d holds them.
  EXPECT_STREQ(g["jshjdx"].GetString(), "壹仟壹佰捌拾壹圆壹角整");
  EXPECT_FALSE(g.HasMember("se"));  // no number: left out
  EXPECT_STREQ(g["remarks"].GetString(), "备注");
  ASSERT_EQ(g["listTaxBilltaxDetails"].Size(), 2u);
  EXPECT_DOUBLE_EQ(g["listTaxBilltaxDetails"][0]["sl"].GetDouble(), 0.13);
  EXPECT_DOUBLE_EQ(g["listTaxBilltaxDetails"][0]["count"].GetDouble(), 2);
  EXPECT_STREQ(g["listTaxBilltaxDetails"][1]["sl"].GetString(), "免税");  // no number: as printed
  EXPECT_FALSE(g.HasMember("listTaxBilltaxTxfDetails"));

  d.goods.clear();
  d.passages.push_back({"通行费", "鄂A12345", "货车", "20180301", "20180331", "140.95", "3%", "4.23"});
  auto toll = record(d);
  ASSERT_EQ((*toll)["listTaxBilltaxTxfDetails"].Size(), 1u);
  // The date stays a string although it is all digits, unlike the tax below it.
  EXPECT_STREQ((*toll)["listTaxBilltaxTxfDetails"][0]["rqz"].GetString(), "20180331");
  EXPECT_DOUBLE_EQ((*toll)["listTaxBilltaxTxfDetails"][0]["se"].GetDouble(), 4.23);
  EXPECT_FALSE(toll->HasMember("listTaxBilltaxDetails"));
}

}  // namespace
}  // namespace quillet

#include "invoice/invoice_region.h"

namespace quillet {
namespace {

// Rates are trimmed, blanks skipped, and the rest kept in order of first appearance with goods
// before passages: 9% followed by 3% and 9% gives 9%、3%, unsorted.
TEST(InvoiceText, TaxRatesOfTheLinesEachOnce) {
  struct Case {
    std::vector<std::string> goods, passages;
    const char* text;
  } cases[] = {{{"13%", " 13% ", "6%"}, {}, "13%、6%"},
               {{"免税", "", "不征税"}, {}, "免税、不征税"},
               {{}, {"3%", "3%"}, "3%"},
               {{"", " "}, {}, ""},
               {{"9%"}, {"3%", "9%"}, "9%、3%"}};
  for (const Case& c : cases) {
    InvoiceData d;
    for (const std::string& rate : c.goods) d.goods.push_back({"x", "", "", "", "", "1", rate, ""});
    for (const std::string& rate : c.passages) d.passages.push_back({"x", "", "", "", "", "1", rate, ""});
    EXPECT_EQ(TaxRatesText(d), c.text);
  }
}

// The region digits follow the leading 0 of a 12-digit code, open a 10-digit code, and come after
// the first two digits of a 20-digit number: 25 32... is 江苏. Two digits are not always enough, as
// 3702 is 青岛 and not its province. A code with an unknown region gives an empty name.
TEST(InvoiceRegion, FromCodeOrNumber) {
  EXPECT_EQ(InvoiceRegion("032001900311", "25577301"), "江苏");
  EXPECT_EQ(InvoiceRegion("037021700211", "27209635"), "青岛");
  EXPECT_EQ(InvoiceRegion("050001700111", "12235358"), "重庆");
  EXPECT_EQ(InvoiceRegion("3200191130", "12345678"), "江苏");
  EXPECT_EQ(InvoiceRegion("", "25322000000337005189"), "江苏");
  EXPECT_EQ(InvoiceRegion("", "26447000001568876321"), "广东");
  EXPECT_EQ(InvoiceRegion("099001900311", "25577301"), "");
}

}  // namespace
}  // namespace quillet
