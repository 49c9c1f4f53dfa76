// libFuzzer entry for picture files: any bytes, under any of the names the
// engines give pictures, decode to an image within the size limits or to
// nothing.
//
// Built only with clang and TAVREL_FUZZ; tests/ui/assets/image_decoding_test.cpp
// runs the same entry over a few hostile pictures (it renames the entry
// through IMAGE_FUZZ_ENTRY before including this file).

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ui/assets/image_decoding.h"

#ifndef IMAGE_FUZZ_ENTRY
#define IMAGE_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

extern "C" int IMAGE_FUZZ_ENTRY(const uint8_t* data, size_t size) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  for (const char* hint : {"image/png", "image/jpeg", "image/bmp", ""}) {
    const QImage image = tavrel::ui::decodeImage(bytes, QString::fromLatin1(hint));
    if (image.isNull()) continue;
    if (image.width() > tavrel::ui::kMaxImageSide || image.height() > tavrel::ui::kMaxImageSide ||
        int64_t(image.width()) * image.height() > tavrel::ui::kMaxImagePixels)
      std::abort();
  }
  return 0;
}
