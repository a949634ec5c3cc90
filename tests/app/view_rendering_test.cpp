// Pages are drawn off the window's thread: a page of endless drawing leaves the window responsive, and
// gives way to another page, another zoom or another document, whose page then shows.
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

#include "app_test_env.h"
#include "pdf/pdf_engine.h"
#include "pdf_fixtures.h"
#include "ui/page_view.h"

namespace quillet::test {
namespace {

class AppViewRendering : public ViewFixture {
 protected:
  DocumentController& Doc() { return view_->Document(); }
  // Two pages: one of two million page-sized fills (a small file, Flate compressed), then 300 × 225 pt.
  std::string WriteEndlessPdf() {
    const std::string path = folder_ + "/endless.pdf";
    FixtureOptions compressed;
    compressed.compress = true;
    EXPECT_TRUE(WritePdf(path, {EndlessPage(), {300, 225, "0 0 1 rg 10 10 50 50 re f"}}, compressed));
    return path;
  }
  // Events the window's loop handles in `ms` while the page is drawn: a timer ticking every 10 ms.
  int TicksDuring(int ms) {
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    QTest::qWait(ms);
    return ticks;
  }
};

// Without stopping, the endless page alone would take longer than its time budget; every change below
// arrives well before that.
constexpr qint64 kLongerThanAStoppedPage = PdfEngine::kDefaultTimeBudgetMs;

TEST_F(AppViewRendering, AnEndlessPageLeavesTheWindowResponsiveAndGivesWayToTheNextPageAndDocument) {
  const std::string endless = WriteEndlessPdf();
  const std::string other = WriteNumberedPdf(folder_ + "/other.pdf", 1, 150, 150);
  view_->OpenDocument(endless);
  ASSERT_TRUE(Doc().Rendering()) << "the window got its loop back while the page is drawn";
  EXPECT_EQ(Doc().PageWidget(), nullptr);
  auto* area = static_cast<QScrollArea*>(Control("mainframe"));
  auto* placeholder = qobject_cast<QLabel*>(area->widget());
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->text(), QStringLiteral("正在显示…"));
  EXPECT_GE(TicksDuring(500), 10);  // about 50 when the loop runs freely, none when it is held
  EXPECT_TRUE(Doc().Rendering());

  QElapsedTimer clock;
  clock.start();
  Doc().NextPage();
  EXPECT_EQ(ControlText("e_number"), "2");
  Settle();
  EXPECT_LT(clock.elapsed(), kLongerThanAStoppedPage);
  EXPECT_EQ(Doc().CurrentPage(), 2);
  ASSERT_NE(Doc().PageWidget(), nullptr);
  EXPECT_EQ(Doc().PageWidget()->PageSize(), QSize(400, 300));

  // Back to the endless page, then another document: the page shown stays until the new one is there.
  Doc().FirstPage();
  ASSERT_TRUE(Doc().Rendering());
  EXPECT_EQ(Doc().PageWidget()->PageSize(), QSize(400, 300));
  EXPECT_GE(TicksDuring(200), 4);
  clock.restart();
  view_->OpenDocument(other);
  Settle();
  EXPECT_LT(clock.elapsed(), kLongerThanAStoppedPage);
  EXPECT_EQ(Doc().CurrentPath(), other);
  ASSERT_NE(Doc().PageWidget(), nullptr);
  EXPECT_EQ(Doc().PageWidget()->PageSize(), QSize(200, 200));
  EXPECT_TRUE(boxes_.empty()) << "a stopped page says nothing";
}

TEST_F(AppViewRendering, ClosingTheWindowStopsTheEndlessPage) {
  view_->OpenDocument(WriteEndlessPdf());
  ASSERT_TRUE(Doc().Rendering());
  QTest::qWait(100);
  QElapsedTimer clock;
  clock.start();
  delete view_;
  EXPECT_LT(clock.elapsed(), kLongerThanAStoppedPage);
  EXPECT_TRUE(boxes_.empty());
}

// Pages of different widths tell which page is on display: 150 + 30·n pt wide, 150 pt high.
TEST_F(AppViewRendering, RapidPageAndZoomChangesEndWithTheLastRequest) {
  std::vector<FixturePage> pages;
  for (int n = 1; n <= 5; ++n) pages.push_back({150.0f + 30.0f * float(n), 150, "0 0 1 rg 10 10 50 50 re f"});
  const std::string path = folder_ + "/widths.pdf";
  ASSERT_TRUE(WritePdf(path, pages));
  view_->OpenDocument(path);
  Doc().NextPage();
  Doc().StepZoom(true);
  Doc().NextPage();
  Doc().GoToPage(5);
  Doc().StepZoom(false);
  Doc().GoToPage(4);
  Settle();
  EXPECT_EQ(Doc().CurrentPage(), 4);
  EXPECT_EQ(ControlText("e_number"), "4");
  EXPECT_EQ(Doc().Zoom(), 96);
  ASSERT_NE(Doc().PageWidget(), nullptr);
  EXPECT_EQ(Doc().PageWidget()->PageSize(), QSize(360, 200));  // page 4 at 96 dpi
  ASSERT_TRUE(Doc().ShownImage());
  EXPECT_EQ(Doc().ShownImage()->Width(), 360);
  EXPECT_TRUE(boxes_.empty());
}

}  // namespace
}  // namespace quillet::test
