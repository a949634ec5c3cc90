// Real invoices (outside the repository): every one loads its page, template and fonts; the signed
// invoices decode their seal in the first form and its picture opens as a package.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ofd/ofd_loader.h"
#include "ofd/ofd_package.h"
#include "support/test_env.h"

namespace quillet {
namespace {

std::vector<std::string> OfdSamples(const std::string& root) {
  std::vector<std::string> files;
  if (DIR* dir = opendir((root + "/ofd").c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name.size() > 4 && name.substr(name.size() - 4) == ".ofd") files.push_back(root + "/ofd/" + name);
    }
    closedir(dir);
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool StartsWith(const std::string& path, const std::string& prefix) {
  auto slash = path.rfind('/');
  return path.compare(slash + 1, prefix.size(), prefix) == 0;
}

TEST(OfdSamplesTest, EveryInvoiceLoadsPageTemplateAndFonts) {
  QUILLET_REQUIRE_SAMPLES(samples);
  const auto files = OfdSamples(samples);
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    OfdModel m = LoadOfdDocument(file);
    ASSERT_TRUE(m.opened);
    ASSERT_EQ(m.ofd.DocBodies.size(), 1u);
    ASSERT_FALSE(m.pages.empty());
    EXPECT_EQ(m.pages.size(), m.document.Pages.size());
    for (const OfdPageData& page : m.pages) EXPECT_FALSE(page.content.Order.empty()) << "page " << page.id;
    if (!m.page.Texts.empty()) {
      EXPECT_FALSE(m.resources.Fonts.empty());
    }
    if (!m.document.TemplatePage.BaseLoc.empty()) {
      EXPECT_FALSE(m.templatePage.Order.empty());
    }
    // Right-aligned numbers come with a Boundary of negative width; none is empty.
    for (const CT_Text& text : m.page.Texts) EXPECT_NE(text.Boundary.width, 0) << text.ID;
  }
}

TEST(OfdSamplesTest, SignedInvoicesDecodeTheirSealAndItsPicture) {
  QUILLET_REQUIRE_SAMPLES(samples);
  int signedInvoices = 0;
  for (const std::string& file : OfdSamples(samples)) {
    if (!StartsWith(file, "vat_") && !StartsWith(file, "invoice_")) continue;
    SCOPED_TRACE(file);
    OfdModel m = LoadOfdDocument(file);
    if (m.signature.SignedValue.empty()) continue;  // an unsigned invoice
    ++signedInvoices;
    EXPECT_TRUE(m.seal.decoded());
    EXPECT_EQ(m.seal.PictureType(), "ofd");
    OfdModel picture = LoadSealPicture(m.seal);
    ASSERT_TRUE(picture.opened);
    EXPECT_FALSE(picture.page.Paths.empty());
    EXPECT_FALSE(picture.page.Texts.empty());
  }
  EXPECT_GE(signedInvoices, 3);
}

TEST(OfdSamplesTest, JbigQrImageIsReadWhole) {
  QUILLET_REQUIRE_SAMPLES(samples);
  for (const std::string& file : OfdSamples(samples)) {
    if (!StartsWith(file, "vat_")) continue;
    SCOPED_TRACE(file);
    OfdModel m = LoadOfdDocument(file);
    ASSERT_FALSE(m.resources.MultiMedias.empty());
    // Invoices whose QR picture is a PNG draw it as a page picture instead.
    if (m.resources.MultiMedias[0].Entry.find(".jb2") == std::string::npos) continue;
    ASSERT_TRUE(m.hasQrImage);
    OfdPackage package;
    ASSERT_TRUE(package.OpenFromFile(file));
    const std::string entry = m.resources.MultiMedias.at(0).Entry;
    EXPECT_EQ(m.qrImage.size(), package.EntryTable().at(entry).size);
    EXPECT_GT(m.qrImage.size(), 0u);
  }
}

}  // namespace
}  // namespace quillet
