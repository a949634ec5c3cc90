#pragma once
// The whole schema of the service's database, for SQLite and for PostgreSQL, in one place. Both carry a
// version (SQLite's user_version, PostgreSQL's schema_version table); opening brings an older schema up
// step by step in one transaction and refuses a newer one.
#include <cstdint>
#include <string>
#include <vector>

namespace quillet::server {

namespace sql {
class Connection;
}

inline constexpr int64_t kServiceSchemaVersion = 3;

// Creates or upgrades the schema; false with the reason in *error.
bool PrepareSchema(sql::Connection& c, std::string* error);

// The service's tables, in an order where each table's references come before it.
const std::vector<std::string>& ServiceTables();

}  // namespace quillet::server
