// Byte layouts of the ZIP records (APPNOTE 4.3): the headers the writer
// emits and the parsing of the central directory the reader relies on.
// All multi-byte fields are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/base/status.h"

namespace rumo::ziparchive {

inline constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
inline constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
inline constexpr uint32_t kDataDescriptorSignature = 0x08074b50;
inline constexpr uint32_t kEndSignature = 0x06054b50;
inline constexpr uint32_t kZip64EndSignature = 0x06064b50;
inline constexpr uint32_t kZip64LocatorSignature = 0x07064b50;

inline constexpr size_t kLocalHeaderSize = 30;
inline constexpr size_t kCentralHeaderSize = 46;
inline constexpr size_t kEndSize = 22;
inline constexpr size_t kZip64EndSize = 56;
inline constexpr size_t kZip64LocatorSize = 20;

inline constexpr uint16_t kZip64ExtraId = 0x0001;
inline constexpr uint16_t kAesExtraId = 0x9901;

inline constexpr uint16_t kMethodStored = 0;
inline constexpr uint16_t kMethodDeflate = 8;
inline constexpr uint16_t kMethodAes = 99;

inline constexpr uint16_t kFlagEncrypted = 0x0001;
inline constexpr uint16_t kFlagDataDescriptor = 0x0008;
inline constexpr uint16_t kFlagUtf8 = 0x0800;

inline constexpr uint32_t kMax32 = 0xFFFFFFFF;
inline constexpr uint16_t kMax16 = 0xFFFF;
inline constexpr uint64_t kMax64 = ~uint64_t{0};

// The reader's error texts.
inline constexpr std::string_view kErrFormat = "zip: not a valid zip file";
inline constexpr std::string_view kErrAlgorithm = "zip: unsupported compression algorithm";
inline constexpr std::string_view kErrChecksum = "zip: checksum error";
inline constexpr std::string_view kErrPassword = "zip: incorrect password";
inline constexpr std::string_view kErrAuthentication = "zip: authentication failed";
inline constexpr std::string_view kErrDecryption = "zip: decryption error";

// Appends little-endian fields to a byte vector.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}
  void U16(uint16_t v) { Le(v, 2); }
  void U32(uint32_t v) { Le(v, 4); }
  void U64(uint64_t v) { Le(v, 8); }
  void Bytes(std::string_view s) { out_.insert(out_.end(), s.begin(), s.end()); }

 private:
  void Le(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  std::vector<uint8_t>& out_;
};

// Reads little-endian fields from a byte span. Reading past the end sets a
// sticky failure and yields zeros; callers check ok() once at the end.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}
  uint16_t U16() { return static_cast<uint16_t>(Le(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Le(4)); }
  uint64_t U64() { return Le(8); }
  std::string_view Bytes(size_t n);
  void Skip(size_t n) { Bytes(n); }

  bool ok() const { return ok_; }
  size_t remaining() const { return data_.size() - pos_; }
  size_t position() const { return pos_; }

 private:
  uint64_t Le(int n);
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// What the writer knows of an entry once its data is complete.
struct WrittenEntry {
  std::string name;
  uint32_t crc32 = 0;
  uint64_t compressed_size = 0;    // encryption header included
  uint64_t uncompressed_size = 0;
  uint64_t header_offset = 0;      // offset of the local header
};

// Whether a value no longer fits its 32-bit field. The all-ones value is
// included: readers take it as "look in the ZIP64 extra field".
inline bool Needs64(uint64_t v) { return v >= kMax32; }
// Whether the entry's sizes need 8-byte fields in its data descriptor.
inline bool SizesNeed64(const WrittenEntry& e) {
  return Needs64(e.compressed_size) || Needs64(e.uncompressed_size);
}
// Whether the central directory header needs the ZIP64 extra field.
inline bool EntryNeeds64(const WrittenEntry& e) { return SizesNeed64(e) || Needs64(e.header_offset); }

// The general-purpose flags the writer gives an entry named `name`:
// encrypted, with a data descriptor, and marked as UTF-8 when the name is
// UTF-8 that is not plain ASCII.
uint16_t WriterFlags(std::string_view name);
// The "version made by" of such an entry: MS-DOS, or VFAT when its name is
// flagged as UTF-8 (see zip_records.cpp).
uint16_t WriterMadeBy(std::string_view name);

// Local header of an encrypted, deflated entry whose CRC and sizes follow in
// a data descriptor: time, date, CRC and sizes 0, no extra field.
void AppendLocalHeader(std::vector<uint8_t>& out, std::string_view name);
// Data descriptor with its signature; 8-byte sizes when the sizes need them.
void AppendDataDescriptor(std::vector<uint8_t>& out, const WrittenEntry& entry);
// Central directory header, with the ZIP64 extra field holding exactly the
// values that overflow their 32-bit fields.
void AppendCentralHeader(std::vector<uint8_t>& out, const WrittenEntry& entry);
// The end records for a central directory of `count` headers, `size` bytes
// long, starting at `offset`: the ZIP64 end record and locator first when
// needed, then the end-of-central-directory record with an empty comment.
void AppendEndRecords(std::vector<uint8_t>& out, uint64_t count, uint64_t offset, uint64_t size);
// Whether the central directory needs the ZIP64 end records.
bool DirectoryNeeds64(uint64_t count, uint64_t offset, uint64_t size);

// WinZip AES parameters from extra field 0x9901.
struct AesExtra {
  uint16_t vendor_version = 0;  // 1 = AE-1, 2 = AE-2
  uint8_t strength = 0;         // 1, 2, 3 = AES-128, -192, -256
  uint16_t method = 0;          // the compression method of the plaintext
};

// One central directory header, with ZIP64 values applied.
struct CentralEntry {
  std::string name;
  uint16_t version_made_by = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t modified_time = 0;  // MS-DOS time
  uint32_t crc32 = 0;
  uint64_t compressed_size = 0;
  uint64_t uncompressed_size = 0;
  uint64_t header_offset = 0;
  uint32_t external_attributes = 0;
  std::optional<AesExtra> aes;

  uint8_t host_system() const { return static_cast<uint8_t>(version_made_by >> 8); }
  bool encrypted() const { return flags & kFlagEncrypted; }
};

// Where the central directory lies, from the end records.
struct DirectoryLocation {
  uint64_t count = 0;
  uint64_t size = 0;
  uint64_t offset = 0;
};

// Parses the end-of-central-directory record at the start of `end` (22 bytes
// or more). Fails with kErrFormat on a bad signature.
Result<DirectoryLocation> ParseEndRecord(std::span<const uint8_t> end);
// Parses a ZIP64 locator (20 bytes) and gives the ZIP64 end record's offset;
// nullopt when the bytes are no locator.
std::optional<uint64_t> ParseZip64Locator(std::span<const uint8_t> locator);
// Parses the ZIP64 end record (56 bytes or more).
Result<DirectoryLocation> ParseZip64EndRecord(std::span<const uint8_t> record);
// Parses one central directory header at the reader's position.
Result<CentralEntry> ParseCentralHeader(ByteReader& reader);

}  // namespace rumo::ziparchive
