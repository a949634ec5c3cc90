#pragma once
// Where the invoice file window finds its file: a file of the local library by its digest, or the file
// behind a verification record, fetched from the service into the data folder's "file" store when it
// is not there yet. No Qt; blocking (the download runs on the calling thread).
#include <string>

namespace quillet {

class LocalStore;
class ServiceClient;

struct InvoiceFile {
  enum class Status {
    kFound,        // a readable local file
    kMissing,      // no readable file, and none could be fetched
    kRefusedName,  // the record's digest or file type cannot name a file: nothing was fetched or stored
  };
  Status status = Status::kMissing;
  std::string path;  // active code page; set when found
};

// The file of a verification record with digest `digest` and the service path `servicePath` (for
// example "/upload/<md5>.pdf"). A readable file that the library knows for the digest is used as it
// is. Otherwise the file is "<DataDir>/file/<md5>.<ofd|pdf>": fetched from `baseUrl` + servicePath when
// it is not there yet, checked against the digest, and recorded in the library (a new row, or the row
// whose file has gone pointed at it). The name is accepted only when the digest is 32 hex digits and
// the type ofd or pdf.
InvoiceFile FileOfRecord(const LocalStore& store, const ServiceClient& client, const std::string& baseUrl,
                         const std::string& digest, const std::string& servicePath);

// The library's file for `digest`, when it can be read. A file that has gone leaves its row alone (an
// unplugged drive must not lose the library's entry).
InvoiceFile FileOfLibrary(const LocalStore& store, const std::string& digest);

// "<DataDir>/file", where fetched invoice files are kept.
std::string FetchedFilesFolder();

}  // namespace quillet
