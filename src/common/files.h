#pragma once
// Small file and path helpers. Paths are in the active code page. Safe on any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// The path names something this process may read (a file, a folder, a device ...).
bool FileExists(const std::string& path);
// The path names a regular file (after following links): the only kind documents are read from.
bool IsRegularFile(const std::string& path);
// Size in bytes; 0 when the file cannot be opened or is not a regular file.
uint64_t FileSize(const std::string& path);
// The last "/"-separated component; a backslash is an ordinary file-name character here.
std::string FileNameOf(std::string_view path);
// The text after the last "." of the file name, or empty.
std::string ExtensionOf(std::string_view path);
std::string ToUpperAscii(std::string_view text);

// Whole file, or nullopt when it cannot be read, is not a regular file or is larger than maxBytes.
std::optional<std::string> ReadFileBytes(const std::string& path, uint64_t maxBytes = UINT64_MAX);
// Base64 of the whole file; empty when it cannot be read.
std::string FileToBase64(const std::string& path);
// 32 lowercase hex digits; nullopt (and "fopen <path> failed" on stderr) when the file cannot be read
// or is not a regular file.
std::optional<std::string> FileMd5Hex(const std::string& path);

// Makes a relative path absolute against the current directory (no file-system lookups).
std::string AbsolutePath(const std::string& path);

}  // namespace quillet
