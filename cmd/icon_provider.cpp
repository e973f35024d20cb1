/*
 * Finds the window icon on disk and turns it into raw pixels. iconProvider resolves the
 * executable's real path, reads the image beside it into memory and hands the bytes to DecodePng,
 * which drives libspng. Failures travel back as an Error, which iconProvider wraps with the step
 * that failed.
 */
#include "cmd/icon_provider.h"

#include <spng.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "shell/base/executable_path.h"

namespace rumo {

namespace {

struct SpngContextDeleter {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

Error SpngError(int code) { return Error(spng_strerror(code)); }

// An empty file is no error here: it gives an empty vector, which DecodePng then refuses.
Result<std::vector<uint8_t>> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error("open " + path + ": " + std::strerror(errno));
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Error("read " + path + ": " + std::strerror(errno));
  return bytes;
}

}  // namespace

Result<Image> DecodePng(const std::vector<uint8_t>& bytes) {
  std::unique_ptr<spng_ctx, SpngContextDeleter> ctx(spng_ctx_new(0));
  if (!ctx) return Error("out of memory");
  // Refuse images whose declared size would need an absurd buffer.
  spng_set_image_limits(ctx.get(), 4096, 4096);
  spng_set_chunk_limits(ctx.get(), 1 << 20, 16 << 20);
  // libspng keeps a pointer to these bytes instead of copying them, so they must outlive the
  // context.
  if (int r = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size())) return SpngError(r);
  spng_ihdr header{};
  if (int r = spng_get_ihdr(ctx.get(), &header)) return SpngError(r);
  size_t size = 0;
  // RGBA8 takes four bytes per pixel: 64 by 64 needs 16384, and the limits above cap this at 64
  // MiB.
  if (int r = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size)) return SpngError(r);
  Image image;
  image.width = static_cast<int>(header.width);
  image.height = static_cast<int>(header.height);
  image.rgba.resize(size);
  if (int r = spng_decode_image(ctx.get(), image.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS)) {
    return SpngError(r);
  }
  return image;
}

Result<std::vector<Image>> iconProvider() {
  auto executable = ExecutablePath();
  if (!executable) return Error::Wrap("failed to resolve executable path", executable.error());
  // When started through a symlink, the assets are looked up beside the real file, not beside the
  // link.
  auto resolved = ResolveSymlinks(*executable);
  if (!resolved) return Error::Wrap("failed to eval symlinks for executable path", resolved.error());
  std::string path = DirectoryOf(*resolved) + "/assets/icon.png";
  auto bytes = ReadFile(path);
  if (!bytes) return Error::Wrap("failed to open assets/icon.png", bytes.error());
  auto image = DecodePng(*bytes);
  if (!image) return Error::Wrap("failed to decode image", image.error());
  return std::vector<Image>{std::move(*image)};
}

}  // namespace rumo
