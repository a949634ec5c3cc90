#include "app/view.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <chrono>
#include <limits>

#include "app/document_probe.h"
#include "app/folder_import_job.h"
#include "app/history_delegate.h"
#include "app/history_model.h"
#include "app/last_folder.h"
#include "app/left_bar.h"
#include "app/modal_window.h"
#include "app/print_command.h"
#include "app/updater.h"
#include "app/view_fp.h"
#include "app/view_fp_list.h"
#include "app/view_keys.h"
#include "app/window_openers.h"
#include "common/dates.h"
#include "common/files.h"
#include "invoice/open_file_check.h"
#include "service/session.h"
#include "service/session_tokens.h"
#include "ui/busy_overlay.h"
#include "ui/controls.h"
#include "ui/date_field.h"
#include "ui/message_box.h"
#include "ui/password_dialog.h"
#include "ui/skin.h"
#include "ui/utf8_text.h"

namespace quillet {
namespace {

ui::WindowOptions MainWindowOptions() {
  ui::WindowOptions options;
  options.skin_file = QStringLiteral("skin.ui");
  options.class_name = QStringLiteral("pdf");
  options.system_close = ui::SystemClose::kQuitApplication;
  return options;
}

// Room for the file's name in the caption before the window is laid out.
constexpr int kCaptionTextWidth = 320;
constexpr int kCaptionMinimumWidth = 80;
constexpr const char* kCaptionSuffix = " - Quillet";

constexpr const char* kUploadingText = "正在上传查验…";
// Mail from the folder import: a batch of files that open (std::vector<std::string>).
constexpr int kImportedFilesMail = 1;

// What the open file's upload ended with; `stopped` when 停止, Escape or ✕ came before its end.
struct OpenFileRun {
  OpenFileCheck check;
  bool stopped = false;
};

// The service's answer to an upload, in one phrase.
QString AnswerText(const Reply& reply) {
  if (reply.ok()) return QString::fromUtf8("当前发票比对正常");
  if (reply.status == ReplyStatus::kLoginExpired) return QString::fromUtf8("登录已失效");
  return QString::fromUtf8(reply.message.empty() ? "文件解析出错" : reply.message.c_str());
}

bool NeedsLogin(const QString& button) {
  for (const ButtonWindow& line : ButtonWindows()) {
    if (button == QLatin1String(line.button)) return line.login_needed;
  }
  return false;
}

}  // namespace

View::View(QWidget* owner) : ui::Window(MainWindowOptions(), owner), history_(LocalStore()) {}

View::~View() {
  // Waits for a listener call under way, which may still post to this window.
  CurrentTokens().SetListener(nullptr);
}

void View::OnCreate() {
  BuildHistoryList();
  if ((caption_ = FindControl<QLabel>(QStringLiteral("lb_title")))) {
    // The caption yields its width to the window buttons and the login area at the minimum size.
    caption_->setSizePolicy(QSizePolicy::Ignored, caption_->sizePolicy().verticalPolicy());
    caption_->setMinimumWidth(kCaptionMinimumWidth);
    // It takes the title bar's spare room, up to its whole text (FitCaption).
    if (QWidget* bar = caption_->parentWidget()) {
      for (QBoxLayout* layout : bar->findChildren<QBoxLayout*>()) {
        if (layout->setStretchFactor(caption_, 1)) break;
      }
    }
    caption_->installEventFilter(this);
  }
  leftBar_ = FindControl("ly_left");
  barButton_ = FindControl<QAbstractButton>("bt_bar");
  loginArea_ = FindControl("hl_login");
  loggedInArea_ = FindControl("hl_login_in");
  userButton_ = FindControl<QAbstractButton>("bt_user");
  // The slider is for the mouse (a click or a drag picks a zoom step); keys zoom through the window's keys.
  if ((slider_ = FindControl("slider"))) slider_->setFocusPolicy(Qt::NoFocus);
  setAcceptDrops(true);
  doc_ = std::make_unique<DocumentController>(this, kMainWindowFit);
  doc_->BindControls();
  InstallViewKeys({this, doc_.get(), FindControl<QScrollArea>("mainframe"), true});
  // Small enough for half a screen, large enough that the window buttons and the page bar stay in reach.
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  overlay_ = new ui::BusyOverlay(this);
  Jobs().SetOverlay(overlay_);
  // The window itself holds the focus at first, so that no button shows the focus until Tab is pressed.
  setFocus();
  BindButtons();
  renewalTimer_ = new QTimer(this);
  renewalTimer_->setSingleShot(true);
  connect(renewalTimer_, &QTimer::timeout, this, [this] { RenewOnWorker(); });
  // Any window's job may renew the session; the title bar follows at once, not at the next click.
  CurrentTokens().SetListener([this](Renewal renewal) {
    if (renewal == Renewal::kNoSession) return;
    QMetaObject::invokeMethod(
        this, [this] { TakeRenewedSession(); }, Qt::QueuedConnection);
  });
  RenewSession();
}

void View::BindButtons() {
  OnClick("closebtn", [this] { Quit(); });
  BindCaptionButtons();
  OnClick("bt_bar", [this] { ToggleLeftBar(); });
  OnClick("bt_daoru", [this] { ChooseFolder(); });
  OnClick("bt_chayan", [this] { ChooseFolderCheck(); });
  OnClick("bt_open", [this] { ChooseFiles(); });
  OnClick("bt_update", [this] {
    if (!StartUpdater({}))
      ui::ShowMessage(this, QString::fromUtf8(kNoUpdater), QString::fromUtf8(kUpdateTitle),
                      ui::MessageIcon::kInformation);
  });
  OnClick("bt_print", [this] { PrintDocument(this, *doc_, overlay_); });
  OnClick("bt_cylist", [this] { VerifyOpenFile(); });
  for (const ButtonWindow& line : ButtonWindows()) {
    const QString name = QString::fromLatin1(line.button);
    OnClick(name, [this, name] { OpenWindowOf(name); });
  }
}

void View::OpenWindowOf(const QString& button) {
  // Started while the service was away: before a window that needs the service, the stored session is
  // renewed, so that the user is not asked for a new SMS code now that the service answers.
  if (!CurrentSession().loggedIn && CurrentTokens().Pending() && NeedsLogin(button)) {
    Jobs().Start<Renewal>(
        {}, [](ui::JobContext& job) { return CurrentTokens().Renew(job.StopFlag()); },
        [this, button](Renewal renewal) {
          TakeRenewedSession();
          if (renewal == Renewal::kUnreachable)
            return ui::ShowMessage(this, QString::fromUtf8("服务器连接失败，请稍后再试！"));
          OpenWindowOf(button);
        });
    return;
  }
  switch (OpenButtonWindow(this, button, CurrentSession().loggedIn)) {
    case AfterClose::kNothing:
      break;
    case AfterClose::kLoginStateIfLoggedIn:
      if (CurrentSession().loggedIn) ShowLoginState();
      break;
    case AfterClose::kLoginState:
      ShowLoginState();
      break;
  }
}

bool View::LoggedInOrAsk() {
  if (CurrentSession().loggedIn) return true;
  OpenWindowOf(QStringLiteral("bt_login"));
  return false;
}

void View::VerifyOpenFile() {
  if (!LoggedInOrAsk()) return;
  const std::string path = doc_->CurrentPath();
  if (path.empty()) {
    ui::ShowMessage(this, QString::fromUtf8("请打开一个电子发票进行查验"), QString::fromUtf8(ui::kTitleError),
                    ui::MessageIcon::kError);
    return;
  }
  if (verifying_) return;  // the overlay is up; one upload at a time
  verifying_ = true;
  Jobs().StartStoppable<OpenFileRun>(
      CurrentSession().token,
      [url = Addresses().fpExtractcheck, infoUrl = Addresses().fpInfo, path](ui::JobContext& job) {
        OpenFileRun run;
        if ((run.stopped = job.Stopped())) return run;
        job.Progress(0, 0, kUploadingText);
        // From here the upload is seen through: the service charges for it, so a stop waits for its
        // answer (the client has no stop flag) and the answer is recorded here, window or not.
        run.check = CheckOpenFile(ServiceClient(), url, job.Token(), path);
        FetchCheckedInvoice(ServiceClient(job.StopFlag()), infoUrl, job.Token(), run.check);
        RecordOpenFileCheck(LocalStore(), run.check);
        run.stopped = job.Stopped();
        return run;
      },
      [this](OpenFileRun run) {
        verifying_ = false;
        if (quitWhenDone_) return QCoreApplication::exit(0);
        run.stopped ? ShowStoppedCheck(run.check) : ShowOpenFileCheck(run.check);
      });
}

void View::Quit() {
  // An upload begun is awaited and recorded first; the overlay says so meanwhile.
  if (verifying_ || checkingFolder_ || importing_) {
    quitWhenDone_ = true;
    Jobs().RequestStop();
    return;
  }
  QCoreApplication::exit(0);
}

void View::closeEvent(QCloseEvent* event) {
  if (!verifying_ && !checkingFolder_ && !importing_) return ui::Window::closeEvent(event);
  event->ignore();
  Quit();
}

void View::ChooseFolderCheck() {
  if (!LoggedInOrAsk() || checkingFolder_) return;
  const QString folder = QFileDialog::getExistingDirectory(this, QString::fromUtf8("查验文件夹"), LastFolder());
  if (folder.isEmpty()) return;
  KeepLastFolder(folder);
  CheckFolder(folder.toUtf8().toStdString());
}

void View::CheckFolder(const std::string& folder) {
  if (!doc_ || checkingFolder_ || verifying_ || importing_ || !LoggedInOrAsk()) return;
  checkingFolder_ = true;
  Jobs().StartStoppable<FolderCheckResult>(
      CurrentSession().token,
      [folder, addresses = Addresses(), store = history_.Store()](ui::JobContext& job) {
        return quillet::CheckFolder(
            folder, store, addresses, job.Token(), job.StopFlag(),
            [&job](int n, int total, const std::string& text) { job.Progress(n, total, text); });
      },
      [this](FolderCheckResult result) { FolderChecked(result); });
  if (QLabel* text = overlay_->text()) text->setText(QString::fromUtf8("正在查找文件夹中的发票…"));
}

void View::FolderChecked(const FolderCheckResult& result) {
  checkingFolder_ = false;
  if (quitWhenDone_) return QCoreApplication::exit(0);
  for (const std::string& path : result.opened) {
    if (std::optional<HistoryEntry> entry = history_.AddRegistered(path)) QueueEntry(*entry);
  }
  if (!result.opened.empty()) ShowFile(result.opened.back());
  const bool ended = result.end == ExtractionEnd::kDone || result.end == ExtractionEnd::kStopped;
  const bool clean = result.end == ExtractionEnd::kDone && result.disagreed.empty() && result.notFound.empty() &&
                     result.notInvoices.empty();
  ui::MessageRequest summary{this,
                             ui::FromUtf8(FolderCheckSummary(result)),
                             QString::fromUtf8(ui::kTitlePlain),
                             clean   ? ui::MessageIcon::kInformation
                             : ended ? ui::MessageIcon::kWarning
                                     : ui::MessageIcon::kError,
                             {},
                             {}};
  constexpr size_t kShownReasons = 10;
  if (const std::string reasons = FolderCheckReasons(result, kShownReasons); !reasons.empty()) {
    summary.text += QString::fromUtf8("\n\n") + ui::FromUtf8(reasons);
    summary.details = ui::FromUtf8(FolderCheckReasons(result));
  }
  // Files the service saw have their records: the batch's are offered.
  const size_t recorded = result.agreed.size() + result.disagreed.size() + result.notFound.size();
  if (recorded > 0) summary.action = QString::fromUtf8("查看本次查验记录");
  if (!ui::ShowMessage(summary)) return;
  ViewFPList* records = BatchRecordsWindow(Addresses(), result.startedAt, this);
  records->CenterWindow();
  records->ShowModal();  // the window deletes itself
}

ViewFPList* View::BatchRecordsWindow(const ServiceAddresses& addresses, const std::string& startedAt, QWidget* owner) {
  auto* records = new ViewFPList(addresses, owner);
  records->Create(QString::fromUtf8(ViewFPList::kTitle), kOpenedWindowWidth, kOpenedWindowHeight);
  const QDate start = QDate::fromString(QString::fromStdString(startedAt.substr(0, 10)), Qt::ISODate);
  const Date today = TodayDate();
  if (auto* from = records->FindControl<ui::DateField>(QStringLiteral("dt_cydatestart"))) from->SetDate(start);
  if (auto* to = records->FindControl<ui::DateField>(QStringLiteral("dt_cydateend")))
    to->SetDate(QDate(today.year, today.month, today.day));
  // The batch's invoices may be of any date.
  for (const char* name : {"dt_datestart", "dt_dateend"}) {
    if (auto* date = records->FindControl<ui::DateField>(QString::fromLatin1(name))) date->clear();
  }
  records->Search();
  return records;
}

void View::ShowStoppedCheck(const OpenFileCheck& check) {
  QString text = QString::fromUtf8("查验已停止");
  if (check.outcome != OpenFileCheck::Outcome::kAnswered)
    text += QString::fromUtf8("，文件未上传。");
  else if (check.reply.status == ReplyStatus::kNoAnswer)
    text += QString::fromUtf8("。已开始的上传没有得到服务器答复。");
  else
    text += QString::fromUtf8("。已开始的上传已完成，结果已记入发票库：") + AnswerText(check.reply);
  ui::ShowMessage(this, text, QString::fromUtf8(ui::kTitlePlain), ui::MessageIcon::kInformation);
}

void View::ShowOpenFileCheck(const OpenFileCheck& check) {
  const QString title = QString::fromUtf8(ui::kTitlePlain);
  auto box = [&](const char* text) { ui::ShowMessage(this, QString::fromUtf8(text), title, ui::MessageIcon::kError); };
  switch (check.outcome) {
    case OpenFileCheck::Outcome::kUnreadable:
      return box("文件读取失败！");
    case OpenFileCheck::Outcome::kTooLarge:
      return box("文件太大，无法上传查验！");
    case OpenFileCheck::Outcome::kAnswered:
      break;
  }
  const Reply& reply = check.reply;
  if (reply.status == ReplyStatus::kNoAnswer) return box("服务器出错请稍后再试！");
  // The worker has recorded the answer in the library already.
  if (reply.answer.Status() == 404) box("服务器错误请稍后再试！");
  if (reply.ok()) {
    if (std::optional<int64_t> id = check.RecordId())
      RunModal(new ViewFP({std::to_string(*id)}, 0, Addresses(), this), QString::fromUtf8("当前发票比对正常"), 800,
               572);
  } else if (reply.status == ReplyStatus::kLoginExpired) {
    box("登录已失效，请重新登录后再查验！");
  } else {
    box(reply.message.empty() ? "文件解析出错！" : reply.message.c_str());
  }
}

void View::RenewSession() {
  // The stored user's renewal runs on a worker: the window shows its page at once, logged out until the
  // answer comes. A service that cannot be reached keeps the stored session waiting for the next try.
  std::optional<std::string> refresh = BeginRestore(CurrentSession(), LocalStore());
  ShowLoginState();
  if (!refresh) {
    CurrentTokens().Forget();
    return;
  }
  CurrentTokens().AdoptPending(CurrentSession());
  RenewOnWorker();
}

void View::RenewOnWorker() {
  Jobs().StartQuiet<Renewal>(
      {}, [](ui::JobContext& job) { return CurrentTokens().Renew(job.StopFlag()); }, [](Renewal) {});
}

void View::TakeRenewedSession() {
  Session& session = CurrentSession();
  Session renewed = CurrentTokens().Current();
  if (renewed.loggedIn) {
    session = renewed;
  } else if (!CurrentTokens().Pending()) {
    session.loggedIn = false;  // refused: only a new login brings the user back
  }
  ShowLoginState();
}

void View::ScheduleRenewal() {
  if (!renewalTimer_) return;
  std::optional<std::chrono::milliseconds> in = CurrentTokens().NextRenewalIn();
  if (!in) return renewalTimer_->stop();
  const auto longest = std::chrono::milliseconds(std::numeric_limits<int>::max());
  renewalTimer_->start(static_cast<int>(std::min(*in, longest).count()));
}

void View::OpenDocument(const std::string& path) {
  if (path.empty() || !doc_) return;
  OpenFiles({path});
}

void View::OpenFiles(const std::vector<std::string>& paths, size_t shownIndex) {
  if (!doc_ || shownIndex >= paths.size()) return;  // no skin, no window to show them in
  // The file to show is asked about first (its password too): when it does not open, the window keeps
  // what it shows. The others only have to be documents; an encrypted one asks when it is shown.
  const std::string& shown = paths[shownIndex];
  const ProbeResult first = ProbeForShow(shown);
  std::vector<std::string> failures;
  for (const std::string& path : paths) {
    OpenFailure failure = first.failure;
    if (&path != &shown) {
      failure = ProbeDocument(path).failure;
      if (failure == OpenFailure::kPasswordNeeded) failure = OpenFailure::kNone;
    }
    // Documents that are no invoice files (XPS, pictures, ...) are shown but kept out of the library.
    if (failure == OpenFailure::kNone) {
      if (!(&path == &shown && first.otherDocument)) AddToHistory(path);
    } else if (failure != OpenFailure::kCancelled) {
      failures.push_back(OpenFailureMessage(path, failure));
    }
  }
  if (first.failure == OpenFailure::kNone) ShowProbed(shown, first);
  ReportFailures(failures);
}

void View::OpenDroppedFiles(const QList<QUrl>& urls) {
  std::vector<std::string> paths;
  for (const QUrl& url : urls) {
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toUtf8().toStdString());
  }
  OpenFiles(paths);
}

void View::ShowFile(const std::string& path) {
  if (!doc_) return;
  const ProbeResult probe = ProbeForShow(path);
  if (probe.failure == OpenFailure::kNone)
    ShowProbed(path, probe);
  else if (probe.failure != OpenFailure::kCancelled)
    ReportFailures({OpenFailureMessage(path, probe.failure)});
}

ProbeResult View::ProbeForShow(const std::string& path) {
  // A file opened before in this run is not asked for again.
  auto ask = std::make_shared<ui::PasswordAsker>(this);
  return ProbeDocument(
      path,
      [this, ask](const std::string& file, const std::string& text) {
        if (!ui::RememberedPassword(file)) ShowBeforeAsking();
        return (*ask)(file, text);
      },
      [this](const std::string& text) {
        ShowBeforeAsking();
        ui::ShowWarning(this, ui::FromUtf8(text));
      },
      ProbeScope::kAnyDocument);
}

void View::ShowBeforeAsking() {
  // At start-up the files of the command line are opened before the window is shown; a box or a prompt
  // about them comes over the window, not alone on an empty screen.
  if (!isVisible()) show();
}

void View::ShowProbed(const std::string& path, const ProbeResult& probe) {
  if (probe.password) {
    ui::RememberPassword(path, *probe.password);
    doc_->OfferPassword(*probe.password);
  }
  doc_->ShowFile(path);
  captionName_ = ui::FromUtf8(FileNameOf(path));
  setWindowTitle(captionName_ + QLatin1String(kCaptionSuffix));
  if (caption_) caption_->setToolTip(ui::FromUtf8(path));
  FitCaption();
  MarkShownEntry();
}

void View::FitCaption() {
  // The skin draws its own caption: it names the file too, the name cut in its middle to the room the
  // title bar leaves it, so that neither the name's end nor " - Quillet" is ever clipped.
  if (!caption_ || captionName_.isEmpty()) return;
  caption_->ensurePolished();  // the style sheet's caption font, also before the window is first shown
  const QFontMetrics metrics = caption_->fontMetrics();
  const QString suffix = QLatin1String(kCaptionSuffix);
  const int margins = caption_->contentsMargins().left() + caption_->contentsMargins().right() +
                      2 * caption_->margin() + caption_->indent() + 4;
  // It widens up to the whole name, and no further: the room beyond stays the title bar's.
  caption_->setMaximumWidth(metrics.horizontalAdvance(captionName_ + suffix) + margins);
  const int room = (caption_->isVisible() ? caption_->width() : kCaptionTextWidth) - margins;
  caption_->setText(metrics.elidedText(captionName_, Qt::ElideMiddle, room - metrics.horizontalAdvance(suffix)) +
                    suffix);
}

void View::BuildHistoryList() {
  listFiles_ = FindControl<QListView>(QStringLiteral("listfiles"));
  if (!listFiles_) return;
  historyModel_ = new HistoryModel(this);
  historyFilter_ = new QSortFilterProxyModel(this);
  historyFilter_->setFilterCaseSensitivity(Qt::CaseInsensitive);
  listFiles_->setModel(historyModel_);
  listFiles_->setItemDelegate(new HistoryDelegate(listFiles_));
  listFiles_->setSelectionMode(QAbstractItemView::NoSelection);
  listFiles_->viewport()->setAttribute(Qt::WA_Hover);  // the entry under the mouse turns black
  listFiles_->viewport()->setCursor(Qt::PointingHandCursor);
  listFiles_->installEventFilter(this);
  connect(listFiles_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { OpenEntry(index); });
  if (auto* filter = FindControl<QLineEdit>(QStringLiteral("e_history_filter"))) {
    connect(filter, &QLineEdit::textChanged, this, [this](const QString& text) { FilterHistory(text); });
  }
}

void View::FilterHistory(const QString& text) {
  // The filter model sits between the list and its entries only while a filter is typed: it maps each
  // new entry with work that grows with the list, which made a long import quadratic.
  QItemSelectionModel* before = listFiles_->selectionModel();
  if (text.isEmpty()) {
    if (listFiles_->model() == historyModel_) return;
    listFiles_->setModel(historyModel_);
    historyFilter_->setSourceModel(nullptr);
  } else {
    historyFilter_->setFilterFixedString(text);
    if (listFiles_->model() != historyFilter_) {
      historyFilter_->setSourceModel(historyModel_);
      listFiles_->setModel(historyFilter_);
    }
  }
  if (before != listFiles_->selectionModel()) delete before;
  ScrollToShownEntry();
}

void View::OpenEntry(const QModelIndex& index) {
  if (!index.isValid()) return;
  // The file is not looked for here: ShowFile reports one that is gone.
  ShowFile(index.data(HistoryModel::kPathRole).toString().toUtf8().toStdString());
}

void View::MarkShownEntry() {
  if (!historyModel_) return;
  historyModel_->SetCurrent(ui::FromUtf8(doc_->CurrentPath()));
  ScrollToShownEntry();
}

void View::ScrollToShownEntry() {
  if (!historyModel_) return;
  const int row = historyModel_->CurrentRow();
  if (row < 0) return;
  const QModelIndex shown = listFiles_->model() == historyFilter_
                                ? historyFilter_->mapFromSource(historyModel_->index(row))
                                : historyModel_->index(row);
  if (!shown.isValid()) return;  // filtered out
  // The keyboard starts from the shown entry too.
  listFiles_->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::NoUpdate);
  listFiles_->scrollTo(shown);
}

void View::AfterPageShown(std::function<void()> then) {
  if (!doc_ || !doc_->Rendering()) return then();
  QTimer::singleShot(10, this, [this, then = std::move(then)]() mutable { AfterPageShown(std::move(then)); });
}

void View::ReportFailures(const std::vector<std::string>& messages) {
  if (messages.empty()) return;
  ShowBeforeAsking();
  std::string text;
  for (const std::string& message : messages) text += (text.empty() ? "" : "\n\n") + message;
  ui::ShowError(this, ui::FromUtf8(text));
}

void View::ImportFolder(const std::string& folder) {
  if (!doc_ || importing_ || checkingFolder_ || verifying_) return;
  importing_ = true;
  firstImported_.clear();
  Jobs().StartStoppable<ImportResult>(
      CurrentSession().token,
      [folder, store = history_.Store()](ui::JobContext& job) {
        ImportReports reports;
        reports.progress = [&job](int n, int total) { job.Progress(n, total, kImportingText); };
        // Mail, not the runner's result: the window lists the files as they come, under the same hold
        // a message box puts on every job's handler.
        reports.opened = [&job](std::vector<std::string> opened) {
          job.Post(kImportedFilesMail, std::make_unique<ui::PayloadOf<std::vector<std::string>>>(std::move(opened)));
        };
        return ImportFolderFiles(folder, store, job.StopFlag(), reports);
      },
      [this](ImportResult result) { FolderImported(result); });
}

void View::FolderImported(const ImportResult& result) {
  importing_ = false;
  if (quitWhenDone_) return QCoreApplication::exit(0);
  // The first file that opened, by name, is shown; with none, the document on display stays. The
  // summary comes once its page is on display.
  if (!firstImported_.empty()) ShowFile(firstImported_);
  summaryPending_ = true;
  AfterPageShown([this, result] {
    summaryPending_ = false;
    ShowImportSummary(result);
  });
}

void View::ShowImportSummary(const ImportResult& result) {
  const bool clean = result.failures.empty() && !result.stopped;
  ui::MessageRequest summary{this,
                             ui::FromUtf8(ImportSummary(result)),
                             QString::fromUtf8(ui::kTitlePlain),
                             clean ? ui::MessageIcon::kInformation : ui::MessageIcon::kWarning,
                             {},
                             {}};
  if (!result.failures.empty()) {
    constexpr size_t kShownFailures = 20;
    summary.text +=
        QString::fromUtf8("\n\n未导入的文件:\n") + ui::FromUtf8(ImportFailureList(result.failures, kShownFailures));
    summary.details = ui::FromUtf8(ImportFailureList(result.failures));
  }
  ui::ShowMessage(summary);
}

void View::AddToHistory(const std::string& path) {
  std::optional<HistoryEntry> entry = history_.AddToHistory(path);
  if (!entry) return;
  // Listed at once, unless an import's entries are still waiting: then after them.
  queuedEntries_.empty() ? AddEntry(*entry) : QueueEntry(*entry);
}

void View::QueueEntry(const HistoryEntry& entry) {
  queuedEntries_.push_back(entry);
  if (!entryTimer_) {
    // A zero timer fires once the window's own events (input, paint) have had their turn.
    entryTimer_ = new QTimer(this);
    entryTimer_->setInterval(0);
    connect(entryTimer_, &QTimer::timeout, this, [this] { AddQueuedEntries(); });
  }
  entryTimer_->start();
}

void View::AddQueuedEntries() {
  // One insertion for the turn's entries: the list view lays out only the rows in sight.
  ListEntries(std::vector<HistoryEntry>(queuedEntries_.begin(), queuedEntries_.end()));
  queuedEntries_.clear();
  entryTimer_->stop();
}

void View::AddEntry(const HistoryEntry& entry) { ListEntries({entry}); }

void View::ListEntries(const std::vector<HistoryEntry>& entries) {
  if (!historyModel_) return;
  const int before = historyModel_->rowCount();
  historyModel_->Append(entries);
  // The list follows the shown file when it was listed only now; otherwise it stays where the user
  // scrolled it.
  if (historyModel_->CurrentRow() >= before) ScrollToShownEntry();
}

void View::ShowLoginState() {
  const Session& session = CurrentSession();
  if (session.loggedIn) {
    if (loginArea_) loginArea_->hide();
    if (loggedInArea_) loggedInArea_->show();
    if (userButton_) {
      userButton_->show();
      userButton_->setText(ui::FromUtf8(session.userName));
    }
  } else {
    if (loggedInArea_) loggedInArea_->hide();
    if (userButton_) userButton_->hide();
    if (loginArea_) loginArea_->show();
  }
  ScheduleRenewal();  // after a login, a logout and every renewal
}

void View::ToggleLeftBar() {
  if (!leftBar_) return;
  const LeftBarLook look = quillet::ToggleLeftBar(leftBar_->maximumWidth());
  leftBar_->setFixedWidth(look.width);
  ui::SetButtonImages(barButton_, ui::FromUtf8(look.normal), ui::FromUtf8(look.hot), ui::FromUtf8(look.pushed));
}

void View::ChooseFiles() {
  const QStringList files = QFileDialog::getOpenFileNames(this, QString::fromUtf8("打开发票文件"), LastFolder(),
                                                          QString::fromUtf8(kOpenFilters));
  if (!files.isEmpty()) KeepLastFolder(files.front());
  std::vector<std::string> paths;
  for (const QString& file : files) paths.push_back(file.toUtf8().toStdString());
  if (!paths.empty()) OpenFiles(paths);
}

void View::ChooseFolder() {
  const QString folder = QFileDialog::getExistingDirectory(this, QString::fromUtf8("导入文件夹"), LastFolder());
  if (folder.isEmpty()) return;
  KeepLastFolder(folder);
  ImportFolder(folder.toUtf8().toStdString());
}

void View::OnMail(int code, std::unique_ptr<ui::Payload> payload) {
  if (code != kImportedFilesMail || !payload) return;
  for (const std::string& path : static_cast<ui::PayloadOf<std::vector<std::string>>&>(*payload).value) {
    if (firstImported_.empty()) firstImported_ = path;
    if (std::optional<HistoryEntry> entry = history_.AddRegistered(path)) QueueEntry(*entry);
  }
}

bool View::eventFilter(QObject* watched, QEvent* event) {
  if (watched == caption_ && event->type() == QEvent::Resize) FitCaption();
  // Enter on a history entry shows its file, as a click does.
  if (watched == listFiles_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      OpenEntry(listFiles_->currentIndex());
      return true;
    }
  }
  return ui::Window::eventFilter(watched, event);
}

void View::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* data = event->mimeData();
  if (!data || !data->hasUrls()) return;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) {
      event->acceptProposedAction();
      return;
    }
  }
}

void View::dropEvent(QDropEvent* event) {
  const QMimeData* data = event->mimeData();
  if (!data || !data->hasUrls()) return;
  event->acceptProposedAction();
  OpenDroppedFiles(data->urls());
}

}  // namespace quillet
