// Goods and passage lines read from a page's text lines by position, on layouts taken from real invoices:
// the header row, one rate per line, wrapped names, empty columns and merged header texts.
#include "extract/line_table.h"

#include <gtest/gtest.h>

namespace quillet::extract {
namespace {

// Makes one text line from its box, left, top, right and bottom. Y grows down the page here:
// headers lie near 145, the first row near 159 and the sum row near 255.
PageTextLine L(const char* text, float x0, float y0, float x1, float y1) { return {text, PdfRect{x0, y0, x1, y1}}; }

// The older layout's header row: the first three headers come as one text.
std::vector<PageTextLine> OlderHeaders() {
  // The first text spans x 44 to 244.7 and covers the name, model and unit columns, so their
  // borders have to be worked out inside that one box. The tests add their rows below these
  // headers.
  return {
      L("货物或应税劳务、服务名称规格型号单位", 44, 144.7f, 244.7f, 158),
      L("数 量", 270.8f, 145.2f, 297.8f, 158.1f),
      L("单 价", 330.4f, 145.4f, 366.4f, 158.3f),
      L("金额", 423.4f, 145.5f, 450.4f, 158.4f),
      L("税率", 483.6f, 145.1f, 501.6f, 158),
      L("税额", 545.8f, 145.4f, 563.8f, 158.3f),
  };
}

TEST(LineTable, OlderLayoutWithMergedHeaderAndWrappedNames) {
  // The first three headers come as one text; a discount line has no quantity or price.
  std::vector<PageTextLine> lines = OlderHeaders();
  // Cells don't sit under their headers: the amount 50.18 starts at 459.2, past the right edge
  // (450.4) of its header. The two rates, at y 158.7 and 194.7, mark the two goods lines. The text
  // at 170.7 has no rate beside it and so continues the name above.
  lines.insert(lines.end(), {
                                L("*其他食品*良品铺子 臭豆腐", 27, 158.7f, 150, 171.6f),
                                L("臭豆腐", 178, 158.7f, 205, 171.6f),
                                L("3", 314.8f, 158.7f, 319.9f, 171.6f),
                                L("16.72566372", 346.3f, 158.7f, 390.9f, 171.6f),
                                L("50.18", 459.2f, 158.7f, 478.9f, 171.6f),
                                L("13%", 486.5f, 158.7f, 503.1f, 171.6f),
                                L("6.52", 575.4f, 158.7f, 590.9f, 171.6f),
                                L("休闲零食", 27, 170.7f, 63, 183.6f),
                                L("*其他食品*良品铺子", 27, 194.7f, 110, 207.6f),
                                L("-2.92", 460, 194.7f, 478.9f, 207.6f),
                                L("13%", 486.5f, 194.7f, 503.1f, 207.6f),
                                L("-0.38", 572, 194.7f, 590.9f, 207.6f),
                                L("合       计", 61.2f, 254.9f, 110.7f, 267.9f),
                                L("¥47.26", 438.4f, 257.8f, 478, 271.5f),
                            });
  InvoiceData d;
  ApplyLineTable(lines, d);
  // The sum row must not become a third line; its 47.26 is just 50.18 - 2.92. As an assertion this
  // also guards the indexing below.
  ASSERT_EQ(d.goods.size(), 2u);
  const GoodsLine& g = d.goods[0];
  // The wrapped part is joined without a space, while the space inside the first part is kept.
  EXPECT_EQ(g.name, "*其他食品*良品铺子 臭豆腐休闲零食");
  EXPECT_EQ(g.model, "臭豆腐");
  EXPECT_EQ(g.unit, "");
  EXPECT_EQ(g.quantity, "3");
  EXPECT_EQ(g.unitPrice, "16.72566372");
  EXPECT_EQ(g.amount, "50.18");
  EXPECT_EQ(g.taxRate, "13%");
  EXPECT_EQ(g.tax, "6.52");
  EXPECT_EQ(d.goods[1].name, "*其他食品*良品铺子");
  // The discount line has nothing in this column, and the 3 of the row above must not spill into
  // it.
  EXPECT_EQ(d.goods[1].quantity, "");
  EXPECT_EQ(d.goods[1].amount, "-2.92");
  EXPECT_EQ(d.goods[1].tax, "-0.38");
  EXPECT_TRUE(d.passages.empty());
}

TEST(LineTable, TollPassages) {
  // The plate's cell starts at 149.8, well left of its header at 180.8, and the two date headers
  // differ in their last character alone. The sum row has "合" as a text of its own, unlike the
  // full word in the older layout, and still must not yield a passage.
  std::vector<PageTextLine> lines = {
      L("项目名称", 67.8f, 148.3f, 103.8f, 157.3f),
      L("车牌号", 180.8f, 148.3f, 207.8f, 157.3f),
      L("类型", 249.8f, 148.3f, 267.8f, 157.3f),
      L("通行日期起", 281.8f, 148.3f, 326.8f, 157.3f),
      L("通行日期止", 337.8f, 148.3f, 382.8f, 157.3f),
      L("金 额", 416.8f, 148.3f, 443.8f, 157.3f),
      L("税率", 479.8f, 148.3f, 497.8f, 157.3f),
      L("税 额", 530.8f, 148.3f, 557.8f, 157.3f),
      L("*经营租赁*通行费", 24.8f, 159.1f, 94.7f, 171.4f),
      L("鄂A12345", 149.8f, 159.1f, 185.8f, 171.4f),
      L("货车", 249.3f, 161, 267.3f, 170.1f),
      L("20180204", 284.3f, 159.1f, 324.3f, 171.4f),
      L("20180205", 341.3f, 159.1f, 381.3f, 171.4f),
      L("140.95", 442.4f, 159.1f, 469.8f, 171.4f),
      L("3%", 489.8f, 159.1f, 502.8f, 171.4f),
      L("4.23", 571.4f, 159.1f, 588.9f, 171.4f),
      L("合", 65.8f, 258.3f, 74.8f, 267.3f),
      L("￥140.95", 434.7f, 256.4f, 470.7f, 268.7f),
  };
  InvoiceData d;
  ApplyLineTable(lines, d);
  ASSERT_EQ(d.passages.size(), 1u);
  const PassageLine& p = d.passages[0];
  EXPECT_EQ(p.item, "*经营租赁*通行费");
  EXPECT_EQ(p.plate, "鄂A12345");
  EXPECT_EQ(p.vehicleType, "货车");
  EXPECT_EQ(p.dateFrom, "20180204");
  EXPECT_EQ(p.dateTo, "20180205");
  EXPECT_EQ(p.amount, "140.95");
  EXPECT_EQ(p.taxRate, "3%");
  EXPECT_EQ(p.tax, "4.23");
  // A toll table fills the passages alone, so the same row isn't reported twice.
  EXPECT_TRUE(d.goods.empty());
}

TEST(LineTable, NothingWithoutATableOrWhenLinesAreKnown) {
  InvoiceData d;
  // A name header and an amount header alone don't make a table.
  ApplyLineTable({L("项目名称", 45, 151, 81, 160), L("金额", 406, 151, 433, 160)}, d);  // no full header
  EXPECT_TRUE(d.goods.empty());
  d.goods.push_back({"已有", "", "", "", "", "1.00", "13%", "0.13"});
  ApplyLineTable({L("项目名称", 45, 151, 81, 160)}, d);
  // The line that was already there is neither dropped nor doubled.
  EXPECT_EQ(d.goods.size(), 1u);
}

// Cells a crafted PDF fills with numbers and rates of absurd length: no such cell reads as an amount or
// anchors a row, and the table is read in linear time.
TEST(LineTable, AbsurdlyLongNumbersAndRatesAreNoAmountsOrRates) {
  const std::string digits(60000, '7');
  const std::string stars(60000, '*');
  struct Case {
    std::string quantity, price, amount, rate;
    // How many goods lines must come out. An over-long quantity, price or amount leaves the row
    // standing, as its rate 13% still anchors it. An over-long rate anchors nothing, so no row is
    // found.
    size_t rows;
  } cases[] = {
      {digits, digits, "50.18", "13%", 1},
      {"3", "16.7", digits, "13%", 1},
      {"3", "16.7", "-" + digits + ".25", "13%", 1},
      {"3", "16.7", "50.18", digits + "%", 0},
      {"3", "16.7", "50.18", stars, 0},
  };
  for (const Case& c : cases) {
    std::vector<PageTextLine> lines = OlderHeaders();
    // The cells that vary are std::string and are built directly, because L takes a C string.
    lines.insert(lines.end(), {
                                  L("*其他食品*臭豆腐", 27, 158.7f, 150, 171.6f),
                                  {c.quantity, PdfRect{300.8f, 158.7f, 319.9f, 171.6f}},
                                  {c.price, PdfRect{346.3f, 158.7f, 390.9f, 171.6f}},
                                  {c.amount, PdfRect{459.2f, 158.7f, 478.9f, 171.6f}},
                                  {c.rate, PdfRect{486.5f, 158.7f, 503.1f, 171.6f}},
                                  L("6.52", 575.4f, 158.7f, 590.9f, 171.6f),
                                  L("合       计", 61.2f, 254.9f, 110.7f, 267.9f),
                              });
    InvoiceData d;
    ApplyLineTable(lines, d);
    // Eight characters of each value are enough to tell the cases apart without printing 60000
    // digits on failure.
    ASSERT_EQ(d.goods.size(), c.rows) << c.amount.substr(0, 8) << " " << c.rate.substr(0, 8);
    // "50.18" has exactly five characters and a refused amount is empty, so one bound fits all
    // three cases with a row. With no row there is no element to look at.
    if (c.rows == 1) EXPECT_LE(d.goods[0].amount.size(), 5u) << "a number too long is no amount";
  }
}

}  // namespace
}  // namespace quillet::extract
