/*
 * Turns a quota use that was not counted into an error reply; true means `res` already holds the
 * answer.
 */
#include "server/quota_reply.h"

#include "server/json_reply.h"

namespace quillet::server {

bool ReplyQuotaRefusal(httplib::Response& res, QuotaUse use, QuotaKind kind) {
  switch (use) {
    case QuotaUse::NoneLeft:
      // `kind` only picks the text; both quotas share the code.
      ReplyFailure(res, 403, kCodeQuotaUsedUp,
                   kind == QuotaKind::Verification ? "查验次数已用完，请充值" : "提取次数已用完，请充值");
      return true;
    case QuotaUse::Failed:
      ReplyFailure(res, 500, kCodeInternal, "服务器内部错误");
      return true;
    case QuotaUse::Used:
      break;
  }
  return false;
}

}  // namespace quillet::server
