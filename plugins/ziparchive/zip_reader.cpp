/*
 * Finds a ZIP archive's central directory from the end of the file, parses it into entries, and
 * streams an entry's data through deciphering, inflating and the final checks. Open runs
 * ReadDirectory before handing out a reader, and OpenEntry runs Start before handing out a stream.
 * Read then goes through ReadStored or ReadDeflated, which both draw on ReadRaw, where the file
 * position advances and bytes are deciphered in order. Streams of one archive share its
 * descriptor, but each keeps its own position. Once a stream has failed or ended, further reads
 * repeat that outcome.
 */
#include "plugins/ziparchive/zip_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace rumo::ziparchive {

namespace {

// The end record may be followed by a comment of up to 65,535 bytes, and
// preceded by the ZIP64 locator.
constexpr size_t kMaxTail = kEndSize + 0xFFFF + kZip64LocatorSize;
constexpr size_t kInputSize = 256 * 1024;

Error FormatError() { return Error(std::string(kErrFormat)); }

Error CorruptDeflate(const char* detail) {
  std::string text = "zip: corrupt deflate data";
  // zlib may leave its message null, so the detail is optional.
  if (detail && *detail) {
    text += ": ";
    text += detail;
  }
  return Error(std::move(text));
}

}  // namespace

// Success means the whole buffer was filled: pread may deliver less than asked, so the loop goes
// on from where it stopped. pread leaves the descriptor's own offset alone, which lets several
// streams interleave their reads.
Status ZipReader::ReadAt(uint64_t offset, uint8_t* data, size_t size) const {
  while (size > 0) {
    ssize_t n = ::pread(fd_.get(), data, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return SystemError("read", path_, errno);
    }
    if (n == 0) return FormatError();  // the file is shorter than its records say
    data += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return Status::Ok();
}

Result<std::unique_ptr<ZipReader>> ZipReader::Open(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return SystemError("open", path, errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return SystemError("stat", path, errno);
  // Opening a directory read-only succeeds, so it is turned away here with the error a read would
  // give.
  if (S_ISDIR(st.st_mode)) return SystemError("read", path, EISDIR);
  std::unique_ptr<ZipReader> reader(new ZipReader(std::move(fd), path, static_cast<uint64_t>(st.st_size)));
  if (Status s = reader->ReadDirectory(); !s) return s.error();
  return reader;
}

Status ZipReader::ReadDirectory() {
  // Also keeps the subtraction of kEndSize from the tail size below from wrapping.
  if (size_ < kEndSize) return FormatError();
  const size_t tail_size = static_cast<size_t>(std::min<uint64_t>(size_, kMaxTail));
  const uint64_t tail_offset = size_ - tail_size;
  std::vector<uint8_t> tail(tail_size);
  if (Status s = ReadAt(tail_offset, tail.data(), tail.size()); !s) return s;

  // The end record is the last signature whose comment fits in the file.
  std::optional<size_t> end_pos;
  // The decrement in the condition makes tail_size - kEndSize the first position tried, so a whole
  // end record fits at every p and the fixed indexes stay in range.
  for (size_t p = tail_size - kEndSize + 1; p-- > 0;) {
    if (tail[p] != 0x50 || tail[p + 1] != 0x4b || tail[p + 2] != 0x05 || tail[p + 3] != 0x06) continue;
    const size_t comment = tail[p + 20] | (tail[p + 21] << 8);
    // With 22-byte end records and a 100-byte tail, a signature at 70 leaves 8 bytes: a comment
    // length of 9 rules it out and the search moves on. Fewer bytes than are left are accepted, so
    // trailing data is tolerated.
    if (p + kEndSize + comment <= tail_size) {
      end_pos = p;
      break;
    }
  }
  if (!end_pos) return FormatError();
  auto location = ParseEndRecord(std::span(tail).subspan(*end_pos));
  if (!location) return location.error();
  DirectoryLocation loc = *location;
  // The directory has to end by here, or by the ZIP64 end record if one is found below.
  uint64_t directory_end = tail_offset + *end_pos;
  bool zip64 = false;

  if (*end_pos >= kZip64LocatorSize) {
    auto record_offset = ParseZip64Locator(std::span(tail).subspan(*end_pos - kZip64LocatorSize));
    // Without a locator the values of the plain end record stand. With one, a ZIP64 record that
    // cannot be found is an error, not a reason to fall back.
    if (record_offset) {
      auto record = ReadZip64EndRecord(*record_offset, directory_end - kZip64LocatorSize);
      if (!record) return record.error();
      loc = record->first;
      directory_end = record->second;
      zip64 = true;
    }
  }

  auto shift = PrefixLength(loc, directory_end);
  if (!shift) return shift.error();
  const uint64_t directory_offset = loc.offset + *shift;
  // The first test keeps the subtraction from wrapping, and together they bound the size by the
  // file before it is used to allocate. The sum above cannot wrap either: with a nonzero shift it
  // equals directory_end - loc.size.
  if (directory_offset > directory_end || loc.size > directory_end - directory_offset) return FormatError();

  std::vector<uint8_t> directory(static_cast<size_t>(loc.size));
  if (Status s = ReadAt(directory_offset, directory.data(), directory.size()); !s) return s;
  // Every header the directory holds is read, whatever the count says:
  // writers without ZIP64 let the end record's 16-bit count wrap beyond
  // 65,535 entries. The count must still agree with what was read.
  ByteReader r(directory);
  // Each header takes at least kCentralHeaderSize bytes, so this is an upper limit that does not
  // depend on the recorded count.
  entries_.reserve(static_cast<size_t>(loc.size / kCentralHeaderSize));
  while (r.remaining() > 0) {
    auto entry = ParseCentralHeader(r);
    if (!entry) return entry.error();
    // An offset that would overflow is pinned to the maximum, which OpenEntry then refuses as
    // lying past the end of the file.
    entry->header_offset = entry->header_offset > kMax64 - *shift ? kMax64 : entry->header_offset + *shift;
    entries_.push_back(std::move(*entry));
  }
  const uint64_t read = entries_.size();
  // For example, 70,000 entries without ZIP64 leave 4,464 in the 16-bit count, and 70,000 & 0xFFFF
  // gives the same.
  if (zip64 ? read != loc.count : (read & kMax16) != loc.count) return FormatError();
  return Status::Ok();
}

Result<std::pair<DirectoryLocation, uint64_t>> ZipReader::ReadZip64EndRecord(uint64_t recorded,
                                                                              uint64_t locator_offset) const {
  // The record is where the locator says, or, in an archive behind a
  // prefix, right before the locator (where it lies unless the archive
  // carries extensible data, which a prefixed one then cannot).
  const uint64_t candidates[] = {recorded, locator_offset >= kZip64EndSize ? locator_offset - kZip64EndSize : kMax64};
  for (uint64_t offset : candidates) {
    // Drops a candidate without room for a full record before the locator, including the kMax64
    // placeholder. A wrong signature further down only moves on to the next candidate, while a
    // failed read ends the search.
    if (offset > locator_offset || locator_offset - offset < kZip64EndSize) continue;
    std::array<uint8_t, kZip64EndSize> record{};
    if (Status s = ReadAt(offset, record.data(), record.size()); !s) return s.error();
    auto location = ParseZip64EndRecord(record);
    if (location) return std::pair(*location, offset);
  }
  return FormatError();
}

Result<uint64_t> ZipReader::PrefixLength(const DirectoryLocation& loc, uint64_t directory_end) const {
  // Bytes before the archive (a self-extracting stub) move the directory
  // and every local header by the same amount: the directory then ends
  // further on than its recorded offset and size say, right where the end
  // records begin. Its first header there confirms the shift.
  if (loc.size == 0 || loc.size > directory_end) return uint64_t{0};
  // With a recorded offset of 1000, a size of 100 and a directory end of 1600, the directory
  // really starts at 1500 and the shift is 500.
  const uint64_t actual = directory_end - loc.size;
  if (actual <= loc.offset || loc.size < 4) return uint64_t{0};
  std::array<uint8_t, 4> signature{};
  if (Status s = ReadAt(actual, signature.data(), signature.size()); !s) return s.error();
  // Without a header there, the gap is not taken for a prefix and the recorded offset is used as
  // it is.
  if (ByteReader(signature).U32() != kCentralHeaderSignature) return uint64_t{0};
  return actual - loc.offset;
}

Result<std::unique_ptr<EntryReader>> ZipReader::OpenEntry(const CentralEntry& entry,
                                                          std::string_view password) const {
  std::array<uint8_t, kLocalHeaderSize> header{};
  if (entry.header_offset > size_ || size_ - entry.header_offset < header.size()) return FormatError();
  if (Status s = ReadAt(entry.header_offset, header.data(), header.size()); !s) return s.error();
  ByteReader r(header);
  if (r.U32() != kLocalHeaderSignature) return FormatError();
  // Skips from byte 4 to the name length at byte 26; the fields between are taken from the central
  // entry instead.
  r.Skip(22);
  const uint64_t name_length = r.U16();
  const uint64_t extra_length = r.U16();
  // The name and extra field lengths must come from the local header, since its extra field can
  // differ in length from the central one.
  const uint64_t data_offset = entry.header_offset + kLocalHeaderSize + name_length + extra_length;
  if (data_offset > size_ || size_ - data_offset < entry.compressed_size) return FormatError();

  uint16_t method = entry.method;
  // For AES entries the method field only marks the encryption; the real compression method is in
  // the AES extra field.
  if (method == kMethodAes) {
    if (!entry.aes) return Error(std::string(kErrAlgorithm));
    method = entry.aes->method;
  }
  // The stream holds references to this reader and to `entry`, so a caller passing its own copy of
  // an entry must keep that alive too.
  std::unique_ptr<EntryReader> stream(new EntryReader(*this, entry, method, data_offset, entry.compressed_size));
  if (Status s = stream->Start(entry.encrypted() ? password : std::string_view()); !s) return s.error();
  return stream;
}

void EntryReader::InflateEnd::operator()(z_stream* s) const {
  inflateEnd(s);
  delete s;
}

EntryReader::EntryReader(const ZipReader& archive, const CentralEntry& entry, uint16_t method,
                         uint64_t data_offset, uint64_t data_size)
    : archive_(archive), entry_(entry), method_(method), position_(data_offset), remaining_(data_size) {}

EntryReader::~EntryReader() = default;

Status EntryReader::Start(std::string_view password) {
  if (method_ != kMethodStored && method_ != kMethodDeflate) return Error(std::string(kErrAlgorithm));

  if (entry_.method == kMethodAes) {
    const size_t salt_size = AesSaltSize(entry_.aes->strength);
    if (salt_size == 0) return Error(std::string(kErrDecryption));
    // Guarantees that the subtraction from remaining_ below cannot wrap.
    if (remaining_ < salt_size + kAesVerifierSize + kAesAuthCodeSize) return FormatError();
    std::array<uint8_t, 16 + kAesVerifierSize> prefix{};
    // The salt and verifier are not enciphered, so they bypass ReadRaw.
    if (Status s = archive_.ReadAt(position_, prefix.data(), salt_size + kAesVerifierSize); !s) return s;
    position_ += salt_size + kAesVerifierSize;
    // Leaving out the authentication code means position_ points right at it once remaining_
    // reaches 0, which Verify relies on. With a 16-byte salt, 2-byte verifier and 10-byte code,
    // 128 compressed bytes leave 100 of data.
    remaining_ -= salt_size + kAesVerifierSize + kAesAuthCodeSize;
    auto aes = AesDecryptor::Create(entry_.aes->strength, password, std::span(prefix).first(salt_size),
                                    std::span(prefix).subspan(salt_size, kAesVerifierSize));
    if (!aes) return aes.error();
    aes_ = std::move(*aes);
  } else if (entry_.encrypted()) {
    // The 12-byte header primes the keys. Its last byte, deciphered, must
    // repeat a byte the writer knew before the data: the high byte of the
    // modification time when a data descriptor follows (the CRC was not
    // known yet), otherwise the high byte of the CRC-32. A wrong password
    // fails here in 255 of 256 cases, before anything is unpacked.
    if (remaining_ < kTraditionalHeaderSize) return FormatError();
    // Must come before ReadRaw, which deciphers the header only if the cipher is set, and so moves
    // the keys on to the first data byte.
    traditional_.emplace(password);
    std::array<uint8_t, kTraditionalHeaderSize> header{};
    auto n = ReadRaw(header.data(), header.size());
    if (!n) return n.error();
    const uint8_t check = (entry_.flags & kFlagDataDescriptor) ? static_cast<uint8_t>(entry_.modified_time >> 8)
                                                                 : static_cast<uint8_t>(entry_.crc32 >> 24);
    if (header.back() != check) return Error(std::string(kErrPassword));
  }

  if (method_ == kMethodDeflate) {
    auto stream = std::unique_ptr<z_stream, InflateEnd>(new z_stream{});
    // Negative window bits select raw deflate, without the zlib header and trailer, as ZIP stores
    // it.
    if (inflateInit2(stream.get(), -MAX_WBITS) != Z_OK) return Error("zip: cannot start the inflate stream");
    inflate_ = std::move(stream);
    input_.resize(static_cast<size_t>(std::min<uint64_t>(remaining_, kInputSize)));
  }
  return Status::Ok();
}

Result<size_t> EntryReader::ReadRaw(uint8_t* out, size_t size) {
  const size_t n = static_cast<size_t>(std::min<uint64_t>(size, remaining_));
  if (n == 0) return size_t{0};
  if (Status s = archive_.ReadAt(position_, out, n); !s) return s.error();
  position_ += n;
  remaining_ -= n;
  if (traditional_) traditional_->Decrypt(out, n);
  if (aes_) aes_->Decrypt(out, n);
  return n;
}

Result<size_t> EntryReader::Read(uint8_t* out, size_t size) {
  if (failure_) return *failure_;
  // A zero `size` gives 0 just as the end does, so only a 0 for a nonempty buffer means that the
  // checks passed.
  if (done_ || size == 0) return size_t{0};
  auto n = method_ == kMethodStored ? ReadStored(out, size) : ReadDeflated(out, size);
  if (!n) {
    failure_ = PreferAuthenticationError(n.error());
    return *failure_;
  }
  return n;
}

Result<size_t> EntryReader::ReadStored(uint8_t* out, size_t size) {
  auto n = ReadRaw(out, size);
  if (!n) return n;
  crc_ = static_cast<uint32_t>(crc32_z(crc_, out, *n));
  produced_ += *n;
  if (produced_ > entry_.uncompressed_size) return FormatError();
  // True in the same call that reads the last bytes, so they are returned only if Verify passes.
  // An empty entry is verified on its first Read.
  if (remaining_ == 0) {
    if (Status s = Verify(); !s) return s.error();
  }
  return n;
}

Result<size_t> EntryReader::ReadDeflated(uint8_t* out, size_t size) {
  z_stream* z = inflate_.get();
  z->next_out = out;
  // Keeps the size within zlib's uInt; a larger buffer is just filled in part.
  z->avail_out = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
  const uInt wanted = z->avail_out;
  bool ended = false;
  while (z->avail_out > 0) {
    // Input left over from one call stays in input_ for the next, so it is refilled only once zlib
    // has used it up.
    if (z->avail_in == 0 && remaining_ > 0) {
      auto n = ReadRaw(input_.data(), input_.size());
      if (!n) return n;
      z->next_in = input_.data();
      z->avail_in = static_cast<uInt>(*n);
    }
    const uInt before_in = z->avail_in;
    const uInt before_out = z->avail_out;
    int rc = inflate(z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      ended = true;
      break;
    }
    if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR) return CorruptDeflate(z->msg);
    if (rc == Z_MEM_ERROR) return Error("zip: out of memory while inflating");
    // Nothing moved and no input is left: the stream is cut short, and without this test the loop
    // would not end.
    if (z->avail_in == before_in && z->avail_out == before_out && remaining_ == 0) {
      return CorruptDeflate("unexpected end of data");
    }
  }
  const size_t n = wanted - z->avail_out;
  crc_ = static_cast<uint32_t>(crc32_z(crc_, out, n));
  produced_ += n;
  // Checked on each call, so data that inflates beyond its declared size fails within one buffer
  // of it.
  if (produced_ > entry_.uncompressed_size) return FormatError();
  if (ended) {
    if (Status s = Verify(); !s) return s.error();
  }
  return n;
}

Status EntryReader::Verify() {
  // Set first so that PreferAuthenticationError passes on the errors found here unchanged.
  done_ = true;
  if (aes_) {
    // Bytes after the end of the deflate stream are authenticated too.
    std::vector<uint8_t> scratch(std::min<uint64_t>(remaining_, kInputSize));
    while (remaining_ > 0) {
      auto n = ReadRaw(scratch.data(), scratch.size());
      if (!n) return n.error();
    }
    std::array<uint8_t, kAesAuthCodeSize> code{};
    // The code is checked before size and CRC, so altered data is reported as an authentication
    // failure.
    if (Status s = archive_.ReadAt(position_, code.data(), code.size()); !s) return s;
    if (!aes_->Authenticate(code)) return Error(std::string(kErrAuthentication));
  }
  if (produced_ != entry_.uncompressed_size) return FormatError();
  // AE-2 entries record no CRC-32: the authentication code stands for it.
  const bool has_crc = !(aes_ && entry_.aes->vendor_version == 2);
  if (has_crc && crc_ != entry_.crc32) return Error(std::string(kErrChecksum));
  return Status::Ok();
}

Error EntryReader::PreferAuthenticationError(Error error) {
  // Without AES there is nothing to authenticate, and with done_ set Verify has already run.
  if (!aes_ || done_) return error;
  done_ = true;
  std::vector<uint8_t> scratch(std::min<uint64_t>(remaining_, kInputSize));
  while (remaining_ > 0) {
    auto n = ReadRaw(scratch.data(), scratch.size());
    // If the rest cannot be read, the original error stands.
    if (!n) return error;
  }
  std::array<uint8_t, kAesAuthCodeSize> code{};
  if (!archive_.ReadAt(position_, code.data(), code.size())) return error;
  if (!aes_->Authenticate(code)) return Error(std::string(kErrAuthentication));
  return error;
}

}  // namespace rumo::ziparchive
