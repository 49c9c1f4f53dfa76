#pragma once
// The small dialog of a quick event (door, treasure chest, inn, transfer):
// where it leads, what the chest holds, what a night costs, the graphic and
// the sound. It only gathers the choices; the maps view writes the event.

#include <vector>

#include "rpg/command_context.h"
#include "ui/maps/model/quick_events.h"
#include "ui/shell/shell_dialog_stack.h"

class QComboBox;
class QPushButton;
class QSpinBox;

namespace tavrel::ui {

class AssetField;
class ProjectModel;

class QuickEventDialog : public ShellDialog {
  Q_OBJECT
 public:
  // `context` names the maps and items; `mapId` is the map the event goes on
  // (the first destination offered).
  // The graphic and the sound are picked from `model`'s project files.
  QuickEventDialog(ProjectModel* model, maps::QuickEventKind kind, rpg::Engine engine,
                   const rpg::CommandContext& context, int64_t mapId, QWidget* parent = nullptr);

  // What the fields say.
  maps::QuickEventSpec spec() const;

  // The fields (null when the kind has none of them).
  QComboBox* mapBox() const { return map_; }
  QSpinBox* xBox() const { return x_; }
  QSpinBox* yBox() const { return y_; }
  QComboBox* directionBox() const { return direction_; }
  AssetField* graphicField() const { return graphic_; }
  QComboBox* contentsBox() const { return contents_; }
  QComboBox* itemBox() const { return item_; }
  QSpinBox* amountBox() const { return amount_; }
  QSpinBox* priceBox() const { return price_; }
  AssetField* soundField() const { return sound_; }
  // The graphic (its sheet and index) and the sound as chosen.
  const QString& graphicName() const { return graphicName_; }
  int graphicIndex() const { return graphicIndex_; }
  const QString& soundName() const { return soundName_; }
  // What choosing in the fields' pickers does.
  void chooseGraphic(const QString& name, int index);
  void chooseSound(const QString& name);
  QPushButton* createButton() const { return create_; }

 Q_SIGNALS:
  // Create was pressed; the dialog closes after it.
  void created(const maps::QuickEventSpec& spec);

 private:
  maps::QuickEventKind kind_;
  rpg::Engine engine_;
  QComboBox* map_ = nullptr;
  QSpinBox* x_ = nullptr;
  QSpinBox* y_ = nullptr;
  QComboBox* direction_ = nullptr;
  AssetField* graphic_ = nullptr;
  QString graphicName_;
  int graphicIndex_ = 0;
  QComboBox* contents_ = nullptr;
  QComboBox* item_ = nullptr;
  QSpinBox* amount_ = nullptr;
  QSpinBox* price_ = nullptr;
  AssetField* sound_ = nullptr;
  QString soundName_;
  QPushButton* create_ = nullptr;
};

// The name of a quick event kind's dialog title key and menu entry key.
const char* quickEventTitleKey(maps::QuickEventKind kind);
const char* quickEventMenuKey(maps::QuickEventKind kind);

}  // namespace tavrel::ui
