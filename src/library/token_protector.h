#pragma once
// Protection of the service tokens stored in pim.db, so the database file never holds them readable.
//
// A token is sealed with AES-256-GCM under a random 32-byte key kept in ConfigDir()/token.key (mode
// 0600, created on first use) and stored as base64 of "v1" | 12-byte nonce | ciphertext | 16-byte tag.
// Safe on any thread and across processes (the key file is created atomically).
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// The stored form of the token; an empty token stays empty. nullopt when no key can be had (the
// config folder is not writable or the key file is damaged), so nothing is ever stored in the clear.
std::optional<std::string> ProtectToken(std::string_view token);
// The token back. A value that does not decode and decrypt is returned as it stands, so rows
// written in the clear stay readable.
std::string UnprotectToken(std::string_view stored);
// Where the key lives.
std::string TokenKeyPath();

}  // namespace quillet
