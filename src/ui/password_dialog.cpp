#include "ui/password_dialog.h"

#include <QLineEdit>

#include "pdf/pdf_engine.h"
#include "ui/mailbox.h"
#include "ui/message_box.h"

namespace quillet::ui {
namespace {

PasswordHook& Hook() {
  static PasswordHook hook;
  return hook;
}

}  // namespace

QString PasswordPromptText(const std::string& path) {
  return QString::fromStdString(PdfEngine::PasswordPromptText(path));
}

std::unique_ptr<QInputDialog> BuildPasswordDialog(QWidget* owner, const QString& text) {
  auto dialog = std::make_unique<QInputDialog>(owner);
  dialog->setWindowTitle(QString::fromUtf8(kTitlePlain));
  dialog->setInputMode(QInputDialog::TextInput);
  dialog->setTextEchoMode(QLineEdit::Password);
  dialog->setLabelText(text);
  return dialog;
}

std::optional<std::string> PromptPassword(QWidget* owner, const std::string& path, const std::string& text) {
  const MailHold hold;  // the dialog's loop must not run worker handlers
  if (Hook()) return Hook()(path);
  auto dialog = BuildPasswordDialog(owner, QString::fromStdString(text));
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  return dialog->textValue().toStdString();
}

PasswordHook SetPasswordHook(PasswordHook hook) {
  PasswordHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

}  // namespace quillet::ui
