// The signature status of the document on display, in the page bar of the main window and of the invoice
// file window: intact, changed after signing, unsigned and unreadable files, OFD and PDF, signed in code;
// the panel a click on it opens, with every check and the trust line; and the verdicts a folder import
// keeps, counts and the library lists.
#include <QApplication>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <functional>

#include "app/document_controller.h"
#include "app/view_extract.h"
#include "app/view_fp_info.h"
#include "app_test_env.h"
#include "common/codecs.h"
#include "signature_fixtures.h"
#include "ui/row_table.h"
#include "ui/signature_status.h"

namespace quillet::test {
namespace {

// The default invoice's parts without a signature, as fully digital invoices come.
std::string UnsignedInvoice() {
  // The reference in OFD.xml and the parts it leads to go together, so no signature list is named
  // that has lost its contents. The text in `signs` must match the fixture exactly: if it is not
  // found, erase gets npos and throws out_of_range.
  fixtures::InvoiceParts parts = fixtures::DefaultInvoiceParts();
  const std::string signs = "<ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures>";
  parts.ofdXml.erase(parts.ofdXml.find(signs), signs.size());
  parts.signaturesXml.clear();
  parts.signatureXml.clear();
  parts.sealDer.clear();
  return fixtures::MakeInvoice(parts);
}

// The default invoice's parts, signed; `changed` raises its amount after signing.
std::string SignedInvoice(bool changed) {
  // Signing comes first and the edit after it, so the recorded digests still describe the old
  // text.
  fixtures::SignedOfd signed_ = fixtures::SignInvoice(fixtures::DefaultInvoiceParts());
  if (changed) {
    std::string& ofd = signed_.Part("OFD.xml");
    // The angle brackets tie the match to an element's whole text, and 8 is the length of
    // ">181.14<". Only the first match changes, from 181.14 to 981.14.
    ofd.replace(ofd.find(">181.14<"), 8, ">981.14<");
  }
  return signed_.Zip();
}

// Handles events while it polls, and gives false after 60 s. It returns true at once when no check
// is running, so call it only after the document has been opened.
bool WaitForCheck(DocumentController& doc) {
  return QTest::qWaitFor([&] { return !doc.CheckingSignatures(); }, 60000);
}

// Every line of the panel's tree, "key: value", depth first.
QStringList TreeLines(QTreeWidget* tree) {
  QStringList lines;
  // A std::function rather than auto, because the lambda calls itself by name for the children.
  std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
    lines << item->text(0) + QStringLiteral(": ") + item->text(1);
    for (int i = 0; i < item->childCount(); ++i) walk(item->child(i));
  };
  for (int i = 0; i < tree->topLevelItemCount(); ++i) walk(tree->topLevelItem(i));
  return lines;
}

// A substring match: a part holding only a key, such as "签名者: ", proves that the line is there
// whatever its value, while "文件摘要 OFD.xml: 未通过" also proves the outcome.
bool HasLine(const QStringList& lines, const QString& part) {
  for (const QString& line : lines)
    if (line.contains(part)) return true;
  return false;
}

class AppSignatureStatus : public ViewFixture {
 protected:
  ui::SignatureStatus* Status() const { return view_->Document().SignatureLine(); }
  // Waits for the page first and then for the signature check, so callers can read the status line
  // straight away. A failed assertion here leaves only this helper, and the test goes on.
  void Show(const std::string& path) {
    view_->OpenDocument(path);
    Settle();
    ASSERT_TRUE(WaitForCheck(view_->Document()));
  }
  // Clicks the status line and gives the panel it opened.
  ui::SignaturePanel* ClickStatus() {
    // The panel is searched for right after the click, without waiting, and the first visible one
    // is taken. A panel opened earlier must therefore be closed before the next call. Null means
    // that none is showing.
    QTest::mouseClick(Status(), Qt::LeftButton);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* panel = qobject_cast<ui::SignaturePanel*>(w); panel && panel->isVisible()) return panel;
    return nullptr;
  }
};

TEST_F(AppSignatureStatus, ThePageBarShowsTheVerdictOfEachDocument) {
  ASSERT_NE(Status(), nullptr);
  // Sharing a parent with the page count is what places the status in the page bar.
  EXPECT_EQ(Status()->parentWidget(), Control("lb_zongyeshu")->parentWidget());
  const struct {
    const char* name;
    std::string bytes;
    const char* start;
    const char* tone;
  } cases[] = {
      {"intact.ofd", SignedInvoice(false), "签名有效 · ", "green"},
      {"changed.ofd", SignedInvoice(true), "文件已被修改 · OFD.xml", "red"},
      {"unsigned.ofd", fixtures::MakeUnsignedOfd(), "无数字签名", "grey"},
      {"intact.pdf", fixtures::MakeSignedPdf(), "签名有效", "green"},
      {"updated.pdf", fixtures::AppendIncrementalUpdate(fixtures::MakeSignedPdf()), "文件已被修改", "red"},
      // The default invoice's seal is no signature value at all.
      {"unreadable.ofd", fixtures::MakeInvoice(), "签名数据无法解析", "orange"},
  };
  // All cases open in the same window, one after another, so each verdict also has to replace the
  // one before. Only the start of the text is compared, as an intact OFD goes on with details of
  // its signature.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder_ + "/" + c.name;
    WriteFile(path, c.bytes);
    Show(path);
    EXPECT_TRUE(Status()->isVisible());
    EXPECT_TRUE(Status()->text().startsWith(QString::fromUtf8(c.start))) << Status()->text().toStdString();
    EXPECT_EQ(Status()->property("tone").toString(), QLatin1String(c.tone));
  }
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(AppSignatureStatus, TheIntactLineNamesTheSignerAndDay) {
  const std::string path = folder_ + "/intact.ofd";
  WriteFile(path, SignedInvoice(false));
  Show(path);
  const ui::SignatureLine line = ui::SignatureLineOf(*Status()->Result());
  // at(0) throws if the report holds no signature, instead of reading past the end.
  const SignatureReport& first = Status()->Result()->signatures.at(0);
  // Either the common name or the organization will do as the signer's name.
  EXPECT_TRUE(line.text.contains(QString::fromUtf8(first.signer.commonName.c_str())) ||
              line.text.contains(QString::fromUtf8(first.signer.organization.c_str())))
      << line.text.toStdString();
  EXPECT_TRUE(line.text.endsWith(QStringLiteral("2024-03-01"))) << line.text.toStdString();
}

TEST_F(AppSignatureStatus, AClickOpensThePanelWithEveryCheckAndTheTrustLine) {
  const std::string path = folder_ + "/changed.ofd";
  WriteFile(path, SignedInvoice(true));
  Show(path);
  ui::SignaturePanel* panel = ClickStatus();
  ASSERT_NE(panel, nullptr);
  const QStringList lines = TreeLines(panel->Tree());
  // Most parts are keys alone. The two digest lines carry results: only OFD.xml was edited, so
  // Doc_0/Document.xml still passes while OFD.xml fails.
  for (const char* part : {"签名者: ", "颁发者: ", "证书有效期: ", "签名时间: ", "印章名称: ", "印章制作者: ",
                           "摘要算法: ", "签名算法: ", "文件摘要 Doc_0/Document.xml: 通过", "文件摘要 OFD.xml: 未通过",
                           "签名值", "印章签名", "信任: 未配置受信任的根证书", "结论: "})
    EXPECT_TRUE(HasLine(lines, QString::fromUtf8(part))) << part << "\n" << lines.join("\n").toStdString();
  // Closed so that the next ClickStatus cannot pick up this panel with its old trust line.
  panel->close();

  // With the test root trusted, the same signer chains.
  const std::string roots = qEnvironmentVariable("QUILLET_CONFIG_DIR").toStdString() + "/trusted-roots";
  // The root must be in place before Show opens the same file again, since the trust line is
  // expected to come from that new check.
  std::filesystem::create_directories(roots);
  WriteFile(roots + "/root.pem", fixtures::TestKeys().root.CertPem());
  Show(path);
  panel = ClickStatus();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(HasLine(TreeLines(panel->Tree()), QStringLiteral("信任: 证书链可信")));
  panel->close();
  // This directory comes from the environment, not from folder_, so a root left here could change
  // the trust line other tests expect.
  std::filesystem::remove_all(roots);
}

TEST_F(AppSignatureStatus, TheInvoiceFileWindowShowsItToo) {
  const std::string path = folder_ + "/changed.ofd";
  WriteFile(path, SignedInvoice(true));
  bool shown = false;
  // Queued before Run, which has to handle events before it returns: `shown` is read straight
  // after it. The callback finds the window, waits for its check and clicks its close button.
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* window = qobject_cast<ViewFpInfo*>(w);
      if (!window || !window->isVisible()) continue;
      shown = true;
      ASSERT_TRUE(WaitForCheck(window->Document()));
      ui::SignatureStatus* status = window->Document().SignatureLine();
      ASSERT_NE(status, nullptr);
      EXPECT_TRUE(status->isVisible());
      EXPECT_TRUE(status->text().startsWith(QStringLiteral("文件已被修改"))) << status->text().toStdString();
      window->FindControl<QAbstractButton>("closebtn")->click();
      return;
    }
    // Reached only when the loop found no visible invoice file window.
    ADD_FAILURE() << "no invoice file window";
  });
  ViewFpInfo::Run(view_, path);
  EXPECT_TRUE(shown);
}

// A folder import keeps each file's verdict, its summary counts the files changed after signing, and the
// library's list shows the verdicts.
TEST_F(AppSignatureStatus, AFolderImportCountsChangedFilesAndTheLibraryListsTheVerdicts) {
  // A directory of its own, so the import meets just these three files and the summary's counts
  // are exact.
  const std::string tree = MakeTempDir("signed-tree");
  const struct {
    const char* name;
    std::string bytes;
    const char* verdict;
    const char* word;
  } files[] = {
      {"intact.ofd", SignedInvoice(false), "intact", "有效"},
      {"changed.ofd", SignedInvoice(true), "changed", "已修改"},
      {"unsigned.ofd", UnsignedInvoice(), "unsigned", "无签名"},
  };
  for (const auto& f : files) WriteFile(tree + "/" + f.name, f.bytes);
  // Drops earlier boxes, so the single one expected below is the import's summary.
  boxes_.clear();
  view_->ImportFolder(tree);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view_->ImportRunning(); }, 120000));
  ASSERT_EQ(boxes_.size(), 1u);
  // The changed file counts as imported too: 3 files, 3 imported, and 1 of them changed after
  // signing. The unsigned one is not in that last count.
  EXPECT_TRUE(boxes_[0].text.startsWith(
      QString::fromUtf8("发票导入完成\n共 3 个文件: 已导入 3 张, 未导入 0 个, 未处理 0 个\n其中 1 个文件签名后被修改")))
      << boxes_[0].text.toStdString();

  const LocalStore& store = view_->History().Store();
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    // Rows are looked up by the MD5 of the file's bytes, which differ in all three cases, so each
    // verdict is checked against its own file.
    const std::optional<FpRecord> row = store.FindFile(Md5Hex(f.bytes));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->signature, f.verdict);
    LibraryEntry entry;
    entry.file = *row;
    EXPECT_EQ(LibraryWindow::SignatureText(entry), QString::fromUtf8(f.word));
  }
  auto* list = new ViewExtract();
  list->Create(QStringLiteral("library"), 500, 572);
  list->show();
  QAbstractItemModel* model = list->Table().view()->model();
  // The column is found by its header, so reordering the columns does not break the test; -1
  // remains if the header is missing.
  int column = -1;
  for (int c = 0; c < model->columnCount(); ++c)
    if (model->headerData(c, Qt::Horizontal).toString() == QStringLiteral("签名")) column = c;
  ASSERT_GE(column, 0);
  QStringList shown;
  for (int r = 0; r < model->rowCount(); ++r) shown << model->index(r, column).data().toString();
  // Here contains compares whole cells, not substrings, and the order of the rows does not matter.
  for (const auto& f : files) EXPECT_TRUE(shown.contains(QString::fromUtf8(f.word))) << f.word;
  list->Close();
}

}  // namespace
}  // namespace quillet::test
