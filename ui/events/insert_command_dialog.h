#pragma once
// The insert catalogue ("Insert Event Command"): the engine's own commands
// by category with their counts, a filter by name or "#code", and the
// keyboard: typing filters, the arrows move through the commands, Enter
// inserts the one shown selected.

#include <QString>
#include <vector>

#include "rpg/schema.h"
#include "ui/shell/shell_dialog_stack.h"

class QLineEdit;
class QListWidget;

namespace tavrel::ui {

class InsertCommandDialog : public ShellDialog {
  Q_OBJECT
 public:
  explicit InsertCommandDialog(rpg::Engine engine, QWidget* parent = nullptr);

  QLineEdit* filterEdit() const { return filter_; }
  QListWidget* categoryList() const { return categories_; }
  QListWidget* commandList() const { return commands_; }
  // The codes shown now, in order.
  std::vector<int64_t> shownCodes() const;
  // Inserts the selected command (closes the dialog).
  void choose();

 Q_SIGNALS:
  void chosen(int64_t code);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();

  rpg::Engine engine_;
  std::vector<int64_t> codes_;
  QLineEdit* filter_;
  QListWidget* categories_;
  QListWidget* commands_;
};

}  // namespace tavrel::ui
