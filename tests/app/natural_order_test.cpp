// The order an import lists a folder's files in: by name as a person reads it, not as the directory
// happens to hold them.
#include "app/natural_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet {
namespace {

TEST(AppNaturalOrder, NumbersByValueLettersWithoutCaseChineseByPinyin) {
  struct Case {
    const char* what;
    std::vector<std::string> given;
    std::vector<std::string> sorted;
  };
  const Case cases[] = {
      {"numbers", {"/d/10.pdf", "/d/2.pdf", "/d/1.pdf"}, {"/d/1.pdf", "/d/2.pdf", "/d/10.pdf"}},
      {"numbers inside names",
       {"/d/invoice_10.ofd", "/d/invoice_9.ofd", "/d/invoice_100.ofd"},
       {"/d/invoice_9.ofd", "/d/invoice_10.ofd", "/d/invoice_100.ofd"}},
      {"case", {"/d/b.pdf", "/d/a2.pdf", "/d/A.pdf"}, {"/d/A.pdf", "/d/a2.pdf", "/d/b.pdf"}},
      {"Chinese by pinyin",
       {"/d/张三.pdf", "/d/王五.pdf", "/d/李四.pdf"},
       {"/d/李四.pdf", "/d/王五.pdf", "/d/张三.pdf"}},
      {"Chinese with numbers", {"/d/发票10.pdf", "/d/发票2.pdf"}, {"/d/发票2.pdf", "/d/发票10.pdf"}},
      {"folder by folder",
       {"/d/b/1.pdf", "/d/a/10.pdf", "/d/a/2.pdf", "/d/a.pdf"},
       {"/d/a/2.pdf", "/d/a/10.pdf", "/d/a.pdf", "/d/b/1.pdf"}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> paths = c.given;
    SortNaturally(paths);
    EXPECT_EQ(paths, c.sorted) << c.what;
  }
}

}  // namespace
}  // namespace quillet
