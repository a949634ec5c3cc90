// Invoice data carried by an OFD file's attachment: a railway e-ticket's XBRL instance, whose page has no
// QR code and whose facts use names of their own.
#include <gtest/gtest.h>

#include "extract/invoice_reader.h"
#include "ofd_fixtures.h"
#include "support/test_env.h"

namespace quillet {
namespace {

const char* const kRailwayTicketXbrl =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<xbrl xmlns=\"http://www.xbrl.org/2003/instance\" xmlns:rai=\"http://xbrl.mof.gov.cn/taxonomy/2021-11-30/rai\">"
    "<context id=\"c\"><entity><identifier scheme=\"http://xbrl.mof.gov.cn\">26119130671000000077</identifier>"
    "</entity><period><instant>2026-03-17</instant></period></context>"
    "<rai:TypeOfVoucher contextRef=\"c\">电子发票（铁路电子客票）</rai:TypeOfVoucher>"
    "<rai:ETicketNumber contextRef=\"c\">306712A086012090014302026</rai:ETicketNumber>"
    "<rai:DateOfIssue contextRef=\"c\">2026-03-17</rai:DateOfIssue>"
    "<rai:IssueParty contextRef=\"c\" xsi:nil=\"true\"/>"
    "<rai:TrainNumber contextRef=\"c\">G7101</rai:TrainNumber>"
    "<rai:Fare contextRef=\"c\" decimals=\"2\" unitRef=\"CNY\">181.00</rai:Fare>"
    "<rai:ElectronicInvoiceRailwayETicketNumber "
    "contextRef=\"c\">26119130671000000077</rai:ElectronicInvoiceRailwayETicketNumber>"
    "<rai:Name contextRef=\"c\">乘车人</rai:Name>"
    "<rai:TotalAmountExcludingTax contextRef=\"c\" decimals=\"2\" unitRef=\"CNY\">166.05</rai:TotalAmountExcludingTax>"
    "<rai:TaxRate contextRef=\"c\" decimals=\"2\" unitRef=\"CNY\">0.09</rai:TaxRate>"
    "<rai:TaxAmount contextRef=\"c\" decimals=\"2\" unitRef=\"CNY\">14.95</rai:TaxAmount>"
    "<rai:NameOfPurchaser contextRef=\"c\">测试单位</rai:NameOfPurchaser>"
    "<rai:UnifiedSocialCreditCodeOfPurchaser "
    "contextRef=\"c\">91110001110AE35858</rai:UnifiedSocialCreditCodeOfPurchaser>"
    "<rai:NumberOfOriginalInvoice contextRef=\"c\">26119130671000000076</rai:NumberOfOriginalInvoice>"
    "</xbrl>";

// The small fixture invoice without its QR picture or custom data, with `attachment` (if any) listed as
// "Doc_0/Attachs/ticket.xml" in "Doc_0/Attachs/Attachments.xml"; the document names the list `listRef`,
// the list names the file `fileLoc`.
std::string PackageWith(const std::string& attachment, const std::string& listRef = "Attachs/Attachments.xml",
                        const std::string& fileLoc = "ticket.xml") {
  fixtures::InvoiceParts p = fixtures::DefaultInvoiceParts();
  p.qrImage.clear();
  const std::string customData =
      p.ofdXml.substr(p.ofdXml.find("<ofd:CustomDatas>"),
                      p.ofdXml.find("</ofd:CustomDatas>") + 18 - p.ofdXml.find("<ofd:CustomDatas>"));
  p.ofdXml.erase(p.ofdXml.find(customData), customData.size());
  if (!attachment.empty()) {
    p.documentXml.insert(p.documentXml.rfind("</ofd:Document>"), "<ofd:Attachments>" + listRef + "</ofd:Attachments>");
    p.extra.push_back(
        {"Doc_0/Attachs/Attachments.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Attachments xmlns:ofd=\"http://www.ofdspec.org/2016\">"
         "<ofd:Attachment ID=\"48\" Name=\"ticket\" Format=\"xml\"><ofd:FileLoc>" +
             fileLoc + "</ofd:FileLoc></ofd:Attachment></ofd:Attachments>"});
    p.extra.push_back({"Doc_0/Attachs/ticket.xml", attachment});
  }
  return fixtures::MakeInvoice(p);
}

// The small fixture invoice as PackageWith gives it, its page with text objects "90" reading 12345678 and
// "91" a day, and a custom tag list named `listRef` from the document whose tag file, named `fileLoc` from
// the list, points the invoice number and the issue date at them. The entries are
// "Doc_0/Tags/CustomTags.xml" and "Doc_0/Tags/InvoiceTag.xml".
std::string PackageWithTags(const std::string& listRef, const std::string& fileLoc) {
  fixtures::InvoiceParts p = fixtures::DefaultInvoiceParts();
  p.qrImage.clear();
  p.ofdXml.erase(p.ofdXml.find("<ofd:CustomDatas>"),
                 p.ofdXml.find("</ofd:CustomDatas>") + 18 - p.ofdXml.find("<ofd:CustomDatas>"));
  p.pageXml.insert(p.pageXml.find("</ofd:Layer>"),
                   "<ofd:TextObject ID=\"90\" Boundary=\"1 1 20 5\" Font=\"61\" Size=\"3\">"
                   "<ofd:TextCode X=\"0\" Y=\"3\">12345678</ofd:TextCode></ofd:TextObject>"
                   "<ofd:TextObject ID=\"91\" Boundary=\"1 8 20 5\" Font=\"61\" Size=\"3\">"
                   "<ofd:TextCode X=\"0\" Y=\"3\">2026年03月17日</ofd:TextCode></ofd:TextObject>");
  p.documentXml.insert(p.documentXml.rfind("</ofd:Document>"), "<ofd:CustomTags>" + listRef + "</ofd:CustomTags>");
  p.extra.push_back(
      {"Doc_0/Tags/CustomTags.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:CustomTags xmlns:ofd=\"http://www.ofdspec.org/2016\">"
       "<ofd:CustomTag NameSpace=\"urn:invoice\"><ofd:FileLoc>" +
           fileLoc + "</ofd:FileLoc></ofd:CustomTag></ofd:CustomTags>"});
  p.extra.push_back({"Doc_0/Tags/InvoiceTag.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><fp:Tag xmlns:fp=\"urn:invoice\" "
                     "xmlns:ofd=\"http://www.ofdspec.org/2016\"><fp:InvoiceNo><ofd:ObjectRef PageRef=\"1\">90"
                     "</ofd:ObjectRef></fp:InvoiceNo><fp:IssueDate><ofd:ObjectRef PageRef=\"1\">91</ofd:ObjectRef>"
                     "</fp:IssueDate></fp:Tag>"});
  return fixtures::MakeInvoice(p);
}

// Producers name parts with backslashes and in another case than the archive's; the renderer finds such
// parts, so extraction must find the same ones.
TEST(OfdAttachment, TagsAndAttachmentsAreFoundByTheRenderersNameRules) {
  struct Case {
    const char* what;
    bool attachment;  // else a custom tag
    std::string listRef;
    std::string fileLoc;
  };
  const Case cases[] = {
      {"tags, exact names", false, "Tags/CustomTags.xml", "InvoiceTag.xml"},
      {"tags, backslashes", false, "Tags\\CustomTags.xml", ".\\InvoiceTag.xml"},
      {"tags, another case", false, "TAGS/customtags.xml", "invoicetag.XML"},
      {"tags, absolute names", false, "\\doc_0\\Tags\\CustomTags.xml", "/Doc_0/TAGS/InvoiceTag.xml"},
      {"attachment, exact names", true, "Attachs/Attachments.xml", "ticket.xml"},
      {"attachment, backslashes and case", true, "attachs\\ATTACHMENTS.xml", ".\\Ticket.XML"},
  };
  const std::string path = test::MakeTempDir("partnames") + "/invoice.ofd";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteFile(path, c.attachment ? PackageWith(kRailwayTicketXbrl, c.listRef, c.fileLoc)
                                       : PackageWithTags(c.listRef, c.fileLoc));
    const InvoiceReadResult result = InvoiceReader().Read(path);
    EXPECT_TRUE(result.invoice) << result.error;
    if (!result.invoice) continue;
    EXPECT_EQ(result.invoice->source, c.attachment ? InvoiceSource::Attachment : InvoiceSource::CustomTags);
    EXPECT_EQ(result.invoice->number, c.attachment ? "26119130671000000077" : "12345678");
  }
}

TEST(OfdAttachment, RailwayTicketIsReadFromItsXbrlFacts) {
  const std::string dir = test::MakeTempDir("rail");
  InvoiceReader reader;
  test::WriteFile(dir + "/plain.ofd", PackageWith(""));
  EXPECT_FALSE(reader.Read(dir + "/plain.ofd").invoice) << "the fixture alone names no invoice";

  test::WriteFile(dir + "/ticket.ofd", PackageWith(kRailwayTicketXbrl));
  const InvoiceReadResult result = reader.Read(dir + "/ticket.ofd");
  ASSERT_TRUE(result.invoice) << result.error;
  const InvoiceData& d = *result.invoice;
  EXPECT_EQ(d.source, InvoiceSource::Attachment);
  EXPECT_EQ(d.code, "");
  EXPECT_EQ(d.number, "26119130671000000077") << "the invoice number, not the ticket's or the original's";
  EXPECT_TRUE(d.fullyDigital());
  EXPECT_EQ(d.issueDate, "2026-03-17");
  EXPECT_EQ(d.total, "181.00");
  EXPECT_EQ(d.amount, "166.05");
  EXPECT_EQ(d.tax, "14.95");
  EXPECT_EQ(d.buyer.name, "测试单位");
  EXPECT_EQ(d.buyer.taxNumber, "91110001110AE35858");
}

TEST(OfdAttachment, ALineTaxOutsideAnXbrlInstanceIsNoInvoiceTax) {
  // In an e-invoice XML "TaxAmount" belongs to a goods line, however deep it sits.
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><EInvoice><Header><InvoiceNo>12345678</InvoiceNo>"
      "<IssueDate>20260317</IssueDate></Header><Items><Item><TaxAmount>1.00</TaxAmount></Item></Items>"
      "<TaxTotalAmount>2.00</TaxTotalAmount></EInvoice>";
  const std::string path = test::MakeTempDir("xml") + "/invoice.ofd";
  test::WriteFile(path, PackageWith(xml));
  const InvoiceReadResult result = InvoiceReader().Read(path);
  ASSERT_TRUE(result.invoice) << result.error;
  EXPECT_EQ(result.invoice->tax, "2.00");
}

// An invoice XML whose amounts, quantities and numbers run to tens of thousands of digits: read without
// them, in linear time (a recursive matcher once overflowed the stack on such an amount).
TEST(OfdAttachment, AbsurdlyLongValuesAreRefused) {
  const std::string digits(30000, '7');
  const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><EInvoice><Header><InvoiceNo>" + digits +
                          "</InvoiceNo><InvoiceNo>12345678</InvoiceNo><IssueDate>2026" + digits +
                          "</IssueDate><IssueDate>20260317</IssueDate></Header><Items><GoodsInfo><Item>臭豆腐</Item>"
                          "<Quantity>" +
                          digits + "</Quantity><Price>" + digits + ".5</Price><Amount>¥" + digits +
                          "</Amount></GoodsInfo></Items><TaxTotalAmount>" + digits +
                          "</TaxTotalAmount><TaxInclusiveTotalAmount>-" + digits +
                          "</TaxInclusiveTotalAmount></EInvoice>";
  const std::string path = test::MakeTempDir("long") + "/invoice.ofd";
  test::WriteFile(path, PackageWith(xml));
  const InvoiceReadResult result = InvoiceReader().Read(path);
  ASSERT_TRUE(result.invoice) << result.error;
  const InvoiceData& d = *result.invoice;
  EXPECT_EQ(d.number, "12345678") << "the over-long value is refused, the next one read";
  EXPECT_EQ(d.issueDate, "2026-03-17");
  EXPECT_EQ(d.tax, "");
  EXPECT_EQ(d.total, "");
  ASSERT_EQ(d.goods.size(), 1u);
  EXPECT_EQ(d.goods[0].quantity, "");
  EXPECT_EQ(d.goods[0].unitPrice, "");
  EXPECT_EQ(d.goods[0].amount, "");
}

}  // namespace
}  // namespace quillet
