#pragma once
// The event editor: a modal dialog over a private copy of one map event. Its
// header holds the id, the name, the size (W x H cells) and the template
// star; the pages bar adds, copies, pastes, resets and deletes pages; each
// page shows its conditions, graphic, movement, trigger, priority, options
// and command list, with only the fields the project's engine has. Save
// hands the event back; closing with changes asks Save / Discard / Cancel.

#include <QPointer>
#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

#include "rpg/command_context.h"
#include "rpg/schema.h"
#include "ui/events/command_list_slot.h"
#include "ui/events/data_picker_dialog.h"
#include "ui/maps/maps_view.h"
#include "ui/shell/editing_dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class QHBoxLayout;

namespace tavrel::ui {

class AssetField;
class TileGraphicField;
class PickerField;
class ProjectModel;

struct EventEditorRequest {
  nlohmann::ordered_json event;  // plain value
  int page = 0;                  // the page shown first
  int64_t mapId = 0;
  bool isTemplate = false;
  ProjectModel* model = nullptr;
  // The map's tileset (none for VX): with `tiles`, a page's graphic may be a tile of it.
  std::optional<nlohmann::ordered_json> tileset;
  bool tiles = false;
  rpg::CommandContext context;
  PickerServices services;
  // The page's command list editor; none: the list is shown as it is.
  CommandListFactory commandList;
  // Gets the edited event (width/height kept, every graphic completed).
  std::function<void(const nlohmann::ordered_json& event)> save;
  // Saves the copy as a template under the name (none: no star); `done` gets the error.
  std::function<void(const QString& name, const nlohmann::ordered_json& event,
                     std::function<void(std::optional<QString> error)> done)>
      saveTemplate;
  // Removes the event's template (asking about its instances); `done` says whether it went.
  std::function<void(std::function<void(bool removed)> done)> removeTemplate;
  // Searches the project for lists like the page's (none: no button): gets
  // the event as edited and the page shown.
  std::function<void(const nlohmann::ordered_json& event, int page)> findMatching;
};

class EventEditor;
// Opens the editor without blocking; it deletes itself once closed.
EventEditor* openEventEditor(EventEditorRequest request, QWidget* parent);
// The maps view's way to open the editor (`commandList`: the page's list editor, none: as it is).
// `findMatching` gets the map, the event as edited and the page for "Find
// matching commands" (none: no such button).
using FindMatchingCommands =
    std::function<void(int64_t mapId, const nlohmann::ordered_json& event, int page)>;
MapsView::EventEditorOpener mapsEventEditor(CommandListFactory commandList = {},
                                            FindMatchingCommands findMatching = {});

class EventEditor : public EditingDialog {
  Q_OBJECT
 public:
  explicit EventEditor(EventEditorRequest request, QWidget* parent = nullptr);
  ~EventEditor() override;

  const nlohmann::ordered_json& event() const { return event_; }
  int shownPage() const { return shown_; }
  int pageCount() const;
  void showPage(int index);
  void addPage();
  void copyPage();
  void pastePage();
  bool hasCopiedPage() const { return copied_.has_value(); }
  // The editor's own history (Ctrl/Cmd+Z, Ctrl/Cmd+Shift+Z or Ctrl/Cmd+Y).
  void undo();
  void redo();
  bool canUndo() const { return !undo_.empty(); }
  // Reset and delete ask first (ask = false: as if confirmed).
  void resetPage(bool ask = true);
  void deletePage(bool ask = true);
  void saveNow();

  // Inspection (tests).
  QLabel* badge() const { return badge_; }
  QLineEdit* nameEdit() const { return name_; }
  QSpinBox* widthBox() const { return width_; }
  QSpinBox* heightBox() const { return height_; }
  QToolButton* starButton() const { return star_; }
  // Saves the copy as a template under `name` (trimmed; empty: the suggested name).
  void saveAsTemplate(const QString& name);
  QLabel* templateError() const { return templateError_; }
  // "This event is linked to a template…", shown for an instance.
  QLabel* instanceNote() const { return instanceNote_; }
  bool isTemplate() const { return request_.isTemplate; }
  QPushButton* saveButton() const { return saveButton_; }
  QList<QToolButton*> pageButtons() const { return pageButtons_; }
  QPushButton* pasteButton() const { return paste_; }
  QPushButton* deleteButton() const { return delete_; }
  QPushButton* findMatchingButton() const { return findMatching_; }
  QCheckBox* conditionBox(const char* key) const;  // null when the engine has none
  QLabel* conditionBadge() const { return conditionBadge_; }
  PickerField* switchField() const { return switch1_; }
  PickerField* variableField() const { return variable_; }
  QComboBox* moveTypeBox() const { return moveType_; }
  QComboBox* speedBox() const { return speed_; }
  QComboBox* frequencyBox() const { return frequency_; }
  QComboBox* triggerBox() const { return trigger_; }
  QComboBox* priorityBox() const { return priority_; }  // null on XP
  QCheckBox* optionBox(const char* key) const;          // walk_anime, …, always_on_top (XP)
  QSpinBox* opacityBox() const { return opacity_; }     // XP only
  QComboBox* blendBox() const { return blend_; }        // XP only
  QSpinBox* hueBox() const { return hue_; }             // XP only
  QLabel* movementWarning() const { return moveWarning_; }
  QLabel* selfSwitchWarning() const { return selfWarning_; }
  QLabel* routePreview() const { return routePreview_; }
  CommandListSlot* commandList() const { return commands_; }
  AssetField* graphicField() const { return graphic_; }
  // The page's tile graphic (null when the map's tileset is not known).
  TileGraphicField* tileField() const { return tile_; }
  void chooseGraphic(const QString& name, std::optional<int> index, std::optional<int> direction,
                     std::optional<int> pattern);
  void setMoveRoute(const nlohmann::ordered_json& route);

 protected:
  bool fieldsChanged() const override;
  void saveFields() override { saveNow(); }

 private:
  QWidget* buildHeader();
  QWidget* buildPagesBar();
  QWidget* buildConditions();
  QWidget* buildGraphic();
  QWidget* buildMovement();
  QWidget* buildBehaviour();
  nlohmann::ordered_json& page();
  void setPageValue(const char* key, nlohmann::ordered_json value);
  void setConditionValue(const std::string& key, nlohmann::ordered_json value);
  void setGraphicValue(const char* key, nlohmann::ordered_json value);
  void refreshPage();
  void refreshPagesBar();
  void refreshWarnings();
  void refreshRoute();
  void refreshStar();
  void takeCommands();
  void ask(const QString& title, const QString& text, const QString& action, std::function<void()> then);
  bool isWide() const;
  struct Snapshot {
    nlohmann::ordered_json event;
    int shown = 0;
  };
  void remember();
  void restore(std::vector<Snapshot>& from, std::vector<Snapshot>& to);
  std::optional<nlohmann::ordered_json> pageToPaste() const;
  QString suggestedTemplateName() const;

  EventEditorRequest request_;
  rpg::Engine engine_;
  nlohmann::ordered_json event_;
  nlohmann::ordered_json opened_;
  std::optional<nlohmann::ordered_json> copied_;
  std::vector<Snapshot> undo_;
  std::vector<Snapshot> redo_;
  int shown_ = 0;
  bool loading_ = false;
  QPointer<QuestionDialog> question_;

  QLabel* badge_ = nullptr;
  QLineEdit* name_ = nullptr;
  QSpinBox* width_ = nullptr;
  QSpinBox* height_ = nullptr;
  QToolButton* star_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QHBoxLayout* pageRow_ = nullptr;
  QList<QToolButton*> pageButtons_;
  QPushButton* add_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* paste_ = nullptr;
  QPushButton* reset_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* findMatching_ = nullptr;
  QLabel* instanceNote_ = nullptr;
  QLabel* templateError_ = nullptr;
  bool checkingInstances_ = false;
  QToolButton* conditionsHeader_ = nullptr;
  QWidget* conditionsBody_ = nullptr;
  QLabel* conditionBadge_ = nullptr;
  struct ConditionRow {
    std::string key;  // "switch1", "switch2", "variable", "self_switch", "item", "actor"
    QCheckBox* box = nullptr;
    QWidget* field = nullptr;
  };
  std::vector<ConditionRow> conditions_;
  PickerField* switch1_ = nullptr;
  PickerField* switch2_ = nullptr;
  PickerField* variable_ = nullptr;
  QSpinBox* variableValue_ = nullptr;
  QComboBox* selfSwitch_ = nullptr;
  PickerField* item_ = nullptr;
  PickerField* actor_ = nullptr;
  AssetField* graphic_ = nullptr;
  TileGraphicField* tile_ = nullptr;
  QLabel* graphicInfo_ = nullptr;
  QSpinBox* opacity_ = nullptr;
  QComboBox* blend_ = nullptr;
  QSpinBox* hue_ = nullptr;
  QComboBox* moveType_ = nullptr;
  QComboBox* speed_ = nullptr;
  QComboBox* frequency_ = nullptr;
  QLabel* moveWarning_ = nullptr;
  QWidget* routeBlock_ = nullptr;
  QLabel* routePreview_ = nullptr;
  QPushButton* routeButton_ = nullptr;
  QComboBox* trigger_ = nullptr;
  QComboBox* priority_ = nullptr;
  std::vector<std::pair<std::string, QCheckBox*>> options_;
  QLabel* selfWarning_ = nullptr;
  CommandListSlot* commands_ = nullptr;
};

}  // namespace tavrel::ui
