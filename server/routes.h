#pragma once
// The service's operations, one file per subject; ServiceServer registers every group at start.
// A new subject (recharge, verification, extraction, records, stored files) adds its own
// <subject>_routes.cpp with a Register function here and one line in ServiceServer::Install.
#include <httplib.h>

#include "server/server_context.h"

namespace quillet::server {

// /sys/phcode, /sys/phlogin, /sys/refreshtoken, /sys/userinfo, /user/logout.
void RegisterSessionRoutes(httplib::Server& server, ServerContext& ctx);
// /cz/sfbz, /cz/orders, /cz/order, /cz/list.
void RegisterRechargeRoutes(httplib::Server& server, ServerContext& ctx);
// /pay/notify and the payment gateway's own pages.
void RegisterPaymentRoutes(httplib::Server& server, ServerContext& ctx);
// /upload/<md5>.<ofd|pdf>: the stored invoice files, without a token.
void RegisterStoredFileRoutes(httplib::Server& server, ServerContext& ctx);
// /fp/check, /fp/info and the records' result pages /fp/file/<key>.
void RegisterVerificationRoutes(httplib::Server& server, ServerContext& ctx);
// /fp/extractcheck and /fp/extract: uploaded invoice files, read, kept and recorded.
void RegisterUploadRoutes(httplib::Server& server, ServerContext& ctx);
// /fp/list, /fp/invoice, /fp/setbx0, /fp/setbx1: the account's records.
void RegisterRecordRoutes(httplib::Server& server, ServerContext& ctx);

}  // namespace quillet::server
