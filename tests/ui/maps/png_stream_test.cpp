// Pictures written a band of rows at a time decode to the very pixels given.

#include "ui/maps/render/png_stream.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {
using tavrel::ui::maps::PngStream;

TEST(PngStream, RowsWrittenOneByOneDecodeToThePixelsGiven) {
  // Odd sizes, every byte value, transparent and half-transparent pixels.
  const int width = 37, height = 23;
  QImage source(width, height, QImage::Format_RGBA8888);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int v = (x * 7 + y * 13) % 256;
      // Alpha cycles by row through 0, 128 and 255, so the colour of fully transparent pixels has
      // to survive as well. At x = 36, y = 22, v is (252 + 286) % 256 = 26 and alpha is 128.
      source.setPixelColor(x, y,
                           QColor(v, 255 - v, (x * y) % 256, (y % 3 == 0) ? 0 : (y % 3 == 1 ? 128 : 255)));
    }
  }
  auto png = PngStream::start(width, height);
  ASSERT_TRUE(png) << png.error();
  for (int y = 0; y < height; ++y) {
    // A row is 37 * 4 = 148 bytes. The length is passed explicitly because the pixels contain zero
    // bytes, which would end a C string early.
    auto added =
        png->addRow(std::string_view(reinterpret_cast<const char*>(source.constScanLine(y)), width * 4));
    ASSERT_TRUE(added) << added.error();
  }
  auto bytes = png->finish();
  ASSERT_TRUE(bytes) << bytes.error();
  QImage decoded;
  ASSERT_TRUE(decoded.loadFromData(QByteArray::fromStdString(*bytes), "PNG"));
  // The decoder chooses its own pixel format, so both images are brought to the same one before
  // comparing.
  decoded = decoded.convertToFormat(QImage::Format_RGBA8888);
  ASSERT_EQ(decoded.size(), source.size());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      ASSERT_EQ(decoded.pixelColor(x, y), source.pixelColor(x, y)) << x << "," << y;

  // The same rows give the same bytes.
  auto again = PngStream::start(width, height);
  ASSERT_TRUE(again);
  for (int y = 0; y < height; ++y)
    ASSERT_TRUE(
        again->addRow(std::string_view(reinterpret_cast<const char*>(source.constScanLine(y)), width * 4)));
  EXPECT_EQ(*again->finish(), *bytes);
}

TEST(PngStream, RefusesRowsThatDoNotFitThePicture) {
  EXPECT_FALSE(PngStream::start(0, 5));
  auto png = PngStream::start(2, 2);
  ASSERT_TRUE(png);
  // A row of two RGBA pixels is 8 bytes, so 7 is one short.
  EXPECT_FALSE(png->addRow(std::string(7, 'x')));
  ASSERT_TRUE(png->addRow(std::string(8, 'x')));
  // A failed finish must leave the stream usable: the missing second row is still accepted after
  // it.
  auto early = png->finish();
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error(), "The picture lacks rows.");
  ASSERT_TRUE(png->addRow(std::string(8, 'y')));
  // The picture is full after two rows. The refused third must not spoil it, so finish still
  // succeeds.
  EXPECT_FALSE(png->addRow(std::string(8, 'z')));
  EXPECT_TRUE(png->finish());
}

}  // namespace
