// Uploads through quillet-service on a loopback port when reading them goes wrong: a worker that crashes
// or overruns is answered 422 and charges nothing while other routes keep answering; an account without
// quota is refused before its file is read and nothing of it is kept; a full disk is told as such; and
// what a killed service left in its files folder is cleaned at start.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "common/codecs.h"
#include "common/files.h"
#include "invoice_upload_fixture.h"
#include "loopback_service.h"
#include "server/json_reply.h"
#include "server/stored_files.h"
#include "support/test_env.h"

namespace quillet::server {
namespace {

using test::kJson;
using test::Reply;
using test::UploadableInvoice;
using test::UploadBody;

// Files of the stored-files folder, leftovers included.
std::vector<std::string> FolderFiles(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) names.push_back(entry.path().filename());
  return names;
}

class UploadIsolationTest : public test::LoopbackServiceTest {
 protected:
  void SetUp() override {
    dir_ = test::MakeTempDir("isolation");
    settings_.database = dir_ + "/service.db";
    settings_.startVerifications = 5;
    settings_.startExtractions = 5;
    settings_.extractSeconds = 1;
  }
  // A stand-in worker program that runs `body` and notes each start in dir_/starts.
  void UseScriptWorker(const std::string& body) {
    const std::string path = dir_ + "/worker.sh";
    test::WriteFile(path, "#!/bin/sh\necho started >> '" + dir_ + "/starts'\n" + body + "\n");
    chmod(path.c_str(), 0755);
    settings_.extractProgram = path;
  }
  bool WorkerStarted() const { return FileExists(dir_ + "/starts"); }
  Reply Post(const std::string& token, const std::string& path, const std::string& body) {
    httplib::Client client("127.0.0.1", server_->port());
    client.set_read_timeout(30);
    httplib::Headers headers{{"X-Access-Token", token}};
    return Finish(client.Post(path, headers, body, kJson));
  }
  std::pair<int, int> Quota(const std::string& token) {
    Reply r = Get("/sys/userinfo", token);
    if (!r.success()) return {-1, -1};
    return {r.result()["userInfo"]["fpcyye"].GetInt(), r.result()["userInfo"]["fptqye"].GetInt()};
  }
  std::string StoredFolder() const { return StoredFilesFolderFor(settings_.database); }

  std::string dir_;
  ServerSettings settings_;
};

TEST_F(UploadIsolationTest, AnUploadWhoseReadingCrashesOrOverrunsIs422AndChargesNothing) {
  struct Case {
    const char* name;
    const char* worker;
    const char* reason;
  } cases[] = {
      {"crash", "kill -SEGV $$", "文件无法读取"},
      {"abort", "kill -ABRT $$", "文件无法读取"},
      {"overrun", "exec sleep 30", "限定时间"},
  };
  const std::string invoice = UploadBody(UploadableInvoice(), "OFD");
  for (const Case& c : cases) {
    std::filesystem::remove(dir_ + "/starts");
    UseScriptWorker(c.worker);
    StartService(settings_);
    const std::string token = Login("13800000301");
    for (const char* path : {"/fp/extract", "/fp/extractcheck"}) {
      Reply upload;
      std::thread uploading([&] { upload = Post(token, path, invoice); });
      // While the worker is stuck or dying, the rest of the service answers.
      while (!WorkerStarted()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      EXPECT_TRUE(Get("/sys/userinfo", token).success()) << c.name;
      uploading.join();
      EXPECT_EQ(upload.status, 422) << c.name << " " << path << ": " << upload.body;
      EXPECT_FALSE(upload.success());
      EXPECT_NE(upload.message().find(c.reason), std::string::npos) << c.name << ": " << upload.message();
    }
    EXPECT_EQ(Quota(token), std::make_pair(5, 5)) << c.name;
    EXPECT_TRUE(FolderFiles(StoredFolder()).empty()) << c.name << ": nothing kept, no scratch copy left";
  }
}

TEST_F(UploadIsolationTest, WithoutQuotaAnUploadIsRefusedBeforeItIsReadAndNothingIsKept) {
  settings_.startVerifications = 0;
  settings_.startExtractions = 0;
  UseScriptWorker("kill -SEGV $$");
  StartService(settings_);
  const std::string token = Login("13800000302");
  for (int i = 0; i < 3; ++i) {
    for (const char* path : {"/fp/extract", "/fp/extractcheck"}) {
      const std::string bytes = UploadableInvoice(std::string(size_t(i + 1), ' '));
      Reply r = Post(token, path, UploadBody(bytes, "OFD"));
      EXPECT_EQ(r.status, 403) << path << ": " << r.body;
      EXPECT_EQ(r.code(), 8001) << path;
    }
  }
  EXPECT_FALSE(WorkerStarted()) << "no file was read";
  EXPECT_TRUE(FolderFiles(StoredFolder()).empty());
}

TEST_F(UploadIsolationTest, AnExtractedFileIsKeptWithItsRecordAndReadOnce) {
  settings_.extractProgram = test::ServiceProgram();
  settings_.startExtractions = 1;
  StartService(settings_);
  const std::string token = Login("13800000303");
  const std::string bytes = UploadableInvoice();
  Reply first = Post(token, "/fp/extract", UploadBody(bytes, "OFD"));
  ASSERT_TRUE(first.success()) << first.body;
  EXPECT_EQ(FolderFiles(StoredFolder()), std::vector<std::string>{Md5Hex(bytes) + ".ofd"});
  // Known already: answered from its record, free, without quota left.
  Reply again = Post(token, "/fp/extract", UploadBody(bytes, "OFD"));
  ASSERT_TRUE(again.success()) << again.body;
  EXPECT_EQ(again.result()["id"].GetInt64(), first.result()["id"].GetInt64());
  EXPECT_EQ(again.result("file"), first.result("file"));
  EXPECT_STREQ(again.result()["invoice"]["fphm"].GetString(), first.result()["invoice"]["fphm"].GetString());
  EXPECT_EQ(Quota(token), std::make_pair(5, 0));
}

TEST_F(UploadIsolationTest, LeftoversOfAKilledServiceAreRemovedAtStart) {
  const std::string folder = StoredFolder();
  ASSERT_TRUE(std::filesystem::create_directories(folder));
  const std::string kept = Md5Hex("kept") + ".pdf";
  test::WriteFile(folder + "/" + kept, "kept");
  test::WriteFile(folder + "/scratch-a1B2c3", "half an upload");
  test::WriteFile(folder + "/" + Md5Hex("x") + ".ofd.part-123-4", "half a stored file");
  // Left an hour and more ago: instances sharing PostgreSQL share the folder, and keep the young ones of
  // an upload another instance is writing now.
  const std::string young = "scratch-young1";
  test::WriteFile(folder + "/" + young, "another instance's upload");
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
  for (const char* name : {"scratch-a1B2c3", "x"}) {
    const std::string path = folder + "/" + (name[0] == 'x' ? Md5Hex("x") + ".ofd.part-123-4" : name);
    std::filesystem::last_write_time(path, old);
  }
  settings_.extractProgram = test::ServiceProgram();
  StartService(settings_);
  std::vector<std::string> expected{kept};
  if (test::UsingPostgres()) expected.push_back(young);
  std::vector<std::string> files = FolderFiles(folder);
  std::sort(files.begin(), files.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files, expected);
}

// A small file system of its own for the service's files, filled up. Needs the right to mount (root).
class FullDiskTest : public UploadIsolationTest {
 protected:
  void TearDown() override {
    UploadIsolationTest::TearDown();
    if (mounted_) umount2(StoredFolder().c_str(), MNT_DETACH);
  }
  bool MountFullDisk() {
    std::filesystem::create_directories(StoredFolder());
    mounted_ = mount("tmpfs", StoredFolder().c_str(), "tmpfs", 0, "size=64k") == 0;
    if (!mounted_) return false;
    std::FILE* f = std::fopen((StoredFolder() + "/filler").c_str(), "wb");
    const std::string block(4096, 'x');
    while (f && std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
    }
    if (f) std::fclose(f);
    return true;
  }
  bool mounted_ = false;
};

TEST_F(FullDiskTest, AnUploadOnAFullDiskIsToldSoAndLogsWhy) {
  if (!MountFullDisk()) GTEST_SKIP() << "cannot mount a small file system here (needs root)";
  settings_.extractProgram = test::ServiceProgram();
  StartService(settings_);
  const std::string token = Login("13800000304");
  for (const char* path : {"/fp/extract", "/fp/extractcheck"}) {
    Reply r = Post(token, path, UploadBody(UploadableInvoice(), "OFD"));
    EXPECT_EQ(r.status, kStatusNoSpace) << path << ": " << r.body;
    EXPECT_EQ(r.message(), kNoSpaceMessage) << path;
  }
  EXPECT_EQ(Quota(token), std::make_pair(5, 5));
  bool logged = false;
  for (const std::string& line : Log())
    logged = logged || (line.find(" 507 ") != std::string::npos && line.find("No space left") != std::string::npos);
  EXPECT_TRUE(logged) << "the log line of the refused upload names the cause";
}

}  // namespace
}  // namespace quillet::server
