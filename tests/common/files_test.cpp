/*
 * Checks the file helpers on real files in temporary folders: digests, Base64, sizes, capped reads
 * and the splitting of paths. Failures come back as empty values, zero or false, and the tests
 * hold the helpers to that for missing files, folders and devices alike.
 */
#include "common/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/codecs.h"
#include "support/test_env.h"

namespace quillet {
namespace {

TEST(Files, DigestAndBase64OfAFile) {
  std::string dir = test::MakeTempDir();
  test::WriteFile(dir + "/m.txt", "message digest");
  EXPECT_EQ(FileMd5Hex(dir + "/m.txt").value_or(""), "f96b697d7cb7938d525a2f31aaf161d0");
  EXPECT_EQ(FileToBase64(dir + "/m.txt"), "bWVzc2FnZSBkaWdlc3Q=");
  EXPECT_EQ(FileSize(dir + "/m.txt"), 14u);
  EXPECT_TRUE(FileExists(dir + "/m.txt"));

  // A file much longer than the first must give the same digest as hashing its bytes in memory.
  std::string big(200000, 'q');
  test::WriteFile(dir + "/big.bin", big);
  EXPECT_EQ(FileMd5Hex(dir + "/big.bin").value_or(""), Md5Hex(big));
}

TEST(Files, MissingFileGivesEmptyResultsAndOneStderrLine) {
  std::string missing = test::MakeTempDir() + "/nope.pdf";
  // The capture spans the digest call alone, so the exact comparison also proves that it writes a
  // single line.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(FileMd5Hex(missing));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "quillet files: fopen " + missing + " failed\n");
  EXPECT_EQ(FileToBase64(missing), "");
  EXPECT_EQ(FileSize(missing), 0u);
  EXPECT_FALSE(FileExists(missing));
  EXPECT_FALSE(ReadFileBytes(missing));
  // A folder is no file: it neither exists as one nor has a size.
  const std::string folder = test::MakeTempDir();
  EXPECT_FALSE(FileExists(folder));
  EXPECT_EQ(FileSize(folder), 0u);
}

TEST(Files, ReadFileBytesRespectsCap) {
  std::string path = test::MakeTempDir() + "/f";
  test::WriteFile(path, std::string(100, 'x'));
  // The cap is inclusive: 100 bytes pass a cap of 100 and fail one of 99, with no shortened
  // result.
  EXPECT_TRUE(ReadFileBytes(path, 100));
  EXPECT_FALSE(ReadFileBytes(path, 99));
}

TEST(Files, FileNameOfUsesSlashOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:/a/b.pdf", "b.pdf"},          {"b.pdf", "b.pdf"}, {"", ""}, {"/x/y/", ""},
      {"/home/u/a\\b.ofd", "a\\b.ofd"},  // a backslash is part of a Linux file name
  };
  for (auto [path, name] : cases) EXPECT_EQ(FileNameOf(path), name) << path;
}

TEST(Files, ExtensionAndUpperCase) {
  EXPECT_EQ(ToUpperAscii(ExtensionOf("/a.b/c.Ofd")), "OFD");
  // The dot belongs to a folder, so it starts no extension.
  EXPECT_EQ(ExtensionOf("/a.b/noext"), "");
}

TEST(Files, AbsolutePath) {
  EXPECT_EQ(AbsolutePath("/abs/x"), "/abs/x");
  std::string abs = AbsolutePath("rel/x.pdf");
  // The folder in front depends on where the test runs, so only the leading slash and the end of
  // the path are checked.
  EXPECT_EQ(abs.front(), '/');
  EXPECT_NE(abs.find("rel/x.pdf"), std::string::npos);
}

TEST(Files, OnlyRegularFilesAreRead) {
  const std::string dir = test::MakeTempDir("regular");
  const std::string fifo = dir + "/pipe";
  // The pipe has no writer, so an ordinary blocking open for reading would hang here; /dev/zero
  // would never reach an end. The type has to be settled before any read.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  test::WriteFile(dir + "/plain", "abc");
  EXPECT_TRUE(IsRegularFile(dir + "/plain"));
  for (const std::string& path : {std::string("/dev/zero"), std::string("/dev/urandom"), fifo, dir}) {
    EXPECT_FALSE(IsRegularFile(path)) << path;
    EXPECT_FALSE(ReadFileBytes(path)) << path;
    EXPECT_FALSE(FileMd5Hex(path)) << path;
    EXPECT_EQ(FileSize(path), 0u) << path;
  }
}

}  // namespace
}  // namespace quillet
