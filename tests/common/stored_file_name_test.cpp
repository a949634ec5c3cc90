/*
 * Checks how an uploaded path becomes a stored name: the last path part must be 32 hexadecimal
 * digits and one pdf or ofd extension, and the result is in lower case. Anything else gives no
 * name.
 */
#include "common/stored_file_name.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(StoredFileName, OnlyADigestAndAnInvoiceTypeMakeAName) {
  // Mixed case on purpose, to show the digest is lowered as well as the extension.
  const std::string digest = "0123456789abcdefABCDEF0123456789";
  const std::string lower = "0123456789abcdefabcdef0123456789";
  struct Case {
    std::string input;
    std::optional<std::string> name;
  } cases[] = {
      {"/upload/" + digest + ".pdf", lower + ".pdf"},
      {"/upload/" + digest + ".OFD", lower + ".ofd"},
      {digest + ".Pdf", lower + ".pdf"},
      {"/upload/a.pdf", std::nullopt},                    // not a digest
      {"/upload/" + digest + ".exe", std::nullopt},       // not an invoice type
      {"/upload/" + digest + ".pdf.sh", std::nullopt},    // two extensions
      {"/upload/" + digest, std::nullopt},                // no extension
      {"/upload/../" + digest + ".pdf", lower + ".pdf"},  // only the last part is a name
      {"/upload/" + digest.substr(1) + "g.pdf", std::nullopt},
      {"/upload/" + digest + "0.pdf", std::nullopt},
      {"", std::nullopt},
      {"/upload/" + digest + "\\..\\x.pdf", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(StoredFileNameOf(c.input), c.name) << c.input;
  EXPECT_EQ(StoredFileName(digest, "pdf"), lower + ".pdf");
  // The two-argument form checks the digest itself, so a path passed in its place gives no name.
  EXPECT_EQ(StoredFileName("../../etc/passwd", "pdf"), std::nullopt);
}

}  // namespace
}  // namespace quillet
