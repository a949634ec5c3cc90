/*
 * Builds message boxes and runs them modally, or passes the request to an installed hook instead.
 * The short forms of ShowMessage, ShowError and ShowWarning all end in the ShowMessage that takes
 * a whole request; that one and Ask share BuildMessageBox. Both take a MailHold before they look
 * at the hook, so mail is held during hook calls as well as while a box runs. The two hooks are
 * process-wide state without a lock, so they belong to the UI thread.
 */
#include "ui/message_box.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGridLayout>
#include <QPushButton>

#include "ui/mailbox.h"
#include "ui/skin.h"

namespace quillet::ui {
namespace {

// Built on first use and empty until SetMessageHook fills it; an empty function tests false, which
// means real boxes are shown.
MessageHook& Hook() {
  static MessageHook hook;
  return hook;
}

AnswerHook& Answers() {
  static AnswerHook hook;
  return hook;
}

// Beside the title in the title bar: the window's icon and its buttons.
constexpr int kTitleBarRoom = 180;

QMessageBox::Icon QtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kInformation:
      return QMessageBox::Information;
    case MessageIcon::kWarning:
      return QMessageBox::Warning;
    case MessageIcon::kError:
      return QMessageBox::Critical;
    default:
      return QMessageBox::NoIcon;
  }
}

}  // namespace

std::unique_ptr<QMessageBox> BuildMessageBox(const MessageRequest& request) {
  auto box =
      std::make_unique<QMessageBox>(QtIcon(request.icon), request.title, request.text, QMessageBox::Ok, request.owner);
  if (!request.details.isEmpty()) box->setDetailedText(request.details);
  box->setFont(SkinTextFont());
  box->button(QMessageBox::Ok)->setText(QString::fromUtf8("确定"));
  // A short text makes a narrow box, and the window manager then cuts its title down to "…".
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
    // A title measuring 150 pixels asks for 150 + 180 = 330.
    const int wide = QFontMetrics(box->font()).horizontalAdvance(request.title) + kTitleBarRoom;
    // The spacer has no height and takes a new row below the others across all columns, so it only
    // forces the width. The layout owns it.
    grid->addItem(new QSpacerItem(wide, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
  }
  return box;
}

void ShowMessage(QWidget* owner, const QString& text, const QString& title, MessageIcon icon) {
  ShowMessage(MessageRequest{owner, text, title, icon, {}, {}});
}

bool ShowMessage(const MessageRequest& request) {
  const MailHold hold;  // the box's loop must not run worker handlers
  if (Hook()) {
    Hook()(request);
    return false;
  }
  std::unique_ptr<QMessageBox> box = BuildMessageBox(request);
  QAbstractButton* action =
      request.action.isEmpty() ? nullptr : box->addButton(request.action, QMessageBox::AcceptRole);
  box->exec();
  // Without an action the pointer is null, and it is tested first so that a null clickedButton()
  // cannot count as a match.
  return action && box->clickedButton() == action;
}

void ShowError(QWidget* owner, const QString& text) {
  ShowMessage(owner, text, QString::fromUtf8(kTitleError), MessageIcon::kError);
}

void ShowWarning(QWidget* owner, const QString& text) {
  ShowMessage(owner, text, QString::fromUtf8(kTitleWarning), MessageIcon::kWarning);
}

bool Ask(const MessageRequest& request) {
  const MailHold hold;
  if (Hook()) {
    Hook()(request);
    // The answer hook is consulted only under a message hook; set alone, it changes nothing.
    return Answers() ? Answers()(request) : false;
  }
  auto box = BuildMessageBox(request);
  // Replaces the OK button that BuildMessageBox put in.
  box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  // Enter pressed straight away answers no, so a yes has to be chosen.
  box->setDefaultButton(QMessageBox::No);
  box->button(QMessageBox::Yes)->setText(QString::fromUtf8("是"));
  box->button(QMessageBox::No)->setText(QString::fromUtf8("否"));
  return box->exec() == QMessageBox::Yes;
}

AnswerHook SetAnswerHook(AnswerHook hook) {
  // A moved-from function has an unspecified state; the assignment that follows gives it a
  // definite one.
  AnswerHook previous = std::move(Answers());
  Answers() = std::move(hook);
  return previous;
}

MessageHook SetMessageHook(MessageHook hook) {
  MessageHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

}  // namespace quillet::ui
