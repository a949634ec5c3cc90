// The invoice file window: a library file or a record's file fetched from the companion service, shown
// with the main window's page controls; a missing file or a refused name gives a warning and no window.
#include "app/view_fp_info.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/document_controller.h"
#include "app/invoice_file.h"
#include "app_test_env.h"
#include "common/codecs.h"
#include "common/files.h"
#include "library/local_store.h"
#include "live_service.h"
#include "server/stored_files.h"

namespace quillet::test {
namespace {

class AppFpInfo : public ViewFixture {
 protected:
  // Inspects the invoice file window once it runs, then closes it with its close button.
  void WhenShown(std::function<void(ViewFpInfo*)> inspect) {
    QTimer::singleShot(0, [this, inspect] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<ViewFpInfo*>(w);
        if (!window || !window->isVisible()) continue;
        shown_ = true;
        inspect(window);
        window->FindControl<QAbstractButton>("closebtn")->click();
        return;
      }
      ADD_FAILURE() << "no invoice file window";
    });
  }
  static QString Text(ViewFpInfo* w, const char* name) {
    if (auto* label = w->FindControl<QLabel>(QString::fromLatin1(name))) return label->text();
    if (auto* edit = w->FindControl<QLineEdit>(QString::fromLatin1(name))) return edit->text();
    return {};
  }
  static void Press(ViewFpInfo* w, const char* name) {
    auto* button = w->FindControl<QAbstractButton>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    button->click();
  }

  bool shown_ = false;
};

TEST_F(AppFpInfo, ALibraryFileShowsWithTheMainWindowsPageControls) {
  const std::string pdf = WriteNumberedPdf(folder_ + "/three.pdf", 3, 300, 200);
  const std::string digest = FileMd5Hex(pdf).value_or("");
  ASSERT_TRUE(LocalStore().AddFile(digest, AnsiToUtf8(pdf), "PDF"));
  WhenShown([](ViewFpInfo* w) {
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8(ViewFpInfo::kTitle));
    DocumentController& doc = w->Document();
    EXPECT_TRUE(doc.ShowsPdf());
    EXPECT_EQ(Text(w, "lb_zongyeshu"), QStringLiteral("3"));
    Press(w, "bt_xiayiye");
    EXPECT_EQ(doc.CurrentPage(), 2);
    const float zoom = doc.Zoom();
    Press(w, "bt_fangda");
    EXPECT_GT(doc.Zoom(), zoom);
    auto* number = w->FindControl<QLineEdit>("e_number");
    number->selectAll();
    QTest::keyClicks(number, QStringLiteral("3"));
    QTest::keyClick(number, Qt::Key_Return);  // the page box acts when its number is complete
    EXPECT_EQ(doc.CurrentPage(), 3);
    Press(w, "bt_zuiqianye");
    EXPECT_EQ(Text(w, "e_number"), QStringLiteral("1"));
  });
  EXPECT_TRUE(ViewFpInfo::ShowLibraryFile(view_, digest));
  EXPECT_TRUE(shown_);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(AppFpInfo, ARecordsFileIsFetchedFromTheServiceAndShownByItsType) {
  const std::string serviceFolder = MakeTempDir("service");
  LiveService service(serviceFolder);
  // A page size no other test writes: the library of this test binary is shared by its tests, and a
  // digest it already knows would be shown from its known place instead of fetched.
  const std::string ofd = ReadFileBytes(WriteOfd(folder_ + "/invoice.ofd", 211.25, 141.5)).value_or("");
  const server::StoredFiles files(server::StoredFilesFolderFor(serviceFolder + "/service.db"));
  const std::optional<std::string> path = files.Store(ofd, Md5Hex(ofd), "ofd");
  ASSERT_TRUE(path);
  const std::string digest = Md5Hex(ofd);
  WhenShown([](ViewFpInfo* w) {
    EXPECT_TRUE(w->Document().ShowsOfd());
    ASSERT_TRUE(WaitForPage(w->Document()));
    EXPECT_NE(w->Document().PageWidget(), nullptr);
  });
  EXPECT_TRUE(ViewFpInfo::ShowRecordFile(view_, service.addresses(), digest, *path));
  EXPECT_TRUE(shown_);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(Utf8ToAnsi(LocalStore().FindPath(digest)), FetchedFilesFolder() + "/" + digest + ".ofd");
}

TEST_F(AppFpInfo, NoFileOrARefusedNameGivesAWarningAndNoWindow) {
  ASSERT_TRUE(LocalStore().AddFile("gone", "/media/unplugged/a.pdf", "PDF"));
  struct Case {
    std::function<bool()> open;
    const char* message;
  } cases[] = {
      {[this] { return ViewFpInfo::ShowLibraryFile(view_, "gone"); }, ViewFpInfo::kFileMissing},
      {[this] { return ViewFpInfo::ShowLibraryFile(view_, "unknown"); }, ViewFpInfo::kFileMissing},
      {[this] { return ViewFpInfo::ShowRecordFile(view_, Addresses(), "../../etc/passwd", "/upload/a.pdf"); },
       ViewFpInfo::kBadFileName},
      {[this] { return ViewFpInfo::ShowRecordFile(view_, Addresses(), std::string(32, 'a'), "/upload/x.sh"); },
       ViewFpInfo::kBadFileName},
  };
  for (const Case& c : cases) {
    boxes_.clear();
    EXPECT_FALSE(c.open());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, QString::fromUtf8(c.message));
    EXPECT_EQ(boxes_[0].title, QStringLiteral("Quillet: 警告"));
  }
  EXPECT_TRUE(LocalStore().HasFile("gone")) << "the library keeps the row of a file that has gone";
}

}  // namespace
}  // namespace quillet::test
