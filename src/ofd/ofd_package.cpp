#include "ofd/ofd_package.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>

#include "common/codecs.h"

namespace quillet {
namespace {

// Opens an archive over the source; frees the source when libzip does not take it.
zip_t* OpenFromSource(zip_source_t* source) {
  if (!source) return nullptr;
  zip_error_t error;
  zip_error_init(&error);
  zip_t* archive = zip_open_from_source(source, 0, &error);
  if (!archive) {
    std::fprintf(stderr, "can't open zip from source: %s\n", zip_error_strerror(&error));
    zip_source_free(source);
  }
  zip_error_fini(&error);
  return archive;
}

void ReportSourceError(zip_error_t* error) {
  std::fprintf(stderr, "can't create source: %s\n", zip_error_strerror(error));
}

}  // namespace

OfdPackage::~OfdPackage() {
  if (archive_) zip_discard(archive_);  // read-only: nothing to write back
}

bool OfdPackage::OpenFromFile(const std::string& path) {
  if (archive_) return true;
  // An archive preceded by k bytes of other data opens as the file read from offset k.
  for (int k = 0; k <= kMaxLeadingBytes && !archive_; ++k) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_file_create(path.c_str(), static_cast<zip_uint64_t>(k), -1, &error);
    if (!source) ReportSourceError(&error);
    zip_error_fini(&error);
    archive_ = OpenFromSource(source);
  }
  if (!archive_) return false;
  path_ = path;
  return BuildEntryTable();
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
  return BuildEntryTable();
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
    entries_.emplace(name, info);  // a second entry of the same name keeps the first
  }
  return true;
}

std::optional<std::string> OfdPackage::ReadEntry(const std::string& name) {
  auto it = entries_.find(name);
  if (it == entries_.end()) return std::nullopt;
  const uint64_t declared = it->second.size;
  if (declared == 0 || declared > kMaxEntrySize) return std::nullopt;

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
  if (failed || bytes.empty()) return std::nullopt;
  return bytes;
}

std::optional<std::string> OfdPackage::ReadTextEntry(const std::string& name) {
  auto bytes = ReadEntry(name);
  if (!bytes) return std::nullopt;
  bytes->resize(bytes->find('\0') == std::string::npos ? bytes->size() : bytes->find('\0'));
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
