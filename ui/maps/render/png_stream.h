#pragma once
// A PNG written a band of rows at a time, so a picture larger than memory
// would hold whole (a big map at full zoom) is never held whole: each band is
// filtered and compressed as it comes. The bytes depend on the pixels alone.

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tavrel::ui::maps {

class PngStream {
 public:
  // An 8-bit RGBA picture of `width` × `height` pixels.
  static Result<PngStream> start(uint32_t width, uint32_t height);
  PngStream(PngStream&& other) noexcept;
  PngStream& operator=(PngStream&&) = delete;
  PngStream(const PngStream&) = delete;
  PngStream& operator=(const PngStream&) = delete;
  ~PngStream();

  // The next row: width × 4 bytes, R G B A, not premultiplied.
  Status addRow(std::string_view rgba);
  // After the last row: the whole file. Fails when rows are missing.
  Result<std::string> finish();

 private:
  PngStream(uint32_t width, uint32_t height);
  Status deflateSome(int flush);
  void flushChunk(bool force);

  uint32_t width_ = 0, height_ = 0, rows_ = 0;
  bool open_ = false;
  // On the heap: zlib keeps a pointer back to the stream, so it never moves.
  std::unique_ptr<z_stream> zs_;
  std::vector<unsigned char> previous_, filtered_;
  std::string idat_;  // compressed bytes not yet put into a chunk
  std::string out_;
};

}  // namespace tavrel::ui::maps
