#pragma once
// `quillet-service migrate`: moves a SQLite store into PostgreSQL, when a service grows from one instance
// to several. Every table is copied whole with its ids (the id sequences then continue after them), in one
// transaction on the target, and the two are compared table by table (row count and a digest of every
// row) before it commits: a difference fails the run and leaves the target as it was.
#include <cstdio>
#include <string>

namespace quillet::server {

// Copies the SQLite file `from` (brought to the current schema first, as the service would) into the
// PostgreSQL database at the URL `to`, which must hold no service data yet. Writes one line per table to
// `out`. False with the reason in *error. The service must not be writing `from` meanwhile.
bool MigrateStore(const std::string& from, const std::string& to, std::FILE* out, std::string* error);

}  // namespace quillet::server
