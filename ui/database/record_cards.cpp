/*
 * Builds the form cards for the nested parts of a database record: lists of rows, drops,
 * equipment, rank tables and a troop's battle pages. The widgets are filled from the entry as
 * passed in, but an edit reads its field again through the host's entryValue, changes one element
 * of that copy and hands the whole field back, so that one edit does not undo an earlier one.
 * Where an edit changes which rows or editors are needed, the host's rebuild follows. The lambdas
 * hold the host by value, as they outlive the call that built the form.
 */
#include "ui/database/record_cards.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "model/node_path.h"
#include "ui/database/model/database_lists.h"
#include "ui/database/model/troop_pages.h"
#include "ui/events/command_list_editor.h"
#include "ui/events/data_picker_dialog.h"
#include "ui/events/document_command_list.h"
#include "ui/shell/i18n.h"

namespace tavrel::ui {

using database::Json;
using database::ListChoice;
using database::ListColumn;
using database::StructuredList;

namespace {

QString qs(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
QString trKey(std::string_view key) {
  // A string_view need not end in a null byte, so it is copied before its C string is taken.
  return ui::tr(std::string(key).c_str());
}

// A number box within the range (ranges beyond int are clamped to int's).
QSpinBox* numberBox(int64_t value, int64_t min, int64_t max, std::function<void(int64_t)> sent) {
  auto* box = new QSpinBox();
  box->setRange(static_cast<int>(std::max<int64_t>(min, INT32_MIN)),
                static_cast<int>(std::min<int64_t>(max, INT32_MAX)));
  // Set before the connect below, so that showing the value sends no edit. A value outside the
  // range shows as the nearest bound, 12000 as 9999 under a maximum of 9999, while the record
  // keeps its own until the box is changed.
  box->setValue(static_cast<int>(std::clamp<int64_t>(value, box->minimum(), box->maximum())));
  box->setKeyboardTracking(false);  // one step per finished number, not per digit
  QObject::connect(box, &QSpinBox::valueChanged, box, [sent = std::move(sent)](int v) { sent(v); });
  return box;
}

QComboBox* choiceBox(const std::vector<database::Choice>& list, int64_t value,
                     std::function<void(int64_t)> sent) {
  auto* box = new QComboBox();
  for (const auto& c : list) {
    box->addItem(trKey(c.label), static_cast<qlonglong>(c.value));
    if (c.value == value) box->setCurrentIndex(box->count() - 1);
  }
  // The first item added to an empty box becomes current by itself, so a value without a match
  // would read as the first choice. With choices 0 and 1 and the value 7, item 0 is current, its
  // data is not 7, and an item "7" is added and selected.
  if (box->currentIndex() < 0 ||
      (!list.empty() && box->itemData(box->currentIndex()).toLongLong() != value)) {
    // A value the list does not name stays shown as it is.
    box->addItem(QString::number(value), static_cast<qlonglong>(value));
    box->setCurrentIndex(box->count() - 1);
  }
  // Qt emits activated for the user's choice and not for setCurrentIndex, so filling the box sends
  // nothing. Picking the current item again does send its value once more.
  QObject::connect(box, &QComboBox::activated, box,
                   [box, sent = std::move(sent)](int i) { sent(box->itemData(i).toLongLong()); });
  return box;
}

// An id chosen by name from a database list ("0003: Fire"); 0 reads
// "(None)" where `none` allows it, and an id the list lacks stays shown. The
// list is filled when it first opens: a form of many rows over a database of
// thousands of entries stays quick to build.
class NamedBox : public QComboBox {
 public:
  using Names = std::shared_ptr<const std::vector<rpg::NamedEntry>>;
  NamedBox(Names names, int64_t value, bool none, std::function<void(int64_t)> sent, bool numbered = true)
      : names_(std::move(names)), value_(value), none_(none), numbered_(numbered) {
    // Until the popup first opens, the box holds this one item, enough to show the current value;
    // fill() then replaces it with the whole list.
    addItem(label(value), static_cast<qlonglong>(value));
    connect(this, &QComboBox::activated, this, [this, sent = std::move(sent)](int i) {
      const int64_t v = itemData(i).toLongLong();
      // Choosing the same entry again sends nothing. value_ is set before the callback runs, so a
      // later fill() selects the new id and not the one the box was built with.
      if (v != value_) sent(value_ = v);
    });
  }
  void showPopup() override {
    if (!filled_) fill();
    QComboBox::showPopup();
  }
  void fill() {
    filled_ = true;
    // clear() and setCurrentIndex() would otherwise report changes of the current item while the
    // list is being replaced, though the user has chosen nothing.
    const QSignalBlocker block(this);
    clear();
    if (none_) addItem(label(0), qlonglong{0});
    bool found = none_ && value_ == 0;
    for (const auto& n : *names_) {
      addItem(entryText(n.id, n.name), static_cast<qlonglong>(n.id));
      found = found || n.id == value_;
    }
    // Makes sure that findData below has an item to find; without one it gives -1 and the box
    // would go blank. For a list of ids 1 to 3 and the value 9, an item for 9 is added at the end.
    if (!found) addItem(label(value_), static_cast<qlonglong>(value_));
    setCurrentIndex(findData(static_cast<qlonglong>(value_)));
  }

 private:
  QString entryText(int64_t id, const std::string& name) const {
    if (!numbered_) return qs(name);
    // The name is put in last, so a "%1" within it is not taken for the place of the id.
    return QStringLiteral("%1: %2").arg(id, 4, 10, QLatin1Char('0')).arg(qs(name));
  }
  QString label(int64_t id) const {
    if (none_ && id == 0) return ui::tr("databaseLists.noneEntry");
    const std::string_view name = rpg::entryName(*names_, id);
    // An empty name alone does not tell an unnamed entry from a missing one. In a numbered box, an
    // unnamed entry 3 reads "0003: " and an id that the list lacks reads "0003".
    return name.empty() &&
                   std::none_of(names_->begin(), names_->end(), [id](const auto& n) { return n.id == id; })
               ? QStringLiteral("%1").arg(id, 4, 10, QLatin1Char('0'))
               : entryText(id, std::string(name));
  }
  Names names_;
  int64_t value_;
  bool none_;
  bool numbered_;
  bool filled_ = false;
};

QComboBox* namedBox(NamedBox::Names names, int64_t value, bool none, std::function<void(int64_t)> sent) {
  return new NamedBox(std::move(names), value, none, std::move(sent));
}

// One list of the host's context, kept alive by the boxes that show it.
NamedBox::Names contextList(const StructuredCardHost& host, const std::vector<rpg::NamedEntry>& list) {
  // This shared pointer points at `list` but shares the ownership of the context, so thousands of
  // names are not copied for each box. `list` must therefore be a part of that context; a local
  // list would be gone while the box still reads it.
  return NamedBox::Names(host.context, &list);
}

// The names of what a drop of `kind` gives.
const std::vector<rpg::NamedEntry>* dropNames(const rpg::CommandContext& c, int64_t kind) {
  // Kind 0 and unknown kinds give null, for which the callers show a number box in place of a name
  // list.
  return kind == 1 ? &c.items : kind == 2 ? &c.weapons : kind == 3 ? &c.armors : nullptr;
}

// A list of objects as rows of columns, each row with a delete button, and
// an Add button below.
void addListCard(QVBoxLayout* form, const Json& entry, StructuredList kind, const StructuredCardHost& host,
                 const QString& title) {
  const std::string key(database::structuredKey(kind, host.engine));
  // An empty key or a field that the entry lacks gives no card, so the callers can ask for a list
  // without testing the engine first.
  if (key.empty() || !entry.contains(key)) return;
  const Json list = entry[key].is_array() ? entry[key] : Json::array();
  const auto columns = database::listColumns(kind, host.engine);
  // The context holds switch names by position, with slot 0 skipped, while NamedBox takes pairs of
  // id and name: switches[3] becomes the pair of 3 and its name. The list is shared because the
  // boxes read it after this function has returned.
  auto switches = std::make_shared<std::vector<rpg::NamedEntry>>();
  for (size_t i = 1; i < host.context->switches.size(); ++i)
    switches->push_back({static_cast<int64_t>(i), host.context->switches[i]});
  QWidget* card = host.card(title, {});
  card->setObjectName(QStringLiteral("list:") + qs(key));
  auto* grid = new QGridLayout();
  // Grid row 0 holds the headings and column 0 the row numbers, hence the + 1 on both below.
  for (size_t c = 0; c < columns.size(); ++c)
    grid->addWidget(new QLabel(trKey(columns[c].label)), 0, static_cast<int>(c) + 1);
  for (size_t r = 0; r < list.size(); ++r) {
    const int row = static_cast<int>(r) + 1;
    grid->addWidget(new QLabel(QString::number(r + 1)), row, 0);
    for (size_t c = 0; c < columns.size(); ++c) {
      const ListColumn col = columns[c];
      const int64_t value = database::intAt(list[r], col.key, col.defaultValue);
      auto sent = [host, key, r, col](int64_t v) {
        // The value as it is now, not as the form was built.
        host.apply(Json{{key, database::withElementField(host.entryValue ? host.entryValue(key) : Json(), r,
                                                         col.key, v)}});
      };
      QWidget* editor;
      // VX and VX Ace conditions: what each parameter means follows the type.
      const int64_t ctype = database::intAt(list[r], "condition_type", 0);
      // Parameter 1 of a condition is a state for type 4 and a switch for type 6, and data_id
      // follows the row's drop kind. For other columns names is null and the column's own kind
      // decides on the editor.
      const std::vector<rpg::NamedEntry>* names =
          col.key == "skill_id"  ? &host.context->skills
          : col.key == "data_id" ? dropNames(*host.context, database::intAt(list[r], "kind", 0))
          : col.key == "condition_param1" && ctype == 4 ? &host.context->states
          : col.key == "condition_param1" && ctype == 6 ? switches.get()
                                                        : nullptr;
      // Values that the row's kind or type does not use are greyed out, not hidden. For type 5,
      // parameter 1 stays open and parameter 2 is closed; for type 0 both are closed. The two
      // defaults for "kind" differ on purpose of the test: a row without that key leaves both
      // skill_id and basic open.
      const bool unused = (col.key == "condition_param1" && ctype == 0) ||
                          (col.key == "condition_param2" && (ctype == 0 || ctype >= 4)) ||
                          (col.key == "skill_id" && database::intAt(list[r], "kind", 1) == 0 &&
                           host.engine != rpg::Engine::VxAce) ||
                          (col.key == "basic" && database::intAt(list[r], "kind", 0) != 0);
      if (col.kind == database::FieldKind::Text) {
        // For a row that is not an object the iterator is set to the end, so the field shows blank
        // instead of throwing.
        auto it = list[r].is_object() ? list[r].find(std::string(col.key)) : list[r].end();
        auto* line =
            new QLineEdit(it != list[r].end() && it->is_string() ? qs(it->get<std::string>()) : QString());
        // Typed text goes through host.type, not host.apply as the finished values of the other
        // editors do. textEdited reports the user's typing and not text set by code.
        QObject::connect(line, &QLineEdit::textEdited, line, [host, key, r, col](const QString& text) {
          host.type(
              Json{{key, database::withElementField(host.entryValue(key), r, col.key, text.toStdString())}});
        });
        editor = line;
      } else if (col.kind == database::FieldKind::Choice) {
        // A drop's kind changes which list names its id.
        auto then = col.key == "kind" || col.key == "condition_type"
                        ? std::function<void(int64_t)>([sent, host](int64_t v) {
                            // The edit goes first, so that the form is rebuilt from the new value.
                            // A drop changed from kind 1 to 2 then offers weapons where it offered
                            // items.
                            sent(v);
                            host.rebuild();
                          })
                        : std::function<void(int64_t)>(sent);
        editor = choiceBox(database::listChoices(col.choices, host.engine), value, then);
      } else if (names && !names->empty()) {
        // The switch list was made above and is owned by its own pointer, while the other lists
        // belong to the context and need contextList to keep that alive.
        editor = namedBox(names == switches.get() ? NamedBox::Names(switches) : contextList(host, *names),
                          value, false, sent);
      } else {
        editor = numberBox(value, col.min, col.max, sent);
        // A drop of kind 0 names nothing, so its id is locked. For other kinds this box stands in
        // when the database has no names to offer, and stays open.
        editor->setEnabled(!(col.key == "data_id" && database::intAt(list[r], "kind", 0) == 0));
      }
      if (unused) editor->setEnabled(false);
      // What the parameter means for the row's condition type.
      static const char* const kParamHints[][2] = {
          {nullptr, nullptr},
          {"databaseLists.hint.turnA", "databaseLists.hint.turnB"},
          {"databaseLists.hint.fromPercent", "databaseLists.hint.toPercent"},
          {"databaseLists.hint.fromPercent", "databaseLists.hint.toPercent"},
          {"databaseLists.hint.state", nullptr},
          {"databaseLists.hint.level", nullptr},
          {"databaseLists.hint.switch", nullptr}};
      // Chooses the column of kParamHints, whose rows are the condition types 0 to 6: type 2 with
      // condition_param2 gives "toPercent". The test on ctype keeps a type from a hand-edited
      // record from reading outside the table.
      const int param = col.key == "condition_param1" ? 0 : col.key == "condition_param2" ? 1 : -1;
      if (param >= 0 && ctype >= 0 && ctype <= 6)
        if (const char* hint = kParamHints[ctype][param]) editor->setToolTip(ui::tr(hint));
      // The row in the object name counts from 0, though its label counts from 1: the row labelled
      // 1 has names with ":0:" in them.
      editor->setObjectName(QStringLiteral("%1:%2:").arg(qs(key)).arg(r) + qs(col.key));
      grid->addWidget(editor, row, static_cast<int>(c) + 1);
    }
    // A drop list keeps its number of rows, so it gets neither delete buttons here nor the Add
    // button below.
    if (kind != StructuredList::DropItems) {
      auto* remove = new QToolButton();
      remove->setText(QStringLiteral("✕"));
      remove->setToolTip(ui::tr("databaseLists.removeRow"));
      remove->setObjectName(QStringLiteral("%1:%2:remove").arg(qs(key)).arg(r));
      // The editors of a row keep the index r they were built with. After row 0 of three is
      // removed, the old row 1 would write to what was row 2, so the rows must be laid out again.
      QObject::connect(remove, &QToolButton::clicked, remove, [host, key, r] {
        host.apply(Json{{key, database::withElementRemoved(host.entryValue(key), r)}});
        host.rebuild();
      });
      grid->addWidget(remove, row, static_cast<int>(columns.size()) + 1);
    }
  }
  // The cast relies on host.card giving its widget a QVBoxLayout; addLayout does not exist on the
  // QLayout that layout() returns. The other cards here depend on the same.
  static_cast<QVBoxLayout*>(card->layout())->addLayout(grid);
  if (kind != StructuredList::DropItems) {
    auto* add = new QPushButton(ui::tr("databaseLists.addRow"));
    add->setObjectName(QStringLiteral("%1:add").arg(qs(key)));
    QObject::connect(add, &QPushButton::clicked, add, [host, key, kind] {
      host.apply(Json{{key, database::withElementAdded(host.entryValue(key),
                                                       database::newListElement(kind, host.engine))}});
      host.rebuild();
    });
    card->layout()->addWidget(add);
  }
  form->addWidget(card);
}

// VX's two drop items: kind, the id of that kind and the denominator.
void addVxDrops(QVBoxLayout* form, const Json& entry, const StructuredCardHost& host) {
  if (host.engine != rpg::Engine::Vx || !entry.contains("drop_item1")) return;
  QWidget* card = host.card(ui::tr("databaseLists.dropsTitle"), {});
  auto* grid = new QGridLayout();
  grid->addWidget(new QLabel(ui::tr("databaseLists.col.kind")), 0, 1);
  grid->addWidget(new QLabel(ui::tr("databaseLists.col.id")), 0, 2);
  grid->addWidget(new QLabel(ui::tr("databaseLists.col.denominator")), 0, 3);
  for (int n = 1; n <= 2; ++n) {
    const std::string key = "drop_item" + std::to_string(n);
    // An entry without the second drop shows it as kind 0 with the denominator 1, from the
    // defaults used below.
    const Json drop = entry.value(key, Json::object());
    grid->addWidget(new QLabel(QString::number(n)), n, 0);
    // Each box passes its own value and leaves the other two empty, to be taken from the record as
    // it is now. For kind 1, id 5 and 1 / 10, a new denominator of 20 sends kind 1, id 5 and 20.
    auto send = [host, key](std::optional<int64_t> kind, std::optional<int64_t> id,
                            std::optional<int64_t> den) {
      const Json now = host.entryValue(key);
      host.apply(Json{{key, database::withVxDrop(now, kind.value_or(database::intAt(now, "kind", 0)),
                                                 id.value_or(database::vxDropId(now)),
                                                 den.value_or(database::intAt(now, "denominator", 1)))}});
    };
    auto* kind = choiceBox(database::listChoices(ListChoice::DropKind, host.engine),
                           database::intAt(drop, "kind", 0), [send, host](int64_t k) {
                             send(k, std::nullopt, std::nullopt);
                             host.rebuild();
                           });
    kind->setObjectName(QStringLiteral("%1:kind").arg(qs(key)));
    auto sendId = [send](int64_t v) { send(std::nullopt, v, std::nullopt); };
    const auto* names = dropNames(*host.context, database::intAt(drop, "kind", 0));
    // The cast gives both branches one type, as a combo box pointer and a spin box pointer have
    // none in common by themselves.
    QWidget* id = names && !names->empty()
                      ? static_cast<QWidget*>(
                            namedBox(contextList(host, *names), database::vxDropId(drop), false, sendId))
                      : numberBox(database::vxDropId(drop), 0, 9999, sendId);
    id->setObjectName(QStringLiteral("%1:id").arg(qs(key)));
    id->setEnabled(database::intAt(drop, "kind", 0) != 0);
    auto* den = numberBox(database::intAt(drop, "denominator", 1), 1, 1000,
                          [send](int64_t v) { send(std::nullopt, std::nullopt, v); });
    den->setObjectName(QStringLiteral("%1:denominator").arg(qs(key)));
    den->setPrefix(QStringLiteral("1 / "));
    grid->addWidget(kind, n, 1);
    grid->addWidget(id, n, 2);
    grid->addWidget(den, n, 3);
  }
  static_cast<QVBoxLayout*>(card->layout())->addLayout(grid);
  form->addWidget(card);
}

// VX Ace's initial equipment: five ids, one per equipment slot.
void addAceEquips(QVBoxLayout* form, const Json& entry, const StructuredCardHost& host) {
  if (host.engine != rpg::Engine::VxAce || !entry.contains("equips")) return;
  QWidget* card = host.card(ui::tr("databaseLists.equipsTitle"), {});
  // Indexed by the same i as the equipment slots, so it needs a label for each of
  // database::kEquipSlots.
  static const char* const kSlots[] = {"databaseLists.equip.weapon", "databaseLists.equip.shield",
                                       "databaseLists.equip.head", "databaseLists.equip.body",
                                       "databaseLists.equip.accessory"};
  const Json equips = entry["equips"];
  for (size_t i = 0; i < database::kEquipSlots; ++i) {
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(ui::tr(kSlots[i])), 1);
    // A list that is too short, or a slot that holds no integer, reads as 0, which the name box
    // shows as "(None)".
    const int64_t v = equips.is_array() && i < equips.size() && equips[i].is_number_integer()
                          ? equips[i].get<int64_t>()
                          : 0;
    auto sent = [host, i](int64_t n) {
      host.apply(
          Json{{"equips", database::withNumberAt(host.entryValue("equips"), database::kEquipSlots, i, n)}});
    };
    // Slot 0 offers weapons and the later ones armors. The armors are not narrowed to the slot's
    // type, so the shield slot lists body armors too.
    const auto& names = i == 0 ? host.context->weapons : host.context->armors;
    QWidget* box = names.empty() ? static_cast<QWidget*>(numberBox(v, 0, 9999, sent))
                                 : namedBox(contextList(host, names), v, true, sent);
    box->setObjectName(QStringLiteral("equips:%1").arg(i));
    row->addWidget(box, 1);
    static_cast<QVBoxLayout*>(card->layout())->addLayout(row);
  }
  form->addWidget(card);
}

QString nameOf(const std::vector<std::string>& names, size_t id) {
  // Ids without a name, or past the end of the list, read as "#12", so that their row can still be
  // told from the others.
  return id < names.size() && !names[id].empty() ? qs(names[id]) : QStringLiteral("#%1").arg(id);
}

// A rank table (A … F per id) or an id set (a check per id).
void addRankCards(QVBoxLayout* form, const Json& entry, const StructuredCardHost& host) {
  // Brings the states into the form that host.elements has, names indexed by id, so that one loop
  // serves both. States 1 and 4 make a list of five, whose empty places 2 and 3 show as "#2" and
  // "#3".
  std::vector<std::string> states(1);
  for (const auto& s : host.context->states) {
    // The list grows to the largest id, so the limit keeps one stray huge id from taking up memory
    // for all the ids below it.
    if (s.id < 0 || s.id > 9999) continue;
    if (states.size() <= static_cast<size_t>(s.id)) states.resize(static_cast<size_t>(s.id) + 1);
    states[static_cast<size_t>(s.id)] = s.name;
  }
  for (const database::RankCard& rc : database::rankCards(host.section, host.engine)) {
    const std::string key(rc.key);
    if (!entry.contains(key)) continue;
    const std::vector<std::string>& names = rc.states ? states : *host.elements;
    QWidget* card = host.card(trKey(rc.title), {});
    card->setObjectName(QStringLiteral("ranks:") + qs(key));
    auto* grid = new QGridLayout();
    const Json value = entry[key];
    const auto cells = database::tableCells(value);
    if (!rc.isSet && !cells) continue;  // a table of another form stays as it is
    // The engines hold at most 999 elements or states; a longer hand-written
    // list is not laid out row by row.
    constexpr size_t kMaxIds = 1000;
    // Slot 0 counts here but gets no row. With 11 names and a table of 17 cells, ids 1 to 16 are
    // shown, the last six as numbers. A set's length says nothing about its ids, so for a set the
    // names alone decide.
    const size_t count = std::min(kMaxIds, std::max(names.size(), rc.isSet ? size_t{1} : cells->size()));
    for (size_t id = 1; id < count; ++id) {
      // Two ids share a grid row and each takes two columns: id 4 goes to row 1, column 2.
      const int row = static_cast<int>((id - 1) / 2), col = static_cast<int>((id - 1) % 2) * 2;
      QWidget* editor;
      if (rc.isSet) {
        auto* check = new QCheckBox(nameOf(names, id));
        check->setChecked(database::setHas(value, static_cast<int64_t>(id)));
        QObject::connect(check, &QCheckBox::toggled, check, [host, key, id](bool on) {
          host.apply(Json{{key, database::withSetId(host.entryValue(key), static_cast<int64_t>(id), on)}});
        });
        editor = check;
        grid->addWidget(check, row, col, 1, 2);
      } else {
        grid->addWidget(new QLabel(nameOf(names, id)), row, col);
        // A table shorter than the names shows the default rank for the ids it lacks; nothing is
        // written for them until a rank is picked.
        const int64_t rank = id < cells->size() ? (*cells)[id] : database::kDefaultRank;
        editor =
            choiceBox(database::listChoices(ListChoice::Rank, host.engine), rank, [host, key, id](int64_t r) {
              host.apply(Json{{key, database::withTableCell(host.entryValue(key), id, r)}});
            });
        grid->addWidget(editor, row, col + 1);
      }
      editor->setObjectName(QStringLiteral("%1:%2").arg(qs(key)).arg(id));
    }
    static_cast<QVBoxLayout*>(card->layout())->addLayout(grid);
    form->addWidget(card);
  }
}

}  // namespace

QComboBox* namedIdField(std::shared_ptr<const std::vector<rpg::NamedEntry>> names, int64_t value,
                        std::function<void(int64_t)> sent) {
  // Null tells the caller that there is nothing to choose from, so it must test the result and
  // show an editor of its own.
  if (!names || names->empty()) return nullptr;
  return namedBox(std::move(names), value, false, std::move(sent));
}

void addStructuredCards(QVBoxLayout* form, const Json& entry, const StructuredCardHost& host) {
  if (host.section == "Classes")
    addListCard(form, entry, StructuredList::Learnings, host, ui::tr("databaseLists.learningsTitle"));
  if (host.section == "Enemies") {
    addListCard(form, entry, StructuredList::EnemyActions, host, ui::tr("databaseLists.actionsTitle"));
    addListCard(form, entry, StructuredList::DropItems, host, ui::tr("databaseLists.dropsTitle"));
    addVxDrops(form, entry, host);
  }
  if (host.section == "Actors") addAceEquips(form, entry, host);
  // Called whatever the section, since rankCards decides by section and engine which tables there
  // are.
  addRankCards(form, entry, host);
}

// `entry` must be an object, as value() throws on other types. The lambdas keep the address of
// `currentPage`, so it must outlive the form; being the caller's, it also carries the chosen page
// over a rebuild. `slot` is the troop's place in the document, used for the path to the page's
// commands.
void addTroopPages(QVBoxLayout* form, const Json& entry, size_t slot, int& currentPage,
                   const StructuredCardHost& host) {
  const Json pages = entry.value("pages", Json::array());
  QWidget* card = host.card(ui::tr("database.pagesTitle"), {});
  card->setObjectName(QStringLiteral("troopPages"));
  auto* layout = static_cast<QVBoxLayout*>(card->layout());
  auto* top = new QHBoxLayout();
  auto* tabs = new QTabBar();
  tabs->setObjectName(QStringLiteral("pageTabs"));
  for (size_t i = 0; pages.is_array() && i < pages.size(); ++i)
    tabs->addTab(ui::tr("database.pageLine", {{"page", static_cast<qlonglong>(i + 1)}}));
  // The order of the two tests matters: without pages the first gives -1 and the second brings it
  // back to 0. With pages, the result is a valid index into them.
  if (currentPage >= tabs->count()) currentPage = tabs->count() - 1;
  if (currentPage < 0) currentPage = 0;
  // Done before the connect, as a change of tab would otherwise ask for a rebuild while the form
  // is still being built.
  tabs->setCurrentIndex(currentPage);
  int* current = &currentPage;
  QObject::connect(tabs, &QTabBar::currentChanged, tabs, [host, current](int i) {
    *current = i;
    host.rebuild();
  });
  auto* add = new QPushButton(ui::tr("databaseLists.addPage"));
  add->setObjectName(QStringLiteral("addPage"));
  QObject::connect(add, &QPushButton::clicked, add, [host, current] {
    // Read before the page is added, so its size is the index of the new page: with pages 0 and 1,
    // the new one is 2 and becomes the current one.
    const Json now = host.entryValue("pages");
    host.apply(Json{{"pages", database::withPageAdded(now, host.engine)}});
    *current = static_cast<int>(now.is_array() ? now.size() : 0);
    host.rebuild();
  });
  auto* remove = new QPushButton(ui::tr("databaseLists.deletePage"));
  remove->setObjectName(QStringLiteral("deletePage"));
  remove->setEnabled(pages.is_array() && pages.size() > 1);
  if (!remove->isEnabled()) remove->setToolTip(ui::tr("eventDialog.onlyPage"));
  QObject::connect(remove, &QPushButton::clicked, remove, [host, current] {
    host.apply(
        Json{{"pages", database::withPageRemoved(host.entryValue("pages"), static_cast<size_t>(*current))}});
    // Deleting page 2 goes to page 1; deleting page 0 stays at 0, where the next page has moved
    // up.
    if (*current > 0) --*current;
    host.rebuild();
  });
  top->addWidget(tabs, 1);
  top->addWidget(add);
  top->addWidget(remove);
  layout->addLayout(top);
  // Without a usable page the card ends at the tabs and buttons. Adding still works on a missing
  // list, as withPageAdded then starts an empty one.
  if (!pages.is_array() || pages.empty() || !pages[static_cast<size_t>(currentPage)].is_object()) {
    form->addWidget(card);
    return;
  }
  // The editors below keep this copy, so their edits go to the page they were built for even when
  // currentPage has moved on.
  const size_t p = static_cast<size_t>(currentPage);
  const Json page = pages[p];
  const Json condition = page.value("condition", Json::object());
  // The pickers' names: the project's switches, and the troop's members by
  // their place (what enemy_index counts) with their enemies' names.
  auto switches = std::make_shared<std::vector<rpg::NamedEntry>>();
  for (size_t i = 1; i < host.context->switches.size(); ++i)
    switches->push_back({static_cast<int64_t>(i), host.context->switches[i]});
  // The id is the place counted from 0, which is what gets stored, while the text counts from 1: a
  // Slime in place 0 reads "1. Slime".
  auto members = std::make_shared<std::vector<rpg::NamedEntry>>();
  const Json memberList = entry.value("members", Json::array());
  for (size_t i = 0; memberList.is_array() && i < memberList.size(); ++i)
    members->push_back({static_cast<int64_t>(i),
                        std::to_string(i + 1) + ". " +
                            std::string(rpg::entryName(host.context->enemies,
                                                       database::intAt(memberList[i], "enemy_id", 0)))});
  auto* grid = new QGridLayout();
  int row = 0, col = 0;
  for (const database::PageConditionField& f : database::pageConditionFields(host.engine)) {
    const std::string key(f.key);
    QWidget* editor;
    if (f.kind == database::FieldKind::Check) {
      auto* check = new QCheckBox(trKey(f.label));
      check->setChecked(database::boolAt(condition, key));
      QObject::connect(check, &QCheckBox::toggled, check, [host, p, key](bool on) {
        host.apply(Json{{"pages", database::withPageCondition(host.entryValue("pages"), p, key, on)}});
      });
      editor = check;
      // Each flag starts a line of its group's values.
      if (col > 0) ++row;
      col = 0;
      grid->addWidget(check, row, col++);
    } else {
      grid->addWidget(new QLabel(trKey(f.label)), row, col++);
      auto sent = [host, p, key](int64_t v) {
        host.apply(Json{{"pages", database::withPageCondition(host.entryValue("pages"), p, key, v)}});
      };
      const int64_t value = database::intAt(condition, key, f.min);
      // A name box needs names to offer, so an empty list falls through to the number box. The
      // members' box leaves out the id prefix because their text already starts with a number.
      if (key == "actor_id" && !host.context->actors.empty())
        editor = namedBox(contextList(host, host.context->actors), value, false, sent);
      else if (key == "switch_id" && switches->size() > 0)
        editor = namedBox(switches, value, false, sent);
      else if (key == "enemy_index" && !members->empty())
        editor = new NamedBox(members, value, false, sent, false);
      else
        editor = numberBox(value, f.min, f.max, sent);
      grid->addWidget(editor, row, col++);
    }
    editor->setObjectName(QStringLiteral("condition:") + qs(key));
  }
  layout->addLayout(grid);
  auto* spanRow = new QHBoxLayout();
  spanRow->addWidget(new QLabel(ui::tr("databaseLists.page.span")));
  auto* span =
      choiceBox(database::listChoices(ListChoice::PageSpan, host.engine), database::intAt(page, "span", 0),
                [host, p](int64_t v) {
                  host.apply(Json{{"pages", database::withPageSpan(host.entryValue("pages"), p, v)}});
                });
  span->setObjectName(QStringLiteral("pageSpan"));
  spanRow->addWidget(span, 1);
  layout->addLayout(spanRow);

  // The page's commands, each edit a step of the project's history.
  PickerServices services{host.model, {}};
  auto* editor = new CommandListEditor(*host.context, services, card);
  editor->setObjectName(QStringLiteral("pageCommands"));
  editor->setMinimumHeight(260);
  auto writing = host.pageWriting;
  // Qt runs slots in the order of their connection. This one comes before DocumentCommandList is
  // made and its counterpart after, so whatever that object connects to `edited` runs between
  // writing(true) and writing(false). Moving either connect would break that bracket.
  QObject::connect(editor, &CommandListEditor::edited, editor, [writing] {
    if (writing) writing(true);
  });
  // For the troop in slot 3 and its first page the path is 3, "pages", 0, "list". It is fixed when
  // the form is built, which is one more reason to rebuild after pages are added or deleted.
  model::NodePath path{model::PathStep::at(slot), model::PathStep::byKey("pages"), model::PathStep::at(p),
                       model::PathStep::byKey("list")};
  new DocumentCommandList(editor, host.model, host.file, std::move(path), "RPG::Troop::Page", editor);
  QObject::connect(editor, &CommandListEditor::edited, editor, [writing] {
    if (writing) writing(false);
  });
  layout->addWidget(editor, 1);
  form->addWidget(card);
}

// Gives up to two paths for VX Ace, Battlebacks1 first, up to one for XP and none for other
// engines. A name that is missing, empty or not a string is left out, so the result can be empty.
// "Grassland" as battleback1_name gives "Graphics/Battlebacks1/Grassland"; no file extension is
// added.
std::vector<QString> battlebackPaths(rpg::Engine engine, const Json& system) {
  auto name = [&system](const char* key) {
    auto it = system.is_object() ? system.find(key) : system.end();
    return it != system.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
  };
  std::vector<QString> out;
  if (engine == rpg::Engine::VxAce) {
    if (const QString a = name("battleback1_name"); !a.isEmpty())
      out.push_back(QStringLiteral("Graphics/Battlebacks1/") + a);
    if (const QString b = name("battleback2_name"); !b.isEmpty())
      out.push_back(QStringLiteral("Graphics/Battlebacks2/") + b);
  } else if (engine == rpg::Engine::Xp) {
    if (const QString a = name("battleback_name"); !a.isEmpty())
      out.push_back(QStringLiteral("Graphics/Battlebacks/") + a);
  }
  return out;
}

}  // namespace tavrel::ui
