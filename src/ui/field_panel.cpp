/*
 * Ties copy buttons to value labels by object name alone: a click turns the button's name into its
 * label's name and puts that label's text on the clipboard. Rows and cells are built in full,
 * appended to a container and then bound to the window, so that the one handler registered in the
 * constructor covers them as well. Each is also remembered in added_, from which ClearCells
 * deletes it.
 */
#include "ui/field_panel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "ui/controls.h"
#include "ui/skin.h"
#include "ui/window.h"

namespace quillet::ui {
namespace {

// Used to name the buttons, to register the click handler and to find the label again, so the
// three stay in step.
constexpr char kCopyPrefix[] = "bt_copy_";
constexpr int kCellHeight = 26;

// Rows and cells stack in the container's box layout; a container without one gets one.
void Append(QWidget* container, QWidget* control) {
  // ContainerAdd drops a control silently when it finds no box layout, so one is made first.
  if (!container->layout()) {
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
  }
  ContainerAdd(container, control);
  if (!control->parentWidget()) control->setParent(container);  // never left without an owner
}

}  // namespace

FieldPanel::FieldPanel(Window* window) : QObject(window), window_(window) {
  window->OnPrefix(QString::fromLatin1(kNotifyClick), QString::fromLatin1(kCopyPrefix),
                   [this](const Notification& n) { CopyText(CopiedText(n.SenderName())); });
}

// Changes the label that the copy button reads, so a later click copies the new value.
bool FieldPanel::SetValue(const QString& key, const QString& value) {
  auto* label = window_->FindControl<QLabel>(QStringLiteral("lb_") + key);
  if (!label) return false;
  label->setText(value);
  return true;
}

QWidget* FieldPanel::NewCopyButton(const QString& name) {
  auto* button = new QPushButton;
  button->setObjectName(name);
  button->setToolTip(QString::fromUtf8("复制"));
  button->setIcon(QIcon(SkinPath(QStringLiteral("bt/copy.png"))));
  button->setFixedSize(16, 16);
  button->setCursor(Qt::PointingHandCursor);
  // A click on the button leaves the keyboard focus where it was.
  button->setFocusPolicy(Qt::NoFocus);
  button->setProperty("style", QStringLiteral("copy"));
  return button;
}

QLabel* FieldPanel::AddRow(QWidget* container, const QString& key, const QString& caption, const QString& value) {
  if (!container) return nullptr;
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel(caption));
  auto* label = new QLabel(value);
  label->setObjectName(QStringLiteral("lb_") + key);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The stretch of 1 gives the value all spare width and keeps the copy button at the row's right
  // end.
  layout->addWidget(label, 1);
  layout->addWidget(NewCopyButton(kCopyPrefix + key));
  Append(container, row);
  window_->BindControls(row);
  added_.push_back(row);
  return label;
}

QLabel* FieldPanel::AddCell(QWidget* column, const QString& key, int row, const QString& value, bool copyable) {
  if (!column) return nullptr;
  const QString suffix = key + QString::number(row);
  auto* cell = new QWidget;
  // Columns are separate containers, so equal cell heights are what keeps the cells of one line
  // level with each other.
  cell->setFixedHeight(kCellHeight);
  auto* layout = new QHBoxLayout(cell);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel(value);
  label->setObjectName(QStringLiteral("lb_") + suffix);
  label->setAlignment(Qt::AlignCenter);
  label->setProperty("skinfont", QStringLiteral("0"));
  layout->addWidget(label, 1);
  if (copyable) layout->addWidget(NewCopyButton(kCopyPrefix + suffix));
  Append(column, cell);
  window_->BindControls(cell);
  added_.push_back(cell);
  return label;
}

void FieldPanel::ClearCells() {
  // A QPointer turns null when its widget is destroyed elsewhere, and deleting null does nothing.
  for (const QPointer<QWidget>& w : added_) delete w.data();  // the window may have removed some
  added_.clear();
}

QString FieldPanel::CopiedText(const QString& button_name) const {
  QString label_name = button_name;
  // "bt_copy_fpdm" becomes "lb_fpdm". The label is looked up at the click, so nothing has to be
  // updated when its text changes.
  label_name.replace(QString::fromLatin1(kCopyPrefix), QStringLiteral("lb_"));
  auto* label = window_->FindControl<QLabel>(label_name);
  return label ? label->text() : QString();
}

void FieldPanel::CopyText(const QString& text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

}  // namespace quillet::ui
