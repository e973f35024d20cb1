#include "plugins/ziparchive/zip_writer.h"

#include <openssl/rand.h>

#include <algorithm>
#include <array>

namespace rumo::ziparchive {

namespace {

constexpr size_t kChunkSize = 64 * 1024;

}  // namespace

void ZipWriter::DeflateEnd::operator()(z_stream* s) const {
  deflateEnd(s);
  delete s;
}

ZipWriter::ZipWriter(int fd, std::string path) : out_(fd, std::move(path)), chunk_(kChunkSize) {}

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
  if (Status s = EndEntry(); !s) return s;
  if (name.size() > kMax16) return Fail(Error("zip: entry name too long"));

  if (!deflate_) {
    auto stream = std::unique_ptr<z_stream, DeflateEnd>(new z_stream{});
    // Negative window bits: a raw deflate stream, as ZIP stores it.
    if (deflateInit2(stream.get(), kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      // deflateEnd on a stream that failed to initialise is harmless.
      return Fail(Error("zip: cannot start the deflate stream"));
    }
    deflate_ = std::move(stream);
  } else if (deflateReset(deflate_.get()) != Z_OK) {
    return Fail(Error("zip: cannot reset the deflate stream"));
  }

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
  cipher_->Encrypt(crypt.data(), crypt.size());
  header.insert(header.end(), crypt.begin(), crypt.end());
  entry.compressed_size = crypt.size();

  if (Status s = Emit(header.data(), header.size()); !s) return s;
  current_ = std::move(entry);
  return Status::Ok();
}

Status ZipWriter::Deflate(int flush) {
  z_stream* z = deflate_.get();
  for (;;) {
    z->next_out = chunk_.data();
    z->avail_out = static_cast<uInt>(chunk_.size());
    int rc = deflate(z, flush);
    if (rc == Z_STREAM_ERROR) return Fail(Error("zip: deflate failed"));
    const size_t produced = chunk_.size() - z->avail_out;
    if (produced > 0) {
      cipher_->Encrypt(chunk_.data(), produced);
      current_->compressed_size += produced;
      if (Status s = Emit(chunk_.data(), produced); !s) return s;
    }
    if (flush == Z_FINISH ? rc == Z_STREAM_END : (z->avail_in == 0 && z->avail_out != 0)) break;
  }
  return Status::Ok();
}

Status ZipWriter::Write(std::span<const uint8_t> data) {
  if (failure_) return *failure_;
  if (!current_) return Fail(Error("zip: write outside an entry"));
  current_->crc32 = static_cast<uint32_t>(crc32_z(current_->crc32, data.data(), data.size()));
  current_->uncompressed_size += data.size();
  z_stream* z = deflate_.get();
  // deflate takes at most 4 GiB per call: feed it in slices.
  while (!data.empty()) {
    const size_t slice = std::min<size_t>(data.size(), 1u << 30);
    z->next_in = const_cast<Bytef*>(data.data());
    z->avail_in = static_cast<uInt>(slice);
    if (Status s = Deflate(Z_NO_FLUSH); !s) return s;
    data = data.subspan(slice);
  }
  return Status::Ok();
}

Status ZipWriter::EndEntry() {
  if (!current_) return Status::Ok();
  deflate_->next_in = nullptr;
  deflate_->avail_in = 0;
  if (Status s = Deflate(Z_FINISH); !s) return s;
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
  const uint64_t directory_size = out_.offset() + block.size() - directory_offset;
  AppendEndRecords(block, entries_.size(), directory_offset, directory_size);
  if (Status s = Emit(block.data(), block.size()); !s) return s;
  return Flush();
}

}  // namespace rumo::ziparchive
