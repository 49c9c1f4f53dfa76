/*
 * Turns rows of RGBA pixels into PNG bytes as they arrive: each row is filtered, fed to zlib, and
 * its compressed bytes gather in idat_ until they fill a chunk in out_. The calls run in order:
 * start, addRow for each row from the top, then finish, which hands over the bytes. open_ says
 * whether this object still holds zlib state to release.
 */
#include "ui/maps/render/png_stream.h"

#include <cstring>
#include <utility>

namespace tavrel::ui::maps {
namespace {

constexpr size_t kChunkBytes = size_t(1) << 18;

void putBigEndian(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// The checksum covers the type and the data but not the length, so `at` is taken after the length
// is written. The pointer is read only after the appends, since they may move the buffer.
void putChunk(std::string& out, const char type[4], std::string_view data) {
  putBigEndian(out, static_cast<uint32_t>(data.size()));
  const size_t at = out.size();
  out.append(type, 4);
  out.append(data);
  const auto* p = reinterpret_cast<const Bytef*>(out.data() + at);
  putBigEndian(out, static_cast<uint32_t>(::crc32(0L, p, static_cast<uInt>(out.size() - at))));
}

}  // namespace

PngStream::PngStream(uint32_t width, uint32_t height)
    : width_(width), height_(height), zs_(std::make_unique<z_stream>()) {}

Result<PngStream> PngStream::start(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || width > (1u << 24) || height > (1u << 31))
    return fail("The picture has no size a PNG can hold.");
  PngStream s(width, height);
  // open_ is set only after this succeeds, so the destructor never ends a stream that zlib did not
  // set up.
  if (::deflateInit(s.zs_.get(), 6) != Z_OK) return fail("The picture could not be compressed.");
  s.open_ = true;
  s.previous_.assign(size_t(width) * 4, 0);
  s.filtered_.resize(size_t(width) * 4 + 1);
  s.out_.append("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  putBigEndian(ihdr, width);
  putBigEndian(ihdr, height);
  ihdr.append("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, adaptive filters, no interlace
  putChunk(s.out_, "IHDR", ihdr);
  return s;
}

// Taking open_ away from the source leaves a single owner to call deflateEnd.
PngStream::PngStream(PngStream&& other) noexcept
    : width_(other.width_),
      height_(other.height_),
      rows_(other.rows_),
      open_(std::exchange(other.open_, false)),
      zs_(std::move(other.zs_)),
      previous_(std::move(other.previous_)),
      filtered_(std::move(other.filtered_)),
      idat_(std::move(other.idat_)),
      out_(std::move(other.out_)) {}

PngStream::~PngStream() {
  if (open_) ::deflateEnd(zs_.get());
}

Status PngStream::deflateSome(int flush) {
  unsigned char buf[1 << 16];
  for (;;) {
    zs_->next_out = buf;
    zs_->avail_out = sizeof buf;
    const int rc = ::deflate(zs_.get(), flush);
    if (rc == Z_STREAM_ERROR) return fail("The picture could not be compressed.");
    idat_.append(reinterpret_cast<const char*>(buf), sizeof buf - zs_->avail_out);
    // Without Z_FINISH, room left in buf means zlib has taken the whole row, so filtered_ may be
    // overwritten by the next one. When finishing, only Z_STREAM_END ends the loop.
    if (flush == Z_FINISH ? rc == Z_STREAM_END : zs_->avail_out != 0) break;
  }
  flushChunk(false);
  return {};
}

// With 600000 bytes waiting, two chunks of 262144 go out and 75712 stay until more arrive or
// `force` writes the short tail.
void PngStream::flushChunk(bool force) {
  while (idat_.size() >= kChunkBytes || (force && !idat_.empty())) {
    const size_t n = std::min(idat_.size(), kChunkBytes);
    putChunk(out_, "IDAT", std::string_view(idat_).substr(0, n));
    idat_.erase(0, n);
  }
}

Status PngStream::addRow(std::string_view rgba) {
  if (!open_ || rows_ >= height_) return fail("The picture has more rows than it said.");
  if (rgba.size() != size_t(width_) * 4) return fail("A row of the picture has the wrong width.");
  // The "up" filter: each byte less the one above it. Maps repeat rows of
  // tiles, so this compresses well and costs one pass.
  const auto* row = reinterpret_cast<const unsigned char*>(rgba.data());
  filtered_[0] = rows_ == 0 ? 0 : 2;
  // Differences wrap at 256: a 5 below a 250 is stored as 11.
  for (size_t i = 0; i < rgba.size(); ++i)
    filtered_[i + 1] = static_cast<unsigned char>(rows_ == 0 ? row[i] : row[i] - previous_[i]);
  // The raw row is kept, not the filtered one, because the next row is subtracted from real pixel
  // values.
  std::memcpy(previous_.data(), row, rgba.size());
  ++rows_;
  zs_->next_in = filtered_.data();
  zs_->avail_in = static_cast<uInt>(filtered_.size());
  return deflateSome(Z_NO_FLUSH);
}

Result<std::string> PngStream::finish() {
  if (!open_) return fail("The picture was already written.");
  if (rows_ != height_) return fail("The picture lacks rows.");
  zs_->next_in = nullptr;
  zs_->avail_in = 0;
  if (auto s = deflateSome(Z_FINISH); !s) return fail(s.error());
  flushChunk(true);
  ::deflateEnd(zs_.get());
  open_ = false;
  putChunk(out_, "IEND", {});
  return std::move(out_);
}

}  // namespace tavrel::ui::maps
