#pragma once
// Turns a file's bytes into an image. What the bytes hold decides the decoder;
// the media type named by the file's ending is only tried when the bytes say
// nothing, since the core's ending fallback may hand back another kind of file.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace tavrel::ui {

// A null image when nothing can decode the bytes (never an error).
QImage decodeImage(const QByteArray& bytes, const QString& mediaTypeHint);

}  // namespace tavrel::ui
