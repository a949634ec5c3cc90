#include "invoice/record_check_job.h"

#include "service/reply.h"
#include "service/service_client.h"

namespace quillet {

RecordCheckRun CheckRecordsAgain(const ServiceClient& client, const std::string& invoiceUrl, const std::string& token,
                                 const std::vector<std::string>& ids, const RecordCheckHooks& hooks) {
  RecordCheckRun run;
  run.total = int(ids.size());
  for (const std::string& id : ids) {
    if (hooks.stopped && hooks.stopped()) {
      run.end = RecordCheckRun::End::kStopped;
      return run;
    }
    ++run.current;
    if (hooks.before) hooks.before(run.current, run.total, run.succeeded);
    // The body is the bare decimal id, a JSON number.
    Reply reply = PostJsonReply(client, invoiceUrl, token, id, kRecordCheckTimeoutMs);
    if (reply.status == ReplyStatus::kNoAnswer || reply.body.empty()) {
      run.end = hooks.stopped && hooks.stopped() ? RecordCheckRun::End::kStopped : RecordCheckRun::End::kNoAnswer;
      return run;
    }
    // The bare "login error", or a refusal with 401: every later id would be refused the same way.
    if (reply.status == ReplyStatus::kLoginExpired ||
        (reply.status == ReplyStatus::kRefused && reply.answer.Code() == kUnauthorizedCode)) {
      run.end = RecordCheckRun::End::kLoginExpired;
      return run;
    }
    if (reply.ok()) {
      ++run.succeeded;
    } else if (reply.status == ReplyStatus::kRefused && reply.answer.Code() == kQuotaUsedUpCode) {
      run.end = RecordCheckRun::End::kQuotaUsedUp;
      return run;
    }
  }
  run.end = RecordCheckRun::End::kDone;
  return run;
}

}  // namespace quillet
