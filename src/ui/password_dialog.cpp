#include "ui/password_dialog.h"

#include <QLineEdit>

#include "ui/message_box.h"

namespace quillet::ui {
namespace {

PasswordHook& Hook() {
  static PasswordHook hook;
  return hook;
}

constexpr size_t kLongName = 32;
constexpr size_t kCutAt = 30;

size_t LayoutBytes(char32_t cp) { return cp < 0x80 ? 1 : 2; }

}  // namespace

std::string PromptFileName(const std::string& path) {
  std::string name = path;
  if (size_t p = name.rfind('\\'); p != std::string::npos) name = name.substr(p + 1);
  if (size_t p = name.rfind('/'); p != std::string::npos) name = name.substr(p + 1);
  const QList<uint> chars = QString::fromStdString(name).toUcs4();
  size_t total = 0;
  for (uint cp : chars) total += LayoutBytes(cp);
  if (total <= kLongName) return name;
  QString cut;
  size_t used = 0;
  for (uint cp : chars) {
    if (used + LayoutBytes(cp) > kCutAt) break;
    used += LayoutBytes(cp);
    const char32_t c = cp;
    cut += QString::fromUcs4(&c, 1);
  }
  return cut.toStdString() + "...";
}

QString PasswordPromptText(const std::string& path) {
  return QStringLiteral("The file \"%1\" is encrypted.").arg(QString::fromStdString(PromptFileName(path)));
}

std::unique_ptr<QInputDialog> BuildPasswordDialog(QWidget* owner, const std::string& path) {
  auto dialog = std::make_unique<QInputDialog>(owner);
  dialog->setWindowTitle(QString::fromUtf8(kTitlePlain));
  dialog->setInputMode(QInputDialog::TextInput);
  dialog->setTextEchoMode(QLineEdit::Password);
  dialog->setLabelText(PasswordPromptText(path));
  return dialog;
}

std::optional<std::string> PromptPassword(QWidget* owner, const std::string& path) {
  if (Hook()) return Hook()(path);
  auto dialog = BuildPasswordDialog(owner, path);
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  return dialog->textValue().toStdString();
}

PasswordHook SetPasswordHook(PasswordHook hook) {
  PasswordHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

}  // namespace quillet::ui
