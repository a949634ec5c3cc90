#pragma once
// Times as the service writes them for people and clients: in the service's local time.
#include <cstdint>
#include <string>

namespace quillet::server {

// "YYYY-MM-DD HH:MM:SS": records' check and reimbursement times, orders' times.
inline constexpr const char* kLocalTimeFormat = "%Y-%m-%d %H:%M:%S";

// `seconds` since the epoch in local time, written with a strftime format.
std::string LocalTimeText(int64_t seconds, const char* format = kLocalTimeFormat);

}  // namespace quillet::server
