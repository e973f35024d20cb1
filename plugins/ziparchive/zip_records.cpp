#include "plugins/ziparchive/zip_records.h"

#include <algorithm>

#include "plugins/ziparchive/utf8_names.h"

namespace rumo::ziparchive {

namespace {

// "Version needed to extract": 2.0 for deflate and traditional encryption,
// 4.5 once ZIP64 fields are in play.
constexpr uint16_t kVersion20 = 20;
constexpr uint16_t kVersion45 = 45;
// "Version made by": 2.0 on host system 0 (MS-DOS), or 14 (VFAT) for
// entries with UTF-8 names: the same attributes, but Info-ZIP's unzip
// converts the names of MS-DOS entries from the OEM code page whatever bit
// 11 says, and takes those of VFAT entries as they are.
constexpr uint16_t kMadeBy = 0x0014;
constexpr uint16_t kMadeByVfat = 0x0E14;

uint32_t Clamp32(uint64_t v) { return Needs64(v) ? kMax32 : static_cast<uint32_t>(v); }

}  // namespace

std::string_view ByteReader::Bytes(size_t n) {
  if (!ok_ || remaining() < n) {
    ok_ = false;
    pos_ = data_.size();
    return {};
  }
  std::string_view out(reinterpret_cast<const char*>(data_.data() + pos_), n);
  pos_ += n;
  return out;
}

uint64_t ByteReader::Le(int n) {
  std::string_view bytes = Bytes(static_cast<size_t>(n));
  uint64_t v = 0;
  for (size_t i = bytes.size(); i > 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[i - 1]);
  return v;
}

uint16_t WriterFlags(std::string_view name) {
  uint16_t flags = kFlagEncrypted | kFlagDataDescriptor;
  // ASCII names keep the bit clear: they read the same in code page 437.
  if (!IsAscii(name) && IsWellFormedUtf8(name)) flags |= kFlagUtf8;
  return flags;
}

uint16_t WriterMadeBy(std::string_view name) {
  return (WriterFlags(name) & kFlagUtf8) ? kMadeByVfat : kMadeBy;
}

void AppendLocalHeader(std::vector<uint8_t>& out, std::string_view name) {
  ByteWriter w(out);
  w.U32(kLocalHeaderSignature);
  w.U16(kVersion20);
  w.U16(WriterFlags(name));
  w.U16(kMethodDeflate);
  w.U16(0);  // time
  w.U16(0);  // date
  w.U32(0);  // CRC-32, in the data descriptor
  w.U32(0);  // compressed size, likewise
  w.U32(0);  // uncompressed size, likewise
  w.U16(static_cast<uint16_t>(name.size()));
  w.U16(0);  // extra field length
  w.Bytes(name);
}

void AppendDataDescriptor(std::vector<uint8_t>& out, const WrittenEntry& entry) {
  ByteWriter w(out);
  w.U32(kDataDescriptorSignature);
  w.U32(entry.crc32);
  if (SizesNeed64(entry)) {
    w.U64(entry.compressed_size);
    w.U64(entry.uncompressed_size);
  } else {
    w.U32(static_cast<uint32_t>(entry.compressed_size));
    w.U32(static_cast<uint32_t>(entry.uncompressed_size));
  }
}

void AppendCentralHeader(std::vector<uint8_t>& out, const WrittenEntry& entry) {
  // The ZIP64 extra field carries, in this fixed order, only the values whose
  // 32-bit fields hold 0xFFFFFFFF (APPNOTE 4.5.3).
  std::vector<uint8_t> extra;
  if (EntryNeeds64(entry)) {
    std::vector<uint8_t> fields;
    ByteWriter f(fields);
    if (Needs64(entry.uncompressed_size)) f.U64(entry.uncompressed_size);
    if (Needs64(entry.compressed_size)) f.U64(entry.compressed_size);
    if (Needs64(entry.header_offset)) f.U64(entry.header_offset);
    ByteWriter x(extra);
    x.U16(kZip64ExtraId);
    x.U16(static_cast<uint16_t>(fields.size()));
    extra.insert(extra.end(), fields.begin(), fields.end());
  }
  ByteWriter w(out);
  w.U32(kCentralHeaderSignature);
  w.U16(WriterMadeBy(entry.name));
  w.U16(EntryNeeds64(entry) ? kVersion45 : kVersion20);
  w.U16(WriterFlags(entry.name));
  w.U16(kMethodDeflate);
  w.U16(0);  // time
  w.U16(0);  // date
  w.U32(entry.crc32);
  w.U32(Clamp32(entry.compressed_size));
  w.U32(Clamp32(entry.uncompressed_size));
  w.U16(static_cast<uint16_t>(entry.name.size()));
  w.U16(static_cast<uint16_t>(extra.size()));
  w.U16(0);  // comment length
  w.U16(0);  // disk number
  w.U16(0);  // internal attributes
  w.U32(0);  // external attributes
  w.U32(Clamp32(entry.header_offset));
  w.Bytes(entry.name);
  out.insert(out.end(), extra.begin(), extra.end());
}

bool DirectoryNeeds64(uint64_t count, uint64_t offset, uint64_t size) {
  return count > kMax16 || Needs64(offset) || Needs64(size);
}

void AppendEndRecords(std::vector<uint8_t>& out, uint64_t count, uint64_t offset, uint64_t size) {
  ByteWriter w(out);
  if (DirectoryNeeds64(count, offset, size)) {
    const uint64_t record_offset = offset + size;
    w.U32(kZip64EndSignature);
    w.U64(kZip64EndSize - 12);  // size of the rest of the record
    w.U16(kVersion45);          // version made by
    w.U16(kVersion45);          // version needed
    w.U32(0);                   // this disk
    w.U32(0);                   // disk where the directory starts
    w.U64(count);               // entries on this disk
    w.U64(count);               // entries in total
    w.U64(size);
    w.U64(offset);
    w.U32(kZip64LocatorSignature);
    w.U32(0);  // disk holding the ZIP64 end record
    w.U64(record_offset);
    w.U32(1);  // total number of disks
  }
  const uint16_t count16 = count > kMax16 ? kMax16 : static_cast<uint16_t>(count);
  w.U32(kEndSignature);
  w.U16(0);  // this disk
  w.U16(0);  // disk where the directory starts
  w.U16(count16);
  w.U16(count16);
  w.U32(Clamp32(size));
  w.U32(Clamp32(offset));
  w.U16(0);  // comment length
}

Result<DirectoryLocation> ParseEndRecord(std::span<const uint8_t> end) {
  ByteReader r(end);
  if (r.U32() != kEndSignature) return Error(std::string(kErrFormat));
  r.Skip(4);  // disk numbers
  DirectoryLocation loc;
  r.Skip(2);  // entries on this disk
  loc.count = r.U16();
  loc.size = r.U32();
  loc.offset = r.U32();
  if (!r.ok()) return Error(std::string(kErrFormat));
  return loc;
}

std::optional<uint64_t> ParseZip64Locator(std::span<const uint8_t> locator) {
  ByteReader r(locator);
  if (r.U32() != kZip64LocatorSignature) return std::nullopt;
  r.Skip(4);
  uint64_t offset = r.U64();
  if (!r.ok()) return std::nullopt;
  return offset;
}

Result<DirectoryLocation> ParseZip64EndRecord(std::span<const uint8_t> record) {
  ByteReader r(record);
  if (r.U32() != kZip64EndSignature) return Error(std::string(kErrFormat));
  r.Skip(8 + 2 + 2 + 4 + 4);  // record size, versions, disk numbers
  DirectoryLocation loc;
  r.Skip(8);  // entries on this disk
  loc.count = r.U64();
  loc.size = r.U64();
  loc.offset = r.U64();
  if (!r.ok()) return Error(std::string(kErrFormat));
  return loc;
}

namespace {

void ApplyZip64Extra(ByteReader& x, CentralEntry& e, bool need_usize, bool need_csize, bool need_offset) {
  if (need_usize && x.remaining() >= 8) e.uncompressed_size = x.U64();
  if (need_csize && x.remaining() >= 8) e.compressed_size = x.U64();
  if (need_offset && x.remaining() >= 8) e.header_offset = x.U64();
}

}  // namespace

Result<CentralEntry> ParseCentralHeader(ByteReader& r) {
  if (r.U32() != kCentralHeaderSignature) return Error(std::string(kErrFormat));
  CentralEntry e;
  e.version_made_by = r.U16();
  r.Skip(2);  // version needed
  e.flags = r.U16();
  e.method = r.U16();
  e.modified_time = r.U16();
  r.Skip(2);  // date
  e.crc32 = r.U32();
  e.compressed_size = r.U32();
  e.uncompressed_size = r.U32();
  const uint16_t name_length = r.U16();
  const uint16_t extra_length = r.U16();
  const uint16_t comment_length = r.U16();
  r.Skip(2 + 2);  // disk number, internal attributes
  e.external_attributes = r.U32();
  e.header_offset = r.U32();
  e.name = std::string(r.Bytes(name_length));
  std::string_view extra = r.Bytes(extra_length);
  r.Skip(comment_length);
  if (!r.ok()) return Error(std::string(kErrFormat));

  const bool need_usize = e.uncompressed_size == kMax32;
  const bool need_csize = e.compressed_size == kMax32;
  const bool need_offset = e.header_offset == kMax32;
  ByteReader fields({reinterpret_cast<const uint8_t*>(extra.data()), extra.size()});
  while (fields.remaining() >= 4) {
    const uint16_t id = fields.U16();
    const uint16_t size = fields.U16();
    std::string_view body = fields.Bytes(size);
    if (!fields.ok()) break;  // a truncated trailing field is ignored
    ByteReader x({reinterpret_cast<const uint8_t*>(body.data()), body.size()});
    if (id == kZip64ExtraId) {
      ApplyZip64Extra(x, e, need_usize, need_csize, need_offset);
    } else if (id == kAesExtraId && body.size() >= 7) {
      AesExtra aes;
      aes.vendor_version = x.U16();
      x.Skip(2);  // vendor id "AE"
      aes.strength = static_cast<uint8_t>(x.Bytes(1)[0]);
      aes.method = x.U16();
      e.aes = aes;
    }
  }
  return e;
}

}  // namespace rumo::ziparchive
