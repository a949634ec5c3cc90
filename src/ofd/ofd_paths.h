#pragma once
// Names inside an OFD package: a file named by another file, and the archive entry that holds it.
//
// A name starting with "/" is taken from the package root; any other is relative to the folder of the
// file that names it. Producers write names whose case differs from the archive's ("TPLS/Tpl_0" for
// "Tpls/Tpl_0"), so an entry is found by its exact name first and then by one case-insensitive match.
#include <map>
#include <optional>
#include <string>

namespace quillet {

class OfdPackage;

// The archive name `reference` stands for when the file `namingFile` (an archive name) names it: "." and
// ".." pieces are resolved (".." never climbs above the root) and backslashes count as slashes. An empty
// reference gives "".
std::string ResolveOfdName(const std::string& namingFile, const std::string& reference);
// The folder part of an archive name, with its trailing "/" ("" for a name at the root).
std::string FolderOf(const std::string& name);

// The package's entry names, for lookups by exact name and then by case-insensitive name.
class OfdEntryNames {
 public:
  explicit OfdEntryNames(const OfdPackage& package);
  // The entry's real name; nullopt when neither lookup finds one.
  std::optional<std::string> Find(const std::string& name) const;

 private:
  const OfdPackage& package_;
  std::map<std::string, std::string> folded_;  // lower-case name -> first entry name of that spelling
};

}  // namespace quillet
