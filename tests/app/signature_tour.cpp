// Not a test: the signature status of each given file in the main window, and the panel its click opens,
// saved as screenshots for looking at them by eye:
//   xvfb-run -a -s "-screen 0 1366x768x24" build/tests/app/signature_tour OUT_DIR FILE...
// Then the files imported as a folder, and the library window with its 签名 column.
// Message boxes are printed instead of shown.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "app/document_controller.h"
#include "app/view.h"
#include "app/view_extract.h"
#include "tour_support.h"
#include "ui/message_box.h"
#include "ui/signature_status.h"
#include "ui/skin.h"

using namespace quillet;

namespace {

QString out_dir;

void Save(QWidget* w, const QString& name) { tour::SaveShot(w, QDir(out_dir).filePath(name + QStringLiteral(".png"))); }

using tour::WaitFor;

bool Tour(const std::vector<std::string>& files) {
  auto* view = new View;
  if (!view->Create(QStringLiteral("Quillet"), 800, 572)) return false;
  view->show();
  QTemporaryDir tree;
  for (const std::string& file : files) {
    const QString base = QFileInfo(QString::fromStdString(file)).completeBaseName();
    QFile::copy(QString::fromStdString(file), tree.filePath(QFileInfo(QString::fromStdString(file)).fileName()));
    view->OpenDocument(file);
    DocumentController& doc = view->Document();
    WaitFor([&] { return !doc.Rendering() && !doc.CheckingSignatures(); });
    ui::SignatureStatus* status = doc.SignatureLine();
    std::printf("%s: %s\n", file.c_str(), status ? qPrintable(status->text()) : "(no status line)");
    Save(view, QStringLiteral("status-") + base);
    if (QDialog* panel = status ? status->OpenPanel() : nullptr) {
      WaitFor([&] { return panel->isVisible(); }, 2000);
      Save(panel, QStringLiteral("panel-") + base);
      panel->close();
    }
  }
  view->ImportFolder(tree.path().toStdString());
  WaitFor([&] { return !view->ImportRunning(); }, 60000);
  auto* library = new ViewExtract(view);
  if (!library->Create(QString::fromUtf8("导出发票信息"), 500, 572)) return false;
  library->CenterWindow();
  library->show();
  Save(library, QStringLiteral("library"));
  library->Close();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  setenv("QUILLET_DATA_DIR", (home.path() + "/data").toUtf8().constData(), 1);
  if (!std::getenv("QUILLET_CONFIG_DIR"))
    setenv("QUILLET_CONFIG_DIR", (home.path() + "/config").toUtf8().constData(), 1);
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: signature_tour OUT_DIR FILE...\n");
    return 2;
  }
  out_dir = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out_dir);
  if (!ui::RegisterSkinFile(QStringLiteral(QUILLET_TEST_SKIN))) return 1;
  ui::SetMessageHook([](const ui::MessageRequest& r) {
    std::printf("message box \"%s\": %s\n", qPrintable(r.title), qPrintable(r.text));
  });
  return Tour(std::vector<std::string>(argv + 2, argv + argc)) ? 0 : 1;
}
