// Reads ZIP archives: the central directory (ZIP64 included, also behind a
// prefix such as a self-extracting stub, and past an entry count that
// wrapped at 65,536) and each entry's data as a stream of uncompressed
// bytes, stored or deflated, plain, traditionally enciphered or WinZip AES
// enciphered. A wrong password is refused when the entry is opened, from
// the traditional header's check byte or the AES password verifier. An
// entry stream checks the CRC-32 (and the AES authentication code) when its
// data ends and only then reports the end; bytes handed out before that are
// unverified.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plugins/ziparchive/traditional_cipher.h"
#include "plugins/ziparchive/winzip_aes.h"
#include "plugins/ziparchive/zip_records.h"
#include "shell/base/status.h"
#include "shell/base/unique_fd.h"

namespace rumo::ziparchive {

class EntryReader;

class ZipReader {
 public:
  // Opens the archive at `path` and reads its central directory.
  static Result<std::unique_ptr<ZipReader>> Open(const std::string& path);

  // The entries in central-directory order.
  const std::vector<CentralEntry>& entries() const { return entries_; }

  // Opens an entry's data. `password` is used only for encrypted entries.
  // The reader must outlive the stream.
  Result<std::unique_ptr<EntryReader>> OpenEntry(const CentralEntry& entry, std::string_view password) const;

 private:
  ZipReader(UniqueFd fd, std::string path, uint64_t size) : fd_(std::move(fd)), path_(std::move(path)), size_(size) {}
  Status ReadAt(uint64_t offset, uint8_t* data, size_t size) const;
  Status ReadDirectory();
  // The ZIP64 end record that the locator at `locator_offset` points to
  // with `recorded`: the location it gives and its own offset.
  Result<std::pair<DirectoryLocation, uint64_t>> ReadZip64EndRecord(uint64_t recorded, uint64_t locator_offset) const;
  // The length of the bytes before the archive, from where its central
  // directory (ending at `directory_end`) actually lies; 0 for none.
  Result<uint64_t> PrefixLength(const DirectoryLocation& loc, uint64_t directory_end) const;

  UniqueFd fd_;
  std::string path_;
  uint64_t size_;
  std::vector<CentralEntry> entries_;

  friend class EntryReader;
};

class EntryReader {
 public:
  ~EntryReader();
  EntryReader(const EntryReader&) = delete;
  EntryReader& operator=(const EntryReader&) = delete;

  // Fills `out` with up to `size` uncompressed bytes and gives their count.
  // 0 means the data ended and every check passed.
  Result<size_t> Read(uint8_t* out, size_t size);

 private:
  friend class ZipReader;
  struct InflateEnd {
    void operator()(z_stream* s) const;
  };

  EntryReader(const ZipReader& archive, const CentralEntry& entry, uint16_t method, uint64_t data_offset,
              uint64_t data_size);
  Status Start(std::string_view password);
  // Reads and deciphers up to `size` bytes of the entry's (compressed) data.
  Result<size_t> ReadRaw(uint8_t* out, size_t size);
  Result<size_t> ReadStored(uint8_t* out, size_t size);
  Result<size_t> ReadDeflated(uint8_t* out, size_t size);
  // Runs once the compressed stream ended: authentication, size and CRC.
  Status Verify();
  // For an AES entry whose data turned out corrupt: deciphers the rest so
  // that a failed authentication is reported before the decoder's error.
  Error PreferAuthenticationError(Error error);

  const ZipReader& archive_;
  const CentralEntry& entry_;
  const uint16_t method_;
  uint64_t position_;    // next compressed byte in the file
  uint64_t remaining_;   // compressed bytes not yet read, auth code excluded
  uint64_t produced_ = 0;
  uint32_t crc_ = 0;
  bool done_ = false;
  std::optional<Error> failure_;

  std::optional<TraditionalCipher> traditional_;
  std::unique_ptr<AesDecryptor> aes_;
  std::unique_ptr<z_stream, InflateEnd> inflate_;
  std::vector<uint8_t> input_;
};

}  // namespace rumo::ziparchive
