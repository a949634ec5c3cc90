/*
 * Checks that tokens are sealed to Base64 text and opened again with a key kept in the config
 * folder. ProtectToken gives nothing when it fails, while UnprotectToken hands back unchanged
 * whatever it cannot open, so a failed opening shows up as the input itself. The key path follows
 * QUILLET_CONFIG_DIR; tests that need a missing or damaged key point it at a temporary folder and
 * restore it at the end. They copy the old value into a string, so the variable must be set before
 * they run.
 */
#include "library/token_protector.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "common/app_paths.h"
#include "common/codecs.h"
#include "support/test_env.h"

namespace quillet {
namespace {

TEST(TokenProtector, RoundTripsAndHidesTheToken) {
  // The last token is given its length of 10 because a plain literal would end at the embedded
  // nul.
  const std::string tokens[] = {"a", "eyJhbGciOiJIUzI1NiJ9.eyJ1aWQiOjF9.sig", "令牌-123", std::string(5000, 'x'),
                                std::string("nul\0inside", 10)};
  for (const std::string& token : tokens) {
    auto sealed = ProtectToken(token);
    ASSERT_TRUE(sealed);
    // A very short token could turn up in the Base64 text by chance.
    if (token.size() > 8) {
      EXPECT_EQ(sealed->find(token), std::string::npos);
    }
    EXPECT_TRUE(Base64Decode(*sealed));
    EXPECT_EQ(UnprotectToken(*sealed), token);
    EXPECT_NE(*ProtectToken(token), *sealed) << "a fresh nonce every time";
  }
  // Present but empty, unlike the missing value that reports a failure.
  EXPECT_EQ(ProtectToken(""), std::string());
  EXPECT_EQ(UnprotectToken(""), "");
}

TEST(TokenProtector, ValuesThatDoNotDecryptAreTakenAsTheyStand) {
  std::string sealed = *ProtectToken("secret-token");
  std::string blob = *Base64Decode(sealed);
  // One flipped bit, encoded again below, leaves valid Base64, so only the decryption itself can
  // reject it.
  blob[blob.size() / 2] ^= 1;
  std::string tampered = Base64Encode(blob);
  std::string otherVersion = "v2" + blob.substr(2);
  const std::string values[] = {"plain-token", "cGxhaW4=",
                                tampered,      Base64Encode(otherVersion),
                                sealed + "=",  Base64Encode(std::string("v1") + std::string(27, 'x'))};
  for (const std::string& value : values) EXPECT_EQ(UnprotectToken(value), value);
}

TEST(TokenProtector, KeyFileIsPrivateAndStable) {
  ASSERT_TRUE(ProtectToken("t"));
  struct stat st {};
  ASSERT_EQ(stat(TokenKeyPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  EXPECT_EQ(TokenKeyPath(), ConfigDir() + "/token.key");
}

// Several processes that start at once with no key yet must all end up with the same key.
TEST(TokenProtector, ConcurrentFirstUseCreatesOneKey) {
  std::string saved = std::getenv("QUILLET_CONFIG_DIR");
  std::string config = test::MakeTempDir("racing-config");
  std::string outDir = test::MakeTempDir("racing-out");
  // Set before the forks so that each child inherits the empty folder.
  setenv("QUILLET_CONFIG_DIR", config.c_str(), 1);
  constexpr int kChildren = 8;
  std::vector<pid_t> children;
  for (int i = 0; i < kChildren; ++i) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto sealed = ProtectToken("token-" + std::to_string(i));
      std::ofstream(outDir + "/" + std::to_string(i)) << (sealed ? *sealed : "");
      // Leaves without running the exit handlers and buffers copied from the parent. The temporary
      // stream above has already been flushed and closed.
      _exit(sealed ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int i = 0; i < kChildren; ++i) {
    std::string sealed;
    std::ifstream(outDir + "/" + std::to_string(i)) >> sealed;
    // A child that sealed with a key other than the one left in the file would make this return
    // the sealed text instead of the token.
    EXPECT_EQ(UnprotectToken(sealed), "token-" + std::to_string(i));
  }
  setenv("QUILLET_CONFIG_DIR", saved.c_str(), 1);
}

TEST(TokenProtector, DamagedKeyFileRefusesToProtect) {
  std::string saved = std::getenv("QUILLET_CONFIG_DIR");
  std::string config = test::MakeTempDir("damaged-config");
  // Five bytes, where a good key file has 32.
  test::WriteFile(config + "/token.key", "short");
  setenv("QUILLET_CONFIG_DIR", config.c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ProtectToken("t"));
  EXPECT_EQ(UnprotectToken("plain"), "plain");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("quillet library: token key unusable"), std::string::npos);
  setenv("QUILLET_CONFIG_DIR", saved.c_str(), 1);
}

}  // namespace
}  // namespace quillet
