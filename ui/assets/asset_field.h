#pragma once
// The field a form shows for a picture or sound name: label, a box with the
// type's symbol (a character's chosen frame for sprites), the value or
// "(None)", the character index on 8-character sheets, the volume of sounds,
// a play button and a clear button. Clicking the box opens the picker.

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include "ui/assets/asset_picker_dialog.h"

class QLabel;
class QToolButton;

namespace tavrel::ui {

class AudioPreview;
class ProjectModel;
class FieldBox;

class AssetField : public QWidget {
  Q_OBJECT
 public:
  AssetField(ProjectModel* model, const QString& label, AssetRequest request, QWidget* parent = nullptr);
  ~AssetField() override;

  const AssetRequest& request() const { return request_; }
  void setValue(const QString& name);
  void setVolume(int volume);
  void setPitch(int pitch);
  void setCharacter(int index, int direction, int pattern);
  // `reason`: what the box and its clear button say while disabled.
  void setDisabled(bool disabled, const QString& reason = {});
  QString disabledReason() const;  // "" while enabled

  // What the box shows, for tests and accessibility.
  QString valueText() const;
  QString indexText() const;   // "" when hidden
  QString volumeText() const;  // "" when hidden
  QToolButton* playButton() const { return play_; }
  QToolButton* clearButton() const { return clear_; }
  AudioPreview* audio() const { return audio_; }
  bool midiNoteShown() const { return midiNote_; }
  // The picker while open.
  AssetPickerDialog* picker() const { return picker_; }
  // The character frame the box shows (null without one).
  QImage shownFrame() const;

  void openPicker();
  void togglePlay();

 Q_SIGNALS:
  void chosen(const QString& name, const QVariantMap& extra);
  // A play attempt ended: something plays, or nothing could (for tests).
  void playAttempted();

 private:
  void refresh();
  void playCandidate(std::vector<std::string> candidates, size_t index, quint64 attempt);
  void loadCharacter();

  ProjectModel* model_;
  AssetRequest request_;
  bool disabled_ = false;
  QLabel* label_ = nullptr;
  FieldBox* box_ = nullptr;
  QLabel* symbol_ = nullptr;
  QLabel* value_ = nullptr;
  QLabel* index_ = nullptr;
  QLabel* volume_ = nullptr;
  QToolButton* play_ = nullptr;
  QToolButton* clear_ = nullptr;
  AudioPreview* audio_ = nullptr;
  QPointer<AssetPickerDialog> picker_;
  QImage sheet_;
  quint64 attempts_ = 0;
  quint64 sheetLoads_ = 0;
  bool midiNote_ = false;
};

}  // namespace tavrel::ui
