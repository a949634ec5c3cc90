/*
 * Serves stored files under /upload/: the name from the URL is looked up in the store, read with a
 * size limit and sent with the content type its extension calls for.
 */
#include "common/files.h"
#include "server/json_reply.h"
#include "server/routes.h"

namespace quillet::server {
namespace {

constexpr uint64_t kLargestServedFile = uint64_t(64) << 20;

void ServeStoredFile(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
  const std::string name = req.matches.size() > 1 ? std::string(req.matches[1]) : std::string();
  const std::optional<std::string> path = ctx.files.Find(name);
  const std::optional<std::string> bytes = path ? ReadFileBytes(*path, kLargestServedFile) : std::nullopt;
  // A refused name, a missing file and a failed read all end in the same 404.
  if (!bytes) {
    ReplyServerError(res, 404, "文件不存在");
    return;
  }
  // Find accepts only ofd and pdf names, so whatever is not OFD is PDF.
  const bool ofd = ToUpperAscii(ExtensionOf(name)) == "OFD";
  res.set_content(*bytes, ofd ? "application/ofd" : "application/pdf");
}

}  // namespace

void RegisterStoredFileRoutes(httplib::Server& server, ServerContext& ctx) {
  // The pattern keeps slashes out of the name. The handler holds a reference, so ctx must outlive
  // its use by the server.
  server.Get(R"(/upload/([^/]*))",
             [&ctx](const httplib::Request& req, httplib::Response& res) { ServeStoredFile(ctx, req, res); });
}

}  // namespace quillet::server
