// Pictures are decoded only in the engines' formats, chosen by content, and
// refused by their declared size before decoding.

#include "ui/assets/image_decoding.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

// The macro must stand before the include: it gives the fuzz source's entry point the name that
// the last test here calls as an ordinary function.
#define IMAGE_FUZZ_ENTRY imageFuzzEntry
#include "fuzz/image_fuzz.cpp"

namespace {
using tavrel::ui::decodeImage;

// The results of open and save are not checked, so a format Qt has no writer for comes back as an
// empty array.
QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// Bit-by-bit CRC-32 as PNG uses it. The cast keeps a negative char from spreading its sign into
// the upper bits, and 0u - (crc & 1u) is all ones or zero, so the polynomial is mixed in only when
// the low bit was set.
uint32_t crc32Of(const QByteArray& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (char ch : data) {
    crc ^= static_cast<uint8_t>(ch);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// PNG stores its numbers high byte first: 20000 is 0x4E20 and goes out as 00 00 4E 20.
void appendBigEndian(QByteArray& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.append(static_cast<char>((v >> shift) & 0xFF));
}

// A PNG that declares `width` × `height` and holds no pixels at all.
QByteArray pngHeaderOnly(uint32_t width, uint32_t height) {
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  QByteArray chunk("IHDR");
  appendBigEndian(chunk, width);
  appendBigEndian(chunk, height);
  // The explicit length is needed because the literal holds zero bytes, at which a plain C string
  // would end.
  chunk.append(QByteArray("\x08\x06\x00\x00\x00", 5));
  auto addChunk = [&png](const QByteArray& typeAndData) {
    // The length field leaves out the four letters of the type, while the checksum covers them:
    // IHDR has 17 bytes here and declares 13, the empty IDAT declares 0.
    appendBigEndian(png, static_cast<uint32_t>(typeAndData.size() - 4));
    png.append(typeAndData);
    appendBigEndian(png, crc32Of(typeAndData));
  };
  addChunk(chunk);
  addChunk("IDAT");
  addChunk("IEND");
  return png;
}

// Each hint contradicts the bytes, so a decoder that obeyed it would fail. Only the size is
// compared, since JPEG does not keep colours exactly.
TEST(ImageDecoding, DecodesTheEnginesFormatsByContent) {
  QImage image(3, 2, QImage::Format_ARGB32);
  image.fill(QColor(10, 200, 30));
  struct Case {
    const char* format;
    const char* misleadingHint;
  };
  for (const Case& c : {Case{"PNG", "image/jpeg"}, Case{"BMP", "image/png"}, Case{"JPEG", "image/png"}}) {
    const QImage got = decodeImage(encoded(image, c.format), QString::fromLatin1(c.misleadingHint));
    ASSERT_FALSE(got.isNull()) << c.format;
    EXPECT_EQ(got.size(), QSize(3, 2)) << c.format;
  }
}

TEST(ImageDecoding, SvgNamedAsAPictureIsNeverDecoded) {
  // An SVG file named .png that draws a picture from anywhere on the machine.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage outside(8, 8, QImage::Format_ARGB32);
  outside.fill(Qt::red);
  const QString outsidePath = dir.filePath("outside.png");
  // The linked picture really exists, so a null result cannot come from a broken link.
  ASSERT_TRUE(outside.save(outsidePath, "PNG"));
  const QByteArray svg =
      "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='8' "
      "height='8'><image width='8' height='8' xlink:href='" +
      outsidePath.toUtf8() + "'/></svg>";
  for (const char* hint : {"image/png", "image/jpeg", ""}) {
    EXPECT_TRUE(decodeImage(svg, QString::fromLatin1(hint)).isNull()) << hint;
  }
}

TEST(ImageDecoding, AHugeDeclaredSizeIsRefusedBeforeDecoding) {
  struct Case {
    uint32_t width, height;
    bool refused;
  };
  // The first two cases have only 200,000 pixels, so a long side alone is enough for refusal. 9000
  // × 9000 has sides that are shorter but 81,000,000 pixels, while 5792 × 5792, with 33,547,264,
  // must pass the size check.
  for (const Case& c :
       {Case{20000, 10, true}, Case{10, 20000, true}, Case{9000, 9000, true}, Case{5792, 5792, false}}) {
    QString refusal;
    const QImage got = decodeImage(pngHeaderOnly(c.width, c.height), QStringLiteral("image/png"), &refusal);
    EXPECT_TRUE(got.isNull());  // no pixels in the data either way
    EXPECT_EQ(refusal.startsWith(QStringLiteral("The picture is too large (") + QString::number(c.width) +
                                 QStringLiteral(" × ") + QString::number(c.height)),
              c.refused)
        << c.width << "x" << c.height << ": " << refusal.toStdString();
  }
}

TEST(ImageFuzzEntry, CutAndHugePicturesDecodeWithinTheLimitsOrNotAtAll) {
  QImage image(40, 30, QImage::Format_ARGB32);
  image.fill(QColor(1, 2, 3, 200));
  std::vector<QByteArray> inputs = {pngHeaderOnly(20000, 20000), pngHeaderOnly(0, 0), pngHeaderOnly(1, 1)};
  for (const char* format : {"PNG", "BMP", "JPEG", "GIF"}) {
    const QByteArray whole = encoded(image, format);
    inputs.push_back(whole);
    // Cuts after one byte, a quarter, half and all but the last byte stop the input in the
    // signature, the headers or the pixel data.
    for (qsizetype cut : {qsizetype(1), whole.size() / 4, whole.size() / 2, whole.size() - 1})
      inputs.push_back(whole.left(cut));
  }
  for (const QByteArray& input : inputs)
    EXPECT_EQ(imageFuzzEntry(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size())), 0);
}

}  // namespace
