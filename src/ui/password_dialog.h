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

// Passwords that opened a file, kept in this process's memory for the program's run and never written
// anywhere, so that a file is asked for once: printing it or showing it again takes the kept one. Keys
// are paths as the windows hold them. UI thread.
void RememberPassword(const std::string& path, const std::string& password);
std::optional<std::string> RememberedPassword(const std::string& path);
void ForgetPasswords();

// The prompt for one opening of a file: the first question for a path is answered with its remembered
// password, if any; when that does not open the file the engine asks again and the user is asked.
class PasswordAsker {
 public:
  explicit PasswordAsker(QWidget* owner) : owner_(owner) {}
  std::optional<std::string> operator()(const std::string& path, const std::string& text);

 private:
  QWidget* owner_;
  std::string offered_;  // the path whose remembered password was given already
  bool offeredOnce_ = false;
};

// Tests install a hook that answers in place of the user. Returns the previous hook. UI thread only.
using PasswordHook = std::function<std::optional<std::string>(const std::string& path)>;
PasswordHook SetPasswordHook(PasswordHook hook);

}  // namespace quillet::ui
