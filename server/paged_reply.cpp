/*
 * Checks a list request's paging before the store is queried; the same Paging is later written
 * back beside the total, so the client sees the size actually applied.
 */
#include "server/paged_reply.h"

#include <algorithm>

#include "server/form_body.h"

namespace quillet::server {
namespace {

// Keeps offset() far from overflow: at 200 a page it stays below 200000000000.
constexpr int64_t kMaxPageNumber = 1000000000;

}  // namespace

std::optional<Paging> ReadPaging(const httplib::Request& req, httplib::Response& res, int64_t defaultSize) {
  Paging p{1, defaultSize};
  if (req.has_param("pageNo")) {
    auto n = ParseDigits(req.get_param_value("pageNo"), 18);
    if (!n || *n < 1 || *n > kMaxPageNumber) {
      ReplyFailure(res, 400, kCodeBadRequest, "页码不正确");
      return std::nullopt;
    }
    p.number = *n;
  }
  if (req.has_param("pageSize")) {
    auto n = ParseDigits(req.get_param_value("pageSize"), 18);
    if (!n || *n < 1) {
      ReplyFailure(res, 400, kCodeBadRequest, "每页条数不正确");
      return std::nullopt;
    }
    // An oversized page is cut, not refused: 500 becomes 200.
    p.size = std::min(*n, kMaxPageSize);
  }
  return p;
}

void WritePageMembers(JsonWriter& w, const Paging& paging, int64_t total) {
  w.Key("total");
  w.Int64(total);
  w.Key("size");
  w.Int64(paging.size);
  w.Key("current");
  w.Int64(paging.number);
  // Rounds up: 401 entries at 200 give (401 + 199) / 200 = 3. The size must not be 0.
  w.Key("pages");
  // An empty list still has its one (empty) page: the clients' pagers never show 0.
  w.Int64(std::max<int64_t>(1, (total + paging.size - 1) / paging.size));
}

}  // namespace quillet::server
