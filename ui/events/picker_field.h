#pragma once
// The field an event page or command shows for a switch, variable, common
// event, database entry or map it refers to by number: a button with the
// padded id and the name. Clicking it opens the data picker above whatever
// dialog the field sits in.

#include <QPointer>
#include <QPushButton>

#include "rpg/command_context.h"
#include "ui/events/data_picker_dialog.h"
#include "ui/events/model/data_picker.h"

namespace tavrel::ui {

class PickerField : public QPushButton {
  Q_OBJECT
 public:
  PickerField(events::PickerKind kind, int64_t value, rpg::CommandContext context, PickerServices services,
              QWidget* parent = nullptr);

  int64_t value() const { return value_; }
  void setValue(int64_t id);
  void setContext(rpg::CommandContext context);
  // The picker's title (empty: "Select <kind>").
  void setTitle(const QString& title) { title_ = title; }
  // The name the field shows for its value ("" when unnamed).
  QString valueName() const;
  // The picker while open.
  DataPickerDialog* picker() const { return picker_; }
  void openPicker();

 Q_SIGNALS:
  void changed(int64_t id);

 private:
  void refresh();
  void loadCommonEventNames();

  events::PickerKind kind_;
  int64_t value_;
  rpg::CommandContext context_;
  PickerServices services_;
  QString title_;
  QPointer<DataPickerDialog> picker_;
};

}  // namespace tavrel::ui
