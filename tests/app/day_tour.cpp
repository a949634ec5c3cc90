// Not a test: a working day through the real windows against the companion service started in-process
// on loopback, saving a screenshot at each step and printing what a user would read:
//   xvfb-run -a -s "-screen 0 1366x768x24" build/tests/app/day_tour OUT_DIR SAMPLES_FOLDER [FILES]
// 1. A stored login is restored; hours later the access token has expired on the service: the account
//    window still opens, after one renewal and without a new SMS code.
// 2. Manual verification of a fully digital invoice: the issue date typed in each accepted form and a bad
//    one, a total with one wrong digit (the answer keeps the fields), the digit mended in place.
// 3. FILES (default 300) copies of a signed OFD invoice imported as a folder and extracted; the extraction is
//    stopped at about a third. The end box's counts against the library and the service's quota.
// 4. The records window with the kinds named as the invoices name themselves.
// 5. FILES copies of four OFD invoices (three registered) verified as a folder in one step; a second
//    reimbursement of one invoice refused; the filter's totals against the sums of its XLSX export.
// Message boxes are printed instead of shown.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include "app/startup.h"
#include "app/view.h"
#include "app/view_check_extract.h"
#include "app/view_fp.h"
#include "app/view_fp_list.h"
#include "app/view_fpcy_input.h"
#include "app/view_user.h"
#include "extract/invoice_reader.h"
#include "library/local_store.h"
#include "live_service.h"
#include "server/register_command.h"
#include "service/answer.h"
#include "service/reply.h"
#include "service/service_client.h"
#include "service/session.h"
#include "service/session_tokens.h"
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
std::vector<QString> boxes;

void Save(QWidget* w, const char* name) {
  tour::SaveShot(w, QDir(out_dir).filePath(QString::asprintf("%02d-%s.png", ++shots, name)));
}

using tour::WaitFor;

using tour::Fail;

QString Text(ui::Window* w, const char* name) {
  auto* label = w->FindControl<QLabel>(QString::fromLatin1(name));
  return label ? label->text() : QString();
}

// Runs `step` (which may open the detail window modally) while a poll saves and closes the first visible
// detail window whose result line is filled; returns what it showed.
QString WithDetail(const char* shot, const std::function<void()>& step) {
  QString result;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* detail = qobject_cast<ViewFP*>(w);
      if (!detail || !detail->isVisible() || Text(detail, "lbcyjg").isEmpty() || !result.isEmpty()) continue;
      result = detail->windowTitle() + " | " + Text(detail, "lbcyjg") + " " + Text(detail, "lbdbjg") +
               " | 购买方: " + Text(detail, "lb_gfmc");
      Save(detail, shot);
      detail->Close();
    }
  });
  poll.start(100);
  step();
  WaitFor([&] { return !result.isEmpty(); }, 30000);
  return result;
}

bool SessionPart(View* view, const test::LiveService& service, const char* phone) {
  const int refreshesBefore = service.RequestsTo("POST", "/sys/refreshtoken", 1);
  service.ExpireTokens(1);  // the working day goes on past the access token's life
  const std::string old = CurrentSession().token;
  auto* user = new ViewUser(service.addresses(), view);
  if (!user->Create(QString::fromUtf8("账户"), 500, 572)) return Fail("account window");
  user->show();
  if (!WaitFor([&] { return user->Loaded(); })) return Fail("account loaded");
  Save(user, "account-after-the-token-expired");
  std::printf("session: token renewed %s, refresh requests %d, SMS codes sent %d, logged in %s, 查验余量 %s\n",
              CurrentSession().token != old ? "yes" : "no",
              service.RequestsTo("POST", "/sys/refreshtoken", refreshesBefore + 1) - refreshesBefore,
              service.CodesSentTo(phone), CurrentSession().loggedIn ? "yes" : "no", qPrintable(Text(user, "lb_cyyl")));
  user->Close();
  return true;
}

void TypeInto(QLineEdit* field, const QString& text) {
  field->setFocus();
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Delete);
  QTest::keyClicks(field, text);
  emit field->editingFinished();
}

bool ManualPart(const test::LiveService& service, const InvoiceData& invoice) {
  auto* input = new ViewFpcyInput(service.addresses());
  if (!input->Create(QString::fromUtf8("发票查验"), 500, 572)) return Fail("manual verification window");
  input->show();
  auto* date = input->FindControl<QLineEdit>("dt_kprq");
  auto* number = input->FindControl<QLineEdit>("e_fphm");
  auto* total = input->FindControl<QLineEdit>("e_jym");
  if (!date || !number || !total) return Fail("manual verification fields");
  const QString day = QString::fromStdString(invoice.issueDate);  // yyyy-mm-dd
  const QString compact = QString(day).remove('-'), slashed = QString(day).replace('-', '/');
  for (const QString& typed : {compact, slashed, day, QStringLiteral("2024-13-45"), QStringLiteral("20991231")}) {
    TypeInto(date, typed);
    auto* field = qobject_cast<ui::DateField*>(date);
    std::printf("date typed \"%s\": field \"%s\", hint \"%s\"\n", qPrintable(typed), qPrintable(date->text()),
                qPrintable(field ? field->Hint() : QString()));
  }
  Save(input, "manual-date-refused");
  TypeInto(date, compact);
  TypeInto(number, QString::fromStdString(invoice.number));
  // One wrong digit in the total.
  QString wrong = QString::fromStdString(invoice.total);
  wrong[0] = wrong[0] == QLatin1Char('9') ? QLatin1Char('8') : QChar(wrong[0].unicode() + 1);
  TypeInto(total, wrong);
  Save(input, "manual-typed-with-a-wrong-digit");
  auto* verify = input->FindControl<QPushButton>("bt_cy");
  const QString mismatch = WithDetail("manual-mismatch", [&] { QTest::mouseClick(verify, Qt::LeftButton); });
  std::printf("answer to the wrong total %s: %s\n", qPrintable(wrong), qPrintable(mismatch));
  WaitFor([&] { return input->Jobs().Running() == 0; });
  std::printf("fields after the answer: number \"%s\", date \"%s\", total \"%s\"\n", qPrintable(number->text()),
              qPrintable(date->text()), qPrintable(total->text()));
  Save(input, "manual-fields-kept");
  TypeInto(total, QString::fromStdString(invoice.total));  // the one field mended
  const QString agrees = WithDetail("manual-agrees", [&] { QTest::mouseClick(verify, Qt::LeftButton); });
  std::printf("answer after mending the total: %s\n", qPrintable(agrees));
  WaitFor([&] { return input->Jobs().Running() == 0; });
  input->Close();
  return true;
}

std::array<int, 3> LibraryStates(int files) {  // not processed, extracted, failed
  std::array<int, 3> counts{};
  FileFilter all;
  all.pageSize = files + 10;
  for (const FpRecord& r : LocalStore().ListFiles(all))
    if (r.isLoad >= 0 && r.isLoad <= 2) ++counts[r.isLoad];
  return counts;
}

std::pair<int, int> ServiceExtractions(const test::LiveService& service) {
  const Reply reply = GetReply(ServiceClient(), service.addresses().userinfo, CurrentSession().token);
  const rapidjson::Value* result = reply.answer.ResultObject();
  const rapidjson::Value* info = result ? ObjectMember(*result, "userInfo") : nullptr;
  if (!info) return {-1, -1};
  return {int(Int64Member(*info, "fpcysl").value_or(-1)), int(Int64Member(*info, "fptqye").value_or(-1))};
}

// A copy of a zip package that differs only in the archive's comment: another file (digest) whose parts,
// and so its signatures, are those of the original. Empty when the package already has a comment.
std::string WithZipComment(const std::string& zip, const std::string& comment) {
  const size_t eocd = zip.size() >= 22 ? zip.size() - 22 : std::string::npos;
  if (eocd == std::string::npos || zip.compare(eocd, 4, "PK\x05\x06") != 0) return {};
  std::string copy = zip;
  copy[eocd + 20] = char(comment.size() & 0xff);
  copy[eocd + 21] = char(comment.size() >> 8);
  return copy + comment;
}

bool ExtractionPart(View* view, const test::LiveService& service, const std::string& ofd, int files, int quota) {
  std::ifstream in(ofd, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (WithZipComment(bytes, "x").empty()) return Fail("read the OFD invoice");
  const QString folder = QDir(out_dir).filePath("copies");
  QDir().mkpath(folder);
  for (int i = 0; i < files; ++i) {
    std::ofstream(QDir(folder).filePath(QString::asprintf("invoice-%03d.ofd", i)).toStdString(), std::ios::binary)
        << WithZipComment(bytes, "copy " + std::to_string(i));
  }
  QElapsedTimer timer;
  timer.start();
  view->ImportFolder(folder.toStdString());
  if (!WaitFor([&] { return !view->ImportRunning(); }, 120000)) return Fail("import the copies");
  std::printf("import of %d files: %.1f s; box: %s\n", files, timer.elapsed() / 1000.0,
              boxes.empty() ? "(none)" : qPrintable(boxes.back().left(120)));
  boxes.clear();

  auto* extract = new ViewCheckExtract(service.addresses(), view);
  if (!extract->Create(QString::fromUtf8("发票信息提取"), 500, 572)) return Fail("extraction window");
  extract->show();
  timer.restart();
  if (!extract->ExtractPending()) return Fail("start the extraction");
  ui::BusyOverlay* overlay = extract->Overlay();
  if (!WaitFor([&] { return overlay->progress()->value() >= files / 3; }, 600000)) return Fail("a third extracted");
  Save(extract, "extraction-at-a-third");
  const double atStop = timer.elapsed() / 1000.0;
  QTest::mouseClick(overlay->stopButton(), Qt::LeftButton);
  if (!WaitFor([&] { return !boxes.empty(); }, 60000)) return Fail("the end box");
  const std::array<int, 3> states = LibraryStates(files);
  const auto [recorded, left] = ServiceExtractions(service);
  std::printf("stopped after %.1f s at progress %d; end box: %s\n", atStop, overlay->progress()->value(),
              qPrintable(QString(boxes.back()).replace('\n', ' ')));
  std::printf(
      "library: %d extracted, %d failed, %d pending; service: %d extractions recorded, %d left of %d "
      "(charged once each: %s)\n",
      states[1], states[2], states[0], recorded, left, quota,
      recorded == states[1] && left == quota - states[1] ? "yes" : "NO");
  Save(extract, "extraction-stopped");
  extract->Close();
  return true;
}

bool RecordsPart(View* view, const test::LiveService& service) {
  auto* list = new ViewFPList(service.addresses(), view);
  if (!list->Create(QString::fromUtf8(ViewFPList::kTitle), 900, 572)) return Fail("records window");
  list->show();
  if (auto* b = list->FindControl<QAbstractButton>("bt_search")) b->click();
  WaitFor([&] { return list->Jobs().Running() == 0; });
  QTableView* table = list->Table().view();
  std::printf("records window: %d rows; %s; %s\n", list->Table().RowCount(), qPrintable(Text(list, "lb_range")),
              qPrintable(Text(list, "lb_totals")));
  for (int row = 0; row < list->Table().RowCount() && row < 8; ++row) {
    QStringList cells;
    for (int c = 0; c < table->model()->columnCount(); ++c) cells << table->model()->index(row, c).data().toString();
    std::printf("  %s\n", qPrintable(cells.join(" | ")));
  }
  Save(list, "records-with-kinds");
  list->Close();
  return true;
}

// Runs a command and returns what it printed.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// The accountant's part: a folder verified in one step, a second reimbursement of one invoice refused,
// and the filter's totals against the sums of its export.
bool AccountantPart(View* view, const test::LiveService& service, const std::vector<std::string>& invoices, int files) {
  const QString folder = QDir(out_dir).filePath("batch");
  QDir().mkpath(folder);
  for (int i = 0; i < files; ++i) {
    std::ifstream in(invoices[i % invoices.size()], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(QDir(folder).filePath(QString::asprintf("batch-%03d.ofd", i)).toStdString(), std::ios::binary)
        << WithZipComment(bytes, "batch " + std::to_string(i));
  }
  boxes.clear();
  QElapsedTimer timer;
  timer.start();
  view->CheckFolder(folder.toStdString());
  if (!WaitFor([&] { return !boxes.empty(); }, 900000)) return Fail("verify the folder");
  std::printf("folder of %d files verified in one step in %.1f s (%.0f files/s)\n", files, timer.elapsed() / 1000.0,
              files * 1000.0 / std::max<qint64>(1, timer.elapsed()));
  boxes.clear();

  auto* list = new ViewFPList(service.addresses(), view);
  if (!list->Create(QString::fromUtf8(ViewFPList::kTitle), 900, 572)) return Fail("records window");
  list->show();
  auto idle = [&] { return WaitFor([&] { return list->Jobs().Running() == 0; }); };
  if (auto* b = list->FindControl<QAbstractButton>("bt_search")) b->click();
  idle();
  QTableView* table = list->Table().view();
  // Two records of one invoice, the first one agreeing: the first is marked, the second refused.
  auto column = [&](const char* head) {
    for (int c = 0; c < table->model()->columnCount(); ++c)
      if (table->model()->headerData(c, Qt::Horizontal).toString() == QString::fromUtf8(head)) return c;
    return -1;
  };
  const int result = column("查验结果"), number = column("发票号码");
  if (result < 0 || number < 0) return Fail("the records' columns");
  auto cell = [&](int row, int c) { return table->model()->index(row, c).data().toString(); };
  std::vector<int> rows;
  for (int row = 0; row < list->Table().RowCount() && rows.empty(); ++row)
    if (cell(row, result).startsWith(QString::fromUtf8("查验无误"))) rows.push_back(row);
  for (int row = 0; !rows.empty() && row < list->Table().RowCount() && rows.size() < 2; ++row)
    if (row != rows[0] && cell(row, number) == cell(rows[0], number)) rows.push_back(row);
  if (rows.size() < 2) return Fail("two records of one invoice");
  std::printf("marking invoice %s: records \"%s\" and \"%s\"\n", qPrintable(cell(rows[0], number)),
              qPrintable(cell(rows[0], result)), qPrintable(cell(rows[1], result)));
  list->Table().SetChecked(rows[0], true);
  if (auto* b = list->FindControl<QAbstractButton>("bt_bj")) b->click();
  idle();
  list->Table().SetAllChecked(false);
  std::printf("first reimbursement: %s\n", boxes.empty() ? "(no box)" : qPrintable(boxes.back().replace('\n', ' ')));
  boxes.clear();
  // The second record is another file of an invoice marked reimbursed (the batch holds copies of each).
  list->Table().SetChecked(rows[1], true);
  if (auto* b = list->FindControl<QAbstractButton>("bt_bj")) b->click();
  idle();
  std::printf("second reimbursement of the same invoice: %s\n",
              boxes.empty() ? "(no box)" : qPrintable(boxes.back().replace('\n', ' ')));
  Save(list, "second-reimbursement-refused");

  const std::string xlsx = QDir(out_dir).filePath("records.xlsx").toStdString();
  list->ExportTo(xlsx);
  idle();
  std::printf("records totals: %s\n", qPrintable(Text(list, "lb_totals")));
  std::printf("sums of the export: %s",
              Output("/usr/bin/python3 -c \"import openpyxl,sys\n"
                     "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                     "h=[c.value for c in ws[1]]\n"
                     "col=lambda n: [r[h.index(n)] for r in ws.iter_rows(min_row=2, values_only=True)]\n"
                     "s=lambda n: round(sum(v for v in col(n) if isinstance(v,(int,float))),2)\n"
                     "print(len(col('发票号码')), 'rows; 金额', s('金额(不含税)'), '税额', s('税额'),"
                     " '价税合计', s('价税合计'), '; date cells', type(col('开票日期')[0]).__name__)\" '" +
                     xlsx + "'")
                  .c_str());
  list->Close();
  return true;
}

bool Tour(const std::string& samples, int files) {
  QTemporaryDir folder;
  const int quota = files + 20;
  test::LiveService service(folder.path().toStdString(), [quota](server::ServerSettings& s) {
    s.startVerifications = 50 + 2 * quota;
    s.startExtractions = quota;
  });
  setenv("QUILLET_SERVICE_URL", service.addresses().base.c_str(), 1);
  server::ServerSettings settings;
  settings.database = folder.path().toStdString() + "/service.db";
  const std::string digital = samples + "/ofd/sd_special_jiangsu_2024.ofd";
  const std::string railway = samples + "/pdf/rail_fujian_suwell_2026.pdf";
  // The batch: three registered invoices and one the service does not know.
  const std::vector<std::string> batch = {
      samples + "/ofd/vat_ordinary_jiangsu_2020.ofd", samples + "/ofd/vat_ordinary_jiangsu_2020b.ofd",
      samples + "/ofd/vat_ordinary_shanghai_2020.ofd", samples + "/ofd/invoice_seal_scale_zhejiang.ofd"};
  if (server::RegisterInvoiceFiles(settings, {digital, railway, batch[0], batch[1], batch[2]}, stdout) != 0)
    return Fail("register the samples");

  // An earlier run logged in and kept the user: this start restores it.
  const char* phone = "13812345678";
  Answer login = service.Login(phone);
  if (!login.Succeeded()) return Fail("login");
  Session earlier;
  ApplyLoginResult(earlier, LocalStore(), *login.ResultObject(), LoginSource::Login);
  View* view = CreateMainWindow(railway);
  if (!view || !WaitFor([] { return CurrentSession().loggedIn; })) return Fail("restored session");
  Save(view, "main-window-restored");

  InvoiceReader reader;
  const InvoiceReadResult read = reader.Read(digital);
  if (!read.invoice) return Fail("read the fully digital sample");
  bool ok = SessionPart(view, service, phone) && ManualPart(service, *read.invoice) &&
            ExtractionPart(view, service, samples + "/ofd/vat_ordinary_jiangsu_2020.ofd", files, quota) &&
            RecordsPart(view, service) && AccountantPart(view, service, batch, files);
  view->Close();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  setenv("QUILLET_DATA_DIR", (home.path() + "/data").toUtf8().constData(), 1);
  setenv("QUILLET_CONFIG_DIR", (home.path() + "/config").toUtf8().constData(), 1);
  QApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc < 3) {
    std::fprintf(stderr, "usage: day_tour OUT_DIR SAMPLES_FOLDER [FILES]\n");
    return 2;
  }
  out_dir = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out_dir);
  if (!ui::RegisterSkinFile(QStringLiteral(QUILLET_TEST_SKIN))) return 1;
  ui::SetMessageHook([](const ui::MessageRequest& r) {
    std::printf("message box \"%s\": %s\n", qPrintable(r.title), qPrintable(QString(r.text).replace('\n', ' ')));
    boxes.push_back(r.text);
  });
  return Tour(argv[2], argc > 3 ? std::atoi(argv[3]) : 300) ? 0 : 1;
}
