#pragma once
// The body that uploads an invoice file to the service (/fp/extractcheck, /fp/extract): the compact JSON
// object {"base64": …, "filetype": …, "md5": …}, members in this order, all strings.
#include <optional>
#include <string>

namespace quillet {

struct UploadRecord {
  std::string base64;    // standard base64 with "=" padding of all the file's bytes
  std::string filetype;  // "OFD" or "PDF": the text after the path's last ".", upper case
  std::string md5;       // 32 lowercase hex digits of the bytes
};

// The record of the file at `path`; nullopt when it is empty or cannot be read.
std::optional<UploadRecord> UploadRecordOfFile(const std::string& path);
// The body as UTF-8 JSON (the three values are ASCII, so no conversion is needed).
std::string UploadRecordJson(const UploadRecord& record);

}  // namespace quillet
