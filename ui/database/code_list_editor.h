#pragma once
// The list editor of VX Ace's features and effects: the elements in words,
// grouped as the engine groups them, with add, edit, delete, copy and paste
// (through the system clipboard). Every change sends the whole new list; the
// view makes it one step of the project's history.

#include <QDialog>
#include <QWidget>
#include <functional>

#include "ui/database/model/code_lists.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace tavrel::ui {

class CodeListEditor : public QWidget {
  Q_OBJECT
 public:
  using Changed = std::function<void(const database::Json& list)>;
  CodeListEditor(database::CodeListKind kind, database::Json list, const database::DatabaseNames* names,
                 Changed changed, QWidget* parent = nullptr);

  // The list as shown (after the edits sent).
  const database::Json& list() const { return list_; }
  QTreeWidget* tree() const { return tree_; }
  // The indices (in the list) of the selected rows.
  std::vector<size_t> selectedIndices() const;
  void selectIndices(const std::vector<size_t>& indices);

  // What the buttons do, for the dialog's answers and for tests.
  void addItem(const database::CodeItem& item);
  void editItem(size_t index, const database::CodeItem& item);
  void removeSelected();
  void copySelected();
  // Pastes the clipboard's elements after the selection (at the end when none
  // is selected); a text that is no copied list of this kind is refused with
  // a message, and nothing changes.
  bool paste();
  QString lastError() const { return error_; }

 private:
  void rebuild();
  void send(database::Json list);
  void openDialog(std::optional<size_t> index);

  database::CodeListKind kind_;
  database::Json list_;
  const database::DatabaseNames* names_;
  Changed changed_;
  QTreeWidget* tree_ = nullptr;
  QPushButton *add_ = nullptr, *edit_ = nullptr, *remove_ = nullptr, *copy_ = nullptr, *paste_ = nullptr;
  QLabel* message_ = nullptr;
  QString error_;
};

// One element's code, data and values.
class CodeItemDialog : public QDialog {
  Q_OBJECT
 public:
  CodeItemDialog(database::CodeListKind kind, const database::CodeItem& item,
                 const database::DatabaseNames* names, QWidget* parent = nullptr);
  // The element as set; values not touched keep their stored numbers exactly.
  database::CodeItem item() const;
  QComboBox* codeBox() const { return code_; }
  QComboBox* dataBox() const { return data_; }
  QDoubleSpinBox* value1Box() const { return value1_; }
  QDoubleSpinBox* value2Box() const { return value2_; }

 private:
  void fillFor(int64_t code, bool keepValues);

  database::CodeListKind kind_;
  database::CodeItem initial_;
  const database::DatabaseNames* names_;
  QComboBox* code_ = nullptr;
  QComboBox* data_ = nullptr;
  QLabel *dataLabel_ = nullptr, *value1Label_ = nullptr, *value2Label_ = nullptr;
  QDoubleSpinBox *value1_ = nullptr, *value2_ = nullptr;
  double shown1_ = 0, shown2_ = 0;  // what the value boxes showed first
};

}  // namespace tavrel::ui
