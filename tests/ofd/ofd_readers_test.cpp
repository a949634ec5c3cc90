// The XML readers and the number rules they share with the renderer.
#include "ofd/ofd_readers.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "ofd_fixtures.h"

namespace quillet {
namespace {

using Tokens = std::vector<std::string>;

// Feeds XML strings straight to the readers, with no package around them, and checks the records
// they fill. A reader returns false for malformed XML but true for well-formed XML that lacks its
// elements, so the tests assert the result first and then look at the record. Objects from all
// layers and nested blocks land in flat lists, one for each kind, in document order; reducing a
// list to its IDs lets one comparison check count and order together. The tests of tokens, numbers
// and boxes come first because the boxes and sizes checked later follow the same rules.
template <typename Object>
Tokens Ids(const std::vector<Object>& objects) {
  Tokens ids;
  for (const Object& o : objects) ids.push_back(o.ID);
  return ids;
}

// The second argument is a set of single characters, not one separator: ", " splits "a,b c" at the
// comma and also at the space. Runs of delimiters, and those at either end, yield no empty tokens.
TEST(SplitTokensTest, DropsEmptyPieces) {
  struct Case {
    const char* text;
    const char* delimiters;
    Tokens expected;
  } cases[] = {
      {"", " ", {}},
      {"   ", " ", {}},
      {"0 0 210 140", " ", {"0", "0", "210", "140"}},
      {"  a   b  ", " ", {"a", "b"}},
      {"Doc_0/Document.xml", "/", {"Doc_0", "Document.xml"}},
      {"/Doc_0//x/", "/", {"Doc_0", "x"}},
      {"a,b c", ", ", {"a", "b", "c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitTokens(c.text, c.delimiters), c.expected) << c.text;
}

// Reading keeps the longest numeric start, so "-3.5mm" gives -3.5, and text without one gives 0.
// "nan", "inf" and the overflowing "1e999" also give 0, so none of them puts a non-finite value
// into later arithmetic.
TEST(NumberReadingTest, DecimalsStopAtTheFirstCharacterThatCannotContinue) {
  struct Case {
    const char* text;
    double expected;
  } cases[] = {{"0.25", 0.25}, {"  6.7028", 6.7028}, {"-3.5mm", -3.5}, {"+2", 2},  {"1e2", 100}, {"", 0},
               {"abc", 0},     {".5", 0.5},          {"nan", 0},       {"inf", 0}, {"1e999", 0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ReadDecimal(c.text), c.expected) << c.text;
}

// Fractions are cut off, not rounded: "140.9" gives 140. Too many digits clamp to LONG_MAX, unlike
// the decimal reader, where an overflowing number becomes 0.
TEST(NumberReadingTest, WholeNumbersStopAtTheFirstNonDigit) {
  struct Case {
    const char* text;
    long expected;
  } cases[] = {{"210", 210}, {"210.5", 210}, {"140.9", 140},
               {" -7", -7},  {"+12", 12},    {"x1", 0},
               {"", 0},      {".5", 0},      {"99999999999999999999", LONG_MAX}};
  for (const Case& c : cases) EXPECT_EQ(ReadWhole(c.text), c.expected) << c.text;
}

TEST(NumberReadingTest, BoxesNeedFourNumbers) {
  // The box starts with values of its own so that a failed read can be seen to leave it alone:
  // after three numbers the width is still 3.
  Box box{1, 2, 3, 4};
  EXPECT_FALSE(ReadDecimalBox("10 20 30", box));
  EXPECT_EQ(box.width, 3);
  // Spare blanks do not count as numbers, so this gives x 69, y 7, width 72 and height 7.5.
  EXPECT_TRUE(ReadDecimalBox(" 69 7  72 7.5 ", box));
  EXPECT_FLOAT_EQ(box.height, 7.5f);
  // The whole-number variant accepts fractions in the text but drops them, so 210.5 by 140.5
  // becomes 210 by 140.
  EXPECT_TRUE(ReadWholeBox("0 0 210.5 140.5", box));
  EXPECT_EQ(box.width, 210);
  EXPECT_EQ(box.height, 140);
}

TEST(ReadersTest, MalformedXmlIsRejectedByEveryReader) {
  // The readers fill different record types, so each is wrapped to take only the text. Every call
  // starts from a fresh record, and nothing carries over from one input to the next.
  std::vector<std::function<bool(const std::string&)>> readers = {
      [](const std::string& x) {
        OFDOFD o;
        return ReadOfdRoot(x, o);
      },
      [](const std::string& x) {
        OFDDocument o;
        return ReadDocument(x, o);
      },
      [](const std::string& x) {
        OFDPage o;
        return ReadTemplateContent(x, o);
      },
      [](const std::string& x) {
        OFDRes o;
        return ReadDocumentRes(x, o);
      },
      [](const std::string& x) {
        std::vector<CT_Font> o;
        return ReadPublicRes(x, o);
      },
      [](const std::string& x) {
        OFDPage o;
        return ReadPageContent(x, o);
      },
      [](const std::string& x) {
        OFDSignatures o;
        return ReadSignatureList(x, o);
      },
      [](const std::string& x) {
        OFDSignature o;
        return ReadSignature(x, o);
      },
  };
  // In order: no text, plain text, an element closed by the wrong tag, an attribute without its
  // closing quote, a zero byte between tags, and a declaration without a root element. The
  // explicit length 8 keeps the zero byte in the string.
  const std::string bad[] = {"",
                             "not xml",
                             "<ofd:OFD><ofd:DocBody></ofd:OFD>",
                             "<a b=\"1></a>",
                             std::string("<a>\0</a>", 8),
                             "<?xml version=\"1.0\"?>"};
  for (size_t i = 0; i < readers.size(); ++i) {
    for (const std::string& text : bad) EXPECT_FALSE(readers[i](text)) << "reader " << i << ": " << text;
    // Absent elements are no error. A caller must therefore look at the record as well, since true
    // does not mean that anything was found.
    EXPECT_TRUE(readers[i]("<other/>")) << "reader " << i << " on well-formed XML without its elements";
  }
}

TEST(ReadersTest, RootKeepsItsBodyOnlyWithDocumentInformation) {
  OFDOFD root;
  ASSERT_TRUE(ReadOfdRoot(fixtures::DefaultInvoiceParts().ofdXml, root));
  EXPECT_EQ(root.DocType, "OFD");
  EXPECT_EQ(root.Version, "1.1");
  ASSERT_EQ(root.DocBodies.size(), 1u);
  const DocBody& body = root.DocBodies[0];
  EXPECT_EQ(body.DocRoot, "Doc_0/Document.xml");
  EXPECT_EQ(body.Signatures, "Doc_0/Signs/Signatures.xml");
  EXPECT_EQ(body.DocInfo.Title, "测试发票");
  ASSERT_EQ(body.DocInfo.CustomDatas.size(), 2u);
  EXPECT_EQ(body.DocInfo.CustomDatas[0].Name, "发票号码");
  EXPECT_EQ(body.DocInfo.CustomDatas[0].Value, "25577301");

  // This body has a DocRoot but no document information. The read succeeds and drops the body,
  // which is why the loader stops at such a root.
  OFDOFD bare;
  ASSERT_TRUE(ReadOfdRoot("<ofd:OFD><ofd:DocBody><ofd:DocRoot>D/x.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>", bare));
  EXPECT_TRUE(bare.DocBodies.empty());
}

TEST(ReadersTest, DocumentBoxesAreWholeNumbers) {
  OFDDocument doc;
  ASSERT_TRUE(ReadDocument(fixtures::DefaultInvoiceParts().documentXml, doc));
  EXPECT_EQ(doc.PageArea.PhysicalBox.width, 210);
  EXPECT_EQ(doc.PageArea.PhysicalBox.height, 140);
  // An incomplete box does not fail the document: it keeps its zero default, and the fields around
  // it are still read.
  EXPECT_EQ(doc.PageArea.ApplicationBox.width, 0) << "three numbers leave the box at zero";
  EXPECT_EQ(doc.TemplatePage.ID, "2") << "the first template page is read";
  EXPECT_EQ(doc.TemplatePage.BaseLoc, "Tpls/Tpl_0/Content.xml");
  EXPECT_EQ(doc.MaxUnitID, "99");
  EXPECT_EQ(doc.DocumentRes, "DocumentRes.xml");
  EXPECT_EQ(doc.PublicRes, "PublicRes.xml");
  EXPECT_EQ(doc.Annotations, "Annots/Annotations.xml");
  ASSERT_EQ(doc.Pages.size(), 1u);
  EXPECT_EQ(doc.Pages[0].BaseLoc, "Pages/Page_0/Content.xml");
}

TEST(ReadersTest, PageReadsEveryLayerAndDescendsIntoBlocks) {
  OFDPage page;
  ASSERT_TRUE(ReadPageContent(fixtures::DefaultInvoiceParts().pageXml, page));
  EXPECT_EQ(page.LayerID, "60") << "the first layer's";
  // The block's text 66 stands between its layer's own text 62 and the second layer's 67. The flat
  // list no longer tells which block or layer an object came from.
  EXPECT_EQ(Ids(page.Texts), (Tokens{"62", "66", "67"})) << "the layer, its page block, then the second layer";
  // The size is asserted because the checks below index into the list.
  ASSERT_EQ(page.Texts.size(), 3u);
  EXPECT_EQ(page.Texts[1].TextCode.Text, "hidden");
  EXPECT_EQ(page.Texts[2].TextCode.Text, "second layer");
  ASSERT_EQ(page.Paths.size(), 1u);
  ASSERT_EQ(page.Images.size(), 1u);
  const CT_Text& text = page.Texts[0];
  // The matrix is kept as text, exactly as written, and so is DeltaX below with its "g 10 6.5297";
  // boundaries and sizes are already numbers here.
  EXPECT_EQ(text.CTM, "0.35 0 0 0.35 0 0");
  EXPECT_FLOAT_EQ(text.Boundary.height, 7.6749f);
  EXPECT_DOUBLE_EQ(text.Size, 6.7028);
  EXPECT_EQ(text.Font, "61");
  EXPECT_EQ(text.FillColor.Value, "156 82 35");
  EXPECT_EQ(text.FillColor.ColorSpace, "5");
  EXPECT_EQ(text.TextCode.Text, "江苏增值税电子普通发票") << "the first text code is read";
  EXPECT_EQ(text.TextCode.DeltaX, "g 10 6.5297");
  EXPECT_FLOAT_EQ(text.TextCode.Y, 5.7577f);
  const CT_Path& path = page.Paths[0];
  EXPECT_EQ(path.Boundary.x, 0) << "a boundary of three numbers stays at zero";
  EXPECT_EQ(path.Boundary.width, 0);
  EXPECT_DOUBLE_EQ(path.LineWidth, 0.3);
  EXPECT_EQ(path.AbbreviatedData, "M 0 0 L 10 0 B 1 2 3 4 5 6");
  EXPECT_EQ(page.Images[0].ResourceID, "78");
  EXPECT_EQ(page.Images[0].CTM, "20 0 0 20 0 0");
  EXPECT_EQ(page.AreaBox.width, 210);
  EXPECT_EQ(page.AreaBox.height, 140);
}

// A page of one layer holding `depth` page blocks, one inside the other. Block k holds a text "tk", the
// next block, then a path "pk" and an image "ik"; a second layer holds the text "last".
std::string NestedBlocksPage(int depth) {
  std::string xml = "<ofd:Page><ofd:Content><ofd:Layer ID=\"1\"><ofd:TextObject ID=\"t0\"/>";
  // Opens the blocks from the outside in, each with its text ahead of the next block.
  for (int k = 1; k <= depth; ++k) {
    const std::string n = std::to_string(k);
    xml += "<ofd:PageBlock ID=\"b" + n + "\"><ofd:TextObject ID=\"t" + n + "\"/>";
  }
  // Closes them from the inside out, so a block's path and image follow everything nested in it.
  // At depth 2 the objects come as t0, t1, t2, p2, i2, p1, i1, last.
  for (int k = depth; k >= 1; --k) {
    const std::string n = std::to_string(k);
    xml += "<ofd:PathObject ID=\"p" + n + "\"/><ofd:ImageObject ID=\"i" + n + "\" CTM=\"2 0 0 2 1 1\"/>";
    xml += "</ofd:PageBlock>";
  }
  return xml + "</ofd:Layer><ofd:Layer ID=\"2\"><ofd:TextObject ID=\"last\"/></ofd:Layer></ofd:Content></ofd:Page>";
}

TEST(ReadersTest, NestedBlocksAreReadInDocumentOrderUpToABoundedDepth) {
  struct Case {
    int depth;
    int read;  // blocks whose objects are taken
  } cases[] = {{1, 1}, {3, 3}, {32, 32}, {33, 32}, {90, 32}};
  // At 33 levels the innermost block is left out, and at 90 everything below the 32nd, yet the
  // read still succeeds and keeps the objects of the outer 32.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    OFDPage page;
    ASSERT_TRUE(ReadPageContent(NestedBlocksPage(c.depth), page));
    Tokens texts = {"t0"}, paths, images;
    for (int k = 1; k <= c.read; ++k) texts.push_back("t" + std::to_string(k));
    // Counts down because paths and images come after the nested block: the deepest block that is
    // read supplies the first of them.
    for (int k = c.read; k >= 1; --k) {
      paths.push_back("p" + std::to_string(k));
      images.push_back("i" + std::to_string(k));
    }
    // The second layer's text must be there even when blocks were skipped: reaching the depth
    // bound skips the deeper blocks and does not end the page.
    texts.push_back("last");
    EXPECT_EQ(Ids(page.Texts), texts);
    EXPECT_EQ(Ids(page.Paths), paths);
    EXPECT_EQ(Ids(page.Images), images);
    EXPECT_EQ(page.LayerID, "1");
    // The last image belongs to the outermost block, which closes last.
    EXPECT_EQ(page.Images.back().CTM, "2 0 0 2 1 1") << "a block's image keeps its CTM";
  }
}

TEST(ReadersTest, TemplateReadsLikeAPageWithoutArea) {
  const std::string xml = fixtures::DefaultInvoiceParts().templateXml;
  OFDPage tpl;
  ASSERT_TRUE(ReadTemplateContent(xml, tpl));
  ASSERT_EQ(tpl.Paths.size(), 1u);
  ASSERT_EQ(tpl.Texts.size(), 1u);
  // The template reader leaves the area box at its zero default.
  EXPECT_EQ(tpl.AreaBox.width, 0);
  EXPECT_EQ(tpl.Texts[0].CTM, "2 0 0 2 0 0") << "a template label keeps its CTM";
  EXPECT_EQ(tpl.Paths[0].StrokeColor.Value, "128 0 0");
  // The same XML goes through the page reader too, and its label must keep the same matrix there.
  OFDPage asPage;
  ASSERT_TRUE(ReadPageContent(xml, asPage));
  EXPECT_EQ(asPage.Texts[0].CTM, "2 0 0 2 0 0");
}

TEST(ReadersTest, TemplateReadsEveryLayerAndBlockWithImagesAndCtm) {
  const std::string xml =
      "<ofd:Page><ofd:Content><ofd:Layer ID=\"7\"><ofd:TextObject ID=\"1\" CTM=\"0.89 0 0 1 0 0\"/></ofd:Layer>"
      "<ofd:Layer ID=\"6\"><ofd:PathObject ID=\"2\" CTM=\"1 0 0 1 0 0\"/><ofd:PageBlock ID=\"3\">"
      "<ofd:ImageObject ID=\"4\" ResourceID=\"9\"/><ofd:TextObject ID=\"5\" CTM=\"0 1 -1 0 1 1\"/></ofd:PageBlock>"
      "<ofd:TextObject ID=\"6\"/></ofd:Layer></ofd:Content></ofd:Page>";
  OFDPage tpl;
  ASSERT_TRUE(ReadTemplateContent(xml, tpl));
  // The first layer in document order supplies the ID, not the one with the lowest number: 7 comes
  // before 6 here.
  EXPECT_EQ(tpl.LayerID, "7");
  // Text 5 sits in the block ahead of text 6, so the reader has to descend into the block at the
  // point where it meets it.
  EXPECT_EQ(Ids(tpl.Texts), (Tokens{"1", "5", "6"}));
  EXPECT_EQ(Ids(tpl.Paths), (Tokens{"2"}));
  EXPECT_EQ(Ids(tpl.Images), (Tokens{"4"}));
  // Labels keep their CTM (squeezed to fit), and so do lines.
  EXPECT_EQ(tpl.Texts[0].CTM, "0.89 0 0 1 0 0");
  EXPECT_EQ(tpl.Texts[1].CTM, "0 1 -1 0 1 1");
  EXPECT_EQ(tpl.Paths[0].CTM, "1 0 0 1 0 0");
}

TEST(ReadersTest, FamilyNameReplacesFontNameOnlyInPublicResources) {
  const std::string xml =
      "<ofd:Res><ofd:Fonts><ofd:Font ID=\"1\" FontName=\"SimSun\" FamilyName=\"宋体\"/>"
      "<ofd:Font ID=\"2\" FontName=\"KaiTi\"/></ofd:Fonts></ofd:Res>";
  std::vector<CT_Font> publicFonts;
  ASSERT_TRUE(ReadPublicRes(xml, publicFonts));
  ASSERT_EQ(publicFonts.size(), 2u);
  // The family name takes the place of the font name and its own field stays empty; a font without
  // one, like KaiTi, keeps its font name.
  EXPECT_EQ(publicFonts[0].FontName, "宋体");
  EXPECT_EQ(publicFonts[0].FamilyName, "");
  EXPECT_EQ(publicFonts[1].FontName, "KaiTi");
  // The same XML through the document resource reader keeps both names apart, so code that
  // compares fonts from the two sources must allow for the difference.
  OFDRes res;
  ASSERT_TRUE(ReadDocumentRes(xml, res));
  ASSERT_EQ(res.Fonts.size(), 2u);
  EXPECT_EQ(res.Fonts[0].FontName, "SimSun");
  EXPECT_EQ(res.Fonts[0].FamilyName, "宋体");
}

TEST(ReadersTest, DocumentResourcesKeepTheirListedFields) {
  OFDRes res;
  ASSERT_TRUE(ReadDocumentRes(fixtures::DefaultInvoiceParts().documentResXml, res));
  ASSERT_EQ(res.DrawParams.size(), 1u);
  EXPECT_EQ(res.DrawParams[0].ID, "4");
  EXPECT_DOUBLE_EQ(res.DrawParams[0].LineWidth, 0.25);
  ASSERT_EQ(res.MultiMedias.size(), 2u);
  // Position matters here: the loader considers only the first multimedia entry as the QR image.
  EXPECT_EQ(res.MultiMedias[0].Format, "GBIG2");
  EXPECT_EQ(res.MultiMedias[0].MediaFile, "qr.jb2");
  ASSERT_EQ(res.ColorSpaces.size(), 1u);
  EXPECT_DOUBLE_EQ(res.ColorSpaces[0].BitsPerComponent, 8);
}

TEST(ReadersTest, SignatureListAndSignature) {
  const fixtures::InvoiceParts parts = fixtures::DefaultInvoiceParts();
  OFDSignatures list;
  ASSERT_TRUE(ReadSignatureList(parts.signaturesXml, list));
  EXPECT_EQ(list.BaseLoc, "/Doc_0/Signs/Sign_0/Signature.xml");
  EXPECT_EQ(list.Types, std::vector<std::string>{""});  // the list gives no Type
  OFDSignatures typed;
  ASSERT_TRUE(
      ReadSignatureList("<ofd:Signatures xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:Signature ID=\"1\" "
                        "Type=\"Sign\" BaseLoc=\"Sign_0/Signature.xml\"/><ofd:Signature ID=\"2\"/>"
                        "<ofd:Signature ID=\"3\" Type=\"Seal\" BaseLoc=\"Sign_1/Signature.xml\"/>"
                        "</ofd:Signatures>",
                        typed));
  // The second entry has no BaseLoc and is dropped from both lists together. Index i therefore
  // means the same signature in each: "Seal" stays beside Sign_1 at index 1. For the same reason a
  // missing Type is stored as an empty string, as in the default list above.
  EXPECT_EQ(typed.BaseLocs, (std::vector<std::string>{"Sign_0/Signature.xml", "Sign_1/Signature.xml"}));
  EXPECT_EQ(typed.Types, (std::vector<std::string>{"Sign", "Seal"}));
  OFDSignature sig;
  ASSERT_TRUE(ReadSignature(parts.signatureXml, sig));
  EXPECT_EQ(sig.ProviderName, "quillet_eseal");
  EXPECT_EQ(sig.Version, "2.0");
  EXPECT_EQ(sig.Company, "q");
  EXPECT_EQ(sig.SignatureMethod, "1.2.156.10197.1.501");
  EXPECT_EQ(sig.SignatureDateTime, "20201116063601Z");
  EXPECT_EQ(sig.CheckMethod, "1.2.156.10197.1.401");
  ASSERT_EQ(sig.References.size(), 1u);
  EXPECT_EQ(sig.References[0].FileRef, "/Doc_0/Document.xml");
  EXPECT_EQ(sig.References[0].CheckValue, "AAAA");
  // Unlike the document's boxes, the stamp's boundary keeps its fractions.
  EXPECT_FLOAT_EQ(sig.StampBoundary.x, 90.5f);
  EXPECT_FLOAT_EQ(sig.StampBoundary.y, 8.25f);
  EXPECT_EQ(sig.SignedValue, "/Doc_0/Signs/Sign_0/SignedValue.dat");
}

}  // namespace
}  // namespace quillet
