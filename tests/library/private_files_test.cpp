// Who may read the library: pim.db holds invoice names, tax numbers, amounts and the account's phone
// number, and another user of the machine once read them from a data folder that was 0755.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "common/app_paths.h"
#include "library/local_store.h"
#include "support/test_env.h"

namespace quillet {
namespace {

int ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Sets an environment variable (or unsets it, given nullopt) for the life of the object.
class EnvSet {
 public:
  EnvSet(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~EnvSet() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The usual umask, under which SQLite on its own makes 0644 files.
class UmaskSet {
 public:
  explicit UmaskSet(mode_t mask) : old_(umask(mask)) {}
  ~UmaskSet() { umask(old_); }

 private:
  mode_t old_;
};

TEST(PrivateLibrary, FilesAre0600AndTheDataFolder0700) {
  struct Case {
    const char* name;
    int folderMode;        // the data folder as found
    int existingDatabase;  // mode of a pim.db found there; 0: none yet
  } cases[] = {
      {"new library in a 0755 folder", 0755, 0},
      {"new library in a 0775 folder", 0775, 0},
      {"0644 library of an older version", 0755, 0644},
  };
  UmaskSet usual(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = test::MakeTempDir("library") + "/data";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chmod(folder.c_str(), mode_t(c.folderMode)), 0);
    if (c.existingDatabase) {
      test::WriteFile(folder + "/pim.db", "");  // an empty file is an empty database
      ASSERT_EQ(chmod((folder + "/pim.db").c_str(), mode_t(c.existingDatabase)), 0);
    }
    EnvSet data("QUILLET_DATA_DIR", folder);
    LocalStore store;
    ASSERT_EQ(store.DbPath(), folder + "/pim.db");
    ASSERT_TRUE(store.AddFile(std::string(32, '2'), "/tmp/b.pdf", "PDF"));
    EXPECT_TRUE(store.HasFile(std::string(32, '2')));
    EXPECT_EQ(ModeOf(folder), 0700);
    // The WAL and shared-memory files live while the store's idle connection holds the database open.
    for (const char* name : {"/pim.db", "/pim.db-wal", "/pim.db-shm"}) EXPECT_EQ(ModeOf(folder + name), 0600) << name;
  }
}

// A folder named in QUILLET_DATA_DIR that belongs to somebody else (here: the root folder of the
// machine, when the tests do not run as root) is not changed.
TEST(PrivateLibrary, OthersFoldersAreLeftAlone) {
  if (geteuid() == 0) GTEST_SKIP() << "root owns every folder";
  const int before = ModeOf("/");
  EXPECT_FALSE(MakeFolderPrivate("/"));
  EXPECT_EQ(ModeOf("/"), before);
}

TEST(AppFolders, WithoutHomeTheUsersOwnHomeFolderNotTmp) {
  EnvSet home("HOME", std::nullopt);
  passwd* entry = getpwuid(geteuid());
  const std::string expected = entry && entry->pw_dir && std::string(entry->pw_dir) != "/" ? entry->pw_dir : "";
  struct stat st {};
  const bool exists = !expected.empty() && stat(expected.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  EXPECT_EQ(HomeDir(), exists ? expected : "");
  EXPECT_NE(HomeDir(), "/tmp");

  {
    // With nothing else to go by, the data and settings folders are those of that home folder, or none.
    EnvSet data("QUILLET_DATA_DIR", std::nullopt), xdg("XDG_DATA_HOME", "relative/ignored");
    EnvSet config("QUILLET_CONFIG_DIR", std::nullopt), xdgConfig("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(AppFoldersProblem().empty(), exists);
    if (!exists) EXPECT_NE(AppFoldersProblem().find("HOME"), std::string::npos);
  }
  // Folders named outright need no home folder.
  EXPECT_EQ(AppFoldersProblem(), "");
}

}  // namespace
}  // namespace quillet
