// The main window's page bar: the zoom step as a percentage, the fit buttons, and the page and zoom
// controls waiting for a document.
#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <cstdio>

#include "app/zoom_table.h"
#include "app_test_env.h"
#include "ui/page_view.h"

namespace quillet::test {
namespace {

class AppViewPageBar : public ViewFixture {
 protected:
  int Step() const { return static_cast<QSlider*>(Control("slider"))->value(); }
  QScrollArea* Area() const { return static_cast<QScrollArea*>(Control("mainframe")); }
  // What the user sees of the page: its control's size against the part of the area left by the bars.
  bool WidthFits() const { return Page()->width() <= Area()->viewport()->width(); }
  bool PageFits() const {
    return WidthFits() && Page()->height() <= Area()->viewport()->height() &&
           !Area()->verticalScrollBar()->isVisible() && !Area()->horizontalScrollBar()->isVisible();
  }
  QWidget* Page() const { return view_->Document().PageWidget(); }
  // The page drawn, then the window's layout done.
  void Settle() {
    ViewFixture::Settle();
    QTest::qWait(20);
  }
  std::vector<QWidget*> DocumentControls() const {
    std::vector<QWidget*> controls;
    for (const QString& name : DocumentController::DocumentControls()) {
      QWidget* control = view_->FindControl(name);
      EXPECT_NE(control, nullptr) << name.toStdString();
      if (control) controls.push_back(control);
    }
    return controls;
  }
};

TEST_F(AppViewPageBar, TheZoomStepShowsAsAPercentBesideTheSlider) {
  QWidget* label = Control("lb_zoom");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->parentWidget(), Control("slider")->parentWidget());
  view_->OpenDocument(WriteNumberedPdf(folder_ + "/one.pdf", 1, 300, 200));
  Settle();
  const struct {
    const char* button;
    const char* percent;
  } steps[] = {{nullptr, "100%"}, {"bt_fangda", "125%"}, {"bt_fangda", "150%"}, {"bt_suoxiao", "125%"}};
  for (const auto& step : steps) {
    if (step.button) Click(step.button);
    EXPECT_EQ(ControlText("lb_zoom"), QString::fromLatin1(step.percent)) << (step.button ? step.button : "start");
    EXPECT_EQ(ControlText("lb_zoom"), QStringLiteral("%1%").arg(ZoomPercent(kZoomTable[size_t(Step())])));
  }
  view_->Document().ZoomToStep(0);
  EXPECT_EQ(ControlText("lb_zoom"), "19%");
}

// An upright A4 page (PDF) and a landscape invoice (OFD), each fitted by width and as a whole page: the
// chosen zoom fits, and one dot per inch more would not.
TEST_F(AppViewPageBar, FitButtonsPickTheLargestZoomThatFits) {
  const std::string a4 = WriteNumberedPdf(folder_ + "/a4.pdf", 1, 595, 842);
  const std::string invoice = WriteOfd(folder_ + "/invoice.ofd");
  for (const std::string& path : {a4, invoice}) {
    for (const char* button : {"bt_fit_width", "bt_fit_page"}) {
      SCOPED_TRACE(path + " " + button);
      view_->OpenDocument(path);
      Settle();
      view_->Document().ZoomToStep(12);  // start far from the answer
      Settle();
      Click(button);
      Settle();
      const bool wholePage = std::string(button) == "bt_fit_page";
      EXPECT_TRUE(wholePage ? PageFits() : WidthFits())
          << Page()->width() << "x" << Page()->height() << " in " << Area()->viewport()->width() << "x"
          << Area()->viewport()->height();
      const float fitted = view_->Document().Zoom();
      ASSERT_LT(fitted, kZoomTable.back());
      EXPECT_EQ(ControlText("lb_zoom"), QStringLiteral("%1%").arg(ZoomPercent(fitted)));
      EXPECT_EQ(Step(), NearestStep(fitted).index);
      view_->Document().ZoomTo(fitted + 1);
      Settle();
      EXPECT_FALSE(wholePage ? PageFits() : WidthFits()) << "one dot per inch more still fits at " << fitted;
      view_->Document().ZoomToStep(0);
      Settle();
      Click(button);  // from below the answer too
      Settle();
      EXPECT_EQ(view_->Document().Zoom(), fitted);
    }
  }
  EXPECT_TRUE(boxes_.empty());
}

// Every control of the page bar keeps its room, at the default and at the minimum window size.
TEST_F(AppViewPageBar, NoControlOfThePageBarCoversAnother) {
  view_->OpenDocument(WriteNumberedPdf(folder_ + "/one.pdf", 1, 300, 200));
  Settle();
  QWidget* bar = Control("ly_bottom");
  ASSERT_NE(bar, nullptr);
  for (const QSize size : {view_->size(), view_->minimumSize()}) {
    SCOPED_TRACE(size.width());
    view_->resize(size);
    Settle();
    QWidget* previous = nullptr;
    for (int i = 0; i < bar->layout()->count(); ++i) {
      QWidget* control = bar->layout()->itemAt(i)->widget();
      if (!control || !control->isVisible()) continue;
      EXPECT_GE(control->x(), 0) << control->objectName().toStdString();
      EXPECT_LE(control->geometry().right(), bar->width()) << control->objectName().toStdString();
      if (previous) {
        EXPECT_GT(control->x(), previous->geometry().right())
            << previous->objectName().toStdString() << " covers " << control->objectName().toStdString();
      }
      previous = control;
    }
  }
}

TEST_F(AppViewPageBar, PageAndZoomControlsWaitForADocument) {
  const std::vector<QWidget*> controls = DocumentControls();
  ASSERT_FALSE(controls.empty());
  for (QWidget* control : controls) EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
  EXPECT_EQ(ControlText("e_number"), "");  // no "第 1 / 0 页"

  const std::string path = WriteOfd(folder_ + "/invoice.ofd");
  view_->OpenDocument(path);
  Settle();
  for (QWidget* control : controls) EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
  EXPECT_EQ(ControlText("e_number"), "1");
  EXPECT_EQ(ControlText("lb_zongyeshu"), "1");

  // A file that does not open leaves the document on display, and its controls.
  view_->OpenDocument(folder_ + "/missing.ofd");
  Settle();
  for (QWidget* control : controls) EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();

  // The open document is kept: with its file gone, a zoom step still draws the page, reading nothing.
  ASSERT_EQ(std::remove(path.c_str()), 0);
  boxes_.clear();
  Click("bt_fangda");
  Settle();
  EXPECT_TRUE(boxes_.empty());
  EXPECT_NE(Page(), nullptr);
  for (QWidget* control : controls) EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
}

}  // namespace
}  // namespace quillet::test
