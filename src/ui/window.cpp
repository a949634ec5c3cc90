#include "ui/window.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "common/log.h"
#include "ui/skin.h"

namespace quillet::ui {
namespace {

constexpr char kBoundProperty[] = "_quillet_bound";

// "a,b,c,d" → up to four ints; missing values stay 0.
std::array<int, 4> ParseInts(const QVariant& value) {
  std::array<int, 4> out{0, 0, 0, 0};
  const QStringList parts = value.toString().split(',', Qt::SkipEmptyParts);
  for (int i = 0; i < parts.size() && i < 4; ++i) out[size_t(i)] = parts[i].trimmed().toInt();
  return out;
}

bool IsEditControl(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
         qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QComboBox*>(w);
}

// Controls Qt creates inside its own widgets carry "qt_" names; they are parts, not skin controls.
bool IsNamedControl(const QWidget* w) {
  const QString name = w->objectName();
  return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

Qt::Edges EdgesOf(Window::Hit hit) {
  switch (hit) {
    case Window::Hit::kLeft:
      return Qt::LeftEdge;
    case Window::Hit::kRight:
      return Qt::RightEdge;
    case Window::Hit::kTop:
      return Qt::TopEdge;
    case Window::Hit::kBottom:
      return Qt::BottomEdge;
    case Window::Hit::kTopLeft:
      return Qt::TopEdge | Qt::LeftEdge;
    case Window::Hit::kTopRight:
      return Qt::TopEdge | Qt::RightEdge;
    case Window::Hit::kBottomLeft:
      return Qt::BottomEdge | Qt::LeftEdge;
    case Window::Hit::kBottomRight:
      return Qt::BottomEdge | Qt::RightEdge;
    default:
      return {};
  }
}

Qt::CursorShape CursorOf(Window::Hit hit) {
  switch (hit) {
    case Window::Hit::kLeft:
    case Window::Hit::kRight:
      return Qt::SizeHorCursor;
    case Window::Hit::kTop:
    case Window::Hit::kBottom:
      return Qt::SizeVerCursor;
    case Window::Hit::kTopLeft:
    case Window::Hit::kBottomRight:
      return Qt::SizeFDiagCursor;
    case Window::Hit::kTopRight:
    case Window::Hit::kBottomLeft:
      return Qt::SizeBDiagCursor;
    default:
      return Qt::ArrowCursor;
  }
}

// A rounded rectangle as rows of pixels whose centres lie inside the corner ellipses; the same at all
// four corners, unlike a rasterised polygon.
QRegion RoundedRegion(int w, int h, double rx, double ry) {
  QRegion region;
  int row = 0;
  while (row < h) {
    auto inset_of = [&](int y) {
      const double dy = y < ry ? ry - (y + 0.5) : (y + 0.5 > h - ry ? (y + 0.5) - (h - ry) : 0.0);
      if (dy <= 0 || ry <= 0) return 0;
      const double t = dy / ry;
      const double half = t >= 1 ? 0 : rx * std::sqrt(1 - t * t);
      return std::max(0, int(std::ceil(rx - half - 0.5)));
    };
    const int inset = inset_of(row);
    int end = row + 1;
    while (end < h && inset_of(end) == inset) ++end;
    if (w - 2 * inset > 0) region += QRect(inset, row, w - 2 * inset, end - row);
    row = end;
  }
  return region;
}

}  // namespace

struct Window::ModalRun {
  QEventLoop loop;
  int result = kSystemCloseCode;
};

Window::Window(WindowOptions options, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint), options_(std::move(options)) {
  mailbox_ = Mailbox::Create(this);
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
  ReadSkinAttributes();
  BindControls(skin_root_);
  SyncMaxButtons();
  UpdateMask();
  OnCreate();
  return true;
}

void Window::ReadSkinAttributes() {
  const auto c = ParseInts(skin_root_->property("caption"));
  caption_ = QMargins(c[0], c[1], c[2], c[3]);
  const auto s = ParseInts(skin_root_->property("sizebox"));
  size_box_ = QMargins(s[0], s[1], s[2], s[3]);
  const auto r = ParseInts(skin_root_->property("roundcorner"));
  round_corner_ = QSize(r[0], r[1]);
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

void Window::Maximize() {
  if (!IsMaximized()) normal_geometry_ = geometry();
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
  // Without a window manager nothing resizes a maximised window: do it, if it has not happened shortly.
  QTimer::singleShot(150, this, [this] {
    if (!IsMaximized()) return;
    if (QScreen* scr = screen(); scr && geometry() != scr->availableGeometry()) setGeometry(scr->availableGeometry());
  });
  if (QScreen* scr = screen(); scr && !isVisible()) setGeometry(scr->availableGeometry());
}

void Window::Restore() {
  const bool was_maximized = IsMaximized();
  setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
  if (was_maximized && normal_geometry_.isValid()) setGeometry(normal_geometry_);
}

bool Window::IsMaximized() const { return windowState() & Qt::WindowMaximized; }

QWidget* Window::FindControl(const QString& name) const {
  if (!skin_root_ || name.isEmpty()) return nullptr;
  if (skin_root_->objectName() == name) return skin_root_;
  return skin_root_->findChild<QWidget*>(name);
}

void Window::BindControls(QWidget* root) {
  if (!root) return;
  BindOne(root);
  for (QWidget* child : root->findChildren<QWidget*>()) BindOne(child);
}

void Window::BindOne(QWidget* w) {
  if (w->property(kBoundProperty).toBool()) return;
  w->setProperty(kBoundProperty, true);
  w->installEventFilter(this);
  w->setMouseTracking(true);  // resize cursors over the borders
  if (!IsNamedControl(w)) return;

  if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    connect(button, &QAbstractButton::clicked, this, [this, button] { Emit(kNotifyClick, button); });
  } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    // Edits by the user only, as the edit control reports them; setText does not notify.
    connect(edit, &QLineEdit::textEdited, this, [this, edit] { Emit(kNotifyTextChanged, edit); });
  } else if (auto* text = qobject_cast<QPlainTextEdit*>(w)) {
    connect(text, &QPlainTextEdit::textChanged, this, [this, text] { Emit(kNotifyTextChanged, text); });
  } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
    connect(rich, &QTextEdit::textChanged, this, [this, rich] { Emit(kNotifyTextChanged, rich); });
  } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
    connect(combo, &QComboBox::activated, this, [this, combo](int i) { Emit(kNotifyItemSelect, combo, i); });
  } else if (auto* list = qobject_cast<QListWidget*>(w)) {
    connect(list, &QListWidget::currentRowChanged, this, [this, list](int row) {
      if (row >= 0) Emit(kNotifyItemSelect, list, row);
    });
    connect(list, &QListWidget::itemActivated, this,
            [this, list](QListWidgetItem* item) { Emit(kNotifyItemActivate, list, list->row(item)); });
  } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
    WatchSelection(view);
    connect(view, &QAbstractItemView::activated, this,
            [this, view](const QModelIndex& index) { Emit(kNotifyItemActivate, view, index.row()); });
  } else if (auto* label = qobject_cast<QLabel*>(w)) {
    connect(label, &QLabel::linkActivated, this,
            [this, label](const QString& link) { Emit(kNotifyLink, label, -1, link); });
  }
}

void Window::WatchSelection(QAbstractItemView* view) {
  QItemSelectionModel* selection = view ? view->selectionModel() : nullptr;
  if (!selection || selection->property(kBoundProperty).toBool()) return;
  selection->setProperty(kBoundProperty, true);
  // Only while this model is the view's: an old one kept alive by somebody else stays quiet.
  connect(selection, &QItemSelectionModel::currentRowChanged, this, [this, view, selection](const QModelIndex& index) {
    if (index.isValid() && view->selectionModel() == selection) Emit(kNotifyItemSelect, view, index.row());
  });
}

void Window::Emit(const QString& type, QWidget* sender, int index, const QString& text) {
  if (options_.log_notifications) std::fprintf(stderr, "_______________%s\n", type.toUtf8().constData());
  const Notification n{type, sender, index, text};
  if (auto it = handlers_.find({type, n.SenderName()}); it != handlers_.end()) {
    const Handler handler = it->second;  // a copy: the handler may register others
    handler(n);
    return;
  }
  for (const auto& [key, handler] : prefix_handlers_) {
    if (key.first == type && n.SenderName().startsWith(key.second)) {
      const Handler copy = handler;
      copy(n);
      return;
    }
  }
  Notify(n);
}

void Window::On(const QString& type, const QString& name, Handler handler) {
  handlers_[{type, name}] = std::move(handler);
}

void Window::OnPrefix(const QString& type, const QString& prefix, Handler handler) {
  prefix_handlers_.emplace_back(std::make_pair(type, prefix), std::move(handler));
}

void Window::OnClick(const QString& name, std::function<void()> handler) {
  On(QString::fromLatin1(kNotifyClick), name, [handler = std::move(handler)](const Notification&) { handler(); });
}

bool Window::HandleCaptionButtons(const Notification& n) {
  if (n.type != kNotifyClick) return false;
  const QString name = n.SenderName();
  if (name == QLatin1String("minbtn")) {
    Minimize();
  } else if (name == QLatin1String("maxbtn")) {
    Maximize();
  } else if (name == QLatin1String("restorebtn")) {
    Restore();
  } else {
    return false;
  }
  return true;
}

void Window::BindCaptionButtons() {
  OnClick(QStringLiteral("minbtn"), [this] { Minimize(); });
  OnClick(QStringLiteral("maxbtn"), [this] { Maximize(); });
  OnClick(QStringLiteral("restorebtn"), [this] { Restore(); });
}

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

Window::Hit Window::HitTest(QPoint pos) const {
  const int x = pos.x(), y = pos.y(), w = width(), h = height();
  if (!IsMaximized()) {
    const bool left = x < size_box_.left();
    const bool right = x >= w - size_box_.right();
    if (y < size_box_.top()) return left ? Hit::kTopLeft : right ? Hit::kTopRight : Hit::kTop;
    if (y >= h - size_box_.bottom()) return left ? Hit::kBottomLeft : right ? Hit::kBottomRight : Hit::kBottom;
    if (left) return Hit::kLeft;
    if (right) return Hit::kRight;
  }
  const int caption_bottom = caption_.bottom() == -1 ? h : caption_.bottom();
  if (x >= caption_.left() && x < w - caption_.right() && y >= caption_.top() && y < caption_bottom) {
    QWidget* control = childAt(pos);
    if (!control || IsStaticControl(control)) return Hit::kCaption;
  }
  return Hit::kClient;
}

bool Window::HandleMouse(QWidget* widget, QEvent* event) {
  auto* me = static_cast<QMouseEvent*>(event);
  const QPoint pos = widget == this ? me->position().toPoint() : widget->mapTo(this, me->position().toPoint());
  switch (event->type()) {
    case QEvent::MouseMove: {
      if (dragging_) {
        if (me->buttons() & Qt::LeftButton) move(me->globalPosition().toPoint() - drag_offset_);
        return true;
      }
      if (me->buttons() != Qt::NoButton) return false;
      const Qt::CursorShape shape = CursorOf(HitTest(pos));
      if (shape == Qt::ArrowCursor) {
        if (testAttribute(Qt::WA_SetCursor)) unsetCursor();
      } else {
        setCursor(shape);
      }
      return false;
    }
    case QEvent::MouseButtonPress: {
      if (me->button() != Qt::LeftButton) return false;
      const Hit hit = HitTest(pos);
      if (hit == Hit::kClient) return false;
      QWindow* handle = windowHandle();
      if (hit == Hit::kCaption) {
        if (!handle || !handle->startSystemMove()) {
          dragging_ = true;
          drag_offset_ = me->globalPosition().toPoint() - frameGeometry().topLeft();
        }
        return true;
      }
      return handle && handle->startSystemResize(EdgesOf(hit));
    }
    case QEvent::MouseButtonRelease:
      if (!dragging_) return false;
      dragging_ = false;
      return true;
    case QEvent::MouseButtonDblClick:
      if (me->button() != Qt::LeftButton || HitTest(pos) != Hit::kCaption) return false;
      IsMaximized() ? Restore() : Maximize();
      return true;
    default:
      return false;
  }
}

bool Window::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != this) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      if (HandleMouse(widget, event)) return true;
      break;
    case QEvent::FocusOut:
      if (IsEditControl(widget) && IsNamedControl(widget) &&
          static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
        Emit(kNotifyKillFocus, widget);
      break;
    case QEvent::ChildPolished:
      // Controls added after creation (list rows, history entries) are bound when first shown.
      if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) BindControls(child);
      break;
    case QEvent::ChildAdded:
      // setModel gives an item view a new selection model, created as its child; it is complete (and the
      // view's) once setModel returns.
      if (auto* view = qobject_cast<QAbstractItemView*>(widget);
          view && !static_cast<QChildEvent*>(event)->child()->isWidgetType()) {
        QTimer::singleShot(0, this, [this, view = QPointer<QAbstractItemView>(view)] {
          if (view) WatchSelection(view);
        });
      }
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

bool Window::event(QEvent* event) {
  if (event->type() == MailEvent::EventType()) {
    auto* mail = static_cast<MailEvent*>(event);
    // A closed window no longer takes results; the payload dies with the event. Mail that comes while
    // a box runs its own loop waits for its end.
    if (!finished_ && !MailHold::Defer(this, mail)) OnMail(mail->code(), mail->TakePayload());
    return true;
  }
  switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      if (HandleMouse(this, event)) return true;
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

void Window::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UpdateMask();
}

void Window::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) {
    SyncMaxButtons();
    UpdateMask();
  }
}

void Window::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!init_sent_) {
    init_sent_ = true;
    Emit(kNotifyWindowInit, skin_root_ ? skin_root_ : this);
  }
}

void Window::UpdateMask() {
  if ((round_corner_.width() == 0 && round_corner_.height() == 0) || isMinimized()) return;
  setMask(RoundedRegion(width(), height(), round_corner_.width() / 2.0, round_corner_.height() / 2.0));
}

void Window::SyncMaxButtons() {
  const bool maximized = IsMaximized();
  if (QWidget* max = FindControl(QStringLiteral("maxbtn"))) max->setVisible(!maximized);
  if (QWidget* restore = FindControl(QStringLiteral("restorebtn"))) restore->setVisible(maximized);
}

}  // namespace quillet::ui
