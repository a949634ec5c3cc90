/*
 * Places the data and settings folders, creates them and closes them to other users. Resolve tries
 * the override, then the XDG folder, then the home folder. Nothing is cached, so each DataDir or
 * ConfigDir call reads the environment and checks the folder again. AppFoldersProblem repeats the
 * same tests without creating anything, so the two must change together.
 */
#include "app_paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace quillet {
namespace {
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : "";
}

// The XDG folders count only as absolute paths.
std::string XdgBase(const char* name) {
  std::string base = Env(name);
  return base.empty() || base[0] != '/' ? std::string() : base;
}

// The override is used as it stands, while the other bases get "/quillet" added:
// XDG_DATA_HOME=/srv/d gives /srv/d/quillet.
std::string Resolve(const char* override, const char* xdg, const char* fallback) {
  std::string dir = Env(override);
  if (dir.empty()) {
    std::string base = XdgBase(xdg);
    if (base.empty()) {
      const std::string home = HomeDir();
      if (home.empty()) return {};
      base = home + fallback;
    }
    dir = base + "/quillet";
  }
  // A folder left open to others (made by an older version, or by hand) holds the library and the token key.
  if (MakeDirs(dir)) MakeFolderPrivate(dir);
  return dir;
}
}  // namespace

std::string HomeDir() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  // sysconf returns -1 when the system sets no limit, hence the fixed size.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir) return {};
  home = found->pw_dir;
  // "/" and "/nonexistent" are what system accounts get: no home of their own.
  if (home.empty() || home[0] != '/' || home == "/") return {};
  struct stat st {};
  if (stat(home.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return home;
}

std::string AppFoldersProblem() {
  // A home folder matters only if at least one of the two folders has no place of its own.
  const bool dataPlaced = !Env("QUILLET_DATA_DIR").empty() || !XdgBase("XDG_DATA_HOME").empty();
  const bool configPlaced = !Env("QUILLET_CONFIG_DIR").empty() || !XdgBase("XDG_CONFIG_HOME").empty();
  if ((dataPlaced && configPlaced) || !HomeDir().empty()) return {};
  return "找不到当前用户的主目录（HOME 未设置，系统中也没有该用户的主目录），无法保存数据和设置。"
         "请设置 HOME，或用 QUILLET_DATA_DIR 和 QUILLET_CONFIG_DIR 指定文件夹。";
}

bool MakeFolderPrivate(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (st.st_uid != geteuid()) return false;
  // The mask takes in the setuid, setgid and sticky bits, so 02700 is also reset to 0700.
  if ((st.st_mode & 07777) == S_IRWXU) return true;
  return chmod(path.c_str(), S_IRWXU) == 0;
}

bool MakeDirs(const std::string& path) {
  if (path.empty()) return false;
  // Starts at 1 to step over a leading slash: "/a/b" makes "/a", then "/a/b". EEXIST may also mean
  // a plain file, which the final stat rules out.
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
  // readlink writes no terminating zero, so the length comes from n.
  std::string exe(buf, size_t(n));
  size_t slash = exe.rfind('/');
  return slash == std::string::npos ? "." : exe.substr(0, slash);
}

}  // namespace quillet
