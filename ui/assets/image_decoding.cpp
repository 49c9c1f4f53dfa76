/*
 * Turns file bytes into an image, trusting the content before the declared media type. The
 * signature picks the format, the hint is used only when the signature names no known image
 * format, and Qt's own detection comes last. A null image means that nothing could be decoded.
 */
#include "ui/assets/image_decoding.h"

#include "ui/assets/model/asset_lookup.h"

namespace tavrel::ui {
namespace {

const char* formatOf(assets::MediaContent content) {
  switch (content) {
    case assets::MediaContent::Png:
      return "PNG";
    case assets::MediaContent::Jpeg:
      return "JPEG";
    case assets::MediaContent::Gif:
      return "GIF";
    case assets::MediaContent::Bmp:
      return "BMP";
    case assets::MediaContent::Webp:
      return "WEBP";
    default:
      // Null sends decodeImage() on to the media type hint.
      return nullptr;
  }
}

const char* formatOfMediaType(const QString& mediaType) {
  if (mediaType == QLatin1String("image/jpeg")) return "JPEG";
  if (mediaType == QLatin1String("image/bmp")) return "BMP";
  if (mediaType == QLatin1String("image/webp")) return "WEBP";
  if (mediaType == QLatin1String("image/gif")) return "GIF";
  if (mediaType == QLatin1String("image/png")) return "PNG";
  return nullptr;
}

}  // namespace

QImage decodeImage(const QByteArray& bytes, const QString& mediaTypeHint) {
  if (bytes.isEmpty()) return {};
  const auto content =
      assets::sniffMedia(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  // Sound data is turned away before any image reader sees it.
  if (assets::isAudioContent(content)) return {};
  QImage image;
  if (const char* format = formatOf(content)) {
    // JPEG bytes hinted as image/png are read as JPEG here; if that fails, the hint is skipped.
    if (image.loadFromData(bytes, format)) return image;
  } else if (const char* hinted = formatOfMediaType(mediaTypeHint)) {
    if (image.loadFromData(bytes, hinted)) return image;
  }
  // Last resort: let Qt's readers recognise the data themselves.
  if (image.loadFromData(bytes)) return image;
  return {};
}

}  // namespace tavrel::ui
