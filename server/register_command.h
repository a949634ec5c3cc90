#pragma once
// quillet-service register FILE...: records invoice files in the registry of the service's database.
#include <cstdio>
#include <string>
#include <vector>

#include "server/server_settings.h"

namespace quillet::server {

// Reads each file with the invoice extraction and records its invoice; writes one line per file to
// `out` ("FILE: registered ..." or "FILE: not registered: reason"). Returns 0 when every file was
// recorded, 1 when some were not, 2 when the database cannot be opened.
int RegisterInvoiceFiles(const ServerSettings& settings, const std::vector<std::string>& files, std::FILE* out);

}  // namespace quillet::server
