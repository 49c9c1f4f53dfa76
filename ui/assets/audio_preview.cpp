/*
 * Plays one sound at a time from bytes held in memory. play() ends the running sound, judges the
 * new one by its first bytes, then hands a buffer over data_ to a player that is made on first
 * use. A sound that ends or fails goes through the same stop() as a request to stop, and
 * playingPath_ decides whether there is anything to end. The player reads from buffer_, so the
 * buffer has to outlive its use as the source.
 */
#include "ui/assets/audio_preview.h"

#include <QAudioOutput>
#include <QLibrary>
#include <QMediaPlayer>
#include <QUrl>

#include "ui/assets/model/asset_lookup.h"
#include "ui/assets/model/picker_list.h"

namespace tavrel::ui {

namespace {

// Qt's GStreamer back end crashes while making a player when GStreamer lacks
// the elements it links (a system without the base plugins). Where Qt plays
// through GStreamer, ask GStreamer first; elsewhere the back end is Qt's own.
bool playerBackendUsable() {
  // The lambda runs on the first call only and its answer is kept. A missing library or symbol
  // counts as usable, since there is nothing to ask; a failed start of GStreamer or a missing
  // element gives false.
  static const bool usable = [] {
    QLibrary gst(QStringLiteral("gstreamer-1.0"), 0);
    if (!gst.load()) return true;
    using InitCheck = int (*)(int*, char***, void**);
    using Find = void* (*)(const char*);
    using Unref = void (*)(void*);
    auto initCheck = reinterpret_cast<InitCheck>(gst.resolve("gst_init_check"));
    auto find = reinterpret_cast<Find>(gst.resolve("gst_element_factory_find"));
    auto unref = reinterpret_cast<Unref>(gst.resolve("gst_object_unref"));
    if (!initCheck || !find || !unref) return true;
    if (!initCheck(nullptr, nullptr, nullptr)) return false;
    for (const char* element : {"playbin", "decodebin", "uridecodebin", "audioconvert", "audioresample",
                                "volume", "videoconvert", "videoscale", "autoaudiosink"}) {
      void* factory = find(element);
      if (!factory) return false;
      // A found factory comes with a reference that must be given back; only its existence matters
      // here.
      unref(factory);
    }
    return true;
  }();
  return usable;
}

}  // namespace

AudioPreview::AudioPreview(QObject* parent) : QObject(parent) {}

AudioPreview::~AudioPreview() {
  // The player is a child object, deleted by the QObject base after buffer_ and data_ are gone, so
  // playback has to end here.
  if (player_) player_->stop();
}

void AudioPreview::ensurePlayer() {
  if (player_) return;
  // Made on first use: the multimedia back end is slow to start and most
  // pickers never play anything.
  player_ = new QMediaPlayer(this);
  output_ = new QAudioOutput(this);
  player_->setAudioOutput(output_);
  connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
    if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia) finish();
  });
  // A failure can arrive here and as InvalidMedia too; the second finish() does nothing because
  // playingPath_ is already empty.
  connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString&) {
    if (error != QMediaPlayer::NoError) finish();
  });
}

AudioPreview::Outcome AudioPreview::play(const QString& path, const QByteArray& bytes,
                                         const QString& mediaTypeHint, int volume, int pitch) {
  // Comes before the checks, so an Empty, Midi or Unavailable outcome also silences the earlier
  // sound.
  stop();
  if (bytes.isEmpty()) return Outcome::Empty;
  const std::string_view head(bytes.constData(), static_cast<size_t>(std::min<qsizetype>(bytes.size(), 16)));
  const std::string mediaType = assets::mediaTypeFor(head, mediaTypeHint.toStdString());
  if (assets::sniffMedia(head) == assets::MediaContent::Midi) return Outcome::Midi;
  volume_ = assets::playbackVolume(volume);
  rate_ = assets::playbackRate(pitch);
  lastStarted_ = path;
  if (!playerBackendUsable()) return Outcome::Unavailable;
  ensurePlayer();
  data_ = bytes;
  buffer_ = std::make_unique<QBuffer>(&data_);
  buffer_->open(QIODevice::ReadOnly);
  // The ending of the made-up URL tells the back end what the stream holds.
  QString suffix = QStringLiteral("ogg");
  if (mediaType == "audio/mpeg")
    suffix = QStringLiteral("mp3");
  else if (mediaType == "audio/wav")
    suffix = QStringLiteral("wav");
  else if (mediaType == "audio/mp4")
    suffix = QStringLiteral("m4a");
  else if (mediaType == "audio/flac")
    suffix = QStringLiteral("flac");
  output_->setVolume(static_cast<float>(volume_));
  player_->setSourceDevice(buffer_.get(), QUrl(QStringLiteral("preview.") + suffix));
  player_->setPlaybackRate(rate_);
  playingPath_ = path;
  lastStarted_ = path;
  player_->play();
  return Outcome::Playing;
}

void AudioPreview::stop() {
  if (playingPath_.isEmpty()) return;
  // Cleared first, so a player signal that calls back into stop() returns at the check above and
  // stopped() is sent once.
  playingPath_.clear();
  if (player_) {
    player_->stop();
    // The player must let go of the device before the buffer is deleted below.
    player_->setSourceDevice(nullptr);
  }
  buffer_.reset();
  Q_EMIT stopped();
}

void AudioPreview::finish() {
  stop();
}

void AudioPreview::setVolume(int volume) {
  volume_ = assets::playbackVolume(volume);
  if (output_) output_->setVolume(static_cast<float>(volume_));
}

void AudioPreview::setPitch(int pitch) {
  rate_ = assets::playbackRate(pitch);
  if (player_) player_->setPlaybackRate(rate_);
}

}  // namespace tavrel::ui
