// The service's stored invoice files: kept once per digest and served by that name without a token;
// no other name, and no file the service did not store, is ever served.
#include "server/stored_files.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <fstream>

#include "common/codecs.h"
#include "loopback_service.h"
#include "server/service_server.h"
#include "support/test_env.h"

namespace quillet::server {
namespace {

// Runs a service whose stored-files folder the tests also open through a StoredFiles of their own.
// Files are put there directly and fetched over HTTP, with no login or upload in between.
class StoredFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = test::MakeTempDir("stored");
    settings_.port = 0;
    settings_.database = folder_ + "/service.db";
    settings_.extractProgram = test::ServiceProgram();
    // UseTestDatabase works on a copy, so settings_.database stays the file path from which the
    // tests derive the folder.
    ServerSettings settings = settings_;
    test::UseTestDatabase(&settings);
    // No SMS sender is needed, because no test here logs in.
    server_ = std::make_unique<ServiceServer>(settings, nullptr, [](const std::string&) {});
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
  }
  // server_ is set before the ASSERT in SetUp, so it can be stopped even when Start failed.
  void TearDown() override { server_->Stop(); }

  ServerSettings settings_;
  std::string folder_;
  std::unique_ptr<ServiceServer> server_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(StoredFilesTest, AStoredFileIsServedByItsDigestWithoutAToken) {
  const StoredFiles files(StoredFilesFolderFor(settings_.database));
  const std::string bytes = "%PDF-1.4 an invoice";
  // The extension is given in capitals, yet the path must end in lower case; storing the same
  // bytes as "pdf" then returns the same path.
  const std::optional<std::string> path = files.Store(bytes, Md5Hex(bytes), "PDF");
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, "/upload/" + Md5Hex(bytes) + ".pdf");
  EXPECT_EQ(files.Store(bytes, Md5Hex(bytes), "pdf"), path) << "stored once per digest";

  const auto reply = client_->Get(path->c_str());
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, bytes);
  EXPECT_EQ(reply->get_header_value("Content-Type"), "application/pdf");
  EXPECT_FALSE(files.Store(bytes, Md5Hex(bytes), "exe"));
}

TEST_F(StoredFilesTest, OnlyStoredFileNamesOfItsOwnFolderAreServed) {
  const StoredFiles files(StoredFilesFolderFor(settings_.database));
  const std::optional<std::string> stored = files.Store("ofd bytes", Md5Hex("ofd bytes"), "ofd");
  ASSERT_TRUE(stored);
  const std::string digest = Md5Hex("ofd bytes");
  // Files that are in the folder but were not stored by the service under a digest name.
  test::WriteFile(files.folder() + "/notes.pdf", "x");
  test::WriteFile(folder_ + "/secret.pdf", "secret");
  // Thirty-two hex digits and a known extension look just like a digest name, so this request can
  // be refused only for what the file is: a link leading out of the folder.
  const std::string linkName = std::string(32, 'a') + ".pdf";
  ASSERT_EQ(symlink((folder_ + "/secret.pdf").c_str(), (files.folder() + "/" + linkName).c_str()), 0);

  // Besides the two planted files, these vary a valid name: capital extension, added suffix, no
  // extension, an encoded or plain step to the parent folder, and no name.
  const std::string refused[] = {
      "/upload/notes.pdf", "/upload/" + linkName,     "/upload/" + digest + ".OFD", "/upload/" + digest + ".ofd.part",
      "/upload/" + digest, "/upload/..%2Fsecret.pdf", "/upload/../service.db",      "/upload/",
  };
  for (const std::string& path : refused) {
    const auto reply = client_->Get(path.c_str());
    ASSERT_TRUE(reply) << path;
    EXPECT_EQ(reply->status, 404) << path;
    // The linked file's content is the word "secret", so a leak would show in the body whatever
    // the status.
    EXPECT_EQ(reply->body.find("secret"), std::string::npos) << path;
  }
  // The real file is still served, so the 404s above do not come from a service that refuses
  // everything.
  const auto served = client_->Get(stored->c_str());
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 200);
  EXPECT_EQ(served->get_header_value("Content-Type"), "application/ofd");
}

}  // namespace
}  // namespace quillet::server
