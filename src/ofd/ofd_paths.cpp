/*
 * Turns the names that package files use for one another into names of archive entries.
 * ResolveOfdName makes a reference relative to the package root by text alone; OfdEntryNames then
 * looks such a name up in the package's entry table.
 */
#include "ofd/ofd_paths.h"

#include <vector>

#include "ofd/ofd_package.h"
#include "ofd/ofd_readers.h"

namespace quillet {
namespace {

// Folds ASCII letters only; other bytes, such as those of UTF-8 names, stay as they are.
std::string FoldCase(std::string name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return name;
}

}  // namespace

std::string FolderOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// "../Res/a.png" named by "Doc_0/Document.xml" joins to "Doc_0/../Res/a.png" and gives
// "Res/a.png".
std::string ResolveOfdName(const std::string& namingFile, const std::string& reference) {
  std::string ref = reference;
  for (char& c : ref) {
    if (c == '\\') c = '/';
  }
  // Producers pad names with blanks and line breaks inside the element text.
  const size_t first = ref.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  ref = ref.substr(first, ref.find_last_not_of(" \t\r\n") - first + 1);
  const std::string joined = ref[0] == '/' ? ref : FolderOf(namingFile) + ref;
  std::vector<std::string> pieces;
  for (const std::string& piece : SplitTokens(joined, "/")) {
    if (piece == ".") continue;
    if (piece == "..") {
      if (!pieces.empty()) pieces.pop_back();
      continue;
    }
    pieces.push_back(piece);
  }
  std::string name;
  for (const std::string& piece : pieces) name += (name.empty() ? "" : "/") + piece;
  return name;
}

// Keeps a reference, so the package must outlive this object. The folded names are taken once,
// here.
OfdEntryNames::OfdEntryNames(const OfdPackage& package) : package_(package) {
  for (const auto& entry : package.EntryTable()) folded_.emplace(FoldCase(entry.first), entry.first);
}

std::optional<std::string> OfdEntryNames::Find(const std::string& name) const {
  if (name.empty()) return std::nullopt;
  if (package_.EntryTable().count(name)) return name;
  auto found = folded_.find(FoldCase(name));
  if (found == folded_.end()) return std::nullopt;
  return found->second;
}

}  // namespace quillet
