#include "app/reply_failure.h"

namespace quillet {

QString ReplyFailureText(ReplyStatus status, const std::string& serviceMessage, const QString& fixedText) {
  if (status == ReplyStatus::kOk) return {};
  // Nothing arrived, or only "login error": there is no message of the service's to show.
  const bool answered = status == ReplyStatus::kRefused || status == ReplyStatus::kBadAnswer;
  if (answered && !serviceMessage.empty()) return QString::fromUtf8(serviceMessage.c_str());
  return fixedText;
}

bool ShowReplyFailure(QWidget* owner, ReplyStatus status, const std::string& serviceMessage, const QString& fixedText,
                      const FailureLook& look) {
  if (status == ReplyStatus::kOk) return false;
  ui::ShowMessage(owner, ReplyFailureText(status, serviceMessage, fixedText), look.title, look.icon);
  return true;
}

}  // namespace quillet
