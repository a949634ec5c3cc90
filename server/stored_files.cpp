#include "server/stored_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>

#include "common/app_paths.h"
#include "common/stored_file_name.h"

namespace quillet::server {

std::optional<std::string> StoredFiles::Store(const std::string& bytes, const std::string& md5,
                                              const std::string& extension) const {
  const std::optional<std::string> name = StoredFileName(md5, extension);
  if (!name || !MakeDirs(folder_)) return std::nullopt;
  const std::string path = folder_ + "/" + *name;
  if (!Find(*name)) {
    // Written whole under a name of its own first, so a reader never gets half a file.
    static std::atomic<unsigned> counter{0};
    const std::string part = path + ".part-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    {
      std::ofstream out(part, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), std::streamsize(bytes.size()));
      if (!out.flush()) {
        std::remove(part.c_str());
        return std::nullopt;
      }
    }
    if (std::rename(part.c_str(), path.c_str()) != 0) {
      std::remove(part.c_str());
      return std::nullopt;
    }
  }
  return std::string(kStoredFilesRoute) + *name;
}

std::optional<std::string> StoredFiles::Find(const std::string& name) const {
  // Exactly "<md5>.<ofd|pdf>" in lower case: no folder part, no other file of the folder.
  const std::optional<std::string> checked = StoredFileNameOf(name);
  if (!checked || *checked != name) return std::nullopt;
  const std::string path = folder_ + "/" + name;
  struct stat info {};
  // lstat: a link placed in the folder is not followed out of it.
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return path;
}

std::string StoredFilesFolderFor(const std::string& databasePath) { return databasePath + ".files"; }

}  // namespace quillet::server
