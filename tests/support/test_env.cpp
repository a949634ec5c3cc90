/*
 * Gives a test binary its own temporary root folder and holds the helpers tests use to find
 * samples, write files and run shell commands. SetUpTestFolders must run first: it fills the
 * shared root that MakeTempDir builds on and sets the environment variables. The QR and Python
 * helpers go through the shell and turn a failed command into false or nullopt, so a test can
 * skip.
 */
#include "support/test_env.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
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
  // mkdtemp overwrites the six X characters in this buffer and returns a pointer into it, so the
  // name is copied to Root() before the buffer goes away.
  std::string tmpl = (std::filesystem::temp_directory_path() / "quillet-test-XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  if (!made) std::abort();
  Root() = made;
  setenv("QUILLET_DATA_DIR", (Root() + "/data").c_str(), 1);
  setenv("QUILLET_CONFIG_DIR", (Root() + "/config").c_str(), 1);
  // The last argument 0 keeps a platform the caller has already chosen; the two folders above are
  // overwritten whatever they held.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Root()'s static string was built by the assignment above, before this registration, so at exit
  // the handler runs before that string is destroyed.
  std::atexit([] {
    if (!std::getenv("QUILLET_KEEP_TEST_DIRS")) {
      std::error_code ec;
      std::filesystem::remove_all(Root(), ec);
    }
  });
}

std::string MakeTempDir(const std::string& hint) {
  // One counter serves all hints: asking for "paths" and then "signatures" gives paths-0 and
  // signatures-1.
  static std::atomic<int> counter{0};
  std::string dir = Root() + "/" + hint + "-" + std::to_string(counter++);
  std::filesystem::create_directories(dir);
  return dir;
}

std::optional<std::string> SamplesDir() {
  // $QUILLET_SAMPLES, else the samples folder beside the checkout (../shared/samples), and nothing else.
  const char* env = std::getenv("QUILLET_SAMPLES");
  // An empty variable counts as unset and falls through to the built-in folder. A set one that is
  // no folder gives nullopt without trying the built-in one.
  if (env && *env) {
    std::error_code ec;
    if (!std::filesystem::is_directory(env, ec)) return std::nullopt;
    return std::filesystem::canonical(env, ec).string();
  }
  std::error_code ec;
  if (std::filesystem::is_directory(QUILLET_SAMPLES_DIR, ec))
    return std::filesystem::canonical(QUILLET_SAMPLES_DIR, ec).string();
  return std::nullopt;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::map<std::string, std::string> SampleQrTexts(const std::string& samplesDir) {
  std::map<std::string, std::string> texts;
  std::ifstream in(samplesDir + "/qr.tsv");
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    // Only the first tab splits, so the text may hold further tabs. Lines without a tab are
    // skipped, and a repeated name keeps its last text.
    if (tab != std::string::npos) texts[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return texts;
}

bool ZbarAvailable() { return std::system("command -v zbarimg >/dev/null 2>&1") == 0; }

CommandRun RunCommand(const std::string& command) {
  CommandRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) run.output.append(chunk, got);
  const int status = pclose(pipe);
  // A shell that exits with 3 gives 3; one ended by a signal, or a failed pclose, gives -1.
  run.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::optional<std::string> PythonWithOpenpyxl() {
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    if (RunCommand(std::string(python) + " -c 'import openpyxl' >/dev/null 2>&1").status == 0) return python;
  }
  return std::nullopt;
}

std::optional<std::string> ReadQrFromPng(const std::string& pngPath) {
  // The paths are the tests' own temporary files; quoted for the shell all the same.
  const CommandRun run = RunCommand("zbarimg -q --raw '" + pngPath + "' 2>/dev/null");
  if (run.status != 0) return std::nullopt;
  // For "A\nB\n" this returns "A". Without a newline find gives npos, and substr returns the whole
  // output.
  return run.output.substr(0, run.output.find('\n'));
}

}  // namespace quillet::test
