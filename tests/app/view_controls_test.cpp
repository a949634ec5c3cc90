// The main window's own controls: left bar, pending buttons, overlay, slider, closing.
#include <QAbstractButton>
#include <QApplication>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <functional>
#include <utility>
#include <vector>

#include "app/startup.h"
#include "app/window_openers.h"
#include "app_test_env.h"
#include "ui/busy_overlay.h"
#include "ui/page_view.h"

namespace quillet::test {
namespace {

class AppViewControls : public ViewFixture {};

TEST_F(AppViewControls, LeftBarToggleAlternatesWidthAndImages) {
  QWidget* bar = Control("ly_left");
  auto* button = static_cast<QAbstractButton*>(Control("bt_bar"));
  ASSERT_EQ(bar->maximumWidth(), 300);
  const struct {
    int width;
    const char* image;
  } sequence[] = {{30, "main/left_bar1.png"},
                  {300, "main/right_bar1.png"},
                  {30, "main/left_bar1.png"},
                  {300, "main/right_bar1.png"}};
  for (const auto& step : sequence) {
    Click("bt_bar");
    EXPECT_EQ(bar->maximumWidth(), step.width);
    EXPECT_EQ(bar->minimumWidth(), step.width);
    EXPECT_TRUE(button->styleSheet().contains(QString::fromLatin1(step.image))) << button->styleSheet().toStdString();
  }
}

// Every button of the window table is in the skin, enabled, and opens a window of its own.
TEST_F(AppViewControls, EveryWindowButtonIsThereAndEnabled) {
  ASSERT_FALSE(ButtonWindows().empty());
  for (const ButtonWindow& line : ButtonWindows()) {
    QWidget* button = view_->FindControl(QString::fromLatin1(line.button));
    ASSERT_NE(button, nullptr) << line.button;
    EXPECT_TRUE(button->isEnabled()) << line.button;
    EXPECT_TRUE(line.create) << line.button << " has no window";
  }
  // The document's own controls wait for a document (view_page_bar_test.cpp).
  for (const char* name : {"bt_open", "bt_daoru", "bt_update", "bt_bar", "closebtn", "minbtn", "maxbtn"})
    EXPECT_TRUE(Control(name)->isEnabled()) << name;
}

TEST_F(AppViewControls, ZoomWithoutADocumentChangesNothing) {
  const float zoom = view_->Document().Zoom();
  view_->Document().StepZoom(true);
  view_->Document().StepZoom(false);
  view_->Document().FitZoom(FitMode::kPage);
  EXPECT_EQ(view_->Document().Zoom(), zoom);
  EXPECT_EQ(view_->Document().PageWidget(), nullptr);
  EXPECT_TRUE(boxes_.empty());
}

// Without a document the slider shows the screen's step and a click does nothing (document_window_test.cpp
// clicks and drags it with one).
TEST_F(AppViewControls, TheSliderWaitsForADocument) {
  auto* slider = static_cast<QSlider*>(Control("slider"));
  EXPECT_EQ(slider->minimum(), 0);
  EXPECT_EQ(slider->maximum(), 12);
  EXPECT_EQ(slider->value(), 5);  // 96 dpi
  QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() - 2, slider->height() / 2));
  EXPECT_EQ(slider->value(), 5);
}

// The overlay is the skin's own cover (its geometry is the framework's), and a worker's result takes it away.
TEST_F(AppViewControls, TheBusyOverlayIsTheSkinsAndAResultTakesItAway) {
  ui::BusyOverlay* overlay = view_->Overlay();
  ASSERT_NE(overlay, nullptr);
  QWidget* zong = Control("message_zong");
  EXPECT_EQ(overlay->overlay(), zong);
  EXPECT_FALSE(zong->isVisible());
  overlay->Show();
  EXPECT_TRUE(zong->isVisible());
  ASSERT_TRUE(view_->mailbox()->Post(0x400));
  QTRY_VERIFY(!overlay->IsShown());
}

TEST_F(AppViewControls, UpdaterButtonWithoutUpdaterSaysSo) {
  Click("bt_update");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, QString::fromUtf8("未找到更新程序"));
  EXPECT_TRUE(view_->isVisible());
}

// The close button and a system close (window manager, Alt+F4) both end the program.
TEST_F(AppViewControls, ClosingTheMainWindowEndsTheProgram) {
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"close button", [this] { Click("closebtn"); }},
      {"system close", [this] { view_->close(); }},
  };
  for (const auto& [what, close] : cases) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!view_) view_ = CreateMainWindow("");
    ASSERT_NE(view_, nullptr);
    QTimer::singleShot(0, view_, close);
    QObject guard;
    QTimer::singleShot(10000, &guard, [] { QCoreApplication::exit(7); });  // a safety net for a broken close
    EXPECT_EQ(QApplication::exec(), 0) << what;
  }
}

}  // namespace
}  // namespace quillet::test
