// The one table of invoice kinds: names by code as the invoices name themselves, the filter's texts back
// to codes, the detail window's titles, and fully digital titles back to their kinds.
#include "invoice/invoice_kinds.h"

#include <gtest/gtest.h>

#include "invoice/record_list.h"

namespace quillet {
namespace {

TEST(InvoiceKinds, NamesByCode) {
  struct Case {
    const char* code;
    const char* name;
  } cases[] = {{"01", "专用发票"},
               {"04", "普通发票"},
               {"08", "专用电子发票"},
               {"10", "普通电子发票"},
               {"11", "卷式发票"},
               {"14", "通行费发票"},
               {"31", "电子发票（增值税专用发票）"},
               {"32", "电子发票（普通发票）"},
               {"51", "电子发票（铁路电子客票）"},
               {"85", "其他"},
               {"99", "其他"},
               {"", "其他"}};
  for (const Case& c : cases) {
    EXPECT_EQ(InvoiceKindText(c.code), c.name) << c.code;
    EXPECT_EQ(UseTypeText(c.code), c.name) << "the records list names kinds from the same table: " << c.code;
  }
}

TEST(InvoiceKinds, FilterTextsBackToCodes) {
  // Every named kind is an item of the filter and comes back as its code; "其他" asks for the rest.
  for (const InvoiceKindName& k : NamedInvoiceKinds()) EXPECT_EQ(UseTypeOfText(k.name), k.code) << k.name;
  EXPECT_EQ(UseTypeOfText("其他"), kOtherKinds);
  EXPECT_EQ(UseTypeOfText("全部"), "-1");
  EXPECT_EQ(UseTypeOfText("电子发票"), "-1");
}

TEST(InvoiceKinds, DetailTitles) {
  struct Case {
    const char* code;
    const char* region;
    const char* title;
  } cases[] = {{"01", "江苏", "江苏专用发票"},
               {"10", "江苏", "江苏普通电子发票"},
               {"10", "", ""},
               {"31", "广东", "电子发票（增值税专用发票）"},
               {"32", "", "电子发票（普通发票）"},
               {"51", "福建", "电子发票（铁路电子客票）"},
               {"85", "江苏", "江苏发票"},
               {"85", "", ""}};
  for (const Case& c : cases) EXPECT_EQ(InvoiceKindTitle(c.code, c.region), c.title) << c.code << c.region;
}

TEST(InvoiceKinds, ListedKindOfAnInvoice) {
  // An older invoice is listed by its code's kind; a fully digital one by the kind it was read with.
  struct Case {
    const char* code;
    const char* number;
    const char* read;
    const char* kind;
  } cases[] = {{"032001900311", "25577301", "", "10"},   {"032001900311", "25577301", "31", "10"},
               {"", "26359134169000269088", "51", "51"}, {"", "25322000000337005189", "31", "31"},
               {"", "25322000000337005189", "", "32"},   {"", "2532200000033700518", "31", "99"}};
  for (const Case& c : cases) EXPECT_EQ(ListedKindOf(c.code, c.number, c.read), c.kind) << c.number << c.read;
}

TEST(InvoiceKinds, FullyDigitalTitles) {
  struct Case {
    const char* text;
    const char* kind;
  } cases[] = {{"电子发票（增值税专用发票）", "31"},
               {"电子发票(增值税专用发票)", "31"},
               {" 电子发票 （普通发票） ", "32"},
               {"电子发票（铁路电子客票）", "51"},
               {"广东增值税电子普通发票", ""},
               {"电子发票", ""},
               {"购买方名称:铁路客票电子发票测试单位", ""},
               {"电子发票（普通发票）备注", ""}};
  for (const Case& c : cases) EXPECT_EQ(FullyDigitalKindOfTitle(c.text), c.kind) << c.text;
  EXPECT_EQ(FullyDigitalKindOfTitle(std::string(100000, '(')), "") << "a long text is no title";
}

}  // namespace
}  // namespace quillet
