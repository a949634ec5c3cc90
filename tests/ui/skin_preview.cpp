// Shows the main skin in a real window and saves screenshots of it, for looking at the skin by eye:
//   xvfb-run -s "-screen 0 1366x768x24" build/tests/ui/skin_preview OUT_DIR [FILE.pdf|FILE.ofd]
// Writes normal.png (800 × 572), screen.png (the whole screen), busy.png (overlay shown), collapsed.png
// (left bar at 30) and maximized.png; with a file, its first page is shown at 96 dpi in the page area.
#include <QApplication>
#include <QDir>
#include <QListView>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStringListModel>
#include <QTimer>
#include <cstdio>

#include "document/open_document.h"
#include "ofd/ofd_loader.h"
#include "pdf/pdf_engine.h"
#include "pdf/qr_image.h"
#include "ui/busy_overlay.h"
#include "ui/controls.h"
#include "ui/page_area.h"
#include "ui/page_view.h"
#include "ui/skin.h"
#include "ui/window.h"

namespace {

class Preview : public quillet::ui::Window {
 public:
  Preview() : Window({"skin.ui", "preview", quillet::ui::SystemClose::kQuitApplication, false}) {}

 protected:
  void Notify(const quillet::ui::Notification& n) override {
    if (n.Is("click", "closebtn")) Close();
    HandleCaptionButtons(n);
  }
};

bool Save(QWidget* w, const QString& path) {
  QApplication::processEvents();
  const bool ok = w->grab().save(path);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  if (!quillet::ui::RegisterSkin() && !quillet::ui::RegisterSkinFile(QStringLiteral(QUILLET_TEST_SKIN))) return 1;
  auto* window = new Preview;
  if (!window->Create("Quillet", 800, 572)) return 1;
  // A few history entries (the main window draws them with its own delegate).
  if (auto* list = window->FindControl<QListView>("listfiles")) {
    list->setModel(new QStringListModel({QString::fromUtf8("dzfp_25442000000123456789.ofd"),
                                         QString::fromUtf8("上海某某科技有限公司_发票.pdf"), "b.ofd"},
                                        list));
  }
  auto* mainframe = window->FindControl<QScrollArea>("mainframe");
  if (argc > 2) {
    if (const auto document = quillet::OpenDocument(argv[2], nullptr)) {
      quillet::PageRequest request;
      const quillet::RenderedPage page = document->Render(request);
      quillet::ui::ShowPage(mainframe, new quillet::ui::PageView(quillet::ui::WrapPageImage(page.image)));
    }
  }
  window->CenterWindow();
  window->show();
  auto& overlay = *new quillet::ui::BusyOverlay(window);
  QTimer::singleShot(300, [&] {
    bool ok = Save(window, out + "/normal.png");
    // The whole screen shows what the window mask does to the corners.
    ok &= window->screen()->grabWindow(0).save(out + "/screen.png");
    overlay.Show();
    ok &= Save(window, out + "/busy.png");
    overlay.Hide();
    QWidget* left = window->FindControl("ly_left");
    left->setFixedWidth(30);
    left->setMaximumWidth(30);
    quillet::ui::SetButtonImages(window->FindControl<QPushButton>("bt_bar"), "main/left_bar1.png", "main/left_bar.png",
                                 "main/left_bar.png");
    ok &= Save(window, out + "/collapsed.png");
    left->setFixedWidth(300);
    quillet::ui::SetButtonImages(window->FindControl<QPushButton>("bt_bar"), "main/right_bar1.png",
                                 "main/right_bar.png", "main/right_bar.png");
    window->Maximize();
    QTimer::singleShot(400, [&, ok] {
      const bool saved = Save(window, out + "/maximized.png");
      QCoreApplication::exit(ok && saved ? 0 : 1);
    });
  });
  return QApplication::exec();
}
