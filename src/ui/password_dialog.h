#pragma once
// The password dialog the PDF engine's host shows for an encrypted document.
#include <QInputDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillet::ui {

// "The file \"<name>\" is encrypted.", the name cut after 30 bytes + "..." when longer than 32
// (the engine's rule, PdfEngine::PasswordPromptText).
QString PasswordPromptText(const std::string& path);

// The dialog as it would be shown (password echo), without running it.
std::unique_ptr<QInputDialog> BuildPasswordDialog(QWidget* owner, const QString& text);
// Asks for the password of `path` with the dialog line `text` (as PdfHost::PromptPassword gets them);
// the password as UTF-8, nullopt when the user cancels.
std::optional<std::string> PromptPassword(QWidget* owner, const std::string& path, const std::string& text);

// Tests install a hook that answers in place of the user. Returns the previous hook. UI thread only.
using PasswordHook = std::function<std::optional<std::string>(const std::string& path)>;
PasswordHook SetPasswordHook(PasswordHook hook);

}  // namespace quillet::ui
