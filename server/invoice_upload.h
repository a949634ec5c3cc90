#pragma once
// An invoice file as clients upload it: the JSON object {"base64", "filetype", "md5"}. The digest must be
// the MD5 of the decoded bytes and the type must be what the bytes are, so a file is stored under a name
// that tells the truth about it.
#include <httplib.h>

#include <optional>
#include <string>

#include "extract/invoice_reader.h"
#include "server/extraction_pool.h"
#include "server/invoice_check.h"
#include "server/server_context.h"

namespace quillet::server {

struct InvoiceUpload {
  std::string bytes;
  std::string extension;  // "ofd" or "pdf"
  std::string md5;        // lower case
};

// The upload of the request, or nullopt after answering why it is refused (400, with a message).
std::optional<InvoiceUpload> ReadInvoiceUpload(const httplib::Request& req, httplib::Response& res);

// Reads the invoice's data from the uploaded bytes in one of the pool's workers. The bytes pass through a
// scratch file of the stored-files folder that is removed at once; nothing is kept. When that file cannot
// be written, *writeError is its errno (or EIO) and the extraction's status is Failed.
Extraction ExtractUploadedInvoice(const StoredFiles& files, ExtractionPool& pool, const InvoiceUpload& upload,
                                  int* writeError);

// What a check of this invoice sends: the check code's last six digits or the amount, as its kind asks.
CheckRequestValues CheckValuesOf(const InvoiceData& invoice);

}  // namespace quillet::server
