#pragma once
// The name of an invoice file that the service stores and serves: its MD5 digest and its type,
// "<32 hex digits>.<ofd|pdf>". The service names its stored files so and the client names the files it
// fetches so; a name from anywhere else is never turned into a path.
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// "<digest>.<extension>" in lower case when the digest is 32 hex digits and the extension is ofd or pdf
// (any case); nullopt otherwise.
std::optional<std::string> StoredFileName(std::string_view digest, std::string_view extension);
// The same check of a whole name ("0a1b….pdf"), or of the last part of a service path ("/upload/0a1b….pdf").
std::optional<std::string> StoredFileNameOf(std::string_view pathOrName);

}  // namespace quillet
