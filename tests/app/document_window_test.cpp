// The document windows keep the size the user gave them, fit the page exactly, take the zoom from the
// slider and draw the page at the screen's pixel density.
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QSlider>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "app/document_controller.h"
#include "app/view_fp_info.h"
#include "app/zoom_table.h"
#include "app_test_env.h"
#include "ui/page_view.h"

namespace quillet::test {
namespace {

enum class Kind { kMain, kInvoiceFile };
enum class Before { kNothing, kUserResized, kMaximized };

class AppDocumentWindow : public ViewFixture {
 protected:
  void TearDown() override {
    delete fileWindow_;
    ViewFixture::TearDown();
  }
  // A shown window of `kind` with `path` shown in it.
  ui::Window* Show(Kind kind, const std::string& path) {
    if (kind == Kind::kMain) {
      window_ = view_;
      doc_ = &view_->Document();
    } else {
      fileWindow_ = new ViewFpInfo(path, view_);
      fileWindow_->Create(QString::fromUtf8(ViewFpInfo::kTitle), ViewFpInfo::kWidth, ViewFpInfo::kHeight);
      window_ = fileWindow_;
      doc_ = &fileWindow_->Document();
    }
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_));
    if (kind == Kind::kMain) view_->OpenDocument(path);
    Wait();
    return window_;
  }
  void Wait() {
    ASSERT_TRUE(WaitForPage(*doc_));
    QApplication::processEvents();
  }
  void Press(const char* name) {
    auto* button = window_->FindControl<QAbstractButton>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    button->click();
    Wait();
  }
  void Fit(FitMode mode) {
    doc_->FitZoom(mode);
    Wait();
  }
  QSlider* Slider() const { return window_->FindControl<QSlider>("slider"); }

  QPointer<ViewFpInfo> fileWindow_;
  ui::Window* window_ = nullptr;
  DocumentController* doc_ = nullptr;
};

// Page turns, zoom steps and fits never change the window's size; the first show of a document fits
// the window only while the user has not sized it.
TEST_F(AppDocumentWindow, TheWindowKeepsItsSize) {
  struct Case {
    const char* what;
    Kind kind;
    Before before;
  } cases[] = {
      {"invoice file window, first show", Kind::kInvoiceFile, Before::kNothing},
      {"invoice file window, resized by the user", Kind::kInvoiceFile, Before::kUserResized},
      {"invoice file window, maximised", Kind::kInvoiceFile, Before::kMaximized},
      {"main window, first show", Kind::kMain, Before::kNothing},
      {"main window, resized by the user", Kind::kMain, Before::kUserResized},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::Window* window = Show(c.kind, WriteNumberedPdf(folder_ + "/three.pdf", 3, 300, 200));
    const QSize user = window->size() + QSize(37, 23);
    if (c.before == Before::kUserResized) window->resize(user);
    if (c.before == Before::kMaximized) window->Maximize();
    QApplication::processEvents();
    // Another document, of another page size, is shown for the first time: a window the user sized
    // stays as it is.
    const std::string other = WriteNumberedPdf(folder_ + "/other.pdf", 2, 420, 260);
    c.kind == Kind::kMain ? view_->OpenDocument(other) : doc_->ShowFile(other);
    Wait();
    const QSize shown = window->size();
    if (c.before == Before::kUserResized) EXPECT_EQ(shown, user);
    // What the user does with the document: turns pages, zooms and fits (the invoice file window has
    // no fit buttons; its controller fits the same).
    const std::pair<const char*, std::function<void()>> actions[] = {
        {"next page", [this] { Press("bt_xiayiye"); }},
        {"zoom in", [this] { Press("bt_fangda"); }},
        {"zoom in again", [this] { Press("bt_fangda"); }},
        {"zoom out", [this] { Press("bt_suoxiao"); }},
        {"zoom out again", [this] { Press("bt_suoxiao"); }},
        {"zoom out below the start", [this] { Press("bt_suoxiao"); }},
        {"last page", [this] { Press("bt_zuihouye"); }},
        {"fit width", [this] { Fit(FitMode::kWidth); }},
        {"fit page", [this] { Fit(FitMode::kPage); }},
        {"first page", [this] { Press("bt_zuiqianye"); }},
    };
    for (const auto& [what, action] : actions) {
      action();
      EXPECT_EQ(window->size(), shown) << what;
    }
    EXPECT_EQ(window->IsMaximized(), c.before == Before::kMaximized);
    if (fileWindow_) {
      delete fileWindow_;
    } else {
      view_->showNormal();
    }
  }
  EXPECT_TRUE(boxes_.empty());
}

// Fit width and fit page take the exact zoom at which the page fills the area, not the nearest step;
// the label says the scale the page is drawn at.
TEST_F(AppDocumentWindow, FitsUseTheExactZoom) {
  Show(Kind::kMain, WriteNumberedPdf(folder_ + "/invoice.pdf", 1, 597, 400));
  auto* area = window_->FindControl<QScrollArea>("mainframe");
  for (FitMode mode : {FitMode::kWidth, FitMode::kPage}) {
    SCOPED_TRACE(mode == FitMode::kWidth ? "fit width" : "fit page");
    Press(mode == FitMode::kWidth ? "bt_fit_width" : "bt_fit_page");
    const QSize used = doc_->PageWidget()->size();
    const QSize room = area->viewport()->size();
    // A dot per inch more adds this much to the page, each way.
    const QSizeF perDpi = QSizeF(doc_->PageWidget()->PageSize()) / doc_->Zoom();
    // Fits, and one dot per inch more would not: the room left is less than a dot per inch's worth.
    EXPECT_LE(used.width(), room.width());
    EXPECT_LE(used.height(), room.height() + (mode == FitMode::kWidth ? 100000 : 0));
    const double leftWide = (room.width() - used.width()) / std::ceil(perDpi.width() + 1);
    const double leftTall = (room.height() - used.height()) / std::ceil(perDpi.height() + 1);
    EXPECT_LT(mode == FitMode::kWidth ? leftWide : std::min(leftWide, leftTall), 1);
    EXPECT_EQ(window_->FindControl<QLabel>("lb_zoom")->text(),
              QStringLiteral("%1%").arg(ZoomPercent(doc_->DrawnZoom())));
  }
}

// A click on the slider's groove goes to the step under the pointer; a drag of the handle goes on to
// wherever it is let go.
TEST_F(AppDocumentWindow, TheSliderTakesClicksAndDrags) {
  for (Kind kind : {Kind::kMain, Kind::kInvoiceFile}) {
    SCOPED_TRACE(kind == Kind::kMain ? "main window" : "invoice file window");
    Show(kind, WriteNumberedPdf(folder_ + "/one.pdf", 1, 300, 200));
    QSlider* slider = Slider();
    ASSERT_TRUE(slider->isEnabled());
    const int y = slider->height() / 2;
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() - 2, y));
    Wait();
    EXPECT_EQ(slider->value(), slider->maximum());
    EXPECT_EQ(doc_->Zoom(), kZoomTable.back());

    // The handle is at the right end now: drag it to the left end.
    const QPoint handle(slider->width() - 4, y);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, handle);
    for (int x = handle.x(); x >= 0; x -= 8) QTest::mouseMove(slider, QPoint(x, y));
    QTest::mouseMove(slider, QPoint(0, y));
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(0, y));
    Wait();
    EXPECT_EQ(slider->value(), 0);
    EXPECT_EQ(doc_->Zoom(), kZoomTable.front());
    delete fileWindow_;
  }
  EXPECT_TRUE(boxes_.empty());
}

// On a screen of two device pixels per logical pixel (run with QT_SCALE_FACTOR=2) the page is drawn with
// twice the pixels each way and shown at its logical size.
TEST_F(AppDocumentWindow, HighDensityPagesAreDrawnAtTheScreensPixelDensity) {
  view_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view_));
  const qreal ratio = view_->devicePixelRatioF();
  if (ratio < 2) GTEST_SKIP() << "the screen has " << ratio << " device pixels per pixel; run with QT_SCALE_FACTOR=2";
  for (const std::string& path :
       {WriteNumberedPdf(folder_ + "/page.pdf", 1, 300, 225), WriteOfd(folder_ + "/page.ofd", 100, 50)}) {
    SCOPED_TRACE(path);
    Show(Kind::kMain, path);
    ui::PageView* page = doc_->PageWidget();
    ASSERT_NE(page, nullptr);
    const QSize logical = page->PageSize();
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".pdf") == 0)
      EXPECT_EQ(logical, QSize(400, 300));  // 300 × 225 pt at 96 dpi
    EXPECT_EQ(page->image().devicePixelRatio(), ratio);
    EXPECT_NEAR(page->image().width(), logical.width() * ratio, 1);
    EXPECT_NEAR(page->image().height(), logical.height() * ratio, 1);
    EXPECT_EQ(window_->FindControl<QLabel>("lb_zoom")->text(), QStringLiteral("100%"));
  }
}

}  // namespace
}  // namespace quillet::test
