/*
 * Turns untrusted file bytes into a QImage through a single Qt reader named in advance.
 * decodeImage sniffs the content first and falls back to the media type hint only when the content
 * is unknown; readAs then opens the bytes with that reader, checks the declared size and only
 * afterwards decodes. Each failure comes back as a null image, and only the two size checks fill
 * in a refusal text.
 */
#include "ui/assets/image_decoding.h"

#include <QBuffer>
#include <QImageReader>

#include "ui/assets/model/asset_lookup.h"

namespace tavrel::ui {
namespace {

// Null for sound and unknown content, which is what lets decodeImage move on to the hint.
const char* formatOf(assets::MediaContent content) {
  switch (content) {
    case assets::MediaContent::Png:
      return "png";
    case assets::MediaContent::Jpeg:
      return "jpeg";
    case assets::MediaContent::Gif:
      return "gif";
    case assets::MediaContent::Bmp:
      return "bmp";
    case assets::MediaContent::Webp:
      return "webp";
    default:
      return nullptr;
  }
}

const char* formatOfMediaType(const QString& mediaType) {
  if (mediaType == QLatin1String("image/jpeg")) return "jpeg";
  if (mediaType == QLatin1String("image/bmp")) return "bmp";
  if (mediaType == QLatin1String("image/webp")) return "webp";
  if (mediaType == QLatin1String("image/gif")) return "gif";
  if (mediaType == QLatin1String("image/png")) return "png";
  return nullptr;
}

QImage readAs(const QByteArray& bytes, const char* format, QString* refusal, int64_t maxBytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer, format);
  // The format given is the one used: no reader of Qt's choosing looks at the data.
  reader.setAutoDetectImageFormat(false);
  reader.setDecideFormatFromContent(false);
  const QSize size = reader.size();
  if (size.isValid()) {
    // Widened before multiplying, because the sides are not yet checked here: 65536 × 65536 would
    // overflow an int.
    const int64_t pixels = int64_t(size.width()) * size.height();
    // Both limits matter: 16384 × 4096 is exactly 64 Mi pixels and passes, while 16384 × 4097
    // fails on the pixel count alone.
    if (size.width() > kMaxImageSide || size.height() > kMaxImageSide || pixels > kMaxImagePixels) {
      if (refusal) {
        *refusal = QStringLiteral(
                       "The picture is too large (%1 × %2 pixels; at most %3 pixels a side and %4 in all)")
                       .arg(size.width())
                       .arg(size.height())
                       .arg(kMaxImageSide)
                       .arg(kMaxImagePixels);
      }
      return {};
    }
    // A negative maxBytes means no budget. Otherwise 1024 × 1024 pixels need 4 MiB, whatever the
    // file's own size.
    if (maxBytes >= 0 && pixels * 4 > maxBytes) {
      if (refusal) {
        *refusal = QStringLiteral("The picture (%1 × %2 pixels) does not fit in the %3 MiB left for pictures")
                       .arg(size.width())
                       .arg(size.height())
                       .arg(maxBytes >> 20);
      }
      return {};
    }
  }
  QImage image;
  if (!reader.read(&image)) return {};
  return image;
}

}  // namespace

QImage decodeImage(const QByteArray& bytes, const QString& mediaTypeHint, QString* refusal,
                   int64_t maxBytes) {
  // Cleared first, so a text left from an earlier call is not taken for this picture's refusal.
  if (refusal) refusal->clear();
  if (bytes.isEmpty()) return {};
  const auto content =
      assets::sniffMedia(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  // Recognised sound stops here; otherwise an image hint would send it to a picture reader.
  if (assets::isAudioContent(content)) return {};
  if (const char* format = formatOf(content)) return readAs(bytes, format, refusal, maxBytes);
  if (const char* hinted = formatOfMediaType(mediaTypeHint)) return readAs(bytes, hinted, refusal, maxBytes);
  return {};
}

}  // namespace tavrel::ui
