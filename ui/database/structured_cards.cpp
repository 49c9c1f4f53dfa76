/*
 * Builds the VX Ace form's cards for parameters, class curves, experience, damage, skill
 * requirements and feature or effect lists, and writes edits back to the selected entry. addCards
 * picks the cards by section. A card takes its first values from the entry passed in, while its
 * handlers fetch the selected entry again through current() and hand change() a complete new value
 * for one key, which the view applies. Labels for ids come from names(), a cache that is reloaded
 * after a names document changes. The chosen curve parameter and level are members, so a rebuilt
 * class card opens where the last one stood.
 */
#include "ui/database/structured_cards.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QSyntaxHighlighter>
#include <QToolButton>
#include <QVBoxLayout>

#include "rpg/class_keys.h"
#include "ui/database/code_list_editor.h"
#include "ui/database/database_view.h"
#include "ui/database/model/battle_values.h"
#include "ui/database/param_curves.h"
#include "ui/events/event_texts.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"

namespace tavrel::ui {

using database::CodeListKind;
using database::Json;

namespace {

QString qs(const std::string& s) {
  return QString::fromStdString(s);
}

// A missing key and an entry that is not an object both read as one shared null, so a reference
// can be returned without a copy. Otherwise the reference points into `entry` and lasts no longer
// than the entry does.
const Json& valueAt(const Json& entry, const char* key) {
  static const Json kNull;
  if (!entry.is_object()) return kNull;
  auto it = entry.find(key);
  return it == entry.end() ? kNull : *it;
}

// The range is set before the value, because a new spin box would clamp to its default range of 0
// to 99. A stored value outside min..max shows as the nearest limit; the entry itself stays
// unchanged until an edit, since callers connect their handlers after this returns.
QSpinBox* spin(int64_t value, int64_t min, int64_t max, const QString& name) {
  auto* box = new QSpinBox();
  box->setRange(static_cast<int>(min), static_cast<int>(max));
  box->setValue(static_cast<int>(std::clamp(value, min, max)));
  box->setObjectName(name);
  // valueChanged comes with each digit typed, which is why the handlers that write spin box values
  // pass `typing` as true.
  box->setKeyboardTracking(true);
  return box;
}

// The formula's Ruby: numbers, strings, keywords, the battlers a and b and the
// variables v, each in its colour.
class FormulaHighlighter : public QSyntaxHighlighter {
 public:
  using QSyntaxHighlighter::QSyntaxHighlighter;

 protected:
  // formulaTokens counts in UTF-8 bytes but setFormat counts in UTF-16 units, so `at` maps each
  // byte to its position. For "é+a" the bytes are 2+1+1 and `at` becomes 0, 0, 1, 2, 3: the token
  // at byte 3 is coloured at position 2.
  void highlightBlock(const QString& text) override {
    const QByteArray utf8 = text.toUtf8();
    // Byte offsets to positions in the block's UTF-16 text.
    std::vector<int> at(static_cast<size_t>(utf8.size()) + 1, 0);
    int pos = 0;
    for (qsizetype b = 0; b < utf8.size();) {
      const auto c = static_cast<unsigned char>(utf8[b]);
      // The first byte of a character gives its length in bytes; the loop below gives all its
      // bytes the same position and stops at the end of the buffer.
      const int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      for (int k = 0; k < len && b + k < utf8.size(); ++k) at[static_cast<size_t>(b + k)] = pos;
      b += len;
      // A character of four UTF-8 bytes is a surrogate pair in a QString and takes two positions.
      pos += len == 4 ? 2 : 1;
    }
    // The extra last element gives an end position to a token that reaches the end of the text.
    at[static_cast<size_t>(utf8.size())] = pos;
    using K = database::FormulaToken::Kind;
    // The view points into `utf8`, which has to outlive the loop. No block state is kept, so each
    // line of the formula is tokenised by itself.
    for (const auto& t : database::formulaTokens(std::string_view(utf8.constData(), utf8.size()))) {
      QTextCharFormat f;
      switch (t.kind) {
        case K::Number:
          f.setForeground(QColor(0xd1, 0x9a, 0x66));
          break;
        case K::String:
          f.setForeground(QColor(0x98, 0xc3, 0x79));
          break;
        case K::Keyword:
          f.setForeground(QColor(0xc6, 0x78, 0xdd));
          f.setFontWeight(QFont::Bold);
          break;
        case K::Battler:
          f.setForeground(QColor(0x61, 0xaf, 0xef));
          f.setFontWeight(QFont::Bold);
          break;
        case K::Bracket:
          f.setForeground(QColor(0xe5, 0xc0, 0x7b));
          break;
        case K::Operator:
          f.setForeground(QColor(0x56, 0xb6, 0xc2));
          break;
        // Plain identifiers keep the editor's own colour; `continue` goes on to the next token
        // without reaching setFormat.
        case K::Identifier:
          continue;
      }
      const int start = at[t.offset];
      const int end = at[std::min(t.offset + t.length, static_cast<size_t>(utf8.size()))];
      setFormat(start, end - start, f);
    }
  }
};

// Gives the line shown under the formula: the all-clear, or the problem with its character and
// column. The column is the length of the text before the problem, decoded from UTF-8, plus one:
// after "é+" (3 bytes, 2 characters) it is 3.
QString formulaCheckText(const std::string& formula) {
  const auto problem = database::formulaProblem(formula);
  if (!problem) return ui::tr("databaseFeatures.formula.ok");
  // The position as the user counts characters, from 1.
  const qlonglong column =
      QString::fromUtf8(formula.data(), static_cast<qsizetype>(problem->offset)).size() + 1;
  const QVariantMap vars{{"char", QString(QLatin1Char(problem->character))}, {"pos", column}};
  using K = database::FormulaProblem::Kind;
  switch (problem->kind) {
    case K::Unclosed:
      return ui::tr("databaseFeatures.formula.unclosed", vars);
    case K::Unopened:
      return ui::tr("databaseFeatures.formula.unopened", vars);
    case K::Mismatched:
      return ui::tr("databaseFeatures.formula.mismatched", vars);
    case K::UnclosedQuote:
      return ui::tr("databaseFeatures.formula.unclosedQuote", vars);
  }
  // Reached only when `kind` is none of the four values above; the label is then blank.
  return {};
}

QString paramName(const database::DatabaseNames& names, size_t i) {
  return qs(
      database::dataName(database::DataKind::Param, static_cast<int64_t>(i), names, commandTextLookup()));
}

// Indexed by parameter number with no bounds check when a curve is drawn, so it needs at least
// kParamCount colours.
const QColor kParamColours[] = {{230, 90, 90},   {90, 140, 240}, {240, 150, 60}, {120, 200, 90},
                                {190, 100, 230}, {90, 200, 200}, {240, 210, 80}, {200, 200, 200}};

// A combo box of a System list's ids (0 "None" first), the current id
// selected (kept as "#id" when the list lacks it).
QComboBox* typeBox(const std::vector<std::string>& names, int64_t current, const QString& objectName) {
  auto* box = new QComboBox();
  box->setObjectName(objectName);
  box->addItem(ui::tr("databaseFeatures.none"), 0);
  // Starts at 1 because id 0 is already the "none" row; names[0] is never shown. Id 1 named Fire
  // reads "01 Fire".
  for (size_t i = 1; i < names.size(); ++i)
    box->addItem(QStringLiteral("%1 %2").arg(i, 2, 10, QLatin1Char('0')).arg(qs(names[i])),
                 static_cast<qlonglong>(i));
  // With three names and a current id of 7, a row "#7" is added at the end. Without it findData
  // would give -1 and the box would show no selection for the stored id.
  if (box->findData(static_cast<qlonglong>(current)) < 0)
    box->addItem(QStringLiteral("#%1").arg(current), static_cast<qlonglong>(current));
  box->setCurrentIndex(box->findData(static_cast<qlonglong>(current)));
  return box;
}

}  // namespace

// For another engine or section it returns early, so no names documents are opened and no change
// signal is connected. The view is the QObject parent and deletes this object with itself.
StructuredCards::StructuredCards(DatabaseView* view, ProjectModel* model, QString section, rpg::Engine engine)
    : QObject(view), view_(view), model_(model), section_(std::move(section)), engine_(engine) {
  // Only the sections with structured cards name terms and database entries.
  static const QStringList kNamed = {"Actors",  "Classes", "Skills",  "Items",
                                     "Weapons", "Armors",  "Enemies", "States"};
  if (engine_ != rpg::Engine::VxAce || !kNamed.contains(section_)) return;
  loadNames();
  // A change only marks the names stale. They are read again at the next names() call, so several
  // changes in a row cost one reload.
  connect(model_, &ProjectModel::documentsChanged, this, [this](const QStringList& files) {
    for (const std::string& f : database::namesFiles())
      if (files.contains(qs(f))) namesStale_ = true;
  });
}

void StructuredCards::loadNames() {
  // The names come from documents the model holds; those not open yet are
  // opened once, and the form is drawn again when the last one is there.
  QPointer<StructuredCards> self(this);
  for (const std::string& file : database::namesFiles()) {
    if (model_->find(file)) continue;
    // Counted before open() is called, so the callback's decrement has its match even if the
    // callback runs at once.
    ++pendingOpens_;
    // The callback may come after this object is gone, hence the guarded pointer. The result is
    // not looked at: a file that fails to open counts down too, so the form is still drawn again
    // with the names there are.
    model_->open(file, [self](Result<const yaml::YamlDocument*>) {
      if (!self) return;
      self->namesStale_ = true;
      // The decrement stands first in the condition, so it happens whether or not the view has its
      // entries loaded.
      if (--self->pendingOpens_ == 0 && self->view_->loaded()) self->view_->rebuildForm();
    });
  }
}

// Reloads lazily and replaces the contents of names_ in place. The returned reference, and
// pointers to its member lists, therefore keep their address across a reload.
const database::DatabaseNames& StructuredCards::names() {
  if (namesStale_) {
    names_ = database::loadDatabaseNames([this](std::string_view f) { return model_->find(std::string(f)); });
    namesStale_ = false;
  }
  return names_;
}

// May be null, so handlers test it first. After change() they call it again instead of keeping the
// earlier pointer, so that they show the value as it was stored.
const Json* StructuredCards::current() const {
  return view_->selectedEntry();
}

// Sends one key of the entry with its whole new value. `typing` is true from spin boxes and the
// formula text, where one edit arrives as many small changes, and is left off for combo boxes, the
// check box, the curve generator and the code lists.
void StructuredCards::change(const std::string& key, Json value, bool typing) {
  view_->applyChange(Json{{key, std::move(value)}}, typing);
}

// Cards are added in the order of the tests below: a skill gets damage, effects, then
// requirements, and a class gets its curves, experience, then features.
void StructuredCards::addCards(QVBoxLayout* form, const Json& entry) {
  if (engine_ != rpg::Engine::VxAce || !entry.is_object()) return;
  const std::string section = section_.toStdString();
  if (section == "Weapons" || section == "Armors" || section == "Enemies") addParams(form, entry);
  if (section == "Classes") {
    addClassCurves(form, entry);
    addExpCurve(form, entry);
  }
  if (section == "Skills" || section == "Items") {
    addDamage(form, entry);
    addCodeList(form, entry, CodeListKind::Effects);
  }
  if (section == "Skills") addRequirements(form, entry);
  if (section == "Actors" || section == "Classes" || section == "Weapons" || section == "Armors" ||
      section == "Enemies" || section == "States")
    addCodeList(form, entry, CodeListKind::Features);
}

void StructuredCards::addParams(QVBoxLayout* form, const Json& entry) {
  QWidget* card = view_->buildCard(ui::tr("databaseFeatures.card.params"));
  auto* grid = new QGridLayout();
  const auto values = database::paramsOf(valueAt(entry, "params"));
  const bool equipment = section_ != QLatin1String("Enemies");
  for (size_t i = 0; i < database::kParamCount; ++i) {
    const auto range = database::paramRange(equipment, false, i);
    auto* box = spin(values[i], range.min, range.max, QStringLiteral("param:%1").arg(i));
    // The new array is built from the entry's array at the time of the edit, not from the one the
    // card was built with, so earlier edits to the other parameters are kept.
    connect(box, &QSpinBox::valueChanged, this, [this, i](int v) {
      if (const Json* e = current()) change("params", database::withParam(valueAt(*e, "params"), i, v), true);
    });
    // Two parameters share a grid row, each taking a label column and a box column: parameter 5
    // goes to row 2, with its label in column 2 and its box in column 3.
    const int row = static_cast<int>(i / 2), col = static_cast<int>(i % 2) * 2;
    grid->addWidget(new QLabel(paramName(names(), i)), row, col);
    grid->addWidget(box, row, col + 1);
  }
  // The cast is unchecked and relies on buildCard giving its card a QVBoxLayout.
  static_cast<QVBoxLayout*>(card->layout())->addLayout(grid);
  form->addWidget(card);
}

// The local `show` fills the chart and the boxes from an entry; the handlers update the members or
// the entry first and then call it, so the display follows the stored table.
void StructuredCards::addClassCurves(QVBoxLayout* form, const Json& entry) {
  QWidget* card = view_->buildCard(ui::tr("databaseFeatures.card.curves"));
  auto* layout = static_cast<QVBoxLayout*>(card->layout());

  auto* tabs = new QHBoxLayout();
  auto* group = new QButtonGroup(card);
  for (size_t i = 0; i < database::kParamCount; ++i) {
    auto* b = new QToolButton();
    b->setText(paramName(names(), i));
    b->setCheckable(true);
    b->setChecked(static_cast<int>(i) == curveParam_);
    b->setObjectName(QStringLiteral("curveParam:%1").arg(i));
    // The button's id is the parameter number, which idClicked hands back to become curveParam_.
    group->addButton(b, static_cast<int>(i));
    tabs->addWidget(b);
  }
  tabs->addStretch(1);
  layout->addLayout(tabs);

  auto* chart = new CurveChart();
  layout->addWidget(chart);
  auto* cell = new QHBoxLayout();
  auto* level = spin(curveLevel_, 1, 99, QStringLiteral("curveLevel"));
  // The range 0..0 is a placeholder here and for the two level boxes below; `show` sets the real
  // limits for the chosen parameter before any handler is connected.
  auto* value = spin(0, 0, 0, QStringLiteral("curveValue"));
  cell->addWidget(new QLabel(ui::tr("databaseFeatures.curves.level")));
  cell->addWidget(level);
  cell->addWidget(new QLabel(ui::tr("databaseFeatures.curves.value")));
  cell->addWidget(value);
  cell->addStretch(1);
  layout->addLayout(cell);

  auto* generate = new QHBoxLayout();
  auto* from = spin(0, 0, 0, QStringLiteral("curveLevel1"));
  auto* to = spin(0, 0, 0, QStringLiteral("curveLevel99"));
  auto* growth = new QSlider(Qt::Horizontal);
  growth->setObjectName(QStringLiteral("curveGrowth"));
  growth->setRange(-10, 10);
  growth->setValue(0);
  growth->setToolTip(ui::tr("databaseFeatures.curves.growthHint"));
  auto* button = new QPushButton(ui::tr("databaseFeatures.curves.generate"));
  button->setObjectName(QStringLiteral("curveGenerate"));
  generate->addWidget(new QLabel(ui::tr("databaseFeatures.curves.level1")));
  generate->addWidget(from);
  generate->addWidget(new QLabel(ui::tr("databaseFeatures.curves.level99")));
  generate->addWidget(to);
  generate->addWidget(new QLabel(ui::tr("databaseFeatures.curves.growth")));
  generate->addWidget(growth, 1);
  generate->addWidget(button);
  layout->addLayout(generate);
  form->addWidget(card);

  // Shows the chosen parameter's curve and cells; `all` also sets the level 1
  // and level 99 values the curve is generated from.
  auto show = [this, chart, level, value, from, to](const Json& now, bool all) {
    const auto param = static_cast<size_t>(curveParam_);
    const database::ParamTable table = database::readParamTable(valueAt(now, "params"));
    const auto range = database::paramRange(false, true, param);
    std::vector<int64_t> curve;
    // Row 0 of the table is skipped, so the first point of the curve is level 1.
    for (size_t l = 1; l < database::kLevelRows; ++l) curve.push_back(table.at(param, l));
    chart->setValues(std::move(curve), range.max, kParamColours[param]);
    chart->setSelectedLevel(curveLevel_);
    std::vector<QSpinBox*> boxes{value};
    // When `all` is false the two end values stay as the user typed them, so picking a level or
    // editing a cell does not undo the input for the generator.
    if (all) boxes.insert(boxes.end(), {from, to});
    for (QSpinBox* box : boxes) {
      // setRange can clamp the old value and emit valueChanged. Unblocked, switching to a
      // parameter with a lower maximum would write the previous parameter's clamped value into the
      // new one.
      const QSignalBlocker block(box);
      box->setRange(static_cast<int>(range.min), static_cast<int>(range.max));
    }
    // The blockers in the loop have ended by now, so `value` needs another one: its handler writes
    // to the entry and calls `show` again. The two end boxes have no such handler.
    const QSignalBlocker block(value);
    value->setValue(static_cast<int>(table.at(param, static_cast<size_t>(level->value()))));
    if (all) {
      from->setValue(static_cast<int>(table.at(param, 1)));
      to->setValue(static_cast<int>(table.at(param, 99)));
    }
  };
  show(entry, true);

  // curveParam_ is set before `show`, which reads it to choose the curve, limits and colour.
  connect(group, &QButtonGroup::idClicked, this, [this, show](int id) {
    curveParam_ = id;
    if (const Json* e = current()) show(*e, true);
  });
  // A pick in the chart only moves the level box; that box's own handler then stores the level and
  // redraws.
  connect(chart, &CurveChart::levelPicked, level, [level](int l) { level->setValue(l); });
  connect(level, &QSpinBox::valueChanged, this, [this, show](int l) {
    curveLevel_ = l;
    if (const Json* e = current()) show(*e, false);
  });
  // Replaces a single cell of the table, then redraws from the entry as it stands after the
  // change.
  connect(value, &QSpinBox::valueChanged, this, [this, show](int v) {
    const Json* e = current();
    if (!e) return;
    const database::CellChange cell{static_cast<size_t>(curveParam_), static_cast<size_t>(curveLevel_), v};
    change("params", database::withParamCells(valueAt(*e, "params"), {cell}), true);
    if (const Json* now = current()) show(*now, false);
  });
  connect(button, &QPushButton::clicked, this, [this, show, from, to, growth] {
    const Json* e = current();
    if (!e) return;
    const auto param = static_cast<size_t>(curveParam_);
    const auto curve = database::generateCurve(from->value(), to->value(), growth->value());
    const auto range = database::paramRange(false, true, param);
    std::vector<database::CellChange> cells;
    // The generated curve starts at level 1, so curve[0] goes to level 1 and curve[98] to level
    // 99. Each value is clamped to the parameter's limits, and the cells go into the entry with
    // one change().
    for (size_t i = 0; i < curve.size(); ++i)
      cells.push_back({param, i + 1, std::clamp(curve[i], range.min, range.max)});
    change("params", database::withParamCells(valueAt(*e, "params"), cells));
    if (const Json* now = current()) show(*now, false);
  });
}

void StructuredCards::addExpCurve(QVBoxLayout* form, const Json& entry) {
  QWidget* card = view_->buildCard(ui::tr("databaseFeatures.card.exp"));
  auto* layout = static_cast<QVBoxLayout*>(card->layout());
  const auto params = database::expParamsOf(valueAt(entry, "exp_params"));
  auto* grid = new QGridLayout();
  static const char* const kLabels[] = {"databaseFeatures.exp.basis", "databaseFeatures.exp.extra",
                                        "databaseFeatures.exp.accA", "databaseFeatures.exp.accB"};
  std::vector<QSpinBox*> boxes;
  for (size_t i = 0; i < 4; ++i) {
    const auto range = database::expParamRange(i);
    auto* box = spin(params[i], range.min, range.max, QStringLiteral("exp:%1").arg(i));
    grid->addWidget(new QLabel(ui::tr(kLabels[i])), static_cast<int>(i / 2), static_cast<int>(i % 2) * 2);
    grid->addWidget(box, static_cast<int>(i / 2), static_cast<int>(i % 2) * 2 + 1);
    boxes.push_back(box);
  }
  layout->addLayout(grid);
  auto* chart = new CurveChart();
  chart->setObjectName(QStringLiteral("expChart"));
  auto* preview = new QLabel();
  preview->setObjectName(QStringLiteral("expPreview"));
  preview->setWordWrap(true);
  layout->addWidget(chart);
  layout->addWidget(preview);
  form->addWidget(card);
  // These pointers turn null if the widgets are destroyed, so a redraw that follows change() then
  // skips them.
  QPointer<CurveChart> shownChart(chart);
  QPointer<QLabel> shownText(preview);
  auto show = [shownChart, shownText](const std::array<int64_t, 4>& p) {
    std::vector<int64_t> totals;
    for (int64_t level = 1; level <= 99; ++level) totals.push_back(database::expForLevel(p, level));
    if (shownChart) shownChart->setValues(totals, 0, QColor(240, 200, 80));
    QStringList parts;
    for (int64_t level : {2, 10, 25, 50, 99})
      parts << ui::tr("databaseFeatures.exp.preview",
                      {{"level", static_cast<qlonglong>(level)},
                       {"exp", static_cast<qlonglong>(database::expForLevel(p, level))}});
    if (shownText) shownText->setText(parts.join(QStringLiteral("  ·  ")));
  };
  // Draws from the stored parameters and not from the boxes, whose values spin() may have clamped.
  show(params);
  // Each box replaces one of the four parameters in the entry's current list; the totals and
  // preview are then worked out again from all four.
  for (size_t i = 0; i < 4; ++i)
    connect(boxes[i], &QSpinBox::valueChanged, this, [this, i, show](int v) {
      const Json* e = current();
      if (!e) return;
      change("exp_params", database::withExpParam(valueAt(*e, "exp_params"), i, v), true);
      if (const Json* now = current()) show(database::expParamsOf(valueAt(*now, "exp_params")));
    });
}

void StructuredCards::addDamage(QVBoxLayout* form, const Json& entry) {
  QWidget* card = view_->buildCard(ui::tr("databaseFeatures.card.damage"));
  auto* layout = static_cast<QVBoxLayout*>(card->layout());
  const Json& damage = valueAt(entry, "damage");
  const int64_t type = database::intAt(damage, "type", 0);
  auto* grid = new QGridLayout();
  auto* typeCombo = new QComboBox();
  typeCombo->setObjectName(QStringLiteral("damage:type"));
  for (int i = 0; i <= 6; ++i)
    typeCombo->addItem(ui::tr(("databaseFeatures.damage.type" + std::to_string(i)).c_str()), i);
  // A type outside 0 to 6 gets a row of its own, such as "#9", so it stays selected and is kept
  // until the user picks another.
  if (typeCombo->findData(static_cast<int>(type)) < 0)
    typeCombo->addItem(QStringLiteral("#%1").arg(type), static_cast<qlonglong>(type));
  typeCombo->setCurrentIndex(typeCombo->findData(static_cast<qlonglong>(type)));

  const int64_t element = database::intAt(damage, "element_id", 0);
  auto* elementCombo = typeBox(names().elements, element, QStringLiteral("damage:element_id"));
  elementCombo->insertItem(0, ui::tr("databaseFeatures.damage.normalAttack"), -1);
  // Selects again after the insertion at the top. findData returns the first match, so element -1
  // lands on the normal attack row at index 0.
  elementCombo->setCurrentIndex(elementCombo->findData(static_cast<qlonglong>(element)));

  // A missing formula, or one that is not a string, opens as empty text. The tests come before the
  // lookup because get<std::string>() would throw on another type.
  auto* formula =
      new QPlainTextEdit(qs(damage.is_object() && damage.contains("formula") && damage["formula"].is_string()
                                ? damage["formula"].get<std::string>()
                                : std::string()));
  formula->setObjectName(QStringLiteral("damage:formula"));
  QFont mono(QStringLiteral("monospace"));
  mono.setStyleHint(QFont::Monospace);
  formula->setFont(mono);
  formula->setFixedHeight(formula->fontMetrics().lineSpacing() * 2 + 14);
  // The document is the highlighter's parent and deletes it.
  new FormulaHighlighter(formula->document());
  auto* check = new QLabel(formulaCheckText(formula->toPlainText().toStdString()));
  check->setObjectName(QStringLiteral("damage:check"));

  auto* variance = spin(database::intAt(damage, "variance", 20), 0, 100, QStringLiteral("damage:variance"));
  variance->setSuffix(QStringLiteral(" %"));
  auto* critical = new QCheckBox(ui::tr("databaseFeatures.damage.critical"));
  critical->setObjectName(QStringLiteral("damage:critical"));
  critical->setChecked(database::boolAt(damage, "critical"));

  grid->addWidget(new QLabel(ui::tr("databaseFeatures.damage.type")), 0, 0);
  grid->addWidget(typeCombo, 0, 1);
  grid->addWidget(new QLabel(ui::tr("databaseFeatures.damage.element")), 0, 2);
  grid->addWidget(elementCombo, 0, 3);
  grid->addWidget(new QLabel(ui::tr("databaseFeatures.damage.formula")), 1, 0);
  grid->addWidget(formula, 1, 1, 1, 3);
  grid->addWidget(check, 2, 1, 1, 3);
  grid->addWidget(new QLabel(ui::tr("databaseFeatures.damage.variance")), 3, 0);
  grid->addWidget(variance, 3, 1);
  grid->addWidget(critical, 3, 3);
  layout->addLayout(grid);
  form->addWidget(card);

  // The engine's editor leaves the rest of the damage unset while its type is None.
  auto enable = [=](int64_t t) {
    // Type 0 only disables these widgets; the element, formula, variance and critical values
    // already in the entry stay there and can be edited again once another type is picked.
    for (QWidget* w : std::initializer_list<QWidget*>{elementCombo, formula, variance, critical})
      w->setEnabled(t != 0);
  };
  enable(type);
  // Puts one field into the entry's current damage value and sends the whole of it, so edits made
  // in the other widgets since the card was built are not lost.
  auto set = [this](const char* key, Json value, bool typing) {
    if (const Json* e = current())
      change("damage", database::withDamageField(valueAt(*e, "damage"), key, std::move(value)), typing);
  };
  // `activated` fires for the user's choice and not for setCurrentIndex, so filling the box never
  // writes to the entry.
  connect(typeCombo, &QComboBox::activated, this, [set, typeCombo, enable](int i) {
    const int64_t t = typeCombo->itemData(i).toLongLong();
    set("type", t, false);
    enable(t);
  });
  connect(elementCombo, &QComboBox::activated, this,
          [set, elementCombo](int i) { set("element_id", elementCombo->itemData(i).toLongLong(), false); });
  // The check only informs: the text is stored on each change even while a bracket or quote is
  // still open.
  connect(formula, &QPlainTextEdit::textChanged, this, [set, formula, check] {
    const std::string text = formula->toPlainText().toStdString();
    check->setText(formulaCheckText(text));
    set("formula", text, true);
  });
  connect(variance, &QSpinBox::valueChanged, this, [set](int v) { set("variance", v, true); });
  // `toggled` also fires for setChecked, so this connection has to come after the initial state is
  // set.
  connect(critical, &QCheckBox::toggled, this, [set](bool on) { set("critical", on, false); });
}

void StructuredCards::addRequirements(QVBoxLayout* form, const Json& entry) {
  QWidget* card = view_->buildCard(ui::tr("databaseFeatures.card.requirements"));
  auto* grid = new QGridLayout();
  struct Row {
    const char* key;
    const char* label;
    const std::vector<std::string>* names;
  };
  // The pointers lead into names_, which this object holds, so they stay valid through the loop
  // that fills the boxes.
  const Row rows[] = {{"stype_id", "databaseFeatures.req.skillType", &names().skillTypes},
                      {"required_wtype_id1", "databaseFeatures.req.weapon1", &names().weaponTypes},
                      {"required_wtype_id2", "databaseFeatures.req.weapon2", &names().weaponTypes}};
  int r = 0;
  for (const Row& row : rows) {
    // A key the engine's skill class lacks gets no row. `r` advances only when a row is added, so
    // the grid has no gaps.
    if (!rpg::classHasKey(engine_, "RPG::Skill", row.key)) continue;
    auto* box = typeBox(*row.names, database::intAt(entry, row.key, 0), QStringLiteral("field:") + row.key);
    const std::string key = row.key;
    connect(box, &QComboBox::activated, this,
            [this, box, key](int i) { change(key, box->itemData(i).toLongLong()); });
    grid->addWidget(new QLabel(ui::tr(row.label)), r, 0);
    grid->addWidget(box, r++, 1);
  }
  static_cast<QVBoxLayout*>(card->layout())->addLayout(grid);
  form->addWidget(card);
}

void StructuredCards::addCodeList(QVBoxLayout* form, const Json& entry, CodeListKind kind) {
  const char* key = kind == CodeListKind::Features ? "features" : "effects";
  const std::string className(database::sectionClass(section_.toStdString(), engine_));
  // Asks the engine's class for the section whether it has the list at all; without the key no
  // card is made, so an edit cannot add a field the class does not know.
  if (!rpg::classHasKey(engine_, className, key)) return;
  QWidget* card = view_->buildCard(ui::tr(kind == CodeListKind::Features ? "databaseFeatures.card.features"
                                                                         : "databaseFeatures.card.effects"));
  const Json& list = valueAt(entry, key);
  // A list that is missing or not an array opens as an empty one, and the entry is not touched
  // until the editor reports a change with its full list. The editor receives the address of
  // names_, which must outlive it.
  auto* editor = new CodeListEditor(kind, list.is_array() ? list : Json::array(), &names(),
                                    [this, key](const Json& now) { change(key, now); });
  card->layout()->addWidget(editor);
  form->addWidget(card);
}

}  // namespace tavrel::ui
