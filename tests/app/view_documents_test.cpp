// The main window with documents: start-up arguments, several files, zoom, pages, history, drops, fitting.
#include <sys/stat.h>

#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QUrl>
#include <fstream>
#include <tuple>

#include "app/startup.h"
#include "app_test_env.h"
#include "ofd/ofd_loader.h"
#include "ofd/ofd_page_composer.h"
#include "ofd_fixtures.h"
#include "pdf_fixtures.h"
#include "ui/page_view.h"
#include "ui/password_dialog.h"

namespace quillet::test {
namespace {

// The page the renderer draws at 96 dpi.
QSize OfdPageSize(const std::string& path) {
  // Draws the file apart from the window, so tests compare against the renderer and not a fixed
  // number. OFD measures in millimetres, hence 96 / 25.4, about 3.78 pixels per millimetre.
  const OfdModel model = LoadOfdDocument(path);
  return RenderOfdPageImages(model, float(96 / 25.4)).page.size();
}

class AppViewDocuments : public ViewFixture {
 protected:
  // Gives the index of the zoom step, not the zoom: 0 is 18 dpi, 5 is 96, 6 is 120 and 12 is 432.
  // The cast is unchecked, so the skin's "slider" must be a QSlider.
  int Slider() const { return static_cast<QSlider*>(Control("slider"))->value(); }
  // Types into the page-number edit as a user does (the edit's own signal, not setText).
  void Type(const QString& text) {
    auto* edit = static_cast<QLineEdit*>(Control("e_number"));
    // With everything selected the first key replaces the old number; otherwise a "3" typed after
    // "1" would make 13.
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  int Page() const { return view_->Document().CurrentPage(); }
};

TEST_F(AppViewDocuments, StartsWithAnOfdArgument) {
  // The fixture already has a window without a document. It is removed so that the one started
  // with a path takes its place.
  delete view_;
  const std::string path = WriteOfd(folder_ + "/invoice.ofd");
  view_ = CreateMainWindow(path);
  Settle();
  EXPECT_EQ(view_->windowTitle(), "invoice.ofd - Quillet");
  EXPECT_TRUE(view_->isVisible());
  EXPECT_EQ(view_->Document().CurrentPath(), path);
  EXPECT_TRUE(view_->Document().ShowsOfd());
  ASSERT_NE(view_->Document().PageWidget(), nullptr);
  // Being somewhere below mainframe is enough; the test does not fix how many widgets lie between.
  EXPECT_TRUE(Control("mainframe")->isAncestorOf(view_->Document().PageWidget()));
  EXPECT_EQ(view_->Document().PageWidget()->PageSize(), OfdPageSize(path));
  EXPECT_EQ(EntryNames(), QStringList{"file_1"});
  EXPECT_EQ(Entry("file_1")->toolTip(), QString::fromStdString(path));
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(AppViewDocuments, StartsWithAPdfArgument) {
  delete view_;
  const std::string path = WriteNumberedPdf(folder_ + "/three.pdf", 3, 300, 225);
  view_ = CreateMainWindow(path);
  Settle();
  EXPECT_FALSE(view_->Document().ShowsOfd());
  EXPECT_TRUE(view_->Document().ShowsPdf());
  EXPECT_EQ(ControlText("lb_zongyeshu"), "3");
  EXPECT_EQ(ControlText("e_number"), "1");
  ASSERT_NE(view_->Document().PageWidget(), nullptr);
  EXPECT_EQ(view_->Document().PageWidget()->PageSize(), QSize(400, 300));  // 300 × 225 pt at 96 dpi
  EXPECT_EQ(EntryNames(), QStringList{"file_1"});
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(AppViewDocuments, ThreeFilesGiveThreeEntriesTheFirstShownAlsoAfterAZoom) {
  // The upper-case extension of the third file must be accepted as well.
  const std::vector<std::string> paths = {WriteOfd(folder_ + "/a.ofd"), WriteNumberedPdf(folder_ + "/b.pdf", 1),
                                          WriteOfd(folder_ + "/c.OFD")};
  view_->OpenFiles(paths);
  Settle();
  EXPECT_EQ(EntryNames(), (QStringList{"file_1", "file_2", "file_3"}));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Entry(QString("file_%1").arg(i + 1))->toolTip(), QString::fromStdString(paths[size_t(i)]));
  EXPECT_EQ(view_->Document().CurrentPath(), paths[0]);
  EXPECT_EQ(view_->Document().Zoom(), 96);
  // Kept only to compare addresses. The zoom may destroy this widget, so it must not be used after
  // the click.
  QWidget* before = view_->Document().PageWidget();
  Click("bt_fangda");
  EXPECT_EQ(view_->Document().CurrentPath(), paths[0]);
  EXPECT_TRUE(view_->Document().ShowsOfd());
  EXPECT_EQ(view_->Document().Zoom(), 120);
  EXPECT_EQ(Slider(), 6);
  EXPECT_NE(view_->Document().PageWidget(), before);  // drawn again at the new zoom
}

TEST_F(AppViewDocuments, ZoomStopsAtTheTableEnds) {
  view_->OpenDocument(WriteNumberedPdf(folder_ + "/z.pdf", 1, 100, 100));
  Settle();
  EXPECT_EQ(Slider(), 5);
  // From step 5 to step 12 takes seven clicks; the other three press against the upper end.
  for (int i = 0; i < 10; ++i) Click("bt_fangda");
  EXPECT_EQ(view_->Document().Zoom(), 432);
  EXPECT_EQ(view_->Document().Zoom(), 432);
  EXPECT_EQ(Slider(), 12);
  Click("bt_fangda");
  EXPECT_EQ(view_->Document().Zoom(), 432);
  // Twelve clicks lead from step 12 down to 0, and two more must change nothing.
  for (int i = 0; i < 14; ++i) Click("bt_suoxiao");
  EXPECT_EQ(view_->Document().Zoom(), 18);
  EXPECT_EQ(Slider(), 0);
  // 100 points at 18 dpi.
  EXPECT_EQ(view_->Document().PageWidget()->PageSize(), QSize(25, 25));
}

TEST_F(AppViewDocuments, PageButtonsAndTypedNumbers) {
  view_->OpenDocument(WriteNumberedPdf(folder_ + "/five.pdf", 5, 200, 200));
  Settle();
  ASSERT_EQ(Page(), 1);
  Click("bt_shangyiye");  // nothing before the first page
  EXPECT_EQ(Page(), 1);
  Click("bt_xiayiye");
  EXPECT_EQ(Page(), 2);
  EXPECT_EQ(ControlText("e_number"), "2");
  Click("bt_zuihouye");
  EXPECT_EQ(Page(), 5);
  Click("bt_xiayiye");  // nothing after the last
  EXPECT_EQ(Page(), 5);
  Click("bt_shangyiye");
  EXPECT_EQ(Page(), 4);
  Click("bt_zuiqianye");
  EXPECT_EQ(Page(), 1);

  // A number counts once it is complete; one that is no page goes back to the current page.
  const std::tuple<const char*, int, const char*> typed[] = {
      {"3", 3, "3"}, {"0", 3, "3"},  {"9", 3, "3"}, {"3", 3, "3"}, {"-2", 2, "2"},
      {"x", 2, "2"}, {"45", 2, "2"}, {"5", 5, "5"}, {"1", 1, "1"},
  };
  // The rows depend on their order, as each starts on the page the one before left. "0" and "9"
  // lie outside 1 to 5, so page 3 stays; "-2" loses its sign and goes to 2; "45" must not stop at
  // page 4 or 5 on the way and falls back to 2.
  for (const auto& [text, page, shown] : typed) {
    const int before = Page();
    Type(QString::fromLatin1(text));
    EXPECT_EQ(Page(), before) << "no jump while typing \"" << text << "\"";
    QTest::keyClick(Control("e_number"), Qt::Key_Return);
    EXPECT_EQ(Page(), page) << "typed \"" << text << "\"";
    EXPECT_EQ(ControlText("e_number"), shown) << "typed \"" << text << "\"";
  }
  EXPECT_TRUE(boxes_.empty());
}

// A one-page OFD opened after a two-page PDF: the page controls count its one page, not the PDF's two,
// so 下一页 and a typed "2" with Enter leave it where it is.
TEST_F(AppViewDocuments, PageControlsOfAOnePageOfdAfterATwoPagePdfStayOnItsPage) {
  view_->OpenDocument(WriteNumberedPdf(folder_ + "/two.pdf", 2));
  Settle();
  view_->OpenDocument(WriteOfd(folder_ + "/inv.ofd"));
  Settle();
  ASSERT_TRUE(view_->Document().ShowsOfd());
  EXPECT_EQ(ControlText("lb_zongyeshu"), "1");
  // The same address at the end proves that neither the button nor the typed 2 caused the page to
  // be drawn again.
  QWidget* page = view_->Document().PageWidget();
  ASSERT_NE(page, nullptr);
  Click("bt_xiayiye");
  Type("2");
  QTest::keyClick(Control("e_number"), Qt::Key_Return);
  Settle();
  EXPECT_EQ(view_->Document().CurrentPage(), 1);
  EXPECT_EQ(ControlText("e_number"), "1");
  EXPECT_EQ(view_->Document().PageWidget(), page);
  EXPECT_TRUE(view_->Document().ShowsOfd());
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(AppViewDocuments, PageButtonsWalkThePagesOfAnOfdDocument) {
  const std::string path = folder_ + "/two pages.ofd";
  {
    // The stream lives in its own block, so the file is closed and fully written before the window
    // reads it.
    std::ofstream out(path, std::ios::binary);
    out << fixtures::MakeEveryFeatureDocument();
  }
  view_->OpenDocument(path);
  Settle();
  ASSERT_TRUE(view_->Document().ShowsOfd());
  EXPECT_EQ(ControlText("lb_zongyeshu"), "2");
  EXPECT_EQ(ControlText("e_number"), "1");
  QWidget* first = view_->Document().PageWidget();
  Click("bt_xiayiye");
  EXPECT_EQ(view_->Document().CurrentPage(), 2);
  EXPECT_EQ(ControlText("e_number"), "2");
  EXPECT_NE(view_->Document().PageWidget(), first);
  Click("bt_xiayiye");  // nothing after the last
  EXPECT_EQ(view_->Document().CurrentPage(), 2);
  Click("bt_zuiqianye");
  EXPECT_EQ(view_->Document().CurrentPage(), 1);
  Type("2");
  QTest::keyClick(Control("e_number"), Qt::Key_Return);
  EXPECT_EQ(view_->Document().CurrentPage(), 2);
  Click("bt_fangda");  // a zoom keeps the page
  EXPECT_EQ(view_->Document().CurrentPage(), 2);
  EXPECT_TRUE(view_->Document().ShowsOfd());
}

TEST_F(AppViewDocuments, TheSamePathTwiceGivesOneEntry) {
  const std::string path = WriteNumberedPdf(folder_ + "/same.pdf", 1);
  view_->OpenDocument(path);
  Settle();
  // Covers two kinds of repeat at once: a path that is already listed, and the same path twice in
  // one call. The click on the entry below is a third way of opening it again.
  view_->OpenFiles({path, path});
  Settle();
  Entry("file_1")->click();
  EXPECT_EQ(EntryNames(), QStringList{"file_1"});
  EXPECT_EQ(view_->History().Paths(), std::vector<std::string>{path});
}

TEST_F(AppViewDocuments, TheFourthEntryIsFile4AndAClickShowsItsFile) {
  std::vector<std::string> paths;
  for (const char* name : {"1.pdf", "2.pdf", "3.pdf", "4.pdf"})
    paths.push_back(WriteNumberedPdf(folder_ + "/" + name, 1));
  // Three files come in one call and the fourth in another, to show that numbering goes on from
  // the existing entries instead of starting over.
  view_->OpenFiles({paths[0], paths[1], paths[2]});
  Settle();
  view_->OpenDocument(paths[3]);
  Settle();
  EXPECT_EQ(EntryNames(), (QStringList{"file_1", "file_2", "file_3", "file_4"}));
  EXPECT_EQ(Entry("file_4")->toolTip(), QString::fromStdString(paths[3]));
  EXPECT_EQ(Entry("file_4")->text(), "4.pdf");
  EXPECT_EQ(view_->Document().CurrentPath(), paths[3]);
  // A click changes the document shown but adds no entry, so the count below is still four.
  Entry("file_2")->click();
  EXPECT_EQ(view_->Document().CurrentPath(), paths[1]);
  EXPECT_EQ(EntryNames().size(), 4);
}

TEST_F(AppViewDocuments, DroppedFilesAreOpenedLikeChosenOnes) {
  const std::string a = WriteOfd(folder_ + "/drop a.ofd");
  const std::string b = WriteNumberedPdf(folder_ + "/drop b.pdf", 2);
  QMimeData data;
  // The web address in the middle is no local file. It is passed over without leaving a gap, so
  // the second PDF becomes file_2, not file_3.
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(a)), QUrl("https://example.com/x.pdf"),
                QUrl::fromLocalFile(QString::fromStdString(b))});
  const QPoint at = view_->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view_, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // sendEvent returns after the handler has run, so the entries can be read at once. As with
  // chosen files, the first one is shown.
  QApplication::sendEvent(view_, &drop);
  EXPECT_EQ(EntryNames(), (QStringList{"file_1", "file_2"}));
  EXPECT_EQ(Entry("file_2")->toolTip(), QString::fromStdString(b));
  EXPECT_EQ(view_->Document().CurrentPath(), a);
  EXPECT_TRUE(view_->Document().ShowsOfd());
}

TEST_F(AppViewDocuments, ASmallPageLeavesTheWindowSizeAlone) {
  // 400 + 320 is not above 800.
  view_->OpenDocument(WriteNumberedPdf(folder_ + "/small.pdf", 1, 300, 225));
  Settle();
  EXPECT_EQ(view_->size(), QSize(800, 572));
  // 104.84 × 78.38 mm is about 396 × 296 pixels at 96 dpi, nearly the size of the PDF page above,
  // so the same sizing rule is tried with the other format.
  view_->OpenDocument(WriteOfd(folder_ + "/small.ofd", 104.84, 78.38));
  Settle();
  EXPECT_EQ(view_->Document().PageWidget()->PageSize(), OfdPageSize(folder_ + "/small.ofd"));
  EXPECT_EQ(view_->size(), QSize(800, 572));
  EXPECT_FALSE(view_->IsMaximized());
}

TEST_F(AppViewDocuments, APageLargerThanTheScreenBothWaysMaximises) {
  // Using the screen's pixels as points makes the page a third larger than any screen in both
  // directions: 1920 points become 2560 pixels.
  const QSize screen = view_->screen()->availableGeometry().size();
  // At 96 dpi one point is 4/3 pixels.
  view_->OpenDocument(WriteNumberedPdf(folder_ + "/big.pdf", 1, screen.width(), screen.height()));
  Settle();
  EXPECT_TRUE(view_->IsMaximized());
}

TEST_F(AppViewDocuments, ImportingAFolderListsItsInvoicesByNameAndShowsTheFirst) {
  // Opened first so that the import of a folder without invoices can be seen to leave both the
  // list and the page alone.
  const std::string shown = WriteNumberedPdf(folder_ + "/before.pdf", 1);
  view_->OpenDocument(shown);
  Settle();
  const std::string empty = MakeTempDir("empty");
  WriteFile(empty + "/notes.txt", "nothing to see");
  view_->ImportFolder(empty);
  // The import goes on after ImportFolder returns, so list and document are looked at only once it
  // has stopped.
  QTRY_VERIFY(!view_->ImportRunning());
  EXPECT_EQ(EntryNames(), QStringList{"file_1"});
  EXPECT_EQ(view_->Document().CurrentPath(), shown);

  const std::string tree = MakeTempDir("tree");
  WriteNumberedPdf(tree + "/x.PDF", 1);
  // ".pdf" stands inside this name but not at its end, so the file must be left out.
  WriteFile(tree + "/y.pdf.bak", "skip");
  const std::string inner = tree + "/inner";
  ASSERT_EQ(mkdir(inner.c_str(), 0700), 0);
  WriteOfd(inner + "/z.Ofd");
  view_->ImportFolder(tree);
  QTRY_VERIFY(!view_->ImportRunning());
  // One entry from before.pdf and two from the tree; y.pdf.bak is not among them.
  EXPECT_EQ(EntryNames().size(), 3);
  // Imported files are added behind those already listed, so index 0 is still before.pdf and the
  // import starts at 1.
  const std::vector<std::string>& listed = view_->History().Paths();
  // By name, folder by folder: inner/z.Ofd, then x.PDF; the first is shown.
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[1], inner + "/z.Ofd");
  EXPECT_EQ(listed[2], tree + "/x.PDF");
  EXPECT_EQ(view_->Document().CurrentPath(), listed[1]);
}

TEST_F(AppViewDocuments, AnEncryptedPdfAsksForItsPassword) {
  const std::string path = folder_ + "/locked.pdf";
  FixtureOptions options;
  options.userPassword = "s3cret";
  ASSERT_TRUE(WritePdf(path, {FixturePage{}}, options));
  std::vector<std::string> asked;
  // The answer depends on how often it was asked: "wrong" the first time, the right password from
  // the second call on. Recording each path in asked is what counts the calls.
  ui::PasswordHook previous = ui::SetPasswordHook([&](const std::string& p) -> std::optional<std::string> {
    asked.push_back(p);
    return asked.size() == 1 ? std::optional<std::string>("wrong") : std::optional<std::string>("s3cret");
  });
  view_->OpenDocument(path);
  Settle();
  // Put back before the first check, because the hook refers to the local vector asked and a
  // failing ASSERT would leave the function with it still installed.
  ui::SetPasswordHook(previous);
  EXPECT_EQ(asked.size(), 2u);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "密码错误。");
  EXPECT_EQ(boxes_[0].title, "Quillet: 警告");
  EXPECT_EQ(boxes_[0].icon, ui::MessageIcon::kWarning);
  // A page count shows that the second password opened the document after the one warning.
  EXPECT_EQ(ControlText("lb_zongyeshu"), "1");
}

// Neither a broken PDF nor an .ofd that is no package shows an empty page: one error box, and the
// file is not listed.
TEST_F(AppViewDocuments, AFileThatIsNoDocumentIsReportedAndNotListed) {
  for (const char* name : {"broken.pdf", "broken.ofd"}) {
    const std::string path = folder_ + "/" + name;
    WriteFile(path, "not a document at all");
    boxes_.clear();
    view_->OpenDocument(path);
    Settle();
    // Fatal, unlike the checks around it, because boxes_[0] is read next.
    ASSERT_EQ(boxes_.size(), 1u) << name;
    EXPECT_EQ(boxes_[0].title, "Quillet: 错误") << name;
    EXPECT_TRUE(boxes_[0].text.contains(QString::fromUtf8(name))) << name;
    EXPECT_TRUE(EntryNames().isEmpty()) << name;
    // Emptied again so that the last check sees only boxes raised by LastPage().
    boxes_.clear();
    EXPECT_FALSE(Control("bt_zuihouye")->isEnabled()) << name;
    // Called directly because the button is disabled and a click on it would never reach this
    // code.
    view_->Document().LastPage();  // no page to go to: no second round of warnings
    EXPECT_TRUE(boxes_.empty()) << name;
  }
}

}  // namespace
}  // namespace quillet::test
