// Not a test: printing a file from the main window as a user does, saved as screenshots for looking at
// them by eye (run under xvfb-run, with scripts/pdf-printer's CUPS_SERVER):
//   xvfb-run -a -s "-screen 0 1366x768x24" build/tests/app/print_tour OUT_DIR FILE
// The 打印预览 window as it opens, then with landscape, centring, a page range and two copies, then the
// main window while the job prints (it keeps answering: its timer ticks are counted) and after it.
// Message boxes are printed instead of shown.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/print_command.h"
#include "app/print_view.h"
#include "app/view.h"
#include "tour_support.h"
#include "ui/busy_overlay.h"
#include "ui/message_box.h"
#include "ui/skin.h"

using namespace quillet;

namespace {

QString out_dir;

void Save(QWidget* w, const QString& name) { tour::SaveShot(w, QDir(out_dir).filePath(name + QStringLiteral(".png"))); }

PrintView* OpenPrintView() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* view = qobject_cast<PrintView*>(w); view && view->isVisible()) return view;
  return nullptr;
}

bool Tour(const std::string& file) {
  auto* view = new View;
  if (!view->Create(QStringLiteral("Quillet"), 800, 572)) return false;
  view->show();
  view->OpenDocument(file);
  tour::WaitFor([&] { return !view->Document().Rendering(); });

  bool answered = false;
  QElapsedTimer opening;
  opening.start();
  QTimer::singleShot(0, [&] {
    PrintView* print = OpenPrintView();
    if (!print) return;
    std::printf("the print window was up %lld ms after 打印\n", static_cast<long long>(opening.elapsed()));
    Save(print, QStringLiteral("01-preview"));
    if (auto* orientation = print->FindControl<QComboBox>("pagexy")) orientation->setCurrentIndex(1);
    if (auto* centre = print->FindControl<QCheckBox>("vangleOption")) centre->setChecked(true);
    if (auto* centre = print->FindControl<QCheckBox>("angleOption")) centre->setChecked(true);
    if (auto* copies = print->FindControl<QSpinBox>("copies")) copies->setValue(2);
    if (auto* from = print->FindControl<QSpinBox>("page_from")) from->setValue(2);
    Save(print, QStringLiteral("02-preview-choices"));
    if (auto* button = print->FindControl<QAbstractButton>("bt_print")) button->click();
    answered = true;
  });
  std::optional<PrintResult> result;
  if (!PrintDocument(view, view->Document(), view->Overlay(), [&](const PrintResult& r) { result = r; }))
    return tour::Fail("no print job was started");
  if (!answered) return tour::Fail("no print window");
  int ticks = 0;
  qint64 longest = 0;  // the longest the window's loop went without running its timer
  QElapsedTimer job, gap;
  job.start();
  gap.start();
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    ++ticks;
    longest = std::max(longest, gap.restart());
  });
  ticker.start(10);
  tour::WaitFor([&] { return result || view->Overlay()->text()->text().contains(QStringLiteral("正在打印第")); });
  Save(view, QStringLiteral("03-printing"));
  longest = 0;  // the screenshot itself held the loop
  gap.restart();
  if (!tour::WaitFor([&] { return result.has_value(); }, 300000)) return tour::Fail("the job never ended");
  std::printf(
      "printed: status %d, %d page(s), job %d, %s in %lld ms; the window's 10 ms timer ticked %d times meanwhile, "
      "the longest gap %lld ms\n",
      int(result->status), result->pages, result->jobId, result->message.c_str(), static_cast<long long>(job.elapsed()),
      ticks, static_cast<long long>(longest));
  Save(view, QStringLiteral("04-printed"));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  setenv("QUILLET_DATA_DIR", (home.path() + "/data").toUtf8().constData(), 1);
  setenv("QUILLET_CONFIG_DIR", (home.path() + "/config").toUtf8().constData(), 1);
  setenv("HOME", home.path().toUtf8().constData(), 1);  // lpoptions, were anything written there
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: print_tour OUT_DIR FILE\n");
    return 2;
  }
  out_dir = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out_dir);
  if (!ui::RegisterSkinFile(QStringLiteral(QUILLET_TEST_SKIN))) return 1;
  ui::SetMessageHook([](const ui::MessageRequest& r) {
    std::printf("message box \"%s\": %s\n", qPrintable(r.title), qPrintable(r.text));
  });
  return Tour(QDir().absoluteFilePath(QString::fromLocal8Bit(argv[2])).toStdString()) ? 0 : 1;
}
