// Page controls: the PDF page shares the engine's pixels and keeps them alive while shown; the page area
// turns its scroll bars on exactly when the page does not fit.
#include "ui/page_view.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <cstring>

#include "pdf/page_image.h"
#include "ui/page_area.h"
#include "ui_test_env.h"

namespace quillet::test {
namespace {

// A page image of one BGRA colour.
std::shared_ptr<PageImage> FilledPage(int w, int h, unsigned char b, unsigned char g, unsigned char r) {
  std::shared_ptr<PageImage> image = PageImage::Allocate(w, h);
  unsigned char* p = image->MutableData();
  for (size_t i = 0; i < image->SizeInBytes(); i += 4) {
    p[i] = b;
    p[i + 1] = g;
    p[i + 2] = r;
    p[i + 3] = 255;
  }
  return image;
}

TEST(UiPageView, PdfPageWrapsTheEnginesPixelsAndKeepsThemWhileShown) {
  std::shared_ptr<PageImage> engine_image = FilledPage(120, 80, 0x30, 0x60, 0xC0);
  const unsigned char* pixels = engine_image->Data();
  std::weak_ptr<PageImage> alive = engine_image;

  auto* view = new ui::PageView(ui::WrapPageImage(engine_image));
  EXPECT_EQ(view->image().constBits(), pixels) << "no copy of the page";
  EXPECT_EQ(view->PageSize(), QSize(120, 80));
  EXPECT_EQ(view->image().pixelColor(10, 10), QColor(0xC0, 0x60, 0x30));

  engine_image.reset();  // the engine draws its next page
  EXPECT_FALSE(alive.expired());
  // What is painted is the page, at its own size, inside the shadow margin.
  const QImage shot = view->grab().toImage();
  EXPECT_EQ(shot.pixelColor(ui::PageView::kMargin + 60, ui::PageView::kMargin + 40), QColor(0xC0, 0x60, 0x30));
  delete view;
  EXPECT_TRUE(alive.expired());
}

// A page drawn for a screen of two device pixels per pixel shows at half its pixel size, every pixel kept.
TEST(UiPageView, AHighDensityPageTakesItsLogicalSize) {
  QImage image = ui::WrapPageImage(FilledPage(240, 160, 0x30, 0x60, 0xC0));
  image.setDevicePixelRatio(2);
  ui::PageView view(image);
  EXPECT_EQ(view.PageSize(), QSize(120, 80));
  EXPECT_EQ(view.size(), QSize(120 + 2 * ui::PageView::kMargin, 80 + 2 * ui::PageView::kMargin));
  EXPECT_EQ(view.image().size(), QSize(240, 160));
}

TEST(UiPageView, AnEmptyImageGivesAnEmptyPage) {
  EXPECT_TRUE(ui::WrapPageImage(nullptr).isNull());
  ui::PageView view{QImage()};
  EXPECT_EQ(view.PageSize(), QSize(0, 0));
}

TEST(UiPageArea, ScrollBarsAreOnExactlyWhenThePageDoesNotFit) {
  QScrollArea area;
  area.setFrameShape(QFrame::NoFrame);
  area.resize(400, 300);
  area.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
  const int m = 2 * ui::PageView::kMargin;
  const int bar = area.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &area);
  struct Case {
    QSize page;
    Qt::ScrollBarPolicy horizontal;
    Qt::ScrollBarPolicy vertical;
  };
  const std::vector<Case> cases = {
      {{200 - m, 100 - m}, Qt::ScrollBarAlwaysOff, Qt::ScrollBarAlwaysOff},
      {{400 - m, 100 - m}, Qt::ScrollBarAsNeeded, Qt::ScrollBarAlwaysOff},  // exactly as wide
      {{399 - m, 299 - m}, Qt::ScrollBarAlwaysOff, Qt::ScrollBarAlwaysOff},
      {{100, 300 - m}, Qt::ScrollBarAlwaysOff, Qt::ScrollBarAsNeeded},
      {{900, 700}, Qt::ScrollBarAsNeeded, Qt::ScrollBarAsNeeded},
      // Narrower than the area but not than the room the vertical bar leaves, and the other way round.
      {{400 - bar - m / 2, 700}, Qt::ScrollBarAsNeeded, Qt::ScrollBarAsNeeded},
      {{700, 300 - bar - m / 2}, Qt::ScrollBarAsNeeded, Qt::ScrollBarAsNeeded},
      {{400 - bar - m - 1, 700}, Qt::ScrollBarAlwaysOff, Qt::ScrollBarAsNeeded},
  };
  QPointer<ui::PageView> previous;
  for (const Case& c : cases) {
    auto* page = new ui::PageView(QImage(c.page, QImage::Format_ARGB32));
    ui::ShowPage(&area, page);
    EXPECT_TRUE(previous.isNull()) << "the area holds one page";
    EXPECT_EQ(area.widget(), page);
    EXPECT_EQ(area.horizontalScrollBarPolicy(), c.horizontal) << c.page.width();
    EXPECT_EQ(area.verticalScrollBarPolicy(), c.vertical) << c.page.height();
    previous = page;
  }
  // A larger area makes the last page fit: the bars go.
  area.resize(1000, 800);
  QCoreApplication::processEvents();
  EXPECT_EQ(area.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(area.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  ui::ClearPage(&area);
  EXPECT_TRUE(previous.isNull());

  // A framed area: the frame's own width leaves the page less room.
  QScrollArea framed;
  framed.setFrameShape(QFrame::Box);
  framed.setLineWidth(3);
  framed.resize(400, 300);
  ui::ShowPage(&framed, new ui::PageView(QImage(QSize(398 - m, 100 - m), QImage::Format_ARGB32)));
  EXPECT_EQ(framed.horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  EXPECT_EQ(framed.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST(UiPageArea, PageSitsCentredInTheMainSkinsPageArea) {
  ASSERT_TRUE(UseBuildSkin());
  auto* window = new RecordingWindow();
  ASSERT_TRUE(window->Create("Quillet", 800, 572));
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  auto* area = window->FindControl<QScrollArea>("mainframe");
  auto* page = new ui::PageView(QImage(200, 100, QImage::Format_ARGB32));
  ui::ShowPage(area, page);
  QCoreApplication::processEvents();
  const QRect viewport = area->viewport()->rect();
  EXPECT_LE(std::abs(page->geometry().center().x() - viewport.center().x()), 1);
  EXPECT_LE(std::abs(page->geometry().center().y() - viewport.center().y()), 1);
  delete window;
}

}  // namespace
}  // namespace quillet::test
