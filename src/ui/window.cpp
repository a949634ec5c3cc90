#include "ui/window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include "common/log.h"
#include "ui/accessible_names.h"
#include "ui/skin.h"

namespace quillet::ui {

struct Window::ModalRun {
  QEventLoop loop;
  int result = kSystemCloseCode;
};

Window::Window(WindowOptions options, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint), options_(std::move(options)) {
  mailbox_ = Mailbox::Create(this);
  frame_ = new WindowFrame(this, [this](const QWidget* control) { return IsStaticControl(control); });
  setProperty("windowclass", options_.class_name);
}

Window::~Window() {
  mailbox_->Close();
  if (jobs_) jobs_->Shutdown();
  // Destroyed while ShowModal waits (its owner went away): let the opener continue.
  EndModalRun();
}

JobRunner& Window::Jobs() {
  if (!jobs_) jobs_ = new JobRunner(this, mailbox_);
  return *jobs_;
}

void Window::EndModalRun() {
  if (!modal_) return;
  modal_->result = close_code_;
  modal_->loop.quit();
  modal_.reset();
}

bool Window::Create(const QString& title, int width, int height) {
  setWindowTitle(title);
  setStyleSheet(SkinStyleSheet());
  resize(width, height);
  skin_root_ = LoadSkinFile(options_.skin_file, this);
  if (!skin_root_) {
    LogLine("ui", options_.skin_file.toStdString() + ": Failed to parse XML");
    return false;
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(skin_root_);
  frame_->ReadSkinAttributes(skin_root_);
  BindControls(skin_root_);
  frame_->SetMaxButtons(FindControl(QStringLiteral("maxbtn")), FindControl(QStringLiteral("restorebtn")));
  OnCreate();
  NameControls(this);  // after OnCreate: the controls it builds are named too
  return true;
}

void Window::CenterWindow() {
  QRect area;
  QScreen* scr = screen();
  if (QWidget* owner = parentWidget(); owner && owner->window()->isVisible()) {
    area = owner->window()->frameGeometry();
    scr = owner->window()->screen();
  } else if (scr) {
    area = scr->availableGeometry();
  }
  if (area.isEmpty()) return;
  QRect frame = frameGeometry();
  frame.moveCenter(area.center());
  if (scr) {  // keep the window on its screen's work area
    const QRect work = scr->availableGeometry();
    if (frame.right() > work.right()) frame.moveRight(work.right());
    if (frame.bottom() > work.bottom()) frame.moveBottom(work.bottom());
    if (frame.left() < work.left()) frame.moveLeft(work.left());
    if (frame.top() < work.top()) frame.moveTop(work.top());
  }
  move(frame.topLeft());
}

int Window::ShowModal() {
  if (finished_) return close_code_;
  auto run = std::make_shared<ModalRun>();
  modal_ = run;
  QPointer<Window> self(this);
  setWindowModality(Qt::ApplicationModal);
  show();
  raise();
  activateWindow();
  run->loop.exec(QEventLoop::DialogExec);
  // The loop may also have ended through QCoreApplication::exit with the window still open: it must
  // not keep the finished run. The window may be gone by now.
  if (self && modal_ == run) modal_.reset();
  return run->result;
}

void Window::Close(int code) {
  if (finished_) return;
  closing_ = true;
  close_code_ = code;
  close();
  closing_ = false;
}

void Window::closeEvent(QCloseEvent* event) {
  bool quit = false;
  if (!closing_) {  // the request came from the system (window manager, Alt+F4)
    switch (options_.system_close) {
      case SystemClose::kIgnore:
        event->ignore();
        return;
      case SystemClose::kCloseWindow:
        break;
      case SystemClose::kQuitApplication:
        quit = true;
        break;
    }
    close_code_ = kSystemCloseCode;
  }
  event->accept();
  Finish();
  // Ends every running event loop at once; unlike quit() it cannot be refused by another window.
  if (quit) QCoreApplication::exit(0);
}

void Window::Finish() {
  if (finished_) return;
  finished_ = true;
  StopJob();
  if (jobs_) jobs_->Shutdown();
  mailbox_->Close();
  EndModalRun();
  deleteLater();
}

void Window::Minimize() { setWindowState(windowState() | Qt::WindowMinimized); }

void Window::Maximize() { frame_->Maximize(); }

void Window::Restore() { frame_->Restore(); }

bool Window::IsMaximized() const { return frame_->IsMaximized(); }

bool Window::IsStaticControl(const QWidget* control) const {
  static const char* const kStatic[] = {"QWidget", "QFrame", "QLabel", "QStackedWidget", "QGroupBox"};
  if (!control) return false;
  for (const QWidget* w = control; w && w != this; w = w->parentWidget()) {
    const char* cls = w->metaObject()->className();
    bool found = false;
    for (const char* s : kStatic) found = found || qstrcmp(cls, s) == 0;
    if (!found) return false;
    // A label that holds a link is pressed, not dragged.
    if (auto* label = qobject_cast<const QLabel*>(w);
        label && label->text().contains(QLatin1String("<a "), Qt::CaseInsensitive))
      return false;
  }
  return true;
}

bool Window::event(QEvent* event) {
  if (event->type() == MailEvent::EventType()) {
    auto* mail = static_cast<MailEvent*>(event);
    // A closed window no longer takes results; the payload dies with the event. Mail that comes while
    // a box runs its own loop waits for its end.
    if (!finished_ && !MailHold::Defer(this, mail)) OnMail(mail->code(), mail->TakePayload());
    return true;
  }
  return QWidget::event(event);
}

void Window::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!init_sent_) {
    init_sent_ = true;
    Emit(kNotifyWindowInit, skin_root_ ? skin_root_ : this);
  }
}

}  // namespace quillet::ui
