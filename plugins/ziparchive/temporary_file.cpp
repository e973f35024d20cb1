/*
 * Draws eight random bytes, writes them as 16 hex digits after the prefix and tries to create a
 * file of that name, drawing again while the name is taken. The name check accepts just that
 * shape.
 */
#include "plugins/ziparchive/temporary_file.h"

#include <fcntl.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstdio>

namespace rumo::ziparchive {

Result<TemporaryFile> CreateTemporary(int dir_fd, std::string_view prefix, mode_t mode, const std::string& target) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    uint8_t random[8];
    if (RAND_bytes(random, sizeof random) != 1) return Error("zip: cannot draw random bytes");
    char digits[17];
    std::snprintf(digits, sizeof digits, "%02x%02x%02x%02x%02x%02x%02x%02x", random[0], random[1], random[2],
                  random[3], random[4], random[5], random[6], random[7]);
    std::string name = std::string(prefix) + digits;
    // O_EXCL makes an existing name fail with EEXIST instead of being opened, which the retry
    // depends on.
    UniqueFd fd(::openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.valid()) return TemporaryFile{std::move(fd), std::move(name)};
    // Other errors, such as a missing directory, would not go away with a new name.
    if (errno != EEXIST) return SystemError("open", target, errno);
  }
  return SystemError("open", target, EEXIST);
}

bool IsTemporaryName(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() != prefix.size() + 16) return false;
  for (char c : name.substr(prefix.size())) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace rumo::ziparchive
