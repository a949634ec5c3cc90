// The file behind a verification record: fetched once from the companion service into the data
// folder's file store, checked against its digest, recorded in the library; names that are not a digest
// and an invoice type are refused before anything becomes a path.
#include "app/invoice_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/codecs.h"
#include "common/files.h"
#include "library/local_store.h"
#include "server/service_server.h"
#include "server/stored_files.h"
#include "service/service_client.h"
#include "support/test_env.h"

namespace quillet {
namespace {

// Runs a service in-process and opens a library database in a temporary folder, then checks what
// FileOfRecord and FileOfLibrary return and leave behind. Stored puts bytes straight into the
// service's file folder and hands back the digest and path that a verification record would carry.
// Those two go to FileOfRecord together with the store, the client and the server's address, so
// SetUp must have started the server first. Results are judged by status, by the files on disk and
// by the rows in the store.
class InvoiceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string folder = test::MakeTempDir("service");
    // Port 0 lets the system pick a free port, so the address is known only from baseUrl() once
    // Start has succeeded.
    settings_.port = 0;
    settings_.database = folder + "/service.db";
    settings_.extractProgram = test::ServiceProgram();
    server_ = std::make_unique<server::ServiceServer>(settings_, nullptr, [](const std::string&) {});
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
    store_ = std::make_unique<LocalStore>(test::MakeTempDir("library") + "/pim.db");
  }
  void TearDown() override { server_->Stop(); }

  // A file the service stored from an upload: its digest and service path.
  std::pair<std::string, std::string> Stored(const std::string& bytes, const std::string& type) {
    // The folder is derived from the same database path the running server was given, so the
    // server can serve the file without an upload request.
    const server::StoredFiles files(server::StoredFilesFolderFor(settings_.database));
    // A failed Store gives an empty path instead of stopping here; it shows only in the caller's
    // later expectations.
    return {Md5Hex(bytes), files.Store(bytes, Md5Hex(bytes), type).value_or("")};
  }

  server::ServerSettings settings_;
  std::unique_ptr<server::ServiceServer> server_;
  std::unique_ptr<LocalStore> store_;
  ServiceClient client_;
};

TEST_F(InvoiceFileTest, ARecordsFileIsFetchedOnceAndRecorded) {
  const auto [digest, path] = Stored("%PDF-1.4 invoice", "pdf");
  const InvoiceFile first = FileOfRecord(*store_, client_, server_->baseUrl(), digest, path);
  ASSERT_EQ(first.status, InvoiceFile::Status::kFound);
  // The local name is built from the digest and the type, not taken from the service's path.
  EXPECT_EQ(first.path, FetchedFilesFolder() + "/" + digest + ".pdf");
  EXPECT_EQ(ReadFileBytes(first.path), "%PDF-1.4 invoice");
  const std::optional<FpRecord> row = store_->FindFile(digest);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->path, first.path);
  // The type is recorded in capitals although the file was stored as "pdf".
  EXPECT_EQ(row->fileType, "PDF");

  // The next opening uses the local file: no service needed.
  server_->Stop();
  const InvoiceFile again = FileOfRecord(*store_, client_, server_->baseUrl(), digest, path);
  EXPECT_EQ(again.status, InvoiceFile::Status::kFound);
  EXPECT_EQ(again.path, first.path);
}

TEST_F(InvoiceFileTest, ARowWhoseFileHasGoneIsFetchedAgainAndRepointed) {
  const auto [digest, path] = Stored("ofd bytes", "ofd");
  // The row has the right digest but a path that does not exist, so finding a row alone must not
  // count as having the file.
  ASSERT_TRUE(store_->AddFile(digest, "/media/unplugged/a.ofd", "OFD"));
  const InvoiceFile file = FileOfRecord(*store_, client_, server_->baseUrl(), digest, path);
  ASSERT_EQ(file.status, InvoiceFile::Status::kFound);
  EXPECT_EQ(file.path, FetchedFilesFolder() + "/" + digest + ".ofd");
  EXPECT_EQ(store_->FindPath(digest), file.path);
}

TEST_F(InvoiceFileTest, NamesThatAreNotADigestAndAnInvoiceTypeAreRefused) {
  const auto [digest, path] = Stored("%PDF-1.4 x", "pdf");
  auto filesFetched = [] {
    std::error_code ec;
    int count = 0;
    // With the error_code overload a folder that does not exist yet counts as 0 files instead of
    // throwing.
    for (auto it = std::filesystem::directory_iterator(FetchedFilesFolder(), ec); !ec && it != decltype(it)(); ++it)
      ++count;
    return count;
  };
  const int before = filesFetched();
  // Each pair spoils one half and keeps the other valid, so neither check can hide behind the
  // other. Thirty-two 'z' have the length of an MD5 digest but are not hex digits.
  const std::pair<std::string, std::string> refused[] = {
      {"../../etc/passwd", path},
      {digest, "/upload/" + digest + ".sh"},
      {digest, "/upload/" + digest},
      {"", path},
      {std::string(32, 'z'), "/upload/a.pdf"},
  };
  for (const auto& [d, p] : refused) {
    const InvoiceFile file = FileOfRecord(*store_, client_, server_->baseUrl(), d, p);
    EXPECT_EQ(file.status, InvoiceFile::Status::kRefusedName) << d << " " << p;
    EXPECT_TRUE(file.path.empty());
  }
  // Compared with the count taken before, since the folder may already hold files.
  EXPECT_EQ(filesFetched(), before);
}

TEST_F(InvoiceFileTest, AFailedOrWrongDownloadLeavesNothingBehind) {
  // Not on the service at all.
  const std::string absent = Md5Hex("never uploaded");
  // The digest is well formed, so the name passes and the failure comes from the download:
  // kMissing, not kRefusedName.
  EXPECT_EQ(FileOfRecord(*store_, client_, server_->baseUrl(), absent, "/upload/" + absent + ".pdf").status,
            InvoiceFile::Status::kMissing);
  // On the service under another file's digest.
  const auto [digest, path] = Stored("%PDF-1.4 real", "pdf");
  // The path leads to a file that exists, but its bytes hash to another digest, so only the
  // comparison after the download can reject it.
  const std::string other = Md5Hex("%PDF-1.4 other");
  EXPECT_EQ(FileOfRecord(*store_, client_, server_->baseUrl(), other, path).status, InvoiceFile::Status::kMissing);
  EXPECT_FALSE(FileExists(FetchedFilesFolder() + "/" + other + ".pdf"));
  EXPECT_FALSE(FileExists(FetchedFilesFolder() + "/" + absent + ".pdf"));
  EXPECT_FALSE(store_->HasFile(other));
}

TEST_F(InvoiceFileTest, ALibraryFileThatHasGoneKeepsItsRow) {
  const std::string present = test::MakeTempDir("files") + "/a.pdf";
  test::WriteFile(present, "%PDF");
  // The store takes the path in UTF-8, while the result below is compared with the path as used on
  // disk.
  ASSERT_TRUE(store_->AddFile("d1", AnsiToUtf8(present), "PDF"));
  ASSERT_TRUE(store_->AddFile("d2", "/media/unplugged/b.pdf", "PDF"));
  EXPECT_EQ(FileOfLibrary(*store_, "d1").path, present);
  EXPECT_EQ(FileOfLibrary(*store_, "d2").status, InvoiceFile::Status::kMissing);
  // The row must outlast the missing file, which may only be on an unplugged drive.
  EXPECT_TRUE(store_->HasFile("d2"));
  // A digest without a row gives the same status as a row without its file, so kMissing alone does
  // not tell them apart.
  EXPECT_EQ(FileOfLibrary(*store_, "unknown").status, InvoiceFile::Status::kMissing);
}

}  // namespace
}  // namespace quillet
