// Blocks deflated side by side must join into one valid raw deflate stream
// that inflates to exactly the input, whatever the sizes and write pattern.
#include "plugins/ziparchive/parallel_deflater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "plugins/ziparchive/tests/test_support.h"

namespace rumo::ziparchive {
namespace {

// Inflates a whole raw deflate stream in one call. The negative window bits tell zlib to expect no
// header or checksum, so corruption shows only through the return code, leftover input or the
// caller's comparison.
std::string Inflate(const std::string& compressed, size_t expected_size) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
  // The spare byte lets a stream that yields too much come back longer than expected, and gives
  // zlib room to write even when the expected size is 0.
  std::string out(expected_size + 1, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  z.avail_in = static_cast<uInt>(compressed.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u);  // nothing after the final block
  out.resize(out.size() - z.avail_out);
  inflateEnd(&z);
  return out;
}

TEST(ParallelDeflater, JoinedBlocksInflateToTheInput) {
  constexpr size_t kBlock = ParallelDeflater::kBlockSize;
  const std::string text = test_kit::TextContent(5 * kBlock + 4321, 31);
  const std::string noise = test_kit::RandomContent(3 * kBlock, 32);
  const size_t sizes[] = {0, 1, kBlock - 1, kBlock, kBlock + 1, 2 * kBlock, 5 * kBlock + 17};

  for (size_t workers : {1, 2, 4}) {
    // Reused across sources, sizes and pieces, so each End must leave it ready to start a fresh
    // stream.
    ParallelDeflater deflater(5, workers);  // one deflater for many streams
    for (const std::string* source : {&text, &noise}) {
      for (size_t size : sizes) {
        // The noise is 3 blocks long, so the size of 5 blocks and 17 bytes runs on the text only.
        if (size > source->size()) continue;
        for (size_t piece : {size_t{1000}, kBlock + 7, size_t{1} << 20}) {
          SCOPED_TRACE(::testing::Message() << workers << " workers, " << size << " bytes, pieces of " << piece);
          std::string compressed;
          auto sink = [&](uint8_t* data, size_t n) {
            compressed.append(reinterpret_cast<char*>(data), n);
            return Status::Ok();
          };
          const auto* bytes = reinterpret_cast<const uint8_t*>(source->data());
          // For size 0 this loop makes no Write, and End alone must produce a valid empty stream.
          for (size_t at = 0; at < size; at += piece) {
            ASSERT_TRUE(deflater.Write(std::span(bytes + at, std::min(piece, size - at)), sink));
          }
          ASSERT_TRUE(deflater.End(sink));
          EXPECT_EQ(Inflate(compressed, size), source->substr(0, size));
          // Random bytes hardly shrink, so the ratio is checked on text only, and only past one
          // block.
          if (source == &text && size > kBlock) {
            EXPECT_LT(compressed.size(), size / 2);
          }
        }
      }
    }
  }
}

TEST(ParallelDeflater, SinkFailureStopsTheStream) {
  const std::string text = test_kit::TextContent(10 * ParallelDeflater::kBlockSize, 33);
  ParallelDeflater deflater(5, 2);
  int calls = 0;
  auto sink = [&](uint8_t*, size_t) -> Status {
    // Only the second call fails; later ones would succeed, so an error that is not kept would end
    // in a success here.
    if (++calls == 2) return Error("write /x: No space left on device");
    return Status::Ok();
  };
  Status s = deflater.Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), sink);
  // The failure may surface in Write or not until End, so either may report it.
  if (s) s = deflater.End(sink);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "write /x: No space left on device");
}

}  // namespace
}  // namespace rumo::ziparchive
