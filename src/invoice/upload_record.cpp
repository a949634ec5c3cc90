#include "invoice/upload_record.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "common/codecs.h"
#include "common/files.h"

namespace quillet {

std::optional<UploadRecord> UploadRecordOfFile(const std::string& path) {
  // Read once: the digest and the base64 describe the same bytes even if the file changes meanwhile.
  std::optional<std::string> bytes = ReadFileBytes(path);
  if (!bytes || bytes->empty()) return std::nullopt;
  return UploadRecord{Base64Encode(*bytes), ToUpperAscii(ExtensionOf(path)), Md5Hex(*bytes)};
}

std::string UploadRecordJson(const UploadRecord& record) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  for (const auto& [key, value] :
       {std::pair{"base64", &record.base64}, {"filetype", &record.filetype}, {"md5", &record.md5}}) {
    w.Key(key);
    w.String(value->data(), rapidjson::SizeType(value->size()));
  }
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace quillet
