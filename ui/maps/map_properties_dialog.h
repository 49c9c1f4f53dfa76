#pragma once
// The Map Properties dialog: name, parent, display name, tileset, size, edge
// wrapping and dashing; the parallax with its preview; the music and sound;
// encounter steps and note. "Save Properties" hands the record to the save
// the maps view gives it and stays open, with the error, when that fails.

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "rpg/schema.h"
#include "ui/maps/model/map_properties.h"
#include "ui/shell/editing_dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTabBar;

namespace tavrel::ui {

class AssetField;
class ProjectModel;

class MapPropertiesDialog : public EditingDialog {
  Q_OBJECT
 public:
  struct Input {
    ProjectModel* model = nullptr;
    int64_t mapId = 0;
    rpg::Engine engine = rpg::Engine::VxAce;
    nlohmann::ordered_json map;    // the map's plain view (its tile rows not needed)
    nlohmann::ordered_json infos;  // plain MapInfos.yaml (null when none)
    std::vector<maps::MapListEntry> maps;
    nlohmann::ordered_json tilesets;  // plain Tilesets.yaml (null when none, as on VX)
  };
  // Gets the record and calls back once written: nothing, or the error.
  using Save = std::function<void(const nlohmann::ordered_json& values,
                                  std::function<void(std::optional<QString> error)> done)>;

  MapPropertiesDialog(Input input, Save save, QWidget* parent = nullptr);
  ~MapPropertiesDialog() override;

  // The record the fields make now (trimmed and clamped).
  nlohmann::ordered_json values() const;
  void saveNow();
  bool isSaving() const { return saving_; }

  // Inspection (tests).
  QTabBar* tabs() const { return tabs_; }
  QLineEdit* nameEdit() const { return name_; }
  QLineEdit* displayNameEdit() const { return displayName_; }  // null when not offered
  QComboBox* parentCombo() const { return parent_; }
  QComboBox* tilesetCombo() const { return tileset_; }  // null without tilesets
  QLineEdit* widthEdit() const { return width_; }
  QLineEdit* heightEdit() const { return height_; }
  QComboBox* scrollCombo() const { return scroll_; }
  QCheckBox* autoplayBgmBox() const { return autoplayBgm_; }
  QSlider* bgmVolumeSlider() const { return bgmVolume_; }
  QSlider* bgmPitchSlider() const { return bgmPitch_; }
  AssetField* bgmField() const { return bgmField_; }
  AssetField* parallaxField() const { return parallaxField_; }
  QLineEdit* encounterEdit() const { return encounter_; }
  QPlainTextEdit* noteEdit() const { return note_; }
  QPushButton* saveButton() const { return saveButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }
  QString totalText() const;
  QString resizeWarning() const;  // "" when hidden
  QString errorText() const;      // "" when hidden
  QString previewStatus() const;  // "Loading...", "No image selected" or "" once an image shows
  // What a pick in an asset field does.
  void chooseParallax(const QString& name);
  void chooseBgm(const QString& name, std::optional<int> volume = {}, std::optional<int> pitch = {});
  void chooseBgs(const QString& name, std::optional<int> volume = {}, std::optional<int> pitch = {});

 protected:
  bool fieldsChanged() const override;
  void saveFields() override { saveNow(); }
  bool busy() const override { return saving_; }

 private:
  struct AudioRow {
    QCheckBox* autoplay = nullptr;
    AssetField* field = nullptr;
    QSlider* volume = nullptr;
    QSlider* pitch = nullptr;
    QLabel* volumeText = nullptr;
    QLabel* pitchText = nullptr;
    QString name;
  };
  QWidget* buildGeneral();
  QWidget* buildParallax();
  QWidget* buildAudio();
  QWidget* buildNotes();
  QWidget* buildAudioSection(AudioRow& row, const char* section, const char* autoplay, const char* track,
                             const char* type, const nlohmann::ordered_json& start);
  void chooseAudio(AudioRow& row, const QString& name, std::optional<int> volume, std::optional<int> pitch);
  void updateSize();
  void updateAudio();
  void updateTabs();
  void loadPreview();
  // Leaves `widget` out (hidden and disabled, with its label) when the map's
  // engine has no `key` and the map lacks it; whether it is offered.
  bool offerOnly(QWidget* widget, const char* key);

  Input in_;
  Save save_;
  nlohmann::ordered_json start_;
  nlohmann::ordered_json opened_;  // values() as the dialog opened
  bool saving_ = false;
  quint64 previewToken_ = 0;

  QTabBar* tabs_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* displayName_ = nullptr;
  QComboBox* parent_ = nullptr;
  QComboBox* tileset_ = nullptr;
  QLineEdit* width_ = nullptr;
  QLineEdit* height_ = nullptr;
  QLabel* total_ = nullptr;
  QLabel* warning_ = nullptr;
  QComboBox* scroll_ = nullptr;
  QCheckBox* dashing_ = nullptr;
  AssetField* parallaxField_ = nullptr;
  QString parallaxName_;
  QCheckBox* loopX_ = nullptr;
  QCheckBox* loopY_ = nullptr;
  QLineEdit* speedX_ = nullptr;
  QLineEdit* speedY_ = nullptr;
  QCheckBox* show_ = nullptr;
  QLabel* previewImage_ = nullptr;
  QLabel* previewStatus_ = nullptr;
  QLabel* previewName_ = nullptr;
  AudioRow bgm_;
  AudioRow bgs_;
  QCheckBox* autoplayBgm_ = nullptr;
  QSlider* bgmVolume_ = nullptr;
  QSlider* bgmPitch_ = nullptr;
  AssetField* bgmField_ = nullptr;
  QLineEdit* encounter_ = nullptr;
  QPlainTextEdit* note_ = nullptr;
  QLabel* error_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QPushButton* saveButton_ = nullptr;
};

}  // namespace tavrel::ui
