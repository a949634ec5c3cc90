#pragma once
// OfdPackage: read access to the zip archive of an OFD document, from a file or from memory.
//
// Entries are looked up by their exact archive name (case-sensitive, no leading "/"). Every size taken
// from the archive is bounded before anything is allocated: an entry larger than kMaxEntrySize, or one
// that inflates to more (or less) than it declares, reads as missing and is listed in cutEntries(). Failures to open
// are written to stderr. Not thread-safe; one package per reader.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

struct zip;

namespace quillet {

class OfdPackage {
 public:
  static constexpr uint64_t kMaxEntrySize = 64ull * 1024 * 1024;
  // XML parts are read whole into a document tree: a real page is a few hundred KB, so a part beyond
  // this is refused rather than parsed.
  static constexpr uint64_t kMaxTextEntrySize = 8ull * 1024 * 1024;
  // A file opens when a zip archive starts within its first kMaxLeadingBytes bytes.
  static constexpr int kMaxLeadingBytes = 49;

  struct EntryInfo {
    uint64_t size = 0;            // uncompressed, as the archive declares it
    uint64_t compressedSize = 0;  // kept for inspection only
    uint64_t index = 0;           // libzip index, so a case-variant twin never stands in for it
  };

  OfdPackage() = default;
  ~OfdPackage();
  OfdPackage(const OfdPackage&) = delete;
  OfdPackage& operator=(const OfdPackage&) = delete;

  // Opens the archive in the file (tolerating up to 49 leading bytes of other data). Once opened, later
  // calls return true and keep the first archive.
  bool OpenFromFile(const std::string& path);
  // Opens the archive held in memory. The bytes are not copied: the caller keeps them alive and unchanged
  // for the package's life.
  bool OpenFromMemory(const void* data, size_t length);

  bool opened() const { return archive_ != nullptr; }
  const std::string& path() const { return path_; }
  // Entry name -> sizes. A package with two entries of one name does not open.
  const std::map<std::string, EntryInfo>& EntryTable() const { return entries_; }

  // The entry as text (the part before its first zero byte), taken from the encoding its XML declaration
  // names (UTF-8 when none) to the active code page. nullopt when the entry is missing, larger than
  // kMaxTextEntrySize, declares an encoding iconv does not know, or yields no bytes.
  std::optional<std::string> ReadTextEntry(const std::string& name);
  // The entry's bytes; nullopt as for ReadTextEntry.
  std::optional<std::string> ReadBinaryEntry(const std::string& name);
  // The whole bytes of a JBIG2 image entry (a name containing ".jb2"). Any other name reads nothing and
  // clears rawWasImage(); a ".jb2" name that is found sets it.
  std::optional<std::string> ReadRawEntry(const std::string& name);
  bool rawWasImage() const { return rawWasImage_; }
  // Entries asked for that could not be read whole: beyond a size bound, or their data ended early, did
  // not inflate or inflated past the size the archive declares. Such a package is damaged.
  const std::set<std::string>& cutEntries() const { return cut_; }

 private:
  bool BuildEntryTable();
  std::optional<std::string> ReadEntry(const std::string& name);

  std::string path_;
  zip* archive_ = nullptr;
  std::map<std::string, EntryInfo> entries_;
  bool rawWasImage_ = false;
  std::set<std::string> cut_;
};

}  // namespace quillet
