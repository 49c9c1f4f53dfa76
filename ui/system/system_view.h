#pragma once
// The System section: the engine's own System record in six tabs of cards
// (general settings and options, the starting setup with party and vehicles,
// the type lists, music and sound effects, system graphics, battle test).
// Only the fields the engine has are shown. Every change is a step of the
// project's one history; Save writes System.yaml.

#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "model/edit.h"
#include "rpg/schema.h"
#include "ui/shell/section_view.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QVBoxLayout;

namespace tavrel::ui {

class AssetField;
class CardGrid;
class MapPreviewPane;

class SystemView : public SectionView {
  Q_OBJECT
 public:
  SystemView(ProjectModel* model, rpg::Engine engine, QWidget* parent = nullptr);
  static QWidget* create(const SectionViewContext& context, QWidget* parent);

  void save(std::function<void(bool ok)> done) override;
  bool isDirty() const override;
  bool holdsOwnEdits() const override { return false; }
  QString saveError() const override { return saveError_; }
  bool undo() override;
  bool redo() override;
  void retranslate() override;

  // Each sets one thing as one step (what its widget does); false when refused.
  bool setField(const std::string& key, const nlohmann::ordered_json& value);
  bool setCurrency(const std::string& text);
  bool setVehicle(const std::string& vehicle, const std::string& key, const nlohmann::ordered_json& value);
  bool setSound(size_t slot, const nlohmann::ordered_json& value);
  bool setToneChannel(int channel, int value);
  bool setTypeCount(const std::string& key, int64_t count);
  bool setTypeName(const std::string& key, int64_t index, const std::string& name);
  bool setPartyMembers(const std::vector<int64_t>& members);
  bool addBattler();
  bool removeBattler(size_t index);
  bool setBattler(size_t index, const std::string& key, size_t slot, int64_t value);
  // Sets the start position of the party (vehicle "") or of a vehicle as one step.
  bool setStart(const std::string& vehicle, int64_t mapId, int64_t x, int64_t y);
  // Asks whether `named` names may go when a type list is cut (a dialog by default).
  void setCutConfirmation(std::function<bool(int64_t named)> confirm) { confirmCut_ = std::move(confirm); }

  // The widget of a top-level field (null for a key the engine does not have).
  QWidget* fieldWidget(const std::string& key) const;
  // Shows the tab that holds the field and gives it the focus; false when there is no such field.
  bool focusField(const std::string& key);
  QTabWidget* tabs() const { return tabs_; }
  // The card headed by the catalogue key `titleKey` (null when the engine has none).
  QWidget* card(const std::string& titleKey) const;
  QLabel* toneSwatch() const { return swatch_; }
  // The start map drawn beside the party's start numbers.
  MapPreviewPane* startPreview() const { return startPreview_; }
  QColor toneSwatchColor() const { return swatchColor_; }
  int soundSlotCount() const { return static_cast<int>(soundFields_.size()); }
  // The type list the Types tab shows, and its name boxes.
  void showTypeList(const std::string& key);
  std::vector<QLineEdit*> typeNameFields() const { return typeEdits_; }
  QLabel* statusLabel() const { return status_; }

 Q_SIGNALS:
  void loaded();

 private:
  void build();
  void buildGeneral();
  void buildStart();
  void buildTypes();
  void buildAudio();
  void buildGraphics();
  void buildBattleTest();
  void refresh();
  void refreshParty();
  void refreshTypes();
  void refreshBattlers();
  // A card with a header in `grid`; its body layout.
  QVBoxLayout* addCard(CardGrid* grid, const char* titleKey);
  CardGrid* addTab(const char* titleKey);
  // A label whose text follows the catalogue.
  QLabel* label(const char* key, QWidget* parent, const QString& suffix = {});
  // A field bound to a top-level key of the engine's System.
  QWidget* bindField(const std::string& key, QWidget* parent);
  QSpinBox* spin(int low, int high, QWidget* parent, std::function<void(int)> changed);
  AssetField* audioField(const QString& type, QWidget* parent,
                         std::function<void(const nlohmann::ordered_json&)> chosen,
                         const QStringList& folders = {});
  // Applies an edit as one step; shows the failure and refreshes on refusal.
  bool applyEdit(Result<std::optional<model::Edit>> edit);
  bool applyEdit(Result<model::Edit> edit);
  void showError(const std::string& error);
  // Opens the map preview to pick the start of the party (vehicle "") or a vehicle.
  void pickStart(const std::string& vehicle);
  const yaml::YamlDocument* document() const;

  ProjectModel* model_;
  rpg::Engine engine_;
  QTabWidget* tabs_ = nullptr;
  QLabel* heading_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QLabel* status_ = nullptr;
  std::map<std::string, QWidget*> widgets_;
  std::map<std::string, QWidget*> cards_;
  std::vector<std::pair<QLabel*, std::pair<std::string, QString>>> labels_;
  std::vector<std::function<void()>> refreshers_;
  // Starting setup
  MapPreviewPane* startPreview_ = nullptr;
  QVBoxLayout* partyRows_ = nullptr;
  QLabel* partyEmpty_ = nullptr;
  std::vector<QWidget*> partyWidgets_;
  // Types
  QComboBox* typeChoice_ = nullptr;
  QLabel* typeHint_ = nullptr;
  QLabel* typeCountLabel_ = nullptr;
  QSpinBox* typeCount_ = nullptr;
  QGridLayout* typeGrid_ = nullptr;
  std::vector<QLineEdit*> typeEdits_;
  std::vector<QLabel*> typeNumbers_;
  std::string typeKey_ = "elements";
  // Audio
  std::vector<AssetField*> soundFields_;
  QLabel* soundsHeader_ = nullptr;
  // Window tone
  QLabel* swatch_ = nullptr;
  QColor swatchColor_;
  // Battle test
  QVBoxLayout* battlerRows_ = nullptr;
  QLabel* battlersEmpty_ = nullptr;
  QPushButton* addBattler_ = nullptr;
  std::vector<QWidget*> battlerWidgets_;
  std::function<bool(int64_t)> confirmCut_;
  bool filling_ = false;
  bool ready_ = false;
  QString saveError_;
};

}  // namespace tavrel::ui
