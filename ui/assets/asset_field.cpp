/*
 * Shows one asset name from a form and keeps it in request_, which the setters, the clear button
 * and the picker change before refresh() redraws the widgets from it. Only the clear button and a
 * choice in the picker emit chosen; the setters stay silent, so a form can push values in without
 * hearing them back. Character sheets and sound bytes arrive through callbacks, which compare a
 * captured number with sheetLoads_ or attempts_ and drop answers that a newer request has
 * overtaken.
 */
#include "ui/assets/asset_field.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/assets/audio_preview.h"
#include "ui/assets/character_frame.h"
#include "ui/assets/model/asset_lookup.h"
#include "ui/assets/project_assets.h"
#include "ui/shell/i18n.h"
#include "ui/shell/icons.h"
#include "ui/shell/project_model.h"
#include "ui/shell/theme.h"

namespace tavrel::ui {

// The clickable box of the field.
class FieldBox : public QFrame {
 public:
  explicit FieldBox(std::function<void()> onClick, QWidget* parent)
      : QFrame(parent), onClick_(std::move(onClick)) {
    setProperty("role", "card");
    setCursor(Qt::PointingHandCursor);
    // Strong focus lets Tab reach the box as well as a click; without it the key handler below
    // would get no keys.
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  // Acts on release and only inside the box, so a press can be called off by dragging away before
  // letting go.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onClick_();
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)
      return onClick_();
    // Other keys go on to the base class, so that ones such as Escape can still reach the parent
    // window.
    QFrame::keyPressEvent(e);
  }

 private:
  // Called without a check, so it must hold a callable; an empty std::function would throw.
  std::function<void()> onClick_;
};

namespace {

// Sound is tested first through isAudio(), which also weighs the request's folders; a type with no
// symbol of its own gets the picture symbol.
QString symbolFor(const AssetRequest& r) {
  if (r.isAudio()) return QStringLiteral("music_note");
  if (r.type == QLatin1String("character")) return QStringLiteral("person");
  if (r.type == QLatin1String("face")) return QStringLiteral("face");
  if (r.type == QLatin1String("tileset") || r.type == QLatin1String("autotile"))
    return QStringLiteral("grid_on");
  return QStringLiteral("image");
}

}  // namespace

AssetField::AssetField(ProjectModel* model, const QString& label, AssetRequest request, QWidget* parent)
    : QWidget(parent), model_(model), request_(std::move(request)) {
  setObjectName(QStringLiteral("assetField"));
  audio_ = new AudioPreview(this);
  // Playback can end by itself, so the button goes back from stop to play here and not only on a
  // click.
  connect(audio_, &AudioPreview::stopped, this, [this] { refresh(); });
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(4);
  label_ = new QLabel(label, this);
  // Plain text keeps a label or name holding something like <b> from being drawn as markup.
  label_->setTextFormat(Qt::PlainText);
  label_->setProperty("role", "muted");
  v->addWidget(label_);
  auto* row = new QHBoxLayout;
  row->setSpacing(4);
  box_ = new FieldBox([this] { openPicker(); }, this);
  auto* inner = new QHBoxLayout(box_);
  inner->setContentsMargins(8, 4, 8, 4);
  inner->setSpacing(6);
  symbol_ = new QLabel(box_);
  symbol_->setFixedSize(20, 20);
  value_ = new QLabel(box_);
  value_->setTextFormat(Qt::PlainText);
  index_ = new QLabel(box_);
  index_->setProperty("role", "badge");
  volume_ = new QLabel(box_);
  volume_->setProperty("role", "muted");
  inner->addWidget(symbol_);
  inner->addWidget(value_, 1);
  inner->addWidget(index_);
  inner->addWidget(volume_);
  row->addWidget(box_, 1);
  play_ = new QToolButton(this);
  play_->setProperty("role", "ghost");
  connect(play_, &QToolButton::clicked, this, [this] { togglePlay(); });
  clear_ = new QToolButton(this);
  clear_->setProperty("role", "ghost");
  clear_->setIcon(icon(QStringLiteral("close")));
  clear_->setToolTip(ui::tr("assetField.clearTooltip"));
  // Clearing keeps the volume and pitch of a sound and sends them along with the empty name; other
  // types send an empty map. The field is redrawn before the signal, so a listener already sees
  // the new state.
  connect(clear_, &QToolButton::clicked, this, [this] {
    audio_->stop();
    request_.value.clear();
    refresh();
    QVariantMap extra;
    if (request_.isAudio())
      extra = {{QStringLiteral("volume"), request_.volume}, {QStringLiteral("pitch"), request_.pitch}};
    Q_EMIT chosen(QString(), extra);
  });
  row->addWidget(play_);
  row->addWidget(clear_);
  v->addLayout(row);
  // A change in the project may have altered the sheet, so it is asked for again. The old symbol
  // stays on screen until the new sheet arrives, because loadCharacter() itself does not redraw.
  connect(ProjectAssets::of(model_), &ProjectAssets::filesChanged, this, [this] { loadCharacter(); });
  connect(ProjectAssets::of(model_), &ProjectAssets::cleared, this, [this] { loadCharacter(); });
  // The first refresh comes last because it touches every label and button created above.
  loadCharacter();
  refresh();
}

AssetField::~AssetField() = default;

void AssetField::setValue(const QString& name) {
  request_.value = name;
  loadCharacter();
  refresh();
}
void AssetField::setVolume(int volume) {
  request_.volume = volume;
  refresh();
}
void AssetField::setPitch(int pitch) {
  request_.pitch = pitch;
  refresh();
}
// No reload is needed: the three numbers only pick another frame of the sheet already held.
void AssetField::setCharacter(int index, int direction, int pattern) {
  request_.characterIndex = index;
  request_.direction = direction;
  request_.pattern = pattern;
  refresh();
}
// Only the box and the clear button are switched off; a sound can still be played while the field
// is disabled.
void AssetField::setDisabled(bool disabled, const QString& reason) {
  disabled_ = disabled;
  box_->setEnabled(!disabled);
  clear_->setEnabled(!disabled);
  // A disabled field says why it cannot be changed (Qt shows tooltips on disabled widgets).
  const QString why = disabled ? reason : QString();
  box_->setToolTip(why);
  clear_->setToolTip(why.isEmpty() ? ui::tr("assetField.clearTooltip") : why);
}

QString AssetField::disabledReason() const {
  return disabled_ ? box_->toolTip() : QString();
}

QString AssetField::valueText() const {
  return value_->text();
}
// isHidden() reports an explicit hide, so the answer is right even before the window has been
// shown.
QString AssetField::indexText() const {
  return index_->isHidden() ? QString() : index_->text();
}
QString AssetField::volumeText() const {
  return volume_->isHidden() ? QString() : volume_->text();
}

QImage AssetField::shownFrame() const {
  if (request_.type != QLatin1String("character") || request_.value.isEmpty()) return {};
  return characterFrameImage(
      sheet_,
      {request_.value, request_.engine, {request_.characterIndex, request_.direction, request_.pattern}, 0});
}

// The old sheet is dropped first, or its frame would be drawn under the new name until the load
// ends. Each load takes a number: with loads 1 and 2 under way, an answer to 1 finds sheetLoads_
// at 2 and is ignored.
void AssetField::loadCharacter() {
  sheet_ = QImage();
  if (request_.type != QLatin1String("character") || request_.value.isEmpty()) return;
  const quint64 load = ++sheetLoads_;
  ProjectAssets::of(model_)->characterSheet(request_.value, this, [this, load](const QImage& sheet) {
    if (load != sheetLoads_) return;
    sheet_ = sheet;
    refresh();
  });
}

// Redraws everything from request_. It also writes to it: a character index that does not suit the
// kind of sheet is replaced, so request() reports the index that is shown.
void AssetField::refresh() {
  const ThemeColors& c = Theme::instance().colors();
  const bool character = request_.type == QLatin1String("character");
  const bool single = assets::isSingleCharacterSheet(request_.value.toStdString(), request_.engine);
  if (character) request_.characterIndex = assets::keptCharacterIndex(request_.characterIndex, single);
  const QImage frame = shownFrame();
  if (!frame.isNull()) {
    QPixmap pm(20, 20);
    // A new pixmap has undefined contents, so it is cleared before the frame is drawn over it.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    drawCharacterFrame(p, QRectF(0, 0, 20, 20), sheet_,
                       {request_.value,
                        request_.engine,
                        {request_.characterIndex, request_.direction, request_.pattern},
                        0});
    // Painting must end before the pixmap is handed to the label.
    p.end();
    symbol_->setPixmap(pm);
  } else {
    symbol_->setPixmap(iconPixmap(symbolFor(request_), 18, c.textMuted, devicePixelRatioF()));
  }
  const bool none = request_.value.isEmpty();
  value_->setText(none ? ui::tr("assetField.none") : request_.value);
  QFont f = value_->font();
  f.setItalic(none);
  // "(None)" is in the window's own face (an empty family would fall back to a serif one).
  f.setFamily(none ? font().family() : QStringLiteral("JetBrains Mono"));
  value_->setFont(f);
  index_->setText(QStringLiteral("#%1").arg(request_.characterIndex));
  index_->setVisible(character && !none && !single);
  volume_->setText(ui::tr("assetField.volume", {{"volume", request_.volume}}));
  volume_->setVisible(request_.isAudio());
  const bool playing = audio_->isPlaying();
  play_->setVisible(request_.isAudio() && !none);
  play_->setIcon(icon(playing ? QStringLiteral("stop") : QStringLiteral("play_arrow")));
  play_->setToolTip(midiNote_ && !playing ? ui::tr("assetPicker.midiNotSupported")
                    : playing             ? ui::tr("assetField.stopTooltip")
                                          : ui::tr("assetField.playTooltip"));
}

// Starting takes a new attempt number, so a second click made while the first is still reading
// wins, and the bytes of the first are dropped.
void AssetField::togglePlay() {
  if (audio_->isPlaying()) {
    audio_->stop();
    return;
  }
  if (request_.value.isEmpty()) return;
  std::vector<std::string> folders;
  for (const QString& f : request_.effectiveFolders()) folders.push_back(f.toStdString());
  midiNote_ = false;
  playCandidate(assets::audioPlayCandidates(folders, request_.value.toStdString()), 0, ++attempts_);
}

// Tries the candidates one after another, each step calling the next when a read comes back empty.
// If 0 and 1 give no bytes and 2 does, 2 is played; running past the end redraws and reports that
// the attempt is over.
void AssetField::playCandidate(std::vector<std::string> candidates, size_t index, quint64 attempt) {
  if (attempt != attempts_) return;
  if (index >= candidates.size()) {
    refresh();
    Q_EMIT playAttempted();
    return;
  }
  // The path is copied out before the list is moved into the callback.
  const QString path = QString::fromStdString(candidates[index]);
  ProjectAssets::of(model_)->readBytes(
      path, this,
      [this, candidates = std::move(candidates), index, attempt, path](const QByteArray& bytes) mutable {
        // Checked again because another attempt may have begun during the read.
        if (attempt != attempts_) return;
        if (bytes.isEmpty()) return playCandidate(std::move(candidates), index + 1, attempt);
        const QString hint =
            QString::fromStdString(assets::audioMediaType(assets::endingOf(path.toStdString())));
        // A request for ".ogg" may have been answered with a MIDI file: the header tells.
        midiNote_ =
            audio_->play(path, bytes, hint, request_.volume, request_.pitch) == AudioPreview::Outcome::Midi;
        refresh();
        Q_EMIT playAttempted();
      });
}

// Also reached without the box, hence its own check for the disabled state. The field's sound
// stops first so that it does not play over a preview in the dialog.
void AssetField::openPicker() {
  if (disabled_) return;
  audio_->stop();
  auto* dialog = new AssetPickerDialog(model_, request_, window());
  // The dialog deletes itself on closing; picker_ is a QPointer and turns null by itself then.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  picker_ = dialog;
  connect(dialog, &AssetPickerDialog::chosen, this, [this](const QString& name, const QVariantMap& extra) {
    request_.value = name;
    if (extra.contains(QStringLiteral("volume")))
      request_.volume = extra.value(QStringLiteral("volume")).toInt();
    if (extra.contains(QStringLiteral("pitch")))
      request_.pitch = extra.value(QStringLiteral("pitch")).toInt();
    // The index stands for all three frame values, since the dialog puts them in together. Keys
    // that are absent leave the request as it was.
    if (extra.contains(QStringLiteral("characterIndex"))) {
      request_.characterIndex = extra.value(QStringLiteral("characterIndex")).toInt();
      request_.direction = extra.value(QStringLiteral("direction")).toInt();
      request_.pattern = extra.value(QStringLiteral("pattern")).toInt();
    }
    loadCharacter();
    refresh();
    Q_EMIT chosen(name, extra);
  });
  // open() returns at once, so the choice comes back through the connection above.
  dialog->open();
}

}  // namespace tavrel::ui
