// What the detail window shows for a record: titles and headers by kind, marks, the verification state,
// fonts by length and the line table's cells, from /fp/info results built in code.
#include "app/invoice_detail.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <map>
#include <string>

#include "invoice/verification_record.h"
#include "library/invoice_index.h"

namespace quillet {
namespace {

InvoiceDetail Read(const std::string& json) {
  rapidjson::Document doc;
  doc.Parse(json.c_str());
  EXPECT_TRUE(doc.IsObject()) << json;
  return ReadInvoiceDetail(doc);
}

std::string Field(const InvoiceDetail& d, const std::string& key) {
  for (const auto& [k, text] : d.fields) {
    if (key == k) return text;
  }
  return "<none>";
}

bool Large(const InvoiceDetail& d, const std::string& key) {
  return std::any_of(d.largeFont.begin(), d.largeFont.end(), [&](const char* k) { return key == k; });
}

// Every form the service sends a record's number and total in: the detail window and the library's copy
// read them alike (the window once showed no total sent as text, and read the number its own way).
TEST(InvoiceDetail, NumberAndTotalReadAsTheLibraryReadsThem) {
  struct Case {
    const char* what;
    std::string json;
    const char* number;
    const char* total;
  } cases[] = {
      {"a record", R"({"fphm":"25322000000337005189","jshjxx":8819.6})", "25322000000337005189", "8819.60"},
      {"an older service's integer number", R"({"fphm":25577301,"jshjxx":181.14})", "25577301", "181.14"},
      {"a total as text", R"({"fphm":"04286771","jshjxx":"¥1,234.5"})", "04286771", "1234.5"},
      {"an extraction's invoice", R"({"fphm":"04286771","jshj":"181.14","fpzl":"10"})", "04286771", "181.14"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rapidjson::Document doc;
    doc.Parse(c.json.c_str());
    const std::optional<ExtractedInvoice> copy = LibraryCopyOf("d", 7, ReadVerificationRecord(doc));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->number, c.number);
    EXPECT_EQ(copy->total, c.total);
    const InvoiceDetail d = Read(c.json);
    EXPECT_EQ(Field(d, "fphm"), c.number);
    EXPECT_EQ(Field(d, "jshjxx"), c.total);
  }
  rapidjson::Document none;
  none.Parse(R"({"fphm":"","jshjxx":1})");
  EXPECT_FALSE(LibraryCopyOf("d", 7, ReadVerificationRecord(none))) << "no number, nothing to find the file by";
}

TEST(InvoiceDetail, TitleAndHeadersByKind) {
  // Older kinds print their region first; fully digital ones are titled by their name alone.
  struct Case {
    const char* useType;
    const char* title;
    DetailTable table;
  } cases[] = {{"01", "江苏专用发票", DetailTable::kGoods},
               {"10", "江苏普通电子发票", DetailTable::kGoods},
               {"14", "江苏通行费发票", DetailTable::kPassages},
               {"31", "电子发票（增值税专用发票）", DetailTable::kGoods},
               {"32", "电子发票（普通发票）", DetailTable::kGoods},
               {"51", "电子发票（铁路电子客票）", DetailTable::kGoods},
               {"99", "江苏发票", DetailTable::kGoods}};
  for (const Case& c : cases) {
    InvoiceDetail d = Read(std::string(R"({"dq":"江苏","fpUseType":")") + c.useType + "\"}");
    ASSERT_TRUE(d.title) << c.useType;
    EXPECT_EQ(*d.title, c.title);
    EXPECT_EQ(d.table, c.table) << c.useType;
  }
  EXPECT_FALSE(Read(R"({"fpUseType":"10"})").title);  // no region, no title
  EXPECT_EQ(Read(R"({"fpUseType":"31"})").title.value_or(""), "电子发票（增值税专用发票）");
  EXPECT_EQ(DetailHeads(DetailTable::kPassages)[1].second, std::string("车牌号"));
  EXPECT_EQ(DetailHeads(DetailTable::kTrip)[1].second, std::string("车次"));
}

TEST(InvoiceDetail, ARailwayTicketsTripIsOneLineOfTheTable) {
  InvoiceDetail d = Read(R"({"dq":"福建","fpUseType":"51","je":27.52,"se":2.48,"trip":{"cfz":"泉州","ddz":"厦门北",
      "cc":"D3123","ccrq":"2026-04-07","cfsj":"13:43","cx":"07车","zwh":"08C号","xb":"二等座","ccr":"陈某某",
      "zjhm":"3505002000****6513"}})");
  EXPECT_EQ(d.title.value_or(""), "电子发票（铁路电子客票）");
  EXPECT_EQ(d.table, DetailTable::kTrip);
  std::map<std::string, std::string> cells;
  for (const DetailCell& c : d.cells) {
    EXPECT_EQ(c.row, 0);
    cells[c.column] = c.text;
  }
  EXPECT_EQ(cells["vb_xmmc"], "泉州站—厦门北站");
  EXPECT_EQ(cells["vb_ggxh"], "D3123");
  EXPECT_EQ(cells["vb_dw"], "2026-04-07 13:43");
  EXPECT_EQ(cells["vb_sl"], "07车08C号 二等座");
  EXPECT_EQ(cells["vb_dj"], "陈某某 3505002000****6513");
  EXPECT_EQ(cells["vb_je"], "27.52");
  EXPECT_EQ(cells["vb_se"], "2.48");
  EXPECT_EQ(Read(R"({"fpUseType":"51","trip":{}})").cells.size(), 0u) << "an empty trip adds no cells";
}

TEST(InvoiceDetail, MarksStateAndNumbers) {
  InvoiceDetail d = Read(
      R"({"sfzf":1,"sfhc":1,"sfcy":3,"fphm":"25322000000337005189","jshjxx":1234567.8,"mm":"a&lt;b gt;c","remarks":"r"})");
  EXPECT_EQ(d.mark.value_or(""), "已红冲");  // reversal wins over voided
  EXPECT_EQ(d.sfcy, 3);                      // shown as not verified
  EXPECT_EQ(Field(d, "fphm"), "25322000000337005189");
  EXPECT_EQ(Field(d, "jshjxx"), "1234567.80");
  EXPECT_EQ(Field(d, "mm"), "a&<b >c");
  EXPECT_EQ(Field(d, "bz"), "r");
  EXPECT_EQ(Field(Read(R"({"fphm":4875996})"), "fphm"), "4875996");
  EXPECT_EQ(Field(Read(R"({"jshjxx":"12"})"), "jshjxx"), "12");  // a text as the library reads it
  EXPECT_EQ(Field(Read(R"({"jshjxx":true})"), "jshjxx"), "<none>");
}

TEST(InvoiceDetail, LongTextsGetTheLargerFont) {
  // 16 CJK characters are 32 GBK bytes, 17 are 34.
  std::string cjk16, cjk17;
  for (int i = 0; i < 16; ++i) cjk16 += "票";
  cjk17 = cjk16 + "票";
  InvoiceDetail d = Read(R"({"gfmc":")" + cjk16 + R"(","xfmc":")" + cjk17 + "\"}");
  EXPECT_FALSE(Large(d, "gfmc"));
  EXPECT_TRUE(Large(d, "xfmc"));
}

TEST(InvoiceDetail, GoodsAndPassageCells) {
  InvoiceDetail goods = Read(R"({"listTaxBilltaxDetails":[
      {"wwmc":"*印刷品*图书","dw":"本","count":2,"dj":90.57,"je":181.14,"sl":0.13,"se":0},
      {"wwmc":"*办公用品*打印纸张","ggxh":"A4"}]})");
  ASSERT_EQ(goods.cells.size(), 12u);  // and the 合计 row
  EXPECT_STREQ(goods.cells[0].column, "vb_xmmc");
  EXPECT_EQ(goods.cells[0].text, "*印刷品*图书");
  EXPECT_FALSE(goods.cells[0].wide);  // 12 GBK bytes
  EXPECT_STREQ(goods.cells[3].key, "dj");
  EXPECT_EQ(goods.cells[3].text, "90.57");
  EXPECT_EQ(goods.cells[7].row, 1);
  EXPECT_TRUE(goods.cells[7].wide);  // 18 GBK bytes
  InvoiceDetail toll = Read(R"({"listTaxBilltaxTxfDetails":[
      {"xmmc":"*经营租赁*通行费通行费通行费","cph":"鄂A12345","lx":"客车","rqq":"20180301","rqz":"20180331","je":136.85}]})");
  ASSERT_EQ(toll.cells.size(), 8u);
  EXPECT_FALSE(toll.cells[0].wide);  // a passage's item keeps the cell's look
  EXPECT_STREQ(toll.cells[4].column, "vb_dj");
  EXPECT_EQ(toll.cells[4].text, "20180331");
  EXPECT_EQ(toll.cells[5].text, "136.85");
}

// The text of the cell of `key` in line `row`, or "<none>".
std::string CellText(const InvoiceDetail& d, const char* key, int row) {
  for (const DetailCell& c : d.cells) {
    if (c.row == row && std::string(c.key) == key) return c.text;
  }
  return "<none>";
}

TEST(InvoiceDetail, LineValuesAsTheInvoiceCarriesThem) {
  struct Case {
    const char* key;
    const char* json;  // the value as the service sends it
    const char* shown;
  } cases[] = {
      {"sl", "0.13", "13%"},
      {"sl", "0.06", "6%"},
      {"sl", "0.09", "9%"},
      {"sl", "0.015", "1.5%"},
      {"sl", "0", "0%"},
      {"sl", "\"免税\"", "免税"},
      {"sl", "\"不征税\"", "不征税"},
      {"count", "200", "200"},
      {"count", "1.5", "1.5"},
      {"count", "0.30000000000000004", "0.3"},
      {"dj", "33.3495145631068", "33.3495145631068"},
      {"dj", "90.57", "90.57"},
      {"dj", "1000", "1000"},
      {"dj", "6.19469026548673", "6.19469026548673"},
      {"je", "181.1", "181.10"},
      {"se", "23.546", "23.55"},
  };
  for (const Case& c : cases) {
    const InvoiceDetail d =
        Read(std::string(R"({"listTaxBilltaxDetails":[{"wwmc":"*图书*",")") + c.key + "\":" + c.json + "}]}");
    EXPECT_EQ(CellText(d, c.key, 0), c.shown) << c.key << " " << c.json;
  }
  // A passage's rate reads the same.
  EXPECT_EQ(CellText(Read(R"({"listTaxBilltaxTxfDetails":[{"xmmc":"通行费","sl":0.03}]})"), "sl", 0), "3%");
}

TEST(InvoiceDetail, TotalRowBelowTheLines) {
  // The invoice's own amount and tax win over the lines' sums.
  InvoiceDetail d = Read(R"({"je":1045.13,"se":135.87,"listTaxBilltaxDetails":[
      {"wwmc":"a","je":1000,"sl":0.13,"se":130},{"wwmc":"b","je":45.13,"sl":0.13,"se":5.87}]})");
  EXPECT_EQ(CellText(d, "hjmc", 2), "合计");
  EXPECT_EQ(CellText(d, "hjje", 2), "1045.13");
  EXPECT_EQ(CellText(d, "hjse", 2), "135.87");
  for (const DetailCell& c : d.cells) EXPECT_EQ(c.copy, std::string(c.key) != "hjmc") << c.key;
  // Without them, the lines add up.
  d = Read(R"({"listTaxBilltaxDetails":[{"wwmc":"a","je":0.1,"se":0.01},{"wwmc":"b","je":0.2,"se":0.02}]})");
  EXPECT_EQ(CellText(d, "hjje", 2), "0.30");
  EXPECT_EQ(CellText(d, "hjse", 2), "0.03");
  // Nothing to add: no row.
  EXPECT_EQ(CellText(Read(R"({"listTaxBilltaxDetails":[{"wwmc":"a"}]})"), "hjmc", 1), "<none>");
  EXPECT_EQ(CellText(Read(R"({"je":10})"), "hjje", 0), "10.00");
}

TEST(InvoiceDetail, TheCheckMessageAddsOnlyWhatTheResultDoesNotSay) {
  const std::pair<const char*, const char*> cases[] = {{"查验无误", "<none>"},
                                                       {"查验异常：开票日期不符", "开票日期不符"},
                                                       {"未查验", "<none>"},
                                                       {"查无此票", "查无此票"},
                                                       {"", "<none>"}};
  for (const auto& [message, shown] : cases) {
    const InvoiceDetail d = Read(std::string(R"({"sfcy":2,"sfcymessage":")") + message + "\"}");
    EXPECT_EQ(d.message.value_or("<none>"), shown) << message;
  }
}

}  // namespace
}  // namespace quillet
