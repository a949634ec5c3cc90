/*
 * Resolves a digest to a readable local file, trying the library's own path first, then the
 * fetched files, then a download. Paths are in the active code page here and UTF-8 in the store,
 * so they are converted on the way in and out. A fetched file enters the library only once it is
 * in place under its digest name.
 */
#include "app/invoice_file.h"

#include <cstdio>
#include <fstream>

#include "common/app_paths.h"
#include "common/codecs.h"
#include "common/files.h"
#include "common/stored_file_name.h"
#include "library/local_store.h"
#include "service/service_addresses.h"
#include "service/service_client.h"

namespace quillet {
namespace {

bool Readable(const std::string& path) {
  if (path.empty()) return false;
  std::ifstream in(path, std::ios::binary);
  return in.good();
}

InvoiceFile Found(std::string path) { return {InvoiceFile::Status::kFound, std::move(path)}; }
InvoiceFile Missing() { return {InvoiceFile::Status::kMissing, {}}; }

}  // namespace

std::string FetchedFilesFolder() { return DataDir() + "/file"; }

InvoiceFile FileOfRecord(const LocalStore& store, const ServiceClient& client, const std::string& baseUrl,
                         const std::string& digest, const std::string& servicePath) {
  const std::string known = Utf8ToAnsi(store.FindPath(digest));
  if (Readable(known)) return Found(known);

  // The name comes from the service: only a digest and an invoice type make one.
  const std::optional<std::string> name = StoredFileName(digest, ExtensionOf(FileNameOf(servicePath)));
  if (!name) return {InvoiceFile::Status::kRefusedName, {}};
  const std::string folder = FetchedFilesFolder();
  if (!MakeDirs(folder)) return Missing();
  const std::string local = folder + "/" + *name;
  const std::string type = ToUpperAscii(ExtensionOf(*name));

  if (!Readable(local)) {
    const std::string url = StoredFileUrl(baseUrl, servicePath);
    if (url.empty() || !client.DownloadToFile(url, local)) return Missing();
    // A file that is not the record's is not kept under its digest.
    if (FileMd5Hex(local) != name->substr(0, name->find('.'))) {
      // Removed at once: left here, it would pass the Readable test on the next call and be used
      // without a comparison.
      std::remove(local.c_str());
      return Missing();
    }
  }
  // Empty means a new row is added; a known path that could not be read is replaced in its row
  // instead.
  if (known.empty()) {
    store.AddDownloadedFile(digest, AnsiToUtf8(local), type);
  } else {
    store.SetPath(digest, AnsiToUtf8(local));
  }
  return Found(local);
}

InvoiceFile FileOfLibrary(const LocalStore& store, const std::string& digest) {
  const std::string path = Utf8ToAnsi(store.FindPath(digest));
  return Readable(path) ? Found(path) : Missing();
}

}  // namespace quillet
