#include "extract/page_fields.h"

#include <gtest/gtest.h>

namespace quillet::extract {
namespace {

PageTextLine L(const char* text, float x0, float y0, float x1, float y1) { return {text, PdfRect{x0, y0, x1, y1}}; }

TEST(PageFields, FullyDigitalLayout) {
  // Buyer left, seller right on one row; labels whose boxes reach into their values; vertical captions.
  std::vector<PageTextLine> lines = {
      L("发票号码：", 438, 31.7f, 483.4f, 41),
      L("25322000000337005189", 481.9f, 31.8f, 571.9f, 40.8f),
      L("开票日期：", 438, 48.7f, 483.4f, 58),
      L("2025年07月22日", 481.9f, 49, 544.9f, 58),
      L("购", 16.9f, 92.9f, 24.9f, 101.9f),
      L("名称：", 32.7f, 95.8f, 59.7f, 104.8f),
      L("名称：", 317.6f, 95.8f, 344.5f, 104.8f),
      L("甲公司", 56.7f, 95.8f, 173.7f, 104.8f),
      L("乙商店", 340.2f, 95.8f, 430.2f, 104.8f),
      L("统一社会信用代码/纳税人识别号：", 32.5f, 125.5f, 156.7f, 134.5f),
      L("统一社会信用代码/纳税人识别号：", 317.4f, 125.5f, 441.6f, 134.5f),
      L("91320200796148368W", 153, 123.4f, 282.7f, 137),
      L("92320213MACRYAKN16", 437.9f, 123.4f, 567.5f, 137),
      L("¥8562.72", 397, 259, 435, 271.5f),
      L("¥256.88", 548.9f, 259, 582.5f, 271.5f),
      L("（小写）", 406.8f, 280, 442.8f, 289),
      L("¥8819.60", 440.8f, 276.8f, 485.9f, 289.6f),
  };
  InvoiceData d;
  d.total = "8819.60";  // as the QR text gives it
  ApplyPageFields(lines, d);
  EXPECT_EQ(d.number, "25322000000337005189");
  EXPECT_EQ(d.issueDate, "2025-07-22");
  EXPECT_EQ(d.buyer.name, "甲公司");
  EXPECT_EQ(d.seller.name, "乙商店");
  EXPECT_EQ(d.buyer.taxNumber, "91320200796148368W");
  EXPECT_EQ(d.seller.taxNumber, "92320213MACRYAKN16");
  EXPECT_EQ(d.amount, "8562.72");
  EXPECT_EQ(d.tax, "256.88");
}

TEST(PageFields, OlderLayoutKeepsCipherAreaOut) {
  // Buyer block above the seller block; the cipher area lies far right of the buyer's empty address.
  std::vector<PageTextLine> lines = {
      L("名 称: 个人", 30, 100, 120, 109),
      L("地 址、电 话:", 30, 115, 90, 124),
      L("+0+72243>6>-817</15<*25<>70", 330, 115, 560, 124),
      L("名 称:", 30, 300, 70, 309),
      L("天津某贸易有限公司", 75, 300, 200, 309),
      L("合 计", 40, 250, 70, 259),
      L("¥47.26", 400, 250, 440, 259),
      L("¥6.14", 520, 250, 560, 259),
      L("(小写)", 400, 270, 430, 279),
      L("¥53.40", 432, 270, 470, 279),
  };
  InvoiceData d;
  d.amount = "47.26";
  ApplyPageFields(lines, d);
  EXPECT_EQ(d.buyer.name, "个人");
  EXPECT_EQ(d.buyer.addressPhone, "");
  EXPECT_EQ(d.seller.name, "天津某贸易有限公司");
  EXPECT_EQ(d.total, "53.40");
  EXPECT_EQ(d.tax, "6.14");
  EXPECT_EQ(d.amount, "47.26");
}

// Page text a crafted PDF carries: figures, codes and tax numbers of absurd length are passed over, in
// linear time (a recursive matcher once overflowed the stack on the "¥" figure).
TEST(PageFields, AbsurdlyLongValuesArePassedOver) {
  const std::string digits(60000, '7');
  const std::string capitals(60000, 'A');
  struct Case {
    std::string label;
    std::string value;
  } cases[] = {
      {"合 计", "¥" + digits}, {"合 计", "￥-" + digits + ".5"}, {"(小写)", "¥" + digits}, {"发票代码:", digits},
      {"发票号码:", digits},   {"开票日期:", "2020年" + digits}, {"机器编号:", digits},    {"纳税人识别号:", capitals},
  };
  for (const Case& c : cases) {
    std::vector<PageTextLine> lines = {
        {c.label, PdfRect{30, 250, 70, 259}}, {c.value, PdfRect{75, 250, 440, 259}}, L("¥47.26", 450, 270, 480, 279)};
    InvoiceData d;
    ApplyPageFields(lines, d);
    EXPECT_EQ(d.total, "47.26") << c.label;
    for (const std::string* field : {&d.code, &d.number, &d.issueDate, &d.machineNumber, &d.buyer.taxNumber})
      EXPECT_LE(field->size(), 20u) << c.label;
  }
  // A tax number is the first run of 15 to 20 capitals and digits, however long the run.
  InvoiceData d;
  ApplyPageFields({L("纳税人识别号:", 30, 100, 90, 109), {"ab12" + capitals, PdfRect{95, 100, 300, 109}}}, d);
  EXPECT_EQ(d.buyer.taxNumber, "12" + capitals.substr(0, 18));
}

// A fully digital invoice read without its QR text takes the kind its title names; an older one or a text
// that only mentions a title keeps none.
TEST(PageFields, FullyDigitalKindFromTheTitle) {
  struct Case {
    const char* title;
    const char* number;
    const char* kind;
  } cases[] = {
      {"电子发票（增值税专用发票）", "25322000000337005189", "31"},
      {"电子发票(增值税专用发票)", "25322000000337005189", "31"},
      {"电子发票（普通发票）", "25322000000337005189", "32"},
      {"电子发票（铁路电子客票）", "26359134169000269088", "51"},
      {"购买方名称:铁路客票电子发票测试单位", "26359134169000269088", ""},
      {"电子发票（普通发票）", "25577301", ""},
  };
  for (const Case& c : cases) {
    std::vector<PageTextLine> lines = {L(c.title, 180, 11, 420, 40), L("发票号码:", 400, 30, 440, 40),
                                       L(c.number, 440, 30, 560, 40)};
    InvoiceData d;
    ApplyPageFields(lines, d);
    EXPECT_EQ(d.kind, c.kind) << c.title << " " << c.number;
  }
  InvoiceData fromQr;
  fromQr.kind = "32";
  ApplyPageFields(
      {L("电子发票（增值税专用发票）", 180, 11, 420, 40), L("发票号码:25322000000337005189", 25, 43, 199, 60)}, fromQr);
  EXPECT_EQ(fromQr.kind, "32") << "the QR text's kind stays";
}

// A railway e-ticket's page as a PDF lays it out: the buyer's name beside its label, the credit code after
// its own, the stations on one row, and the passenger's masked ID with the name to its right.
std::vector<PageTextLine> RailwayTicketLines() {
  return {
      L("电子发票（铁路电子客票）", 177.7f, 11.2f, 417.7f, 39.9f),
      L("发票号码:26359134169000269088", 25.5f, 43.5f, 199.5f, 60.9f),
      L("开票日期:2026年04月21日", 431.8f, 41.9f, 569.8f, 59.3f),
      L("泉州站", 106, 75.9f, 157.6f, 104.4f),
      L("D3123", 264.9f, 80.9f, 304.9f, 102.9f),
      L("厦门北站", 402.2f, 75.9f, 473.7f, 104.4f),
      L("Quanzhou", 107.8f, 105.1f, 155.8f, 121.6f),
      L("Xiamenbei", 410.9f, 105.1f, 464.9f, 121.6f),
      L("2026年04月07日", 25.5f, 129.7f, 109.5f, 147.1f),
      L("13:43开", 124.7f, 129.7f, 166.7f, 147.1f),
      L("07车08C号", 212.6f, 129.7f, 266.6f, 147.1f),
      L("二等座", 360, 129.7f, 396, 147),
      L("票价:￥30.00", 25.5f, 158, 117.8f, 183.9f),
      L("3505002000****6513", 25.5f, 219.6f, 133.5f, 236.1f),
      L("陈某某", 212.6f, 218.7f, 248.6f, 235.9f),
      L("电子客票号:3416993086040791583632026", 25.5f, 275.4f, 241.5f, 292.8f),
      L("购买方名称:", 25.5f, 299.8f, 91.5f, 317.2f),
      L("某某（厦门）企业咨询有限公司", 91.8f, 299.8f, 270.4f, 316.9f),
      L("统一社会信用代码:91350200302839960B", 360, 299.8f, 570, 317.2f),
      L("中国铁路祝您旅途愉快", 237.6f, 357.9f, 357.6f, 375.1f),
  };
}

TEST(PageFields, RailwayTicketTripAndBuyer) {
  InvoiceData d;
  ApplyPageFields(RailwayTicketLines(), d);
  EXPECT_EQ(d.kind, "51");
  EXPECT_EQ(d.number, "26359134169000269088");
  EXPECT_EQ(d.issueDate, "2026-04-21");
  EXPECT_EQ(d.total, "30.00");
  EXPECT_EQ(d.buyer.name, "某某（厦门）企业咨询有限公司");
  EXPECT_EQ(d.buyer.taxNumber, "91350200302839960B");
  EXPECT_EQ(d.seller.name, "");
  const RailwayTrip& t = d.trip;
  EXPECT_EQ(t.from, "泉州");
  EXPECT_EQ(t.to, "厦门北");
  EXPECT_EQ(t.train, "D3123");
  EXPECT_EQ(t.date, "2026-04-07") << "the travel day, not the issue day";
  EXPECT_EQ(t.time, "13:43");
  EXPECT_EQ(t.carriage, "07车");
  EXPECT_EQ(t.seat, "08C号");
  EXPECT_EQ(t.seatClass, "二等座");
  EXPECT_EQ(t.passenger, "陈某某");
  EXPECT_EQ(t.passengerId, "3505002000****6513");
}

TEST(PageFields, OnlyARailwayTicketHasATrip) {
  std::vector<PageTextLine> lines = RailwayTicketLines();
  lines.front() = L("电子发票（普通发票）", 177.7f, 11.2f, 417.7f, 39.9f);
  InvoiceData d;
  ApplyPageFields(lines, d);
  EXPECT_EQ(d.kind, "32");
  EXPECT_TRUE(d.trip.empty());
}

}  // namespace
}  // namespace quillet::extract
