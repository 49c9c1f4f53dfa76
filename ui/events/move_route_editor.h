#pragma once
// The move route editor: a modal dialog with the route's options, its command
// list and a palette of move commands in four tabs, and a panel for the
// parameters of the selected command. OK hands back the new route; closing
// with changes asks whether to keep them.

#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "rpg/command_context.h"
#include "rpg/move_route.h"
#include "ui/events/data_picker_dialog.h"
#include "ui/shell/shell_dialog_stack.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QTabWidget;

namespace tavrel::ui {

class PickerField;
class QuestionDialog;

struct MoveRouteRequest {
  nlohmann::ordered_json route;  // null: a new route
  bool commandRoute = false;     // a Set Move Route command's (it has "Wait for Completion")
  QString target;                // "Player", "This Event", "Event #3", "Autonomous"
  rpg::CommandContext context;
  PickerServices services;
};

// The target line's name of a Set Move Route command's character: -1 the
// player, 0 this event, any other number that event.
QString moveRouteTargetName(int64_t character);
// The name for a page's own route.
QString autonomousTargetName();

class MoveRouteEditor;
// Opens the editor above `parent` without blocking; `done` gets the new route
// on OK (or Save when closing with changes) and nothing on Cancel. The editor
// deletes itself once closed.
MoveRouteEditor* openMoveRouteEditor(MoveRouteRequest request, QWidget* parent,
                                     std::function<void(std::optional<nlohmann::ordered_json> route)> done);

class MoveRouteEditor : public ShellDialog {
  Q_OBJECT
 public:
  MoveRouteEditor(MoveRouteRequest request, QWidget* parent = nullptr);
  ~MoveRouteEditor() override;

  const rpg::MoveRoute& route() const { return route_; }
  int selectedIndex() const { return selected_; }
  void selectIndex(int index);
  // Whether the route differs from the one the editor opened with.
  bool isChanged() const;
  // The route the editor would hand back now.
  nlohmann::ordered_json currentResult() const;
  // Set once OK (or Save in the closing question) was chosen.
  const std::optional<nlohmann::ordered_json>& result() const { return result_; }

  // Adds `code` after the selection (at the end when none) and selects it;
  // no parameters given: the command's defaults.
  void addCommand(int64_t code, std::optional<nlohmann::ordered_json> parameters = std::nullopt);
  void moveSelectedUp();
  void moveSelectedDown();
  void deleteSelected();
  // Empties the list once the user confirms.
  void clearAll();

  QLabel* titleLabel() const { return title_; }
  QLabel* targetLabel() const { return targetText_; }
  QCheckBox* repeatBox() const { return repeat_; }
  QCheckBox* skippableBox() const { return skippable_; }
  QCheckBox* waitBox() const { return wait_; }  // null for a page's route and on XP
  QLabel* countLabel() const { return count_; }
  QListWidget* commandList() const { return list_; }
  QLabel* emptyNotice() const { return empty_; }
  QPushButton* moveUpButton() const { return up_; }
  QPushButton* moveDownButton() const { return down_; }
  QPushButton* deleteButton() const { return delete_; }
  QPushButton* clearButton() const { return clear_; }
  QTabWidget* palette() const { return palette_; }
  // The palette's button that adds `code` (with `parameter` for speed and
  // frequency); null when there is none.
  QPushButton* paletteButton(int64_t code, int parameter = -1) const;
  QLabel* parametersHeading() const { return paramsHeading_; }
  QStackedWidget* parameterPages() const { return pages_; }
  QSpinBox* framesBox() const { return frames_; }
  QLabel* secondsLabel() const { return seconds_; }
  QSpinBox* xOffsetBox() const { return jumpX_; }
  QSpinBox* yOffsetBox() const { return jumpY_; }
  PickerField* switchField() const { return switchField_; }
  QComboBox* speedBox() const { return speed_; }
  QComboBox* frequencyBox() const { return frequency_; }
  QSlider* opacitySlider() const { return opacity_; }
  QComboBox* blendBox() const { return blend_; }
  QPlainTextEdit* scriptEdit() const { return script_; }
  QLineEdit* graphicNameEdit() const { return graphicName_; }
  QSpinBox* graphicIndexBox() const { return graphicIndex_; }
  QLineEdit* seNameEdit() const { return seName_; }
  QSpinBox* seVolumeBox() const { return seVolume_; }
  QSpinBox* sePitchBox() const { return sePitch_; }
  // The question asked while closing with changes, or the Clear All one.
  QuestionDialog* question() const { return question_; }

  void done(int result) override;

 Q_SIGNALS:
  void routeChosen(const nlohmann::ordered_json& route);

 private:
  void buildPalette();
  QWidget* buildParameterPages();
  void refreshList();
  void refreshButtons();
  void showParameters();
  void setParameter(size_t index, nlohmann::ordered_json value);
  QString summaryOf(const rpg::MoveCommand& command) const;
  void ask(QuestionDialog* question, std::function<void(int)> answered);

  MoveRouteRequest request_;
  rpg::MoveRoute route_;
  nlohmann::ordered_json opened_;
  int selected_ = -1;
  bool loading_ = false;
  bool closing_ = false;
  bool writeWait_ = false;
  std::optional<nlohmann::ordered_json> result_;
  std::map<std::pair<int64_t, int>, QPushButton*> paletteButtons_;

  QLabel* title_;
  QLabel* targetText_;
  QCheckBox* repeat_;
  QCheckBox* skippable_;
  QCheckBox* wait_ = nullptr;
  QLabel* count_;
  QListWidget* list_;
  QLabel* empty_;
  QPushButton* up_;
  QPushButton* down_;
  QPushButton* delete_;
  QPushButton* clear_;
  QTabWidget* palette_;
  QLabel* paramsHeading_;
  QStackedWidget* pages_;
  QWidget* noParams_;
  QSpinBox* frames_;
  QLabel* seconds_;
  QSpinBox* jumpX_;
  QSpinBox* jumpY_;
  PickerField* switchField_;
  QComboBox* speed_;
  QComboBox* frequency_;
  QSlider* opacity_;
  QLabel* opacityValue_;
  QComboBox* blend_;
  QPlainTextEdit* script_;
  QLineEdit* graphicName_;
  QSpinBox* graphicIndex_;
  QSpinBox* graphicDirection_ = nullptr;
  QSpinBox* graphicPattern_ = nullptr;
  QLineEdit* seName_;
  QSpinBox* seVolume_;
  QSpinBox* sePitch_;
  std::map<int64_t, QWidget*> pageOf_;
  QPointer<QuestionDialog> question_;
};

}  // namespace tavrel::ui
