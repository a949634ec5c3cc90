#pragma once
// Message boxes with the program's titles and icons.
#include <QMessageBox>
#include <QString>
#include <functional>
#include <memory>

namespace quillet::ui {

inline constexpr char kTitlePlain[] = "Quillet";
inline constexpr char kTitleColon[] = "Quillet:";
inline constexpr char kTitleError[] = "Quillet: 错误";
inline constexpr char kTitleWarning[] = "Quillet: 警告";

enum class MessageIcon { kNone, kInformation, kWarning, kError };

struct MessageRequest {
  QWidget* owner = nullptr;
  QString text;
  QString title;
  MessageIcon icon = MessageIcon::kNone;
  QString details;  // a long list behind the box's "Show Details..." button; empty: none
  QString action;   // a second button offering what to do next; empty: none
};

// The box as it would be shown, without running it (tests look at it; callers may add buttons): the
// skin's font, "确定", and wide enough for its whole title.
std::unique_ptr<QMessageBox> BuildMessageBox(const MessageRequest& request);
// Shows the box modally (OK button) and returns when the user closes it.
void ShowMessage(QWidget* owner, const QString& text, const QString& title = kTitlePlain,
                 MessageIcon icon = MessageIcon::kNone);
// The same for a whole request (with its details); true when its action's button closed it (never
// while a hook is set).
bool ShowMessage(const MessageRequest& request);
// "Quillet: 错误" with the error icon, and "Quillet: 警告" with the warning icon.
void ShowError(QWidget* owner, const QString& text);
void ShowWarning(QWidget* owner, const QString& text);

// Asks with "是" and "否" buttons; true for "是". Under a message hook the request goes to that hook and
// the answer comes from the answer hook ("否" when there is none).
bool Ask(const MessageRequest& request);
using AnswerHook = std::function<bool(const MessageRequest&)>;
AnswerHook SetAnswerHook(AnswerHook hook);

// Tests of windows that show boxes install a hook; while set, boxes are handed to it instead of being
// shown. Returns the previous hook. UI thread only.
using MessageHook = std::function<void(const MessageRequest&)>;
MessageHook SetMessageHook(MessageHook hook);

}  // namespace quillet::ui
