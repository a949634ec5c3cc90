#include "app_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace quillet {
namespace {
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : "";
}

std::string Home() {
  std::string home = Env("HOME");
  return home.empty() ? "/tmp" : home;
}

std::string Resolve(const char* override, const char* xdg, const char* fallback) {
  std::string dir = Env(override);
  if (dir.empty()) {
    std::string base = Env(xdg);
    dir = (base.empty() ? Home() + fallback : base) + "/quillet";
  }
  MakeDirs(dir);
  return dir;
}
}  // namespace

bool MakeDirs(const std::string& path) {
  if (path.empty()) return false;
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      std::string part = path.substr(0, i);
      if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
  }
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string DataDir() { return Resolve("QUILLET_DATA_DIR", "XDG_DATA_HOME", "/.local/share"); }
std::string ConfigDir() { return Resolve("QUILLET_CONFIG_DIR", "XDG_CONFIG_HOME", "/.config"); }

std::string ProgramDir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string exe(buf, size_t(n));
  size_t slash = exe.rfind('/');
  return slash == std::string::npos ? "." : exe.substr(0, slash);
}

}  // namespace quillet
