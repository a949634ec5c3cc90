#include "ofd/ofd_package.h"

#include <iconv.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "common/codecs.h"
#include "common/files.h"
#include "common/log.h"

namespace quillet {
namespace {

// Opens an archive over the source; frees the source when libzip does not take it. `report`: log the
// failure (one line per file, not one per offset tried).
zip_t* OpenFromSource(zip_source_t* source, bool report = true) {
  if (!source) return nullptr;
  zip_error_t error;
  zip_error_init(&error);
  zip_t* archive = zip_open_from_source(source, 0, &error);
  if (!archive) {
    if (report) LogLine("ofd", std::string("can't open zip from source: ") + zip_error_strerror(&error));
    zip_source_free(source);
  }
  zip_error_fini(&error);
  return archive;
}

void ReportSourceError(zip_error_t* error) {
  LogLine("ofd", std::string("can't create source: ") + zip_error_strerror(error));
}

// The encoding an XML part declares in its first line ("" when it declares none): encoding = "name" with
// blanks around the '=' and a name of 1 to 40 letters, digits and ._:- between quotes.
std::string DeclaredEncoding(const std::string& xml) {
  size_t start = xml.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  if (xml.compare(start, 5, "<?xml") != 0) return {};
  const std::string_view declaration = std::string_view(xml).substr(start, 202);
  const size_t end = declaration.find("?>");
  if (end == std::string_view::npos || end > 200) return {};
  const std::string_view d = declaration.substr(0, end);
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  auto quote = [](char c) { return c == '"' || c == '\''; };
  auto nameChar = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == ':' || c == '-';
  };
  constexpr std::string_view kWord = "encoding";
  for (size_t at = d.find(kWord); at != std::string_view::npos; at = d.find(kWord, at + 1)) {
    size_t i = at + kWord.size();
    while (i < d.size() && blank(d[i])) ++i;
    if (i >= d.size() || d[i] != '=') continue;
    ++i;
    while (i < d.size() && blank(d[i])) ++i;
    if (i >= d.size() || !quote(d[i])) continue;
    const size_t from = ++i;
    while (i < d.size() && nameChar(d[i])) ++i;
    if (i > from && i - from <= 40 && i < d.size() && quote(d[i])) return std::string(d.substr(from, i - from));
  }
  return {};
}

bool IsUtf8Name(const std::string& encoding) {
  std::string upper = ToUpperAscii(encoding);
  return upper == "UTF-8" || upper == "UTF8";
}

bool IconvKnows(const std::string& encoding) {
  iconv_t cd = iconv_open("UTF-8", encoding.c_str());
  if (cd == iconv_t(-1)) return false;
  iconv_close(cd);
  return true;
}

}  // namespace

OfdPackage::~OfdPackage() {
  if (archive_) zip_discard(archive_);  // read-only: nothing to write back
}

bool OfdPackage::OpenFromFile(const std::string& path) {
  if (archive_) return true;
  // A device or a pipe would be read for ever.
  if (!IsRegularFile(path)) {
    LogLine("ofd", "not a regular file: " + path);
    return false;
  }
  // An archive preceded by k bytes of other data opens as the file read from offset k.
  for (int k = 0; k <= kMaxLeadingBytes && !archive_; ++k) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_file_create(path.c_str(), static_cast<zip_uint64_t>(k), -1, &error);
    if (!source && k == 0) ReportSourceError(&error);
    zip_error_fini(&error);
    archive_ = OpenFromSource(source, k == 0);
  }
  if (!archive_) return false;
  path_ = path;
  if (BuildEntryTable()) return true;
  zip_discard(archive_);
  archive_ = nullptr;
  return false;
}

bool OfdPackage::OpenFromMemory(const void* data, size_t length) {
  if (archive_) return true;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(data, length, 0, &error);
  if (!source) ReportSourceError(&error);
  zip_error_fini(&error);
  archive_ = OpenFromSource(source);
  if (!archive_) return false;
  if (BuildEntryTable()) return true;
  zip_discard(archive_);
  archive_ = nullptr;
  return false;
}

bool OfdPackage::BuildEntryTable() {
  entries_.clear();
  zip_int64_t count = zip_get_num_entries(archive_, ZIP_FL_UNCHANGED);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), 0);
    if (!name) continue;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
    EntryInfo info;
    info.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    info.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    info.index = static_cast<uint64_t>(i);
    // Two entries of one name show different documents to different readers: refuse the package.
    if (!entries_.emplace(name, info).second) {
      LogLine("ofd", std::string("package refused: the entry name ") + name + " occurs twice");
      entries_.clear();
      return false;
    }
  }
  return true;
}

std::optional<std::string> OfdPackage::ReadEntry(const std::string& name) {
  auto it = entries_.find(name);
  if (it == entries_.end()) return std::nullopt;
  const uint64_t declared = it->second.size;
  if (declared == 0) return std::nullopt;
  if (declared > kMaxEntrySize) {
    LogLine("ofd",
            "part " + name + " refused: " + std::to_string(declared) + " bytes is more than a package entry may hold");
    cut_.insert(name);
    return std::nullopt;
  }

  zip_file_t* file = zip_fopen_index(archive_, it->second.index, 0);
  if (!file) return std::nullopt;
  // Grows with the data that really arrives, so a header that only claims a large size costs nothing.
  std::string bytes;
  char chunk[64 * 1024];
  bool failed = false;
  while (bytes.size() < declared) {
    const uint64_t want = std::min<uint64_t>(sizeof chunk, declared - bytes.size());
    zip_int64_t n = zip_fread(file, chunk, want);
    if (n < 0) {
      failed = true;
      break;
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<size_t>(n));
  }
  // An entry that inflates past its declared size is not what the archive says it is.
  if (!failed && bytes.size() == declared) {
    char extra;
    if (zip_fread(file, &extra, 1) != 0) failed = true;
  }
  zip_fclose(file);
  // Data that ends early, inflates past its size or does not inflate: the part is damaged, not empty.
  if (failed || bytes.size() != declared) {
    LogLine("ofd", "part " + name + " is damaged: it does not inflate to the " + std::to_string(declared) +
                       " bytes it declares");
    cut_.insert(name);
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::string> OfdPackage::ReadTextEntry(const std::string& name) {
  auto it = entries_.find(name);
  if (it != entries_.end() && it->second.size > kMaxTextEntrySize) {
    LogLine("ofd", "part " + name + " refused: " + std::to_string(it->second.size) +
                       " bytes is more than a document part may hold");
    cut_.insert(name);
    return std::nullopt;
  }
  auto bytes = ReadEntry(name);
  if (!bytes) return std::nullopt;
  bytes->resize(bytes->find('\0') == std::string::npos ? bytes->size() : bytes->find('\0'));
  // A part in another encoding (GBK, say) is read as it declares; one iconv does not know is refused.
  const std::string encoding = DeclaredEncoding(*bytes);
  if (!encoding.empty() && !IsUtf8Name(encoding)) {
    if (!IconvKnows(encoding)) {
      LogLine("ofd", "part " + name + " refused: unknown encoding " + encoding);
      return std::nullopt;
    }
    return Utf8ToAnsi(AnsiToUtf8(*bytes, encoding.c_str()));
  }
  return Utf8ToAnsi(*bytes);
}

std::optional<std::string> OfdPackage::ReadBinaryEntry(const std::string& name) { return ReadEntry(name); }

std::optional<std::string> OfdPackage::ReadRawEntry(const std::string& name) {
  rawWasImage_ = false;
  if (name.find(".jb2") == std::string::npos) return std::nullopt;
  auto bytes = ReadEntry(name);
  rawWasImage_ = bytes.has_value();
  return bytes;
}

}  // namespace quillet
