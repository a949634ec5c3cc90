#include "app/view.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QIcon>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include "app/left_bar.h"
#include "app/print_command.h"
#include "app/login_view.h"
#include "app/modal_window.h"
#include "app/updater.h"
#include "app/view_chong.h"
#include "app/view_chong_zhi.h"
#include "app/view_fpcy_input.h"
#include "app/view_user.h"
#include "service/service_addresses.h"
#include "service/session.h"
#include "ui/busy_overlay.h"
#include "ui/controls.h"
#include "ui/skin.h"

namespace quillet {
namespace {

ui::WindowOptions MainWindowOptions() {
  ui::WindowOptions options;
  options.skin_file = QStringLiteral("skin.ui");
  options.class_name = QStringLiteral("pdf");
  options.system_close = ui::SystemClose::kQuitApplication;
  return options;
}

QString Text(const std::string& s) { return QString::fromUtf8(s.c_str()); }

// Room for an entry's text beside its icon in the open left bar.
constexpr int kEntryTextWidth = 250;

}  // namespace

const std::vector<QString>& View::PendingButtons() {
  static const std::vector<QString> names = {"bt_fplist", "bt_ls", "bt_cylist", "bt_import", "bt_xxtq"};
  return names;
}

View::View(QWidget* owner) : ui::Window(MainWindowOptions(), owner), history_(LocalStore()) {}

View::~View() = default;

void View::OnCreate() {
  listFiles_ = FindControl("listfiles");
  leftBar_ = FindControl("ly_left");
  barButton_ = FindControl<QAbstractButton>("bt_bar");
  loginArea_ = FindControl("hl_login");
  loggedInArea_ = FindControl("hl_login_in");
  userButton_ = FindControl<QAbstractButton>("bt_user");
  for (const QString& name : PendingButtons()) {
    if (QWidget* button = FindControl(name)) {
      button->setEnabled(false);
      button->setToolTip(QString::fromUtf8(kComingSoon));
    }
  }
  // The slider only shows the zoom step; the zoom buttons change it.
  if ((slider_ = FindControl("slider"))) slider_->setFocusPolicy(Qt::NoFocus);
  setAcceptDrops(true);
  doc_ = std::make_unique<DocumentController>(this, kMainWindowFit);
  overlay_ = new ui::BusyOverlay(this);
  RestoreSession();
  ShowLoginState();
}

void View::OpenDocument(const std::string& path) {
  if (path.empty() || !doc_) return;
  AddToHistory(path);
  ShowFile(path);
}

void View::OpenFiles(const std::vector<std::string>& paths) {
  if (!doc_) return;  // no skin, no window to show them in
  for (const std::string& path : paths) AddToHistory(path);
  if (!paths.empty()) ShowFile(paths.front());
}

void View::OpenDroppedFiles(const QList<QUrl>& urls) {
  std::vector<std::string> paths;
  for (const QUrl& url : urls) {
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toUtf8().toStdString());
  }
  OpenFiles(paths);
}

void View::ShowFile(const std::string& path) {
  if (doc_) doc_->ShowFile(path);
}

void View::ImportFolder(const std::string& folder) {
  if (!doc_) return;
  std::string last = doc_->CurrentPath();
  history_.ImportFolder(folder, [&](const std::string& path, const std::optional<HistoryEntry>& entry) {
    last = path;
    if (entry) AddEntry(*entry);
  });
  if (!last.empty()) ShowFile(last);
}

void View::AddToHistory(const std::string& path) {
  if (std::optional<HistoryEntry> entry = history_.AddToHistory(path)) AddEntry(*entry);
}

void View::AddEntry(const HistoryEntry& entry) {
  auto* button = new QPushButton;
  button->setObjectName(Text(entry.name));
  button->setProperty("style", QStringLiteral("file_entry"));
  button->setProperty("skinfont", QStringLiteral("0"));
  button->setIcon(QIcon(ui::SkinPath(QStringLiteral("main/lb.png"))));
  button->setIconSize(QSize(24, 24));
  button->setCursor(Qt::PointingHandCursor);
  button->setFocusPolicy(Qt::NoFocus);
  const QString name = Text(entry.text);
  button->setText(button->fontMetrics().elidedText(name, Qt::ElideMiddle, kEntryTextWidth));
  button->setToolTip(Text(entry.path));
  ui::ContainerAdd(listFiles_, button);
  BindControls(button);
}

void View::ShowLoginState() {
  const Session& session = CurrentSession();
  if (session.loggedIn) {
    if (loginArea_) loginArea_->hide();
    if (loggedInArea_) loggedInArea_->show();
    if (userButton_) {
      userButton_->show();
      userButton_->setText(Text(session.userName));
    }
  } else {
    if (loggedInArea_) loggedInArea_->hide();
    if (userButton_) userButton_->hide();
    if (loginArea_) loginArea_->show();
  }
}

void View::ToggleLeftBar() {
  if (!leftBar_) return;
  const LeftBarLook look = quillet::ToggleLeftBar(leftBar_->maximumWidth());
  leftBar_->setFixedWidth(look.width);
  ui::SetButtonImages(barButton_, Text(look.normal), Text(look.hot), Text(look.pushed));
}

void View::Notify(const ui::Notification& n) {
  if (n.type == ui::kNotifyTextChanged) {
    if (n.SenderName() == QLatin1String("e_number")) {
      if (auto* edit = qobject_cast<QLineEdit*>(n.sender)) doc_->PageNumberTyped(edit->text());
    }
    return;
  }
  if (n.type != ui::kNotifyClick) return;
  const QString name = n.SenderName();
  if (name == QLatin1String("closebtn")) {
    QCoreApplication::exit(0);
    return;
  }
  if (HandleCaptionButtons(n)) return;
  Click(name, n.sender);
}

void View::Click(const QString& name, QWidget* sender) {
  if (name == QLatin1String("bt_bar")) {
    ToggleLeftBar();
  } else if (name == QLatin1String("bt_daoru")) {
    ChooseFolder();
  } else if (name == QLatin1String("bt_open")) {
    ChooseFiles();
  } else if (name == QLatin1String("bt_fangda")) {
    doc_->StepZoom(true);
  } else if (name == QLatin1String("bt_suoxiao")) {
    doc_->StepZoom(false);
  } else if (name == QLatin1String("bt_zuiqianye")) {
    doc_->FirstPage();
  } else if (name == QLatin1String("bt_shangyiye")) {
    doc_->PreviousPage();
  } else if (name == QLatin1String("bt_xiayiye")) {
    doc_->NextPage();
  } else if (name == QLatin1String("bt_zuihouye")) {
    doc_->LastPage();
  } else if (name == QLatin1String("bt_login")) {
    OpenLogin();
  } else if (name == QLatin1String("bt_user")) {
    // The account window needs no login; the user may log out in it.
    RunModal(new ViewUser(Addresses(), this), QStringLiteral("导出发票信息"), kDialogWidth, kDialogHeight);
    ShowLoginState();
  } else if (name == QLatin1String("bt_cyinput")) {
    // 手工查验: manual verification.
    if (LoggedInOrAsk()) {
      RunModal(new ViewFpcyInput(Addresses(), this), QStringLiteral("发票查验"), kDialogWidth, kDialogHeight);
    }
  } else if (name == QLatin1String("bt_vip")) {
    if (LoggedInOrAsk()) RunModal(new ViewChong(Addresses(), this), QStringLiteral("VIP"), kDialogWidth, kDialogHeight);
  } else if (name == QLatin1String("bt_chongzhilist")) {
    if (LoggedInOrAsk()) {
      RunModal(new ViewChongZhi(Addresses(), this), QStringLiteral("充值记录"), kDialogWidth, kDialogHeight);
    }
  } else if (name == QLatin1String("bt_print")) {
    PrintDocument(this, *doc_, overlay_);
  } else if (name == QLatin1String("bt_update")) {
    StartUpdater({});
  } else if (name.contains(QLatin1String("file_"))) {
    // The entry's path is its tool tip; the file is not looked for here.
    ShowFile(sender->toolTip().toUtf8().toStdString());
  }
}

void View::OpenLogin() {
  RunModal(new LoginView(Addresses(), this), QStringLiteral("用户登录"), kDialogWidth, kDialogHeight);
  if (CurrentSession().loggedIn) ShowLoginState();
}

bool View::LoggedInOrAsk() {
  if (CurrentSession().loggedIn) return true;
  // The login window opens instead; the user clicks again afterwards.
  OpenLogin();
  return false;
}

void View::ChooseFiles() {
  const QStringList files =
      QFileDialog::getOpenFileNames(nullptr, QString(), QString(), QStringLiteral("All Files(*.*) (*)"));
  std::vector<std::string> paths;
  for (const QString& file : files) paths.push_back(file.toUtf8().toStdString());
  if (!paths.empty()) OpenFiles(paths);
}

void View::ChooseFolder() {
  const QString folder = QFileDialog::getExistingDirectory(nullptr);
  if (folder.isEmpty()) return;
  ImportFolder(folder.toUtf8().toStdString());
}

void View::OnMail(int code, std::unique_ptr<ui::Payload> payload) {
  // Worker results arrive here; every handler starts by taking the overlay away.
  overlay_->Hide();
}

bool View::eventFilter(QObject* watched, QEvent* event) {
  // The slider only shows the zoom step: the user's presses, drags and wheel turns do not move it.
  if (watched == slider_) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::Wheel:
      case QEvent::KeyPress:
        return true;
      default:
        break;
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
