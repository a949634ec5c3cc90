// The failure box a window shows for a service request: whose text it shows, and when none at all.
#include "app/reply_failure.h"

#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "ui/message_box.h"

namespace quillet::test {
namespace {

// Runs each status and message pair through ShowReplyFailure while a message hook collects the
// requested boxes, then compares the return value, box count, text, title and icon with the table
// row.
TEST(AppReplyFailure, TheServiceMessageReplacesTheFixedTextWhenItAnswered) {
  const QString fixed = QString::fromUtf8("查询失败");
  struct Case {
    ReplyStatus status;
    std::string message;
    QString shown;  // empty: no box
  };
  // The message decides as well as the status: kBadAnswer with "" expects the fixed text, with
  // "Not Found" that message, while kOk expects no box even with "fine".
  const Case cases[] = {
      {ReplyStatus::kOk, "fine", {}},
      {ReplyStatus::kNoAnswer, "", fixed},
      {ReplyStatus::kLoginExpired, "", fixed},
      {ReplyStatus::kBadAnswer, "", fixed},
      {ReplyStatus::kBadAnswer, "Not Found", "Not Found"},
      {ReplyStatus::kRefused, "", fixed},
      {ReplyStatus::kRefused, "额度不足", QString::fromUtf8("额度不足")},
  };
  std::vector<ui::MessageRequest> boxes;
  ui::MessageHook previous = ui::SetMessageHook([&](const ui::MessageRequest& r) { boxes.push_back(r); });
  for (const Case& c : cases) {
    // The hook appends to this one vector, so without clearing, the second failing row would count
    // 2 boxes.
    boxes.clear();
    EXPECT_EQ(ShowReplyFailure(nullptr, c.status, c.message, fixed), !c.shown.isEmpty());
    // ASSERT, since boxes[0] is read below.
    ASSERT_EQ(boxes.size(), c.shown.isEmpty() ? 0u : 1u);
    if (boxes.empty()) continue;
    EXPECT_EQ(boxes[0].text, c.shown);
    EXPECT_EQ(boxes[0].title, QString::fromUtf8(ui::kTitleError));
    EXPECT_EQ(boxes[0].icon, ui::MessageIcon::kError);
  }
  ui::SetMessageHook(previous);
}

}  // namespace
}  // namespace quillet::test
