/*
 * Passes each login code as one line to the log sink, if set.
 */
#include "server/sms_sender.h"

namespace quillet::server {

bool LogSmsSender::Send(const std::string& number, const std::string& code) {
  if (log_) log_("SMS code for " + number + ": " + code);
  return true;
}

}  // namespace quillet::server
