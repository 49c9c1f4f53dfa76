#pragma once
// Turns a file's bytes into an image. Only the formats the engines use are
// decoded (PNG, JPEG, BMP, GIF, WebP), chosen by what the bytes hold: Qt's
// other readers (SVG among them) can load further files named inside the
// data, so they are never asked. The media type named by the file's ending is
// only tried when the bytes say nothing, since the core's ending fallback may
// hand back another kind of file. A picture whose declared size is beyond the
// limits below is refused before it is decoded.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>

namespace tavrel::ui {

// Far above the engines' largest sheets (tall XP tilesets, big parallaxes),
// and small enough that one picture decodes within 256 MiB.
inline constexpr int kMaxImageSide = 16384;
inline constexpr int64_t kMaxImagePixels = int64_t(64) << 20;

// A null image when the bytes cannot be decoded (never an error). When the
// picture is refused for its size, `refusal` (if given) says so in words.
// `maxBytes`, when given, is the most the decoded picture may take (4 bytes a
// pixel); a larger one is refused before decoding too.
QImage decodeImage(const QByteArray& bytes, const QString& mediaTypeHint, QString* refusal = nullptr,
                   int64_t maxBytes = -1);

}  // namespace tavrel::ui
