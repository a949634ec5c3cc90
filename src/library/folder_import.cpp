/*
 * Walks a folder tree depth first and passes each invoice file's path to a callback; the list form
 * just collects those paths. One set of folder identities is shared by the whole recursion and
 * starts empty for each walk. The callback runs on the caller's thread while the folders above the
 * file are still open.
 */
#include "library/folder_import.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <set>
#include <utility>

#include "common/files.h"

namespace quillet {
namespace {

using FolderId = std::pair<dev_t, ino_t>;
struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

bool IsInvoiceName(const char* name) {
  std::string ext = ToUpperAscii(ExtensionOf(name));
  return ext == "PDF" || ext == "OFD";
}

void Walk(const std::string& folder, std::set<FolderId>& visited,
          const std::function<void(const std::string&)>& onFile) {
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  // The folder is entered in the set before its entries are read, so a link inside /a that leads
  // back to /a stops here. Files are not remembered: one reached through two links is reported
  // under both paths.
  if (!visited.insert({st.st_dev, st.st_ino}).second) return;
  DirPtr dir(opendir(folder.c_str()));
  if (!dir) return;
  const std::string prefix = folder == "/" ? folder : folder + "/";
  while (const dirent* entry = readdir(dir.get())) {
    const char* name = entry->d_name;
    if (std::string_view(name) == "." || std::string_view(name) == "..") continue;
    std::string path = prefix + name;
    unsigned char type = entry->d_type;
    // Some file systems report no entry type, so stat has to settle those as well as links.
    if (type == DT_LNK || type == DT_UNKNOWN) {
      // a link counts as what it leads to; a dangling one is skipped
      struct stat target {};
      if (stat(path.c_str(), &target) != 0) continue;
      type = S_ISDIR(target.st_mode) ? DT_DIR : S_ISREG(target.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR) {
      Walk(path, visited, onFile);
    } else if (type == DT_REG && IsInvoiceName(name)) {
      // fifos and devices are never read: opening one would block the caller
      onFile(path);
    }
  }
}

}  // namespace

void WalkInvoiceFolder(const std::string& folder, const std::function<void(const std::string& path)>& onFile) {
  // Trailing slashes go so that paths join with a single one: "/data/in//" becomes "/data/in",
  // while "/" stays.
  std::string root = folder;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  std::set<FolderId> visited;
  Walk(root, visited, onFile);
}

std::vector<std::string> ListInvoiceFiles(const std::string& folder) {
  std::vector<std::string> paths;
  WalkInvoiceFolder(folder, [&paths](const std::string& path) { paths.push_back(path); });
  return paths;
}

}  // namespace quillet
