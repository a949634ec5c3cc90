#pragma once
// The password dialog the PDF engine's host shows for an encrypted document.
#include <QInputDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillet::ui {

// The file name of `path` as the prompt shows it: past the last "\" and "/", and when longer than
// 32 bytes (a CJK character counts two) cut after 30 bytes, never inside a character, plus "...".
std::string PromptFileName(const std::string& path);
// "The file \"<name>\" is encrypted."
QString PasswordPromptText(const std::string& path);

// The dialog as it would be shown (password echo), without running it.
std::unique_ptr<QInputDialog> BuildPasswordDialog(QWidget* owner, const std::string& path);
// Asks for the password of `path` (UTF-8); nullopt when the user cancels.
std::optional<std::string> PromptPassword(QWidget* owner, const std::string& path);

// Tests install a hook that answers in place of the user. Returns the previous hook. UI thread only.
using PasswordHook = std::function<std::optional<std::string>(const std::string& path)>;
PasswordHook SetPasswordHook(PasswordHook hook);

}  // namespace quillet::ui
