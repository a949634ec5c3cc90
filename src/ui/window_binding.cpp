/*
 * Turns what the skin's controls do into notifications and delivers them by name. BindControls
 * walks a widget tree; BindOne marks each widget, puts the window's and the frame's event filters
 * on it and, if it has a name, connects the signals of its kind to Emit. Emit looks for a handler
 * under the exact type and sender name, then among the prefixes, and falls back to Notify. The
 * event filter covers edit controls losing the focus, controls added later and selection models
 * replaced by setModel.
 */
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/log.h"
#include "ui/window.h"

// Control binding: the controls' signals and focus events become notifications, dispatched by name.
namespace quillet::ui {
namespace {

// Set as a dynamic property on bound widgets and selection models alike. Without it a second pass
// would connect again, and one click would be reported twice.
constexpr char kBoundProperty[] = "_quillet_bound";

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

}  // namespace

QWidget* Window::FindControl(const QString& name) const {
  if (!skin_root_ || name.isEmpty()) return nullptr;
  // findChild looks only at descendants, so the root is compared first.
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
  // Installed second, so Qt asks the frame's filter before the window's; a press the frame takes
  // for moving or resizing reaches neither this filter nor the control.
  frame_->Watch(w);
  // An unnamed control keeps the filters but gets no signal connections. The mark is already set,
  // so a name given later does not connect them either: name a control before it is bound.
  if (!IsNamedControl(w)) return;

  // The order of the branches matters: a QListWidget is also a QAbstractItemView and has to be
  // caught before that branch.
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
      // The row is -1 when the list has no current item any more, for example after it was
      // cleared.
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
  // A view without a model has no selection model yet. The mark sits on the selection model, not
  // on the view, so the one a later setModel brings is connected in its turn.
  if (!selection || selection->property(kBoundProperty).toBool()) return;
  selection->setProperty(kBoundProperty, true);
  // Only while this model is the view's: an old one kept alive by somebody else stays quiet.
  connect(selection, &QItemSelectionModel::currentRowChanged, this, [this, view, selection](const QModelIndex& index) {
    if (index.isValid() && view->selectionModel() == selection) Emit(kNotifyItemSelect, view, index.row());
  });
}

bool NotificationTraceWanted() {
  const char* trace = std::getenv("QUILLET_TRACE_NOTIFY");
  // Only the exact value 1 counts: unset, empty, "0" and "true" all leave the trace off.
  return trace && std::strcmp(trace, "1") == 0;
}

void Window::Emit(const QString& type, QWidget* sender, int index, const QString& text) {
  if (options_.log_notifications) LogLine("ui", "_______________" + type.toStdString());
  const Notification n{type, sender, index, text};
  if (auto it = handlers_.find({type, n.SenderName()}); it != handlers_.end()) {
    const Handler handler = it->second;  // a copy: the handler may register others
    handler(n);
    return;
  }
  // The first match wins, not the longest: with "bt_" and then "bt_copy_" registered for clicks,
  // "bt_copy_3" goes to the "bt_" handler.
  for (const auto& [key, handler] : prefix_handlers_) {
    if (key.first == type && n.SenderName().startsWith(key.second)) {
      // The handler may call OnPrefix, and a growing vector would destroy the function while it
      // runs. Returning right after the call keeps the loop off the moved elements.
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
    // False for any other click, so a Notify override can go on to its own names.
    return false;
  }
  return true;
}

// Emit finds these handlers before it falls back to Notify, so HandleCaptionButtons no longer sees
// the three clicks.
void Window::BindCaptionButtons() {
  OnClick(QStringLiteral("minbtn"), [this] { Minimize(); });
  OnClick(QStringLiteral("maxbtn"), [this] { Maximize(); });
  OnClick(QStringLiteral("restorebtn"), [this] { Restore(); });
}

bool Window::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  // A watched widget may belong to another top-level window, such as a popup; its events are not
  // this window's notifications.
  if (!widget || widget->window() != this) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::FocusOut:
      // A popup, such as a context menu, takes the focus without the user having left the field,
      // so that loss is not reported.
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
        // Other non-widget children get here too; WatchSelection returns early when the view's
        // selection model is already marked. The view may be deleted before the timer fires, hence
        // the QPointer.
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

}  // namespace quillet::ui
