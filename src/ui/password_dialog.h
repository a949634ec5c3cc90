#pragma once
// The password dialog the PDF engine's host shows for an encrypted document.
#include <QInputDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillet::ui {

// "文件“<name>”已加密，请输入密码：", a name longer than 32 characters cut in its middle.
QString PasswordPromptText(const std::string& path);

// The dialog as it would be shown (password echo), without running it.
std::unique_ptr<QInputDialog> BuildPasswordDialog(QWidget* owner, const QString& text);
// Asks for the password of `path` (as PdfHost::PromptPassword gets it; the engine's English `text` gives
// way to PasswordPromptText); the password as UTF-8, nullopt when the user cancels.
std::optional<std::string> PromptPassword(QWidget* owner, const std::string& path, const std::string& text);

// Tests install a hook that answers in place of the user. Returns the previous hook. UI thread only.
using PasswordHook = std::function<std::optional<std::string>(const std::string& path)>;
PasswordHook SetPasswordHook(PasswordHook hook);

}  // namespace quillet::ui
