// A streaming ZIP writer. Every entry is deflated at level 5 and enciphered
// with the traditional PKWARE cipher; its CRC-32 and sizes follow the data in
// a data descriptor, so nothing is ever seeked back to. Output goes to the
// file through a 4096-byte buffer.
//
//   ZipWriter writer(fd, path);
//   writer.BeginEntry("a.txt", password);
//   writer.Write(bytes);              // as often as needed
//   writer.BeginEntry("b.txt", ...);  // ends the previous entry
//   writer.Flush();
//   writer.Finish();                  // central directory and end record
#pragma once

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/ziparchive/output_buffer.h"
#include "plugins/ziparchive/traditional_cipher.h"
#include "plugins/ziparchive/zip_records.h"
#include "shell/status.h"

namespace rumo::ziparchive {

class ZipWriter {
 public:
  // Deflate level of every entry.
  static constexpr int kLevel = 5;

  // Writes to `fd` (not owned), starting at offset 0 of an empty file.
  // `path` names the file in error texts.
  ZipWriter(int fd, std::string path);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Ends the current entry, if any, and begins one named `name`, enciphered
  // with `password`.
  Status BeginEntry(std::string_view name, std::string_view password);
  // Adds uncompressed bytes to the current entry.
  Status Write(std::span<const uint8_t> data);
  // Writes out the buffered output.
  Status Flush();
  // Ends the current entry, writes the central directory and the end
  // record, and flushes. The writer takes no more calls after this.
  Status Finish();

 private:
  struct DeflateEnd {
    void operator()(z_stream* s) const;
  };

  Status EndEntry();
  // Runs deflate over the input set on the stream and emits what comes out.
  Status Deflate(int flush);
  Status Emit(const uint8_t* data, size_t size);
  Status Fail(Error error);

  OutputBuffer out_;
  std::unique_ptr<z_stream, DeflateEnd> deflate_;
  std::optional<TraditionalCipher> cipher_;
  std::optional<WrittenEntry> current_;
  std::vector<WrittenEntry> entries_;
  std::vector<uint8_t> chunk_;
  std::optional<Error> failure_;
  bool finished_ = false;
};

}  // namespace rumo::ziparchive
