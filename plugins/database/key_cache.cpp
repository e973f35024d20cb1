#include "plugins/database/key_cache.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace rumo::database {

namespace {

// SQLCipher 4's defaults: they fix the format of every file written.
constexpr int kKdfIterations = 256000;
constexpr off_t kPageSize = 4096;

// The salt is the file's first 16 bytes, once page 1 has been written whole.
template <size_t N>
std::optional<std::array<uint8_t, N>> ReadSalt(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::array<uint8_t, N>> salt;
  struct stat info{};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= kPageSize) {
    std::array<uint8_t, N> bytes{};
    if (::pread(fd, bytes.data(), N, 0) == static_cast<ssize_t>(N)) salt = bytes;
  }
  ::close(fd);
  return salt;
}

void AppendHex(std::string& out, const uint8_t* data, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < size; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 0xf];
  }
}

}  // namespace

KeyCache::~KeyCache() {
  OPENSSL_cleanse(key_.data(), key_.size());
  OPENSSL_cleanse(passphrase_.data(), passphrase_.size());
}

std::string KeyCache::KeyFor(const std::string& path) {
  if (passphrase_.empty()) return {};
  // A passphrase already in raw-key form, a URI or an in-memory database
  // goes to SQLCipher unchanged.
  bool raw = passphrase_.size() >= 2 && (passphrase_[0] == 'x' || passphrase_[0] == 'X') && passphrase_[1] == '\'';
  if (raw || path.rfind("file:", 0) == 0 || path == ":memory:") return passphrase_;
  auto salt = ReadSalt<kSaltSize>(path);
  if (!salt) return passphrase_;

  MutexLock lock(mutex_);
  if (!derived_ || *salt != salt_) {
    if (PKCS5_PBKDF2_HMAC(passphrase_.data(), static_cast<int>(passphrase_.size()), salt->data(),
                          static_cast<int>(salt->size()), kKdfIterations, EVP_sha512(),
                          static_cast<int>(key_.size()), key_.data()) != 1) {
      return passphrase_;
    }
    salt_ = *salt;
    derived_ = true;
  }
  std::string key = "x'";
  AppendHex(key, key_.data(), key_.size());
  AppendHex(key, salt_.data(), salt_.size());
  key += '\'';
  return key;
}

}  // namespace rumo::database
