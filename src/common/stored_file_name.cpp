/*
 * Builds a stored file's name from checked parts only, so no other piece of the input reaches the
 * result. StoredFileNameOf cuts up the last path component and leaves the checks to
 * StoredFileName.
 */
#include "common/stored_file_name.h"

#include <cctype>

namespace quillet {
namespace {

constexpr size_t kDigestLength = 32;

std::string Lower(std::string_view text) {
  std::string out(text);
  // tolower is undefined for negative values, which a plain char may hold.
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::optional<std::string> StoredFileName(std::string_view digest, std::string_view extension) {
  if (digest.size() != kDigestLength) return std::nullopt;
  for (char c : digest)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  const std::string type = Lower(extension);
  if (type != "ofd" && type != "pdf") return std::nullopt;
  return Lower(digest) + "." + type;
}

std::optional<std::string> StoredFileNameOf(std::string_view pathOrName) {
  const size_t slash = pathOrName.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? pathOrName : pathOrName.substr(slash + 1);
  // The first dot splits, so "<digest>.x.pdf" has the type "x.pdf" and is refused.
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  return StoredFileName(name.substr(0, dot), name.substr(dot + 1));
}

}  // namespace quillet
