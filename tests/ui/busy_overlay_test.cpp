// The busy overlay covers the window and centres its 320 × 60 box, also after a resize.
#include "ui/busy_overlay.h"

#include <QTest>

#include "ui_test_env.h"

namespace quillet::test {
namespace {

TEST(UiBusyOverlay, ShowCoversTheWindowAndCentresTheBox) {
  ASSERT_TRUE(UseTestSkin());
  auto* window = new RecordingWindow(TestSkin());
  ASSERT_TRUE(window->Create("Quillet", 800, 572));
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  auto& overlay = *new ui::BusyOverlay(window);  // owned by the window
  ASSERT_NE(overlay.overlay(), nullptr);
  ASSERT_NE(overlay.box(), nullptr);
  ASSERT_NE(overlay.progress(), nullptr);
  ASSERT_NE(overlay.text(), nullptr);
  EXPECT_FALSE(overlay.IsShown());
  EXPECT_FALSE(overlay.overlay()->isVisible());

  for (QSize size : {QSize(800, 572), QSize(1001, 703)}) {
    window->resize(size);
    overlay.Show();
    overlay.Show();  // no-op
    QCoreApplication::processEvents();
    QWidget* parent = overlay.overlay()->parentWidget();
    const int w = parent->width(), h = parent->height();
    EXPECT_TRUE(overlay.overlay()->isVisible());
    EXPECT_EQ(overlay.overlay()->geometry(), QRect(0, 0, w, h));
    EXPECT_EQ(overlay.box()->geometry(), QRect((w - 320) / 2, (h - 60) / 2, 320, 60));
    // A click on the page area under the overlay lands on the overlay.
    EXPECT_TRUE(overlay.overlay()->isAncestorOf(window->childAt(window->width() / 2, window->height() / 2)) ||
                window->childAt(window->width() / 2, window->height() / 2) == overlay.overlay());
    overlay.Hide();
    EXPECT_FALSE(overlay.IsShown());
    EXPECT_FALSE(overlay.overlay()->isVisible());
  }
  // While shown the overlay follows the window's size.
  overlay.Show();
  window->resize(900, 600);
  QCoreApplication::processEvents();
  QWidget* parent = overlay.overlay()->parentWidget();
  EXPECT_EQ(overlay.overlay()->size(), parent->size());
  delete window;
}

}  // namespace
}  // namespace quillet::test
