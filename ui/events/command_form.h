#pragma once
// The form of one event command: the fields its engine's editor shows, read
// from the command's parameters and written back into them. Only the fields
// the user changed are written, each keeping its place in the parameter
// list; everything else (values of other types, extra parameters, the
// classes of audio and routes) stays as it was. A command without a form
// shows its parameters read-only.

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "rpg/command_context.h"
#include "rpg/command_edit.h"
#include "ui/events/data_picker_dialog.h"
#include "ui/shell/shell_dialog_stack.h"

class QCheckBox;
class QFormLayout;
class QTableWidget;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace tavrel::ui {

// Whether `code` has a form of its own on `engine`.
bool hasCommandForm(int64_t code, rpg::Engine engine);
// Every code with a form on `engine`, sorted.
std::vector<int64_t> commandFormCodes(rpg::Engine engine);

class CommandForm : public QWidget {
  Q_OBJECT
 public:
  // `isNew`: a command about to be inserted (its block's shape may still
  // change: the number of choices, battle branches, Else).
  // `continuation`: the parameters of the rows that continue the command
  // (a shop's further goods).
  CommandForm(int64_t code, rpg::Json parameters, rpg::CommandContext context, PickerServices services,
              bool isNew, QWidget* parent = nullptr, std::vector<rpg::Json> continuation = {});
  ~CommandForm() override;

  int64_t code() const { return code_; }
  bool hasForm() const { return hasForm_; }
  // The parameters with the edits made.
  rpg::Json parameters() const;
  // With the continuation rows as edited.
  rpg::NewCommandOptions options() const;
  // A shop's goods, one row each: [type, id] (VX Ace: [type, id, price type, price]).
  QTableWidget* goodsTable() const { return goods_; }
  void addGood();
  void removeGood(int row);
  // The field of parameter `index` (the widget the user edits), or null.
  // Audio fields answer with their name edit and list the volume and pitch
  // boxes in `audioParts`.
  QWidget* field(size_t index) const;
  QWidget* audioPart(size_t index, int part) const;
  QCheckBox* elseBox() const { return else_; }
  // A Conditional Branch in a list: its Else branch (`present`) may be
  // turned on or off here; options() then says which.
  void offerElse(bool present);
  QPlainTextEdit* parametersView() const { return raw_; }

 Q_SIGNALS:
  void changed();

 private:
  struct Field;
  void build();
  void buildFields(QVBoxLayout* layout, const std::vector<const void*>& specs);
  void rebuildVariant();
  // A field whose kind follows another parameter (`spec` is a Spec).
  void buildDependent(QFormLayout* form, QWidget* owner, const void* spec);

  int64_t code_;
  rpg::Json opened_;
  rpg::Json current_;
  rpg::CommandContext context_;
  PickerServices services_;
  bool isNew_;
  bool hasForm_ = false;
  std::vector<std::unique_ptr<Field>> fields_;
  QWidget* variantArea_ = nullptr;
  QCheckBox* else_ = nullptr;
  QPlainTextEdit* raw_ = nullptr;
  std::vector<rpg::Json> continuation_;
  QTableWidget* goods_ = nullptr;
  bool goodsEdited_ = false;
  void buildGoods(QVBoxLayout* layout);
  void addGoodRow(const rpg::Json& good);
  std::vector<rpg::Json> goods() const;
};

// The edit dialog: the command's name, its form and OK / Cancel.
class CommandEditDialog : public ShellDialog {
  Q_OBJECT
 public:
  CommandEditDialog(int64_t code, rpg::Json parameters, rpg::CommandContext context, PickerServices services,
                    bool isNew, QWidget* parent = nullptr, std::vector<rpg::Json> continuation = {});
  CommandForm* form() const { return form_; }
  QPushButton* okButton() const { return ok_; }

 Q_SIGNALS:
  void applied(const rpg::Json& parameters, const rpg::NewCommandOptions& options);

 private:
  CommandForm* form_;
  QPushButton* ok_;
};

}  // namespace tavrel::ui
