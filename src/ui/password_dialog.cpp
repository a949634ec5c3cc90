#include "ui/password_dialog.h"

#include <QLineEdit>
#include <map>
#include <mutex>

#include "common/files.h"
#include "ui/mailbox.h"
#include "ui/message_box.h"
#include "ui/skin.h"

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
  QString name = QString::fromStdString(FileNameOf(path));
  // A long name keeps its start and its end, where invoice numbers and the suffix are.
  constexpr int kLongest = 32;
  if (name.size() > kLongest) name = name.left(kLongest / 2) + QChar(0x2026) + name.right(kLongest / 2 - 1);
  return QString::fromUtf8("文件“%1”已加密，请输入密码：").arg(name);
}

std::unique_ptr<QInputDialog> BuildPasswordDialog(QWidget* owner, const QString& text) {
  auto dialog = std::make_unique<QInputDialog>(owner);
  dialog->setWindowTitle(QString::fromUtf8(kTitlePlain));
  dialog->setInputMode(QInputDialog::TextInput);
  dialog->setTextEchoMode(QLineEdit::Password);
  dialog->setLabelText(text);
  dialog->setOkButtonText(QString::fromUtf8("确定"));
  dialog->setCancelButtonText(QString::fromUtf8("取消"));
  dialog->setFont(SkinTextFont());
  return dialog;
}

std::optional<std::string> PromptPassword(QWidget* owner, const std::string& path, const std::string& /*text*/) {
  const MailHold hold;  // the dialog's loop must not run worker handlers
  if (Hook()) return Hook()(path);
  // The engine's line is English; the user reads ours, which names the same file.
  auto dialog = BuildPasswordDialog(owner, PasswordPromptText(path));
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  return dialog->textValue().toStdString();
}

PasswordHook SetPasswordHook(PasswordHook hook) {
  PasswordHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

}  // namespace quillet::ui
