// Not a test: the verification road through the real windows against the companion service started
// in-process on loopback, saving a screenshot at each step, for looking at them by eye:
//   xvfb-run -s "-screen 0 1366x768x24" build/tests/app/records_tour OUT_DIR SAMPLE.ofd
// Logs in, verifies the open sample (detail window), lists the records, ticks three, marks them
// reimbursed, filters by the mark, verifies them again and exports the list to OUT_DIR/records.xlsx.
// With a samples folder as a third argument it goes on to the library: imports the folder, extracts
// every pending file (the progress shown), finds the files in the library window, opens one in the
// invoice file window and exports the library list to OUT_DIR/library.xlsx.
// Message boxes are printed instead of shown.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "app/view.h"
#include "app/view_check_extract.h"
#include "app/view_extract.h"
#include "app/view_fp.h"
#include "app/view_fp_info.h"
#include "app/view_fp_list.h"
#include "live_service.h"
#include "record_seed.h"
#include "server/register_command.h"
#include "service/session.h"
#include "tour_support.h"
#include "ui/busy_overlay.h"
#include "ui/date_field.h"
#include "ui/message_box.h"
#include "ui/row_table.h"
#include "ui/skin.h"

using namespace quillet;

namespace {

QString out_dir;
int shots = 0;

void Save(QWidget* w, const char* name) {
  tour::SaveShot(w, QDir(out_dir).filePath(QString::asprintf("%02d-%s.png", ++shots, name)));
}

using tour::WaitFor;

void Click(ui::Window* w, const char* name) {
  if (auto* b = w->FindControl<QAbstractButton>(QString::fromLatin1(name))) b->click();
}

using tour::Fail;

// Runs `step` while a poll saves and closes the first shown top-level window of type T.
template <typename T>
bool SaveModal(const char* name, const std::function<void()>& step) {
  bool seen = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* window = qobject_cast<T*>(w);
      if (!window || !window->isVisible() || seen) continue;
      seen = true;
      QTimer::singleShot(500, window, [window, name] {
        Save(window, name);
        window->Close();
      });
    }
  });
  poll.start(100);
  step();
  WaitFor([&] { return seen; }, 5000);
  return seen;
}

bool LibraryTour(View* view, const test::LiveService& service, const std::string& samples) {
  view->ImportFolder(samples);
  if (!WaitFor([&] { return !view->ImportRunning(); }, 60000)) return Fail("import the samples folder");
  Save(view, "samples-imported");

  auto* extract = new ViewCheckExtract(service.addresses(), view);
  if (!extract->Create(QString::fromUtf8("发票信息提取"), 500, 572)) return Fail("extraction window");
  extract->CenterWindow();
  extract->show();
  Save(extract, "pending-files");
  if (!extract->ExtractPending()) return Fail("extract the pending files");
  WaitFor([&] { return extract->Overlay()->progress()->value() >= 4; });
  Save(extract, "extracting");
  if (!WaitFor([&] { return !extract->Overlay()->IsShown(); }, 60000)) return Fail("extraction");
  Save(extract, "extracted");
  extract->Close();

  auto* library = new ViewExtract(view);
  if (!library->Create(QString::fromUtf8("导出发票信息"), 500, 572)) return Fail("library window");
  library->CenterWindow();
  library->show();
  library->FindControl<QComboBox>("cb_isload")->setCurrentText(QString::fromUtf8("是"));
  Click(library, "bt_search");
  std::printf("library window: %d extracted files listed\n", library->Table().RowCount());
  if (library->Table().RowCount() == 0) return Fail("find the extracted files");
  Save(library, "library-extracted");
  library->Table().view()->selectRow(0);
  library->Table().view()->setCurrentIndex(library->Table().view()->model()->index(0, 1));
  if (!SaveModal<ViewFpInfo>("invoice-file-window", [&] { library->OpenCurrent(); }))
    return Fail("invoice file window");
  const std::string xlsx = QDir(out_dir).filePath("library.xlsx").toStdString();
  const std::string error = library->ExportTo(xlsx);
  if (!error.empty()) return Fail("export the library");
  std::printf("wrote %s\n", xlsx.c_str());
  library->Close();
  return true;
}

bool Tour(const std::string& sample, const std::string& samples) {
  QTemporaryDir folder;
  test::LiveService service(folder.path().toStdString(), [](server::ServerSettings& s) {
    s.startVerifications = 50;
    s.startExtractions = 100;
  });
  setenv("QUILLET_SERVICE_URL", service.addresses().base.c_str(), 1);
  const std::string database = folder.path().toStdString() + "/service.db";
  server::ServerSettings settings;
  settings.database = database;
  if (server::RegisterInvoiceFiles(settings, {sample}, stdout) != 0) return Fail("register the sample");
  const char* phone = "13812345678";
  Answer login = service.Login(phone);
  if (!login.Succeeded()) return Fail("login");
  // Earlier verifications of the account, so the list has something to tick.
  std::vector<InvoiceData> earlier;
  for (int i = 0; i < 6; ++i) earlier.push_back(test::SeededInvoice(i));
  test::RegisterInvoices(database, earlier);
  test::SeedRecords(database, phone, earlier);

  auto* view = new View;
  if (!view->Create(QStringLiteral("Quillet"), 800, 572)) return Fail("main window");
  view->CenterWindow();
  view->show();
  ApplyLoginResult(*login.ResultObject(), LoginSource::Login);
  view->ShowLoginState();
  view->OpenDocument(sample);
  Save(view, "main-window-with-sample");

  // Verify the open file: the detail window opens modally on the new record.
  bool detail_seen = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* detail = qobject_cast<ViewFP*>(w);
      auto* result = detail ? detail->FindControl<QLabel>("lbcyjg") : nullptr;
      auto* number = detail ? detail->FindControl<QLabel>("lb_fphm") : nullptr;  // filled once the record arrived
      if (!detail || !detail->isVisible() || !result || !number || number->text().isEmpty() || detail_seen) continue;
      detail_seen = true;
      std::printf("detail window \"%s\": %s\n", qPrintable(detail->windowTitle()), qPrintable(result->text()));
      Save(detail, "detail-of-the-verified-sample");
      detail->Close();
    }
  });
  poll.start(100);
  Click(view, "bt_cylist");
  Save(view, "main-window-verifying");
  if (!WaitFor([&] { return detail_seen; })) return Fail("detail window");
  poll.stop();

  // The records window.
  auto* list = new ViewFPList(service.addresses(), view);
  if (!list->Create(QString::fromUtf8(ViewFPList::kTitle), 500, 572)) return Fail("records window");
  list->CenterWindow();
  list->show();
  auto idle = [&] { return WaitFor([&] { return list->Jobs().Running() == 0; }); };
  list->FindControl<ui::DateField>("dt_datestart")->SetDate(QDate(2020, 1, 1));  // the sample is from 2020
  Click(list, "bt_search");
  if (!idle() || list->Table().RowCount() != 7) return Fail("list the records");
  Save(list, "records");
  for (int row : {0, 2, 3}) list->Table().SetChecked(row, true);
  Save(list, "three-ticked");
  Click(list, "bt_bj");
  if (!idle()) return Fail("mark reimbursed");
  WaitFor([&] { return list->Table().RowCount() == 7; });
  Save(list, "marked-reimbursed");
  list->FindControl<QComboBox>("cy_bx")->setCurrentText(QString::fromUtf8("已报销"));
  Click(list, "bt_search");
  if (!idle() || list->Table().RowCount() != 3) return Fail("filter by reimbursed");
  Save(list, "filtered-reimbursed");
  list->Table().SetAllChecked(true);
  Click(list, "bt_cy");
  Save(list, "verifying-again");
  if (!idle()) return Fail("verify again");
  WaitFor([&] { return list->Table().RowCount() == 3; });
  Save(list, "verified-again");
  const std::string xlsx = QDir(out_dir).filePath("records.xlsx").toStdString();
  list->ExportTo(xlsx);
  if (!idle()) return Fail("export");
  Save(list, "exported");
  list->Close();
  if (!samples.empty() && !LibraryTour(view, service, samples)) return false;
  view->Close();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  setenv("QUILLET_DATA_DIR", (home.path() + "/data").toUtf8().constData(), 1);
  setenv("QUILLET_CONFIG_DIR", (home.path() + "/config").toUtf8().constData(), 1);
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: records_tour OUT_DIR SAMPLE.ofd [SAMPLES_FOLDER]\n");
    return 2;
  }
  out_dir = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out_dir);
  if (!ui::RegisterSkinFile(QStringLiteral(QUILLET_TEST_SKIN))) return 1;
  ui::SetMessageHook([](const ui::MessageRequest& r) {
    std::printf("message box \"%s\": %s\n", qPrintable(r.title), qPrintable(r.text));
  });
  return Tour(argv[2], argc > 3 ? argv[3] : "") ? 0 : 1;
}
