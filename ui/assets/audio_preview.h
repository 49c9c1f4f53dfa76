#pragma once
// Plays one sound preview at a time through Qt Multimedia, straight from the
// file's bytes. MIDI cannot be played here; it is recognised by its header,
// whatever ending the file had.

#include <QBuffer>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class QMediaPlayer;
class QAudioOutput;

namespace tavrel::ui {

class AudioPreview : public QObject {
  Q_OBJECT
 public:
  // Unavailable: the system cannot play sounds (no usable multimedia back end).
  enum class Outcome { Playing, Midi, Empty, Unavailable };

  explicit AudioPreview(QObject* parent = nullptr);
  ~AudioPreview() override;

  // Stops what plays and starts `bytes` (read from `path`). Volume 0..100,
  // pitch 50..150 as on the sliders.
  Outcome play(const QString& path, const QByteArray& bytes, const QString& mediaTypeHint, int volume,
               int pitch);
  void stop();
  bool isPlaying() const { return !playingPath_.isEmpty(); }
  const QString& playingPath() const { return playingPath_; }
  // The file the last play tried to start, kept after it ends.
  const QString& lastStartedPath() const { return lastStarted_; }

  // Change the playing sound at once.
  void setVolume(int volume);
  void setPitch(int pitch);
  double outputVolume() const { return volume_; }
  double playbackRate() const { return rate_; }

 Q_SIGNALS:
  // The sound ended, failed or was stopped.
  void stopped();

 private:
  void ensurePlayer();
  void finish();

  QMediaPlayer* player_ = nullptr;
  QAudioOutput* output_ = nullptr;
  std::unique_ptr<QBuffer> buffer_;
  QByteArray data_;
  QString playingPath_;
  QString lastStarted_;
  double volume_ = 1.0;
  double rate_ = 1.0;
};

}  // namespace tavrel::ui
