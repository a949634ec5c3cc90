#include "ui/password_dialog.h"

#include <QLineEdit>
#include <map>
#include <mutex>

#include "pdf/pdf_engine.h"
#include "ui/mailbox.h"
#include "ui/message_box.h"

namespace quillet::ui {
namespace {

PasswordHook& Hook() {
  static PasswordHook hook;
  return hook;
}

struct Remembered {
  std::mutex mutex;
  std::map<std::string, std::string> passwords;
};

Remembered& Memory() {
  static Remembered memory;
  return memory;
}

}  // namespace

void RememberPassword(const std::string& path, const std::string& password) {
  Remembered& memory = Memory();
  const std::lock_guard<std::mutex> lock(memory.mutex);
  memory.passwords[path] = password;
}

std::optional<std::string> RememberedPassword(const std::string& path) {
  Remembered& memory = Memory();
  const std::lock_guard<std::mutex> lock(memory.mutex);
  const auto it = memory.passwords.find(path);
  if (it == memory.passwords.end()) return std::nullopt;
  return it->second;
}

void ForgetPasswords() {
  Remembered& memory = Memory();
  const std::lock_guard<std::mutex> lock(memory.mutex);
  memory.passwords.clear();
}

std::optional<std::string> PasswordAsker::operator()(const std::string& path, const std::string& text) {
  // Once only: a kept password that no longer opens the file must not be offered for ever.
  if (!offeredOnce_ || offered_ != path) {
    offeredOnce_ = true;
    offered_ = path;
    if (std::optional<std::string> kept = RememberedPassword(path)) return kept;
  }
  return PromptPassword(owner_, path, text);
}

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
