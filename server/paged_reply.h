#pragma once
// The lists the service answers a page at a time (records, orders): the request's pageNo and pageSize,
// and the members that tell the client where the page stands.
#include <httplib.h>

#include <cstdint>
#include <optional>

#include "server/json_reply.h"

namespace quillet::server {

// Larger pages are cut to this size.
inline constexpr int64_t kMaxPageSize = 200;

struct Paging {
  int64_t number = 1;  // from 1
  int64_t size = 0;
  int64_t offset() const { return (number - 1) * size; }
};

// pageNo (default 1) and pageSize (default `defaultSize`, at most kMaxPageSize), or nullopt after
// answering 400 for a value that is no positive whole number.
std::optional<Paging> ReadPaging(const httplib::Request& req, httplib::Response& res, int64_t defaultSize);

// "total", "size", "current" and "pages" of a list of `total` entries, inside the result object.
void WritePageMembers(JsonWriter& w, const Paging& paging, int64_t total);

}  // namespace quillet::server
