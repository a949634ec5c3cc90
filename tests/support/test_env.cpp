#include "support/test_env.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace quillet::test {
namespace {
std::string& Root() {
  static std::string root;
  return root;
}
}  // namespace

void SetUpTestFolders() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "quillet-test-XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  if (!made) std::abort();
  Root() = made;
  setenv("QUILLET_DATA_DIR", (Root() + "/data").c_str(), 1);
  setenv("QUILLET_CONFIG_DIR", (Root() + "/config").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::atexit([] {
    if (!std::getenv("QUILLET_KEEP_TEST_DIRS")) {
      std::error_code ec;
      std::filesystem::remove_all(Root(), ec);
    }
  });
}

std::string MakeTempDir(const std::string& hint) {
  static std::atomic<int> counter{0};
  std::string dir = Root() + "/" + hint + "-" + std::to_string(counter++);
  std::filesystem::create_directories(dir);
  return dir;
}

std::optional<std::string> SamplesDir() {
  // The samples sit beside the repository; a worktree or a clone elsewhere finds them at the
  // machine's shared folder.
  const char* env = std::getenv("QUILLET_SAMPLES");
  if (env && *env) {
    std::error_code ec;
    if (!std::filesystem::is_directory(env, ec)) return std::nullopt;
    return std::filesystem::canonical(env, ec).string();
  }
  for (const char* dir : {QUILLET_SAMPLES_DIR, "/work/shared/samples"}) {
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec)) return std::filesystem::canonical(dir, ec).string();
  }
  return std::nullopt;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace quillet::test
