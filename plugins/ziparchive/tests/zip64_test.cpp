// ZIP64: the record writer and parser with values past 32 bits, and a real
// archive of more than 65,535 entries read back by the real readers.
#include <fcntl.h>
#include <gtest/gtest.h>

#include "plugins/ziparchive/tests/test_support.h"
#include "plugins/ziparchive/zip_reader.h"
#include "plugins/ziparchive/zip_records.h"
#include "plugins/ziparchive/zip_writer.h"
#include "shell/base/unique_fd.h"

namespace rumo::ziparchive {
namespace {

using test_kit::RunPython;
using test_kit::RunTool;
using test_kit::TempDir;

// The uint64_t operand keeps products such as 5 * kGiB in 64-bit arithmetic.
constexpr uint64_t kGiB = uint64_t{1} << 30;

// One entry to write, with how many of its three values must move to the ZIP64 extra field. The
// 32-bit field of a moved value holds kMax32 instead.
struct Zip64Case {
  const char* name;
  uint64_t uncompressed, compressed, offset;
  size_t extra_fields;  // 8-byte values in the ZIP64 extra field
};

// Checks the written header twice: raw, by position, so that an error shared by writer and parser
// still shows, and then through ParseCentralHeader, which must give back the full 64-bit values.
// The limit lies between kMax32 - 1, which still fits its field, and kMax32, which has to move
// because a reader would take it for the marker.
TEST(Zip64Records, CentralHeaderCarriesExactlyTheOverflowingValues) {
  const Zip64Case cases[] = {
      {"small", 1000, 500, 100, 0},
      {"just below", kMax32 - 1, kMax32 - 1, kMax32 - 1, 0},
      {"all ones is ambiguous", kMax32, 10, 0, 1},
      {"large file", 5 * kGiB, 2 * kGiB, 0, 1},
      {"large both", 5 * kGiB, 4 * kGiB + 7, 0, 2},
      {"far offset", 10, 10, 6 * kGiB, 1},
      {"everything", 9 * kGiB, 8 * kGiB, 7 * kGiB, 3},
  };
  for (const Zip64Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The compressed size comes before the uncompressed one here, the reverse of their order in
    // Zip64Case.
    WrittenEntry w{"name.bin", 0xCAFEBABE, c.compressed, c.uncompressed, c.offset};
    std::vector<uint8_t> bytes;
    AppendCentralHeader(bytes, w);
    // The extra field has a 4-byte header and 8 bytes per value, so "everything" adds 4 + 8 * 3 =
    // 28 bytes. With nothing to carry, the field is left out altogether.
    const size_t extra = c.extra_fields ? 4 + 8 * c.extra_fields : 0;
    ASSERT_EQ(bytes.size(), kCentralHeaderSize + w.name.size() + extra);

    ByteReader header(bytes);
    // Passes the signature (4 bytes) and the version made by (2).
    header.Skip(6);
    EXPECT_EQ(header.U16(), c.extra_fields ? 45 : 20);  // version needed
    // Passes flags, method, time and date (2 bytes apiece) and the CRC (4), which leaves the
    // reader at the compressed size.
    header.Skip(12);
    EXPECT_EQ(header.U32(), c.compressed >= kMax32 ? kMax32 : c.compressed);
    EXPECT_EQ(header.U32(), c.uncompressed >= kMax32 ? kMax32 : c.uncompressed);

    ByteReader r(bytes);
    auto parsed = ParseCentralHeader(r);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->name, w.name);
    EXPECT_EQ(parsed->crc32, w.crc32);
    EXPECT_EQ(parsed->uncompressed_size, c.uncompressed);
    EXPECT_EQ(parsed->compressed_size, c.compressed);
    EXPECT_EQ(parsed->header_offset, c.offset);
    EXPECT_EQ(parsed->version_made_by, 0x0014);
    EXPECT_EQ(r.remaining(), 0u);
  }
}

// A descriptor is 4 + 4 + 4 + 4 = 16 bytes, or 4 + 4 + 8 + 8 = 24 once a size needs 64 bits. Both
// sizes widen together, even the 100 that would fit, while the 6 GiB offset of the small entry has
// no effect because a descriptor holds no offset.
TEST(Zip64Records, DataDescriptorWidensWithTheSizes) {
  std::vector<uint8_t> small, large;
  AppendDataDescriptor(small, {"a", 1, 100, 200, 6 * kGiB});
  AppendDataDescriptor(large, {"a", 1, 100, 5 * kGiB, 0});
  EXPECT_EQ(small.size(), 16u);
  ASSERT_EQ(large.size(), 24u);
  ByteReader r(large);
  EXPECT_EQ(r.U32(), kDataDescriptorSignature);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U64(), 100u);
  EXPECT_EQ(r.U64(), 5 * kGiB);
}

TEST(Zip64Records, EndRecords) {
  struct Case {
    uint64_t count, offset, size;
    bool zip64;
  };
  // The limits differ: a count of 65,535 still goes in the plain end record, but an offset equal
  // to kMax32 already calls for the ZIP64 records.
  const Case cases[] = {
      {0, 0, 0, false},           {65'535, 1000, 3'000'000, false}, {65'536, 1000, 3'000'000, true},
      {3, 5 * kGiB, 150, true},   {3, kMax32, 150, true},           {100'000, 6 * kGiB, 5 * kGiB, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(DirectoryNeeds64(c.count, c.offset, c.size), c.zip64);
    std::vector<uint8_t> bytes;
    AppendEndRecords(bytes, c.count, c.offset, c.size);
    const size_t expected = kEndSize + (c.zip64 ? kZip64EndSize + kZip64LocatorSize : 0);
    ASSERT_EQ(bytes.size(), expected);
    std::span<const uint8_t> all(bytes);

    // The plain end record comes last, whether or not the ZIP64 record and its locator precede it.
    auto end = ParseEndRecord(all.subspan(bytes.size() - kEndSize));
    ASSERT_TRUE(end);
    EXPECT_EQ(end->count, c.count > 0xFFFF ? 0xFFFF : c.count);
    EXPECT_EQ(end->offset, c.offset >= kMax32 ? kMax32 : c.offset);
    EXPECT_EQ(end->size, c.size >= kMax32 ? kMax32 : c.size);
    if (!c.zip64) continue;

    auto locator = ParseZip64Locator(all.subspan(kZip64EndSize, kZip64LocatorSize));
    ASSERT_TRUE(locator);
    // For a directory of 150 bytes at 5 GiB the locator must hold 5 GiB + 150.
    EXPECT_EQ(*locator, c.offset + c.size);  // the record follows the directory
    auto record = ParseZip64EndRecord(all.first(kZip64EndSize));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->count, c.count);
    EXPECT_EQ(record->offset, c.offset);
    EXPECT_EQ(record->size, c.size);
  }
}

// Gives both the name and the content of entry `i`, such as "f65536", so a reader that mixes up
// entries is noticed.
std::string EntryName(int i) {
  std::string name = std::to_string(i);
  name.insert(name.begin(), 'f');
  return name;
}

// An archive with more entries than the end record's 16-bit count holds.
TEST(Zip64Archive, MoreThan65535EntriesReadBackEverywhere) {
  // Cut to 16 bits this count would be 1, so a reader that ignores the ZIP64 record cannot pass.
  constexpr int kEntries = 65'537;
  TempDir tmp;
  const std::string path = tmp / "many.zip";
  {
    // Declared before the writer, which is given the bare descriptor, so that it outlives the
    // writer. The block ends both before a reader opens the path.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    ASSERT_TRUE(fd.valid());
    ZipWriter writer(fd.get(), path);
    for (int i = 0; i < kEntries; ++i) {
      const std::string name = EntryName(i);
      ASSERT_TRUE(writer.BeginEntry(name, "pw"));
      ASSERT_TRUE(writer.Write(std::span(reinterpret_cast<const uint8_t*>(name.data()), name.size())));
    }
    ASSERT_TRUE(writer.Finish());
  }

  auto reader = ZipReader::Open(path);
  ASSERT_TRUE(reader) << reader.error().message();
  ASSERT_EQ((*reader)->entries().size(), size_t{kEntries});
  // The first entry, the first one past what a 16-bit count can cover, and the last.
  for (int i : {0, 65'535, kEntries - 1}) {
    const CentralEntry& e = (*reader)->entries()[i];
    EXPECT_EQ(e.name, EntryName(i));
    auto stream = (*reader)->OpenEntry(e, "pw");
    ASSERT_TRUE(stream);
    // The longest content is the 6 bytes of "f65536", and the test expects a single Read to return
    // it whole.
    uint8_t buffer[32];
    auto n = (*stream)->Read(buffer, sizeof buffer);
    ASSERT_TRUE(n);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), *n), e.name);
  }

  // Python's zipfile finds every entry and deciphers each one.
  auto python = RunPython(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    infos = z.infolist()
    for i in infos:
        assert z.read(i, pwd=b"pw") == i.filename.encode(), i.filename
    print(len(infos))
)", {path});
  // A failed assert in the script ends Python with a nonzero status, and its output then explains
  // the failure.
  EXPECT_EQ(python.status, 0) << python.output;
  EXPECT_EQ(python.output, "65537\n");

  auto unzip = RunTool({"/usr/bin/unzip", "-tqq", "-P", "pw", path});
  EXPECT_EQ(unzip.status, 0) << unzip.output.substr(0, 2000);
  auto sevenzip = RunTool({"/usr/bin/7z", "t", "-ppw", path});
  EXPECT_EQ(sevenzip.status, 0) << sevenzip.output.substr(0, 2000);
  // The exit status alone would not show that 7z saw the full number of entries.
  EXPECT_NE(sevenzip.output.find("Files: 65537"), std::string::npos) << sevenzip.output.substr(0, 2000);
}

}  // namespace
}  // namespace rumo::ziparchive
