// A streaming ZIP writer. Every entry is deflated at level 5 (large entries
// on several threads, see ParallelDeflater) and enciphered with the
// traditional PKWARE cipher; its CRC-32 and sizes follow the data in a data
// descriptor, so nothing is ever seeked back to. Output goes to the file
// through a 4096-byte buffer, from the calling thread only.
//
//   ZipWriter writer(fd, path);
//   writer.BeginEntry("a.txt", password);
//   writer.Write(bytes);              // as often as needed
//   writer.BeginEntry("b.txt", ...);  // ends the previous entry
//   writer.Flush();
//   writer.Finish();                  // central directory and end record
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/ziparchive/output_buffer.h"
#include "plugins/ziparchive/parallel_deflater.h"
#include "plugins/ziparchive/traditional_cipher.h"
#include "plugins/ziparchive/zip_records.h"
#include "shell/base/status.h"

namespace rumo::ziparchive {

class ZipWriter {
 public:
  // Deflate level of every entry.
  static constexpr int kLevel = 5;

  // Writes to `fd` (not owned), starting at offset 0 of an empty file.
  // `path` names the file in error texts. `workers` bounds the deflate
  // threads.
  ZipWriter(int fd, std::string path, size_t workers = ParallelDeflater::DefaultWorkers());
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
  Status EndEntry();
  // Enciphers and emits compressed bytes of the current entry.
  Status EmitCompressed(uint8_t* data, size_t size);
  Status Emit(const uint8_t* data, size_t size);
  Status Fail(Error error);

  OutputBuffer out_;
  ParallelDeflater deflater_;
  ParallelDeflater::Sink sink_;
  std::optional<TraditionalCipher> cipher_;
  std::optional<WrittenEntry> current_;
  std::vector<WrittenEntry> entries_;
  std::optional<Error> failure_;
  bool finished_ = false;
};

}  // namespace rumo::ziparchive
