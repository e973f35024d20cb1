/*
 * Streams encrypted, deflated entries into a ZIP archive and closes it with the central directory.
 * Write feeds plaintext to the CRC and the deflater; the deflater hands compressed bytes to the
 * sink, which enciphers them in place, counts them and passes them to the output buffer. Header
 * offsets are read from that buffer's offset, so headers, data and descriptors must be emitted in
 * archive order. A failure is kept in failure_, and the public calls then return it without
 * writing more.
 */
#include "plugins/ziparchive/zip_writer.h"

#include <openssl/rand.h>
#include <zlib.h>

#include <algorithm>
#include <array>

namespace rumo::ziparchive {

namespace {

// Central directory headers are emitted in batches of about this size.
constexpr size_t kChunkSize = 64 * 1024;

}  // namespace

ZipWriter::ZipWriter(int fd, std::string path, size_t workers)
    : out_(fd, std::move(path)),
      deflater_(kLevel, workers),
      sink_([this](uint8_t* data, size_t size) { return EmitCompressed(data, size); }) {}

// Does not call Finish: a writer dropped early leaves an archive without its central directory.
ZipWriter::~ZipWriter() = default;

Status ZipWriter::Fail(Error error) {
  failure_ = error;
  return error;
}

Status ZipWriter::Emit(const uint8_t* data, size_t size) {
  Status s = out_.Write(data, size);
  if (!s) return Fail(s.error());
  return s;
}

Status ZipWriter::BeginEntry(std::string_view name, std::string_view password) {
  if (failure_) return *failure_;
  if (finished_) return Fail(Error("zip: write to a finished archive"));
  // Must run before the offset is read below, because it still emits the previous entry's last
  // data and descriptor.
  if (Status s = EndEntry(); !s) return s;
  if (name.size() > kMax16) return Fail(Error("zip: entry name too long"));

  WrittenEntry entry;
  entry.name = std::string(name);
  entry.header_offset = out_.offset();
  std::vector<uint8_t> header;
  AppendLocalHeader(header, name);

  // The encryption header: 10 random filler bytes, then the modification
  // time low byte first. With a data descriptor (flag bit 3) the last byte,
  // the time's high byte, is the check byte readers verify; the time is 0.
  std::array<uint8_t, kTraditionalHeaderSize> crypt{};
  if (RAND_bytes(crypt.data(), 10) != 1) return Fail(Error("zip: cannot draw random bytes"));
  cipher_.emplace(password);
  // The cipher's keys advance with each byte, so the header goes through first and the same cipher
  // object carries on into the entry's data.
  cipher_->Encrypt(crypt.data(), crypt.size());
  header.insert(header.end(), crypt.begin(), crypt.end());
  entry.compressed_size = crypt.size();

  if (Status s = Emit(header.data(), header.size()); !s) return s;
  current_ = std::move(entry);
  return Status::Ok();
}

Status ZipWriter::EmitCompressed(uint8_t* data, size_t size) {
  cipher_->Encrypt(data, size);
  current_->compressed_size += size;
  return Emit(data, size);
}

Status ZipWriter::Write(std::span<const uint8_t> data) {
  if (failure_) return *failure_;
  if (!current_) return Fail(Error("zip: write outside an entry"));
  current_->crc32 = static_cast<uint32_t>(crc32_z(current_->crc32, data.data(), data.size()));
  current_->uncompressed_size += data.size();
  Status s = deflater_.Write(data, sink_);
  if (!s) return Fail(s.error());
  return s;
}

Status ZipWriter::EndEntry() {
  if (!current_) return Status::Ok();
  // Pushes the remaining compressed bytes through the sink, which still raises compressed_size;
  // the descriptor can only be built afterwards.
  if (Status s = deflater_.End(sink_); !s) return Fail(s.error());
  std::vector<uint8_t> descriptor;
  AppendDataDescriptor(descriptor, *current_);
  if (Status s = Emit(descriptor.data(), descriptor.size()); !s) return s;
  entries_.push_back(std::move(*current_));
  current_.reset();
  cipher_.reset();
  return Status::Ok();
}

Status ZipWriter::Flush() {
  if (failure_) return *failure_;
  Status s = out_.Flush();
  if (!s) return Fail(s.error());
  return s;
}

Status ZipWriter::Finish() {
  if (failure_) return *failure_;
  if (finished_) return Fail(Error("zip: archive already finished"));
  if (Status s = EndEntry(); !s) return s;
  finished_ = true;

  const uint64_t directory_offset = out_.offset();
  std::vector<uint8_t> block;
  for (const WrittenEntry& entry : entries_) {
    AppendCentralHeader(block, entry);
    if (block.size() >= kChunkSize) {
      if (Status s = Emit(block.data(), block.size()); !s) return s;
      block.clear();
    }
  }
  // The block still holds headers not yet emitted. With the directory at 1000, the offset now at
  // 67000 and 400 bytes in the block, the size is 67000 + 400 - 1000 = 66400.
  const uint64_t directory_size = out_.offset() + block.size() - directory_offset;
  AppendEndRecords(block, entries_.size(), directory_offset, directory_size);
  if (Status s = Emit(block.data(), block.size()); !s) return s;
  return Flush();
}

}  // namespace rumo::ziparchive
