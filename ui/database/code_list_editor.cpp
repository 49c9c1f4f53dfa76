/*
 * Shows a JSON list of features or effects as grouped rows and lets the user add, edit, remove,
 * copy and paste entries. The editor holds its own copy of the list; each change builds a new list
 * and passes it through send, which stores it, redraws the rows and then tells the owner. Rows are
 * tied to the list by the index stored in them, because grouping can show them in another order.
 * Adding and editing go through a dialog that fills its fields from the chosen code and hands back
 * an item once accepted. The dialog keeps stored numbers exact as long as their boxes are
 * untouched.
 */
#include "ui/database/code_list_editor.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/events/event_texts.h"
#include "ui/shell/i18n.h"

namespace tavrel::ui {

using database::CodeItem;
using database::CodeListKind;
using database::Json;
using database::ValueKind;

namespace {

QString qs(const std::string& s) {
  return QString::fromStdString(s);
}
QString trKey(std::string_view key) {
  return ui::tr(std::string(key).c_str());
}
const char* prefix(CodeListKind kind) {
  return kind == CodeListKind::Features ? "databaseFeatures." : "databaseEffects.";
}
// For texts that differ between the two kinds: "emptyList" becomes "databaseEffects.emptyList" for
// an effects list.
QString listText(CodeListKind kind, const char* key, const QVariantMap& vars = {}) {
  return ui::tr((std::string(prefix(kind)) + key).c_str(), vars);
}

}  // namespace

// The names are kept as a pointer and read whenever rows are drawn or a dialog is filled, so they
// must outlive the editor and its dialogs.
CodeListEditor::CodeListEditor(CodeListKind kind, Json list, const database::DatabaseNames* names,
                               Changed changed, QWidget* parent)
    : QWidget(parent), kind_(kind), list_(std::move(list)), names_(names), changed_(std::move(changed)) {
  setObjectName(kind == CodeListKind::Features ? QStringLiteral("featuresEditor")
                                               : QStringLiteral("effectsEditor"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  tree_ = new QTreeWidget(this);
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(false);
  tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  layout->addWidget(tree_);
  auto* buttons = new QHBoxLayout();
  auto button = [&](const char* key, const char* name) {
    auto* b = new QPushButton(ui::tr(key), this);
    b->setObjectName(QLatin1String(name));
    buttons->addWidget(b);
    return b;
  };
  add_ = button("databaseFeatures.add", "codeAdd");
  edit_ = button("databaseFeatures.edit", "codeEdit");
  remove_ = button("databaseFeatures.delete", "codeDelete");
  copy_ = button("databaseFeatures.copy", "codeCopy");
  paste_ = button("databaseFeatures.paste", "codePaste");
  buttons->addStretch(1);
  layout->addLayout(buttons);
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("codeMessage"));
  message_->setWordWrap(true);
  message_->hide();
  layout->addWidget(message_);

  connect(add_, &QPushButton::clicked, this, [this] { openDialog(std::nullopt); });
  connect(edit_, &QPushButton::clicked, this, [this] {
    const auto selected = selectedIndices();
    if (!selected.empty()) openDialog(selected.front());
  });
  connect(remove_, &QPushButton::clicked, this, [this] { removeSelected(); });
  connect(copy_, &QPushButton::clicked, this, [this] { copySelected(); });
  connect(paste_, &QPushButton::clicked, this, [this] { paste(); });
  // The list's own keys: copy, paste, delete, and Return to edit.
  auto key = [this](QKeySequence sequence, auto slot) {
    // Widget context limits the keys to when the tree itself has the focus, so Copy or Delete in
    // another field of the window does not act on this list.
    auto* shortcut = new QShortcut(sequence, tree_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(shortcut, &QShortcut::activated, this, slot);
  };
  key(QKeySequence::Copy, [this] { copySelected(); });
  key(QKeySequence::Paste, [this] { paste(); });
  key(QKeySequence::Delete, [this] { removeSelected(); });
  key(QKeySequence(Qt::Key_Return), [this] {
    const auto selected = selectedIndices();
    if (!selected.empty()) openDialog(selected.front());
  });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    // Group headings and the row for an empty list carry no index, so a double click on them does
    // nothing.
    const QVariant index = item->data(0, Qt::UserRole);
    if (index.isValid()) openDialog(index.toULongLong());
  });
  connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] {
    const bool any = !selectedIndices().empty();
    edit_->setEnabled(any);
    remove_->setEnabled(any);
    copy_->setEnabled(any);
  });
  rebuild();
}

// Draws the rows anew from the list and selects the same positions again. The selection goes by
// index, not by item, so a caller that shifts items must clear or set the selection itself.
void CodeListEditor::rebuild() {
  const auto keep = selectedIndices();
  tree_->clear();
  const auto rows = database::groupedRows(kind_, list_);
  const auto lookup = commandTextLookup();
  std::string_view group;
  QTreeWidgetItem* heading = nullptr;
  for (const auto& row : rows) {
    // A heading starts wherever the group differs from the row before, which relies on groupedRows
    // putting rows of one group next to each other. The null check gives the first row a heading
    // whatever its group is.
    if (!heading || row.group != group) {
      group = row.group;
      heading = new QTreeWidgetItem(tree_, {trKey(group)});
      QFont f = heading->font(0);
      f.setBold(true);
      heading->setFont(0, f);
      // Enabled but not selectable, so a heading cannot become part of a selection to copy or
      // delete.
      heading->setFlags(Qt::ItemIsEnabled);
    }
    const CodeItem item = database::readItem(kind_, list_[row.index]);
    auto* line = new QTreeWidgetItem(
        tree_, {QStringLiteral("    ") + qs(database::describe(kind_, item, *names_, lookup))});
    // The position in the list, not in the tree; selection, editing and removal all work from this
    // number.
    line->setData(0, Qt::UserRole, static_cast<qulonglong>(row.index));
  }
  if (rows.empty()) {
    auto* none = new QTreeWidgetItem(tree_, {listText(kind_, "emptyList")});
    none->setFlags(Qt::ItemIsEnabled);
  }
  selectIndices(keep);
  // Tall enough for every row, up to a screenful; the list scrolls beyond.
  const int rowHeight = std::max(tree_->sizeHintForRow(0), fontMetrics().height() + 4);
  // With rows of 20 pixels, 10 rows give 208, a single row is raised from 28 to 60, and 30 rows
  // are cut from 608 to 420.
  tree_->setFixedHeight(std::clamp(rowHeight * tree_->topLevelItemCount() + 8, 60, 420));
  // Set here as well, because clearing the tree resets the selection without a signal, and with
  // nothing to select again the buttons would keep their old state.
  const bool any = !selectedIndices().empty();
  edit_->setEnabled(any);
  remove_->setEnabled(any);
  copy_->setEnabled(any);
}

// Sorted because the tree promises no order for its selected items. Callers rely on it: front() is
// the lowest index, which is the one edited, and back() the highest, after which a paste goes in.
std::vector<size_t> CodeListEditor::selectedIndices() const {
  std::vector<size_t> out;
  for (QTreeWidgetItem* item : tree_->selectedItems()) {
    const QVariant index = item->data(0, Qt::UserRole);
    if (index.isValid()) out.push_back(index.toULongLong());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Replaces the selection. Indices without a row are passed over.
void CodeListEditor::selectIndices(const std::vector<size_t>& indices) {
  tree_->clearSelection();
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = tree_->topLevelItem(i);
    const QVariant index = item->data(0, Qt::UserRole);
    if (index.isValid() && std::find(indices.begin(), indices.end(), index.toULongLong()) != indices.end()) {
      item->setSelected(true);
      // The explicit Select flag adds to the selection; the plain call would leave just this one
      // row selected.
      tree_->setCurrentItem(item, 0, QItemSelectionModel::Select);
    }
  }
}

// The one way a change reaches the list. The owner is told last, when the list and the rows
// already agree.
void CodeListEditor::send(Json list) {
  list_ = std::move(list);
  rebuild();
  if (changed_) changed_(list_);
}

void CodeListEditor::addItem(const CodeItem& item) {
  send(database::withItemAdded(kind_, list_, item));
  // Relies on the new item being the last in the list, though its row may stand higher up within
  // its group.
  selectIndices({list_.size() - 1});
}

// The index was taken when the dialog opened, so it is checked again here; if the list has become
// too short, the edit is dropped.
void CodeListEditor::editItem(size_t index, const CodeItem& item) {
  if (!list_.is_array() || index >= list_.size()) return;
  send(database::withItem(kind_, list_, index, item));
  selectIndices({index});
}

void CodeListEditor::removeSelected() {
  const auto selected = selectedIndices();
  if (selected.empty()) return;
  // Otherwise rebuild would select the same positions again: after removing item 2 of 5, the
  // former item 3 would be selected in its place.
  tree_->clearSelection();
  send(database::withItemsRemoved(list_, selected));
}

void CodeListEditor::copySelected() {
  const auto selected = selectedIndices();
  if (selected.empty()) return;
  QApplication::clipboard()->setText(qs(database::clipboardText(kind_, list_, selected)));
}

// Text that does not parse for this kind of list leaves the list as it is and shows the reason
// under the buttons until a later paste succeeds.
bool CodeListEditor::paste() {
  const std::string text = QApplication::clipboard()->text().toStdString();
  auto items = database::parseClipboard(kind_, text);
  if (!items) {
    error_ = listText(kind_, "pasteRefused", {{"reason", qs(items.error())}});
    message_->setText(error_);
    message_->show();
    return false;
  }
  error_.clear();
  message_->hide();
  const auto selected = selectedIndices();
  // With items 1 and 3 selected, the paste goes in at 4, and two pasted items become 4 and 5.
  // Without a selection it goes to the end, or to 0 when the list is not an array yet.
  const size_t at = selected.empty() ? (list_.is_array() ? list_.size() : 0) : selected.back() + 1;
  const size_t count = items->size();
  send(database::withItemsInserted(list_, at, *items));
  std::vector<size_t> pasted;
  for (size_t i = 0; i < count; ++i) pasted.push_back(at + i);
  selectIndices(pasted);
  return true;
}

// Opens the dialog for an existing item, or for a new one when there is no index. It returns at
// once; the change is made when the dialog is accepted.
void CodeListEditor::openDialog(std::optional<size_t> index) {
  CodeItem item;
  if (index && list_.is_array() && *index < list_.size()) {
    item = database::readItem(kind_, list_[*index]);
  } else {
    const auto& first = database::codeInfos(kind_).front();
    item = {first.code, first.defaultData, first.default1, first.default2};
    // An index that no longer fits is dropped, so accepting the dialog adds an item instead of
    // editing one.
    index.reset();
  }
  auto* dialog = new CodeItemDialog(kind_, item, names_, window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The dialog belongs to the window, not to this editor, so it can still be open after the editor
  // is gone.
  QPointer<CodeListEditor> self(this);
  connect(dialog, &QDialog::accepted, this, [self, dialog, index] {
    if (!self) return;
    if (index)
      self->editItem(*index, dialog->item());
    else
      self->addItem(dialog->item());
  });
  dialog->open();
}

// ------------------------------------------------------------------ dialog

CodeItemDialog::CodeItemDialog(CodeListKind kind, const CodeItem& item, const database::DatabaseNames* names,
                               QWidget* parent)
    : QDialog(parent), kind_(kind), initial_(item), names_(names) {
  setObjectName(QStringLiteral("codeItemDialog"));
  setWindowTitle(listText(kind, "dialogTitle"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout();
  code_ = new QComboBox(this);
  code_->setObjectName(QStringLiteral("codeBox"));
  std::string_view group;
  for (const auto& info : database::codeInfos(kind)) {
    // A line between groups, but none above the first entry.
    if (info.group != group && code_->count() > 0) code_->insertSeparator(code_->count());
    group = info.group;
    code_->addItem(trKey(info.group) + QStringLiteral(" · ") + trKey(info.label),
                   static_cast<qlonglong>(info.code));
  }
  data_ = new QComboBox(this);
  data_->setObjectName(QStringLiteral("dataBox"));
  value1_ = new QDoubleSpinBox(this);
  value1_->setObjectName(QStringLiteral("value1Box"));
  value2_ = new QDoubleSpinBox(this);
  value2_->setObjectName(QStringLiteral("value2Box"));
  for (QDoubleSpinBox* box : {value1_, value2_}) box->setDecimals(2);
  dataLabel_ = new QLabel(ui::tr("databaseFeatures.dataLabel"), this);
  value1Label_ = new QLabel(ui::tr("databaseFeatures.valueLabel"), this);
  value2Label_ = new QLabel(ui::tr("databaseFeatures.value2Label"), this);
  form->addRow(ui::tr("databaseFeatures.codeLabel"), code_);
  form->addRow(dataLabel_, data_);
  form->addRow(value1Label_, value1_);
  form->addRow(value2Label_, value2_);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  // Looked up by code rather than by position, since the separators take up positions in the box
  // as well.
  const int at = code_->findData(static_cast<qlonglong>(item.code));
  if (at < 0) {
    // A code the engine does not know: shown as it is, kept unless changed.
    code_->addItem(QStringLiteral("#%1").arg(item.code), static_cast<qlonglong>(item.code));
    code_->setCurrentIndex(code_->count() - 1);
  } else {
    code_->setCurrentIndex(at);
  }
  fillFor(item.code, true);
  // Fires on the user's own choice, even of the code already shown, and then loads that code's
  // defaults in place of the stored values.
  connect(code_, &QComboBox::activated, this,
          [this](int i) { fillFor(code_->itemData(i).toLongLong(), false); });
}

// Fits the fields to a code. With keepValues they take the item the dialog was opened with,
// otherwise the code's defaults. An unknown code gets one plain number and no data choice.
void CodeItemDialog::fillFor(int64_t code, bool keepValues) {
  const database::CodeInfo* info = database::codeInfo(kind_, code);
  const auto lookup = commandTextLookup();
  data_->clear();
  const auto dataKind = info ? info->data : database::DataKind::None;
  const int64_t wanted = keepValues ? initial_.dataId : info ? info->defaultData : 0;
  if (dataKind != database::DataKind::None) {
    for (const auto& c : database::dataChoices(dataKind, *names_, lookup))
      data_->addItem(QStringLiteral("%1 %2").arg(c.id, 4, 10, QLatin1Char('0')).arg(qs(c.name)),
                     static_cast<qlonglong>(c.id));
    // An id that is not among the choices gets an entry of its own, so that opening and accepting
    // the dialog does not replace it.
    if (data_->findData(static_cast<qlonglong>(wanted)) < 0)
      data_->addItem(QStringLiteral("#%1").arg(wanted), static_cast<qlonglong>(wanted));
    data_->setCurrentIndex(data_->findData(static_cast<qlonglong>(wanted)));
  }
  dataLabel_->setVisible(dataKind != database::DataKind::None);
  data_->setVisible(dataKind != database::DataKind::None);

  // The range must be set before the value, because the box clamps to whatever range it has, and
  // that may still be the previous code's. The result is read back from the box, so it includes
  // clamping and rounding to two decimals.
  auto setUp = [](QDoubleSpinBox* box, QLabel* label, ValueKind v, double stored) {
    const bool shown = v != ValueKind::None;
    box->setVisible(shown);
    label->setVisible(shown);
    switch (v) {
      case ValueKind::Rate:
        box->setRange(0, 1000);
        box->setSuffix(QStringLiteral(" %"));
        break;
      case ValueKind::Percent:
        box->setRange(-1000, 1000);
        box->setSuffix(QStringLiteral(" %"));
        break;
      case ValueKind::Turns:
        box->setRange(0, 9999);
        box->setSuffix(QString());
        break;
      case ValueKind::Number:
      case ValueKind::None:
        box->setRange(-999999, 999999);
        box->setSuffix(QString());
        break;
    }
    box->setValue(database::shownValue(v, stored));
    return box->value();
  };
  const ValueKind v1 = info ? info->value1 : ValueKind::Number;
  const ValueKind v2 = info ? info->value2 : ValueKind::None;
  const double s1 = keepValues ? initial_.value1 : info ? info->default1 : 0;
  const double s2 = keepValues ? initial_.value2 : info ? info->default2 : 0;
  const double a = setUp(value1_, value1Label_, v1, s1);
  const double b = setUp(value2_, value2Label_, v2, s2);
  // Remembers what the boxes show, not what was stored: 33.333 appears as 33.33, and comparing
  // with 33.33 tells an untouched box from an edited one. The NaN of the other branch equals
  // nothing, so there the box contents are used.
  if (keepValues) {
    shown1_ = a;
    shown2_ = b;
  } else {
    // A new code: its values count as set.
    shown1_ = shown2_ = std::nan("");
  }
}

// Builds the item from the fields, falling back on the initial item for whatever has no field or
// was not touched.
CodeItem CodeItemDialog::item() const {
  CodeItem out;
  out.code = code_->currentData().toLongLong();
  const database::CodeInfo* info = database::codeInfo(kind_, out.code);
  if (info && info->data != database::DataKind::None)
    out.dataId = data_->currentData().toLongLong();
  else
    out.dataId = out.code == initial_.code ? initial_.dataId : 0;
  const ValueKind v1 = info ? info->value1 : ValueKind::Number;
  const ValueKind v2 = info ? info->value2 : ValueKind::None;
  // An untouched box keeps the stored number exactly (1.1 stays 1.1, not 1.1000000000000001).
  out.value1 = value1_->value() == shown1_ ? initial_.value1 : database::storedValue(v1, value1_->value());
  out.value2 = value2_->value() == shown2_ ? initial_.value2 : database::storedValue(v2, value2_->value());
  // A value without a visible box takes the default of the newly chosen code directly, not by way
  // of the hidden box, which rounds to two decimals.
  if (v1 == ValueKind::None && out.code != initial_.code) out.value1 = info ? info->default1 : 0;
  if (v2 == ValueKind::None && out.code != initial_.code) out.value2 = info ? info->default2 : 0;
  return out;
}

}  // namespace tavrel::ui
