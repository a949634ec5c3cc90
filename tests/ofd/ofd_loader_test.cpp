// Loading a whole invoice and its seal picture, and what each broken part leaves behind.
#include "ofd/ofd_loader.h"

#include <gtest/gtest.h>

#include <string>

#include "hostile_fixtures.h"
#include "ofd/ofd_package.h"
#include "ofd_fixtures.h"
#include "support/test_env.h"

namespace quillet {
namespace {

using fixtures::DefaultInvoiceParts;
using fixtures::InvoiceParts;
using fixtures::MakeInvoice;

// Checks what loading makes of an invoice package: most tests take the default parts, change one
// or two, zip them in memory through Load and inspect the model that comes back. Seal tests take a
// second step and hand the model's decoded seal to LoadSealPicture, which returns a model of the
// same type. The expectations keep two outcomes apart: `opened` tells that the archive itself
// could be read, while empty records tell that a part inside it was absent or unreadable.
OfdModel Load(const InvoiceParts& parts) { return LoadOfdDocumentFromMemory(MakeInvoice(parts)); }

TEST(OfdLoaderTest, ReadsEveryPartOfAnInvoice) {
  const std::string path = test::MakeTempDir("inv") + "/invoice.ofd";
  // Written to disk so that the overload taking a path is exercised; Load covers only the one for
  // memory.
  test::WriteFile(path, MakeInvoice());
  OfdModel m = LoadOfdDocument(path);
  ASSERT_TRUE(m.opened);
  EXPECT_FALSE(m.sealPicture);
  EXPECT_EQ(m.documentFolder, "Doc_0");
  ASSERT_EQ(m.ofd.DocBodies.size(), 1u);
  EXPECT_EQ(m.document.PageArea.PhysicalBox.width, 210);
  EXPECT_EQ(m.templatePage.Paths.size(), 1u);
  EXPECT_EQ(m.templatePage.Texts.size(), 1u);
  EXPECT_EQ(m.page.Texts.size(), 3u) << "both layers and the page block";
  EXPECT_EQ(m.page.Paths.size(), 1u);
  EXPECT_EQ(m.page.Images.size(), 1u);
  EXPECT_EQ(m.documentRes.Fonts.size(), 1u);
  ASSERT_EQ(m.publicFonts.size(), 2u);
  EXPECT_EQ(m.publicFonts[1].FontName, "宋体");
  EXPECT_TRUE(m.hasQrImage);
  EXPECT_EQ(m.qrImage, DefaultInvoiceParts().qrImage) << "the whole image entry, not a fixed-size prefix";
  EXPECT_EQ(m.signatures.BaseLoc, "/Doc_0/Signs/Sign_0/Signature.xml");
  EXPECT_EQ(m.signature.ProviderName, "quillet_eseal");
  EXPECT_EQ(m.signatureValueName, "/Doc_0/Signs/Sign_0/SignedValue.dat");
  EXPECT_EQ(m.seal.form(), SealForm::kFirst);

  // The picture inside this seal is itself an OFD package, so its page, fonts and boxes are
  // checked on the same kind of model as the invoice's.
  OfdModel picture = LoadSealPicture(m.seal);
  ASSERT_TRUE(picture.opened);
  EXPECT_TRUE(picture.sealPicture);
  EXPECT_EQ(picture.page.Paths.size(), 1u);
  EXPECT_EQ(picture.page.Texts.size(), 1u);
  EXPECT_EQ(picture.publicFonts.size(), 1u);
  EXPECT_EQ(picture.document.PageArea.PhysicalBox.width, 40);
  // The picture's body names no signature list, so loading it does not lead on to another seal.
  EXPECT_TRUE(picture.ofd.DocBodies[0].Signatures.empty());
  EXPECT_FALSE(picture.hasQrImage);
}

TEST(OfdLoaderTest, AnOpenedPackageLoadsAlikeAndStaysOpen) {
  const std::string path = test::MakeTempDir("pkg") + "/invoice.ofd";
  test::WriteFile(path, MakeInvoice());
  OfdPackage package;
  ASSERT_TRUE(package.OpenFromFile(path));
  OfdModel m = LoadOfdDocument(package);
  // The same file is loaded again by path as the yardstick: both routes must agree on folder,
  // texts, image, seal form and cut parts.
  OfdModel byPath = LoadOfdDocument(path);
  ASSERT_TRUE(m.opened);
  EXPECT_EQ(m.documentFolder, byPath.documentFolder);
  EXPECT_EQ(m.page.Texts.size(), byPath.page.Texts.size());
  EXPECT_EQ(m.qrImage, byPath.qrImage);
  EXPECT_EQ(m.seal.form(), byPath.seal.form());
  EXPECT_EQ(m.cutParts, byPath.cutParts);
  // The caller reads on from the same package.
  EXPECT_TRUE(package.opened());
  EXPECT_TRUE(package.ReadTextEntry("OFD.xml"));

  // A package that was never opened gives an unopened model instead of a crash.
  OfdPackage closed;
  EXPECT_FALSE(LoadOfdDocument(closed).opened);
}

TEST(OfdLoaderTest, SecondFormSealPictureLoads) {
  InvoiceParts parts = DefaultInvoiceParts();
  parts.sealDer = fixtures::MakeSealDerSecondForm(fixtures::MakeSealPicturePackage());
  OfdModel m = Load(parts);
  EXPECT_EQ(m.seal.form(), SealForm::kSecond);
  OfdModel picture = LoadSealPicture(m.seal);
  EXPECT_TRUE(picture.opened);
  EXPECT_EQ(picture.page.Paths.size(), 1u);
}

// The list is still read, so BaseLoc holds the text as written, but no signature is found under
// it. The rest follows in a chain: no signature record, hence no name for the signed value, hence
// no seal.
TEST(OfdLoaderTest, SignatureBaseLocWithoutLeadingSlashIsNotFound) {
  InvoiceParts parts = DefaultInvoiceParts();
  parts.signaturesXml =
      "<ofd:Signatures><ofd:Signature ID=\"2\" BaseLoc=\"Doc_0/Signs/Sign_0/Signature.xml\"/></ofd:Signatures>";
  OfdModel m = Load(parts);
  EXPECT_EQ(m.signatures.BaseLoc, "Doc_0/Signs/Sign_0/Signature.xml");
  EXPECT_TRUE(m.signature.ProviderName.empty());
  EXPECT_TRUE(m.signatureValueName.empty());
  EXPECT_FALSE(m.seal.decoded());
  EXPECT_EQ(m.page.Texts.size(), 3u) << "the rest of the document is still read";
}

// The package still holds qr.jb2 and the second entry names it, yet the first entry is a PNG, so
// no QR image is taken. Both entries remain listed in the resources.
TEST(OfdLoaderTest, OnlyTheFirstMultimediaCanBeTheQrImage) {
  InvoiceParts parts = DefaultInvoiceParts();
  parts.documentResXml =
      "<ofd:Res><ofd:MultiMedias>"
      "<ofd:MultiMedia ID=\"1\" Format=\"PNG\"><ofd:MediaFile>logo.png</ofd:MediaFile></ofd:MultiMedia>"
      "<ofd:MultiMedia ID=\"2\" Format=\"GBIG2\"><ofd:MediaFile>qr.jb2</ofd:MediaFile></ofd:MultiMedia>"
      "</ofd:MultiMedias></ofd:Res>";
  OfdModel m = Load(parts);
  EXPECT_EQ(m.documentRes.MultiMedias.size(), 2u);
  EXPECT_FALSE(m.hasQrImage);
  EXPECT_TRUE(m.qrImage.empty());
}

// Two kinds of damage at once: the page is present but malformed, while the empty template string
// makes InvoiceEntries leave that entry out of the zip. Fonts and seal must survive both.
TEST(OfdLoaderTest, BrokenPartsLeaveOnlyTheirOwnRecordsEmpty) {
  InvoiceParts parts = DefaultInvoiceParts();
  parts.pageXml = "<ofd:Page><ofd:Content><ofd:Layer>";  // cut short
  parts.templateXml = "";                                // missing entry
  OfdModel m = Load(parts);
  EXPECT_TRUE(m.page.Texts.empty());
  EXPECT_TRUE(m.templatePage.Paths.empty());
  EXPECT_EQ(m.publicFonts.size(), 2u);
  EXPECT_EQ(m.seal.form(), SealForm::kFirst);
}

TEST(OfdLoaderTest, RootWithoutDocumentBodyStopsLoading) {
  // In order: a body without document information, a root without a body, malformed XML, and an
  // empty string, which leaves OFD.xml out of the archive. The archive opens each time, so
  // `opened` stays true while everything reached through the body stays empty.
  const std::string roots[] = {
      "<ofd:OFD DocType=\"OFD\"><ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>"
      "</ofd:DocBody></ofd:OFD>",
      "<ofd:OFD DocType=\"OFD\"></ofd:OFD>", "<ofd:OFD DocType=\"OFD\"><ofd:DocBody>", ""};
  for (const std::string& root : roots) {
    InvoiceParts parts = DefaultInvoiceParts();
    parts.ofdXml = root;
    OfdModel m = Load(parts);
    EXPECT_TRUE(m.opened);
    EXPECT_TRUE(m.ofd.DocBodies.empty()) << root;
    EXPECT_TRUE(m.document.Pages.empty()) << root;
    EXPECT_TRUE(m.publicFonts.empty()) << root;
    EXPECT_FALSE(m.seal.decoded()) << root;
  }
}

TEST(OfdLoaderTest, BadSealValuesGiveNoSealAndNoPicture) {
  const std::string good = fixtures::MakeSealDerFirstForm(fixtures::MakeSealPicturePackage());
  std::string noise = good;
  // The first four bytes stay, so the value begins like a good one. Beyond them every byte
  // changes, since x * 31 + 7 never equals x modulo 256; 48, for instance, becomes 1495, stored as
  // 215.
  for (size_t i = 4; i < noise.size(); ++i) noise[i] = static_cast<char>(noise[i] * 31 + 7);
  const std::string values[] = {good.substr(0, good.size() / 2), noise, std::string(64, '\xff')};
  for (const std::string& value : values) {
    InvoiceParts parts = DefaultInvoiceParts();
    parts.sealDer = value;
    OfdModel m = Load(parts);
    // The signature part is untouched and still names its value; only decoding that value fails.
    EXPECT_EQ(m.signature.SignedValue, "/Doc_0/Signs/Sign_0/SignedValue.dat");
    EXPECT_FALSE(m.seal.decoded());
    OfdModel picture = LoadSealPicture(m.seal);
    EXPECT_FALSE(picture.opened);
    EXPECT_TRUE(picture.page.Paths.empty());
  }
}

TEST(OfdLoaderTest, SealPictureThatIsNotAPackageGivesAnEmptyPicture) {
  InvoiceParts parts = DefaultInvoiceParts();
  parts.sealDer = fixtures::MakeSealDerFirstForm("\x89PNG\r\n\x1a\n not an archive", "png");
  OfdModel m = Load(parts);
  // Decoding the seal does not depend on what its picture data holds, so the failure shows only in
  // the next step.
  ASSERT_EQ(m.seal.form(), SealForm::kFirst);
  OfdModel picture = LoadSealPicture(m.seal);
  EXPECT_FALSE(picture.opened);
  EXPECT_TRUE(picture.ofd.DocBodies.empty());
}

TEST(OfdLoaderTest, UnreadableInputsGiveAnEmptyModel) {
  const std::string invoice = MakeInvoice();
  EXPECT_FALSE(LoadOfdDocument(test::MakeTempDir("none") + "/missing.ofd").opened);
  // A zip keeps its directory at the end, so the first half of an archive has none and cannot be
  // opened.
  for (const std::string& bytes : {invoice.substr(0, invoice.size() / 2), std::string("not a zip at all")}) {
    OfdModel m = LoadOfdDocumentFromMemory(bytes);
    EXPECT_FALSE(m.opened);
    EXPECT_TRUE(m.ofd.DocBodies.empty());
    EXPECT_FALSE(m.seal.decoded());
  }
}

TEST(OfdLoaderTest, PartsCutByTheReadersBoundsMarkTheDocumentDamaged) {
  // The page content inflates past the size its entry declares, as a zip bomb's part does.
  const OfdModel cut = LoadOfdDocumentFromMemory(fixtures::MakeCutPageInvoice());
  ASSERT_TRUE(cut.opened);
  ASSERT_EQ(cut.pages.size(), 1u);
  EXPECT_TRUE(cut.pages[0].contentCut);
  EXPECT_EQ(cut.cutParts, std::vector<std::string>{"Doc_0/Pages/Page_0/Content.xml"});

  // The intact invoice is the control: without it, a loader that marked every page as cut would
  // pass.
  const OfdModel whole = Load(DefaultInvoiceParts());
  EXPECT_TRUE(whole.cutParts.empty());
  ASSERT_EQ(whole.pages.size(), 1u);
  EXPECT_FALSE(whole.pages[0].contentCut);
}

}  // namespace
}  // namespace quillet
