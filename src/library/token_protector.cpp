/*
 * Encrypts account tokens for storage with AES-256-GCM and decrypts them again, using a random key
 * kept in a file in the settings folder. ProtectToken and UnprotectToken both get the key from
 * TokenKey, which reads the file, creates it when missing and caches the result per path. The
 * stored form is Base64 over version mark, nonce, ciphertext and tag, in that order. Protecting
 * fails with nullopt when no key is usable, while unprotecting returns its input unchanged when it
 * cannot decrypt it.
 */
#include "library/token_protector.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "common/app_paths.h"
#include "common/codecs.h"
#include "common/log.h"

namespace quillet {
namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr char kMagic[] = "v1";
// Leaves out the terminating NUL, which never enters the blob.
constexpr size_t kMagicSize = 2;

using Key = std::array<unsigned char, kKeySize>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Needs exactly `size` bytes: an earlier end of file fails, and one further byte is tried so the
// caller can reject a longer file.
bool ReadAll(int fd, unsigned char* out, size_t size, bool* tooLong) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, out + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += size_t(n);
  }
  unsigned char extra;
  *tooLong = read(fd, &extra, 1) > 0;
  return true;
}

// write() may accept part of the data or be interrupted by a signal, so it is repeated from where
// it stopped.
bool WriteAll(int fd, const unsigned char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

enum class KeyRead { kOk, kMissing, kBroken };

KeyRead ReadKey(const std::string& path, Key* key) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  // TokenKey creates a key for kMissing alone. A file that exists but can't be used, or a symbolic
  // link (refused by O_NOFOLLOW), counts as broken and is never replaced, since tokens may already
  // be encrypted under it.
  if (fd < 0) return errno == ENOENT ? KeyRead::kMissing : KeyRead::kBroken;
  bool tooLong = false;
  bool ok = ReadAll(fd, key->data(), key->size(), &tooLong) && !tooLong;
  close(fd);
  return ok ? KeyRead::kOk : KeyRead::kBroken;
}

// Writes a fresh key to a private temporary file and links it into place: link() fails when another
// thread or process got there first, and then everybody uses that key.
KeyRead CreateKey(const std::string& path, Key* key) {
  // In the same folder as the key, because link() can't cross file systems.
  std::string tmp = path + ".XXXXXX";
  int fd = mkstemp(tmp.data());  // mode 0600
  if (fd < 0) return KeyRead::kBroken;
  Key fresh;
  // Synced before link(), so the final name doesn't appear ahead of the key's bytes.
  bool ok = RAND_bytes(fresh.data(), int(fresh.size())) == 1 && fchmod(fd, 0600) == 0 &&
            WriteAll(fd, fresh.data(), fresh.size()) && fsync(fd) == 0;
  // close() comes first in the condition so that the descriptor is released even after a failure.
  ok = close(fd) == 0 && ok;
  KeyRead result = KeyRead::kBroken;
  if (ok) {
    if (link(tmp.c_str(), path.c_str()) == 0) {
      *key = fresh;
      result = KeyRead::kOk;
    } else if (errno == EEXIST) {
      result = ReadKey(path, key);
    }
  }
  // After a successful link() the key file keeps the data under its own name; this drops just the
  // temporary one.
  unlink(tmp.c_str());
  OPENSSL_cleanse(fresh.data(), fresh.size());
  return result;
}

// The key of the current config folder, read once per process.
std::optional<Key> TokenKey() {
  static std::mutex mutex;
  static std::map<std::string, Key> cache;
  std::string path = TokenKeyPath();
  if (path.empty()) return std::nullopt;
  // Held across reading and creating, so threads of this process don't race to make a key.
  std::lock_guard<std::mutex> lock(mutex);
  auto it = cache.find(path);
  if (it != cache.end()) return it->second;
  Key key;
  KeyRead read = ReadKey(path, &key);
  if (read == KeyRead::kMissing) read = CreateKey(path, &key);
  // Failures aren't cached: the next call tries the file again.
  if (read != KeyRead::kOk) {
    LogLine("library", "token key unusable: " + path);
    return std::nullopt;
  }
  cache[path] = key;
  return key;
}

}  // namespace

std::string TokenKeyPath() {
  // Without a settings folder there is no private place for the key: tokens are then not stored.
  const std::string dir = ConfigDir();
  return dir.empty() ? std::string() : dir + "/token.key";
}

std::optional<std::string> ProtectToken(std::string_view token) {
  // An empty token stays empty and needs no key; nullopt is left to mean failure.
  if (token.empty()) return std::string();
  auto key = TokenKey();
  if (!key) return std::nullopt;
  // GCM ciphertext is as long as its input, so the tag's offset is known beforehand: a 20-byte
  // token makes 2 + 12 + 20 + 16 = 50 bytes.
  std::string blob(kMagicSize + kNonceSize + token.size() + kTagSize, '\0');
  auto* out = reinterpret_cast<unsigned char*>(blob.data());
  std::memcpy(out, kMagic, kMagicSize);
  unsigned char* nonce = out + kMagicSize;
  unsigned char* cipher = nonce + kNonceSize;
  unsigned char* tag = cipher + token.size();
  // A new nonce for each call: repeating one under the same key would break GCM's secrecy and
  // authentication.
  if (RAND_bytes(nonce, int(kNonceSize)) != 1) return std::nullopt;

  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0;
  bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) == 1 &&
            EVP_EncryptUpdate(ctx.get(), nullptr, &len, out, int(kMagicSize)) == 1 &&  // the version as AAD
            EVP_EncryptUpdate(ctx.get(), cipher, &len, reinterpret_cast<const unsigned char*>(token.data()),
                              int(token.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx.get(), cipher + len, &len) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(kTagSize), tag) == 1;
  if (!ok) return std::nullopt;
  return Base64Encode(blob);
}

std::string UnprotectToken(std::string_view stored) {
  auto blob = Base64Decode(stored);
  // The size test also keeps the subtraction for cipherSize from wrapping below zero; exactly 30
  // bytes means an empty ciphertext.
  if (!blob || blob->size() < kMagicSize + kNonceSize + kTagSize || blob->compare(0, kMagicSize, kMagic) != 0)
    return std::string(stored);
  auto key = TokenKey();
  if (!key) return std::string(stored);

  const auto* in = reinterpret_cast<const unsigned char*>(blob->data());
  const unsigned char* nonce = in + kMagicSize;
  const unsigned char* cipher = nonce + kNonceSize;
  size_t cipherSize = blob->size() - kMagicSize - kNonceSize - kTagSize;
  const unsigned char* tag = cipher + cipherSize;

  std::string plain(cipherSize, '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0;
  // The mark is fed in as AAD just as when encrypting, or the tag wouldn't match. The tag must be
  // set before the final call, which does the verification; until that succeeds the decrypted
  // bytes are unauthenticated.
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) == 1 &&
            EVP_DecryptUpdate(ctx.get(), nullptr, &len, in, int(kMagicSize)) == 1 &&
            EVP_DecryptUpdate(ctx.get(), out, &len, cipher, int(cipherSize)) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(kTagSize), const_cast<unsigned char*>(tag)) == 1 &&
            EVP_DecryptFinal_ex(ctx.get(), out + len, &len) == 1;
  // The output may already hold decrypted bytes that failed verification, so it is wiped and not
  // returned.
  if (!ok) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return std::string(stored);
  }
  return plain;
}

}  // namespace quillet
