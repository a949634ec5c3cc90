#pragma once
// The one place a window turns a failed service request into the message box the user sees.
//
//   Reply reply = ...;                                   // service/reply.h, usually from a job's result
//   if (ShowReplyFailure(this, reply, "查询失败")) return;
//
// The box shows the service's own `message` when the answer carried one (a refusal usually does), else
// the window's fixed text for that request; nothing is shown for ReplyStatus::kOk. The title and icon are
// the window's to choose and default to "Quillet: 错误" with the error icon. UI thread only.
#include <QString>
#include <string>

#include "service/reply_status.h"
#include "ui/message_box.h"

namespace quillet {

struct FailureLook {
  QString title = QString::fromUtf8(ui::kTitleError);
  ui::MessageIcon icon = ui::MessageIcon::kError;
};

// The text the box would show (for tests and for windows that show it elsewhere, e.g. in a label).
QString ReplyFailureText(ReplyStatus status, const std::string& serviceMessage, const QString& fixedText);

// True when the request failed and the box was shown.
bool ShowReplyFailure(QWidget* owner, ReplyStatus status, const std::string& serviceMessage, const QString& fixedText,
                      const FailureLook& look = {});

// Any reply value with `status` and `message` members (quillet::Reply).
template <typename ReplyT>
bool ShowReplyFailure(QWidget* owner, const ReplyT& reply, const QString& fixedText, const FailureLook& look = {}) {
  return ShowReplyFailure(owner, reply.status, reply.message, fixedText, look);
}

}  // namespace quillet
