/*
 * Builds and drives a modal search over the project's switches, variables, commands, events,
 * assets and text, one tab for each, with replacement offered for commands, assets and text. Most
 * controls lead to runQuery(), which reads the current tab's fields, fills results_ from the
 * search index and calls showResults() to rebuild the tree. Tree rows and their Replace buttons
 * refer to hits by position in results_, so these must change together. A replacement opens the
 * files, applies one edit, saves, and queries again. querying_ mutes queries during a reset, and
 * replacing_ blocks a second replacement.
 */
#include "ui/search/global_search_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStringListModel>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "rpg/command_catalogue.h"
#include "rpg/command_summary.h"
#include "ui/search/model/search_request.h"
#include "ui/search/search_index.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_context.h"
#include "ui/shell/project_model.h"
#include "ui/shell/shell_dialog_stack.h"

namespace tavrel::ui {

namespace {

using model::SearchMatch;
using model::SearchResult;
using model::SearchTarget;

// Keys are looked up under the globalSearch. prefix, so T("close") reads globalSearch.close.
QString T(const char* key, const QVariantMap& vars = {}) {
  return ui::tr((QByteArray("globalSearch.") + key).constData(), vars);
}

QString q(const std::string& s) {
  return QString::fromStdString(s);
}

// The catalogue as the Qt-free layers read it.
rpg::TextLookup windowLookup() {
  // Captures nothing, so copies of it may outlive the dialog; each call looks its key up afresh.
  return [](std::string_view key, const rpg::TextVariables& vars) -> std::string {
    QVariantMap m;
    for (const auto& [k, v] : vars) m.insert(q(k), q(v));
    return ui::tr(std::string(key).c_str(), m).toStdString();
  };
}

// Pads with zeros on the left and never cuts: padded(7, 3) is 007 and padded(1234, 3) is 1234.
QString padded(int64_t id, int width) {
  return QStringLiteral("%1").arg(id, width, 10, QLatin1Char('0'));
}

// The parameter names shown beside the filter indices.
QString parameterName(int64_t code, int index) {
  static const std::map<int64_t, std::vector<const char*>> names = {
      {117, {"Common Event ID"}},
      {241, {"BGM Audio"}},
      {245, {"BGS Audio"}},
      {249, {"ME Audio"}},
      {250, {"SE Audio"}},
      {101, {"Face Name", "Face Index", "Background", "Position"}},
      {401, {"Text Line"}},
      {102, {"Choices", "Cancel Type"}},
      {103, {"Variable ID", "Digits"}},
      {111, {"Type", "ID / Target", "Compare / Value"}},
      {121, {"Start Switch", "End Switch", "State (0=ON, 1=OFF)"}},
      {122, {"Start Var", "End Var", "Operation", "Operand Type", "Operand Value"}},
      {123, {"Channel (A..D)", "State (0=ON, 1=OFF)"}},
      {125, {"Operation", "Type", "Gold Amount"}},
      {126, {"Item/Weapon ID", "Op", "Type", "Count"}},
      {127, {"Item/Weapon ID", "Op", "Type", "Count"}},
      {128, {"Item/Weapon ID", "Op", "Type", "Count"}},
      {201, {"Direct/Var", "Map ID", "X", "Y", "Direction"}},
      {230, {"Frames"}},
      {118, {"Label Name"}},
      {119, {"Label Name"}},
      {355, {"Script"}},
      {655, {"Script"}},
  };
  // An unknown code or an index past the listed names gives an empty string, and the caller then
  // shows the bare index. Code 122 has five names, so index 4 gives Operand Value and index 5
  // gives nothing.
  auto it = names.find(code);
  if (it == names.end() || index < 0 || static_cast<size_t>(index) >= it->second.size()) return {};
  return QString::fromLatin1(it->second[static_cast<size_t>(index)]);
}

QString assetLabel(const std::string& type) {
  if (type == "character_graphic" || type == "actor_character_graphic") return T("labelCharacter");
  if (type == "face_graphic" || type == "actor_face_graphic") return T("labelFace");
  if (type == "actor_battler_graphic") return T("labelBattler");
  if (type == "picture") return T("labelPicture");
  if (type == "bgm") return T("labelBgm");
  if (type == "bgs") return T("labelBgs");
  if (type == "me") return T("labelMe");
  if (type == "se") return T("labelSe");
  if (type == "move_route_graphic") return T("labelMoveRoute");
  if (type == "map_bgm") return T("labelMapBgm");
  if (type == "map_bgs") return T("labelMapBgs");
  // A type not named above ends here, so a new asset type needs its own line or it is shown with
  // the parallax label.
  return T("labelParallax");
}

QLabel* label(QWidget* parent, const char* objectName = nullptr) {
  auto* l = new QLabel(parent);
  if (objectName) l->setObjectName(QString::fromLatin1(objectName));
  l->setWordWrap(true);
  return l;
}

}  // namespace

GlobalSearchDialog::GlobalSearchDialog(ProjectContext* project, QWidget* parent)
    : QDialog(parent), project_(project), model_(project->projectModel()), index_(SearchIndex::of(project)) {
  // Widgets are built first, then connected, then filled. retranslate() has to come before
  // resetState(), because it adds the direction and pattern entries of which resetState() selects
  // the first.
  setObjectName(QStringLiteral("globalSearchDialog"));
  setModal(true);
  resize(1100, 720);
  auto* root = new QVBoxLayout(this);

  auto* top = new QHBoxLayout;
  title_ = label(this, "searchTitle");
  title_->setWordWrap(false);
  scopeFilter_ = new QLineEdit(this);
  scopeFilter_->setObjectName(QStringLiteral("searchScopeFilter"));
  scopeFilter_->setClearButtonEnabled(true);
  scopeFilter_->setMaximumWidth(180);
  scope_ = new QComboBox(this);
  scope_->setObjectName(QStringLiteral("searchScope"));
  scope_->setMinimumWidth(220);
  badge_ = label(this, "searchScopeBadge");
  badge_->setWordWrap(false);
  clearScope_ = new QPushButton(this);
  clearScope_->setObjectName(QStringLiteral("searchClearScope"));
  close_ = new QPushButton(this);
  top->addWidget(title_);
  top->addStretch();
  top->addWidget(scopeFilter_);
  top->addWidget(scope_);
  top->addWidget(badge_);
  top->addWidget(clearScope_);
  top->addWidget(close_);
  root->addLayout(top);

  auto* split = new QSplitter(Qt::Horizontal, this);
  tabs_ = new QTabWidget(split);
  tabs_->setObjectName(QStringLiteral("searchTabs"));
  // The order of these calls must match the tab constants from Switches to Text, which are
  // compared with currentIndex(). The first two positions also serve as indices into lists_, so
  // switches stay 0 and variables 1.
  tabs_->addTab(buildSlotTab(0), QString());
  tabs_->addTab(buildSlotTab(1), QString());
  tabs_->addTab(buildCommandsTab(), QString());
  tabs_->addTab(buildEventsTab(), QString());
  tabs_->addTab(buildAssetsTab(), QString());
  tabs_->addTab(buildTextTab(), QString());
  split->addWidget(tabs_);
  split->addWidget(buildResults());
  split->setStretchFactor(0, 2);
  split->setStretchFactor(1, 3);
  root->addWidget(split, 1);

  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  // Known assets and graphic suggestions are gathered within the scope, so both are refreshed
  // along with the hits.
  connect(scope_, &QComboBox::currentIndexChanged, this, [this] {
    refreshKnownAssets();
    refreshGraphicSuggestions();
    runQuery();
  });
  connect(scopeFilter_, &QLineEdit::textChanged, this, [this] { refreshScopeList(); });
  // Entry 0 is the entire project, which refreshScopeList() adds before the maps.
  connect(clearScope_, &QPushButton::clicked, this, [this] { scope_->setCurrentIndex(0); });
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int tab) {
    // Entering the tab with no command chosen selects the first row. Its handler in
    // buildCommandsTab() sets chosenCode_, so the query below has something to look for.
    if (tab == Commands && chosenCode_ == 0 && commandList_->count() > 0) commandList_->setCurrentRow(0);
    refreshReplaceControls();
    runQuery();
  });
  connect(index_, &SearchIndex::loadingStarted, this, [this] { showLoading(true, T("loading")); });
  connect(index_, &SearchIndex::progress, this, [this](int done, int total) {
    showLoading(true, T("loadingProgress", {{"done", done}, {"total", total}}));
  });
  connect(index_, &SearchIndex::loaded, this, &GlobalSearchDialog::onDataLoaded);
  connect(index_, &SearchIndex::updated, this, [this] {
    // A refresh in the middle of a replacement would swap results_ and the tree while the run is
    // going; runReplacement() queries by itself when it finishes.
    if (replacing_) return;
    context_ = model::commandContextOf(index_->data());
    refreshSlotList(0);
    refreshSlotList(1);
    refreshKnownAssets();
    refreshGraphicSuggestions();
    runQuery();
  });
  // Slot ids, map files and command lists refer to the old project's data, so none of the fields
  // are carried over.
  connect(project_, &ProjectContext::projectChanged, this, [this] { resetState(); });
  connect(&Localisation::instance(), &Localisation::languageChanged, this, &GlobalSearchDialog::retranslate);
  retranslate();
  resetState();
}

GlobalSearchDialog::~GlobalSearchDialog() = default;

// ---------------------------------------------------------------- building

QWidget* GlobalSearchDialog::buildSlotTab(int which) {
  auto* page = new QWidget(this);
  auto* v = new QVBoxLayout(page);
  // which is 0 for switches and 1 for variables; it is the tab's position as well as the place in
  // lists_.
  SlotList& s = lists_[which];
  s.title = label(page, "cardTitle");
  s.filter = new QLineEdit(page);
  s.filter->setClearButtonEnabled(true);
  s.filter->setObjectName(which == 0 ? QStringLiteral("switchFilter") : QStringLiteral("variableFilter"));
  s.list = new QListWidget(page);
  s.list->setObjectName(which == 0 ? QStringLiteral("switchList") : QStringLiteral("variableList"));
  s.empty = label(page, "muted");
  v->addWidget(s.title);
  v->addWidget(s.filter);
  v->addWidget(s.list, 1);
  v->addWidget(s.empty);
  connect(s.filter, &QLineEdit::textChanged, this, [this, which] { refreshSlotList(which); });
  connect(s.list, &QListWidget::currentRowChanged, this, [this, which] {
    // The other slot list can change its row while its tab is hidden; only the choice on the
    // visible tab is a query.
    if (tabs_->currentIndex() == which) runQuery();
  });
  return page;
}

// Adds a row of parameter index and value, to the filters or to the replacement. The index names
// come from the command in force when the row is built, so the command must be set before its rows
// are added.
void GlobalSearchDialog::addParameterRow(std::vector<ParameterRow>& rows, QVBoxLayout* layout, int index,
                                         const QString& value, bool replacement) {
  ParameterRow row;
  row.row = new QWidget(this);
  auto* h = new QHBoxLayout(row.row);
  h->setContentsMargins(0, 0, 0, 0);
  row.index = new QComboBox(row.row);
  const int64_t code = replacement ? replacementCommand_->currentData().toLongLong() : chosenCode_;
  for (int i = 0; i <= 10; ++i) {
    const QString name = parameterName(code, i);
    row.index->addItem(name.isEmpty() ? T("paramIndex", {{"index", i}})
                                      : T("paramIndexNamed", {{"index", i}, {"name", name}}),
                       i);
  }
  // The box has eleven entries, 0 to 10; an index outside them is pulled to the nearest end.
  row.index->setCurrentIndex(std::clamp(index, 0, 10));
  row.value = new QLineEdit(value, row.row);
  row.value->setPlaceholderText(replacement ? T("replacementValue") : T("filterValue"));
  auto* remove = new QToolButton(row.row);
  remove->setText(QStringLiteral("✕"));
  remove->setToolTip(T("removeFilter"));
  h->addWidget(row.index);
  h->addWidget(row.value, 1);
  h->addWidget(remove);
  layout->addWidget(row.row);
  // The remove handler finds its row by this widget and not by position, since removing an earlier
  // row shifts the others.
  QWidget* rowWidget = row.row;
  rows.push_back(row);
  // Callers pass filterRows_ or replacementRows_, both members, so the pointer lasts as long as
  // the dialog; a local vector would leave it dangling.
  auto* list = &rows;
  connect(remove, &QToolButton::clicked, this, [this, list, rowWidget] {
    auto it =
        std::find_if(list->begin(), list->end(), [&](const ParameterRow& r) { return r.row == rowWidget; });
    if (it != list->end()) list->erase(it);
    // Deferred because the clicked button is a child of this row and is still delivering its
    // signal.
    rowWidget->deleteLater();
    refreshParameterHints();
    runQuery();
  });
  // Filter edits change the hits, so they query at once. Replacement values do not, and are read
  // when a replacement runs.
  if (!replacement) {
    connect(row.value, &QLineEdit::textChanged, this, [this] { runQuery(); });
    connect(row.index, &QComboBox::currentIndexChanged, this, [this] { runQuery(); });
  }
  refreshParameterHints();
}

// Hides each row at once, because deleteLater() leaves it alive until control is back in the event
// loop. It runs no query; that is left to the caller.
void GlobalSearchDialog::clearParameterRows(std::vector<ParameterRow>& rows) {
  for (ParameterRow& r : rows) {
    r.row->hide();
    r.row->deleteLater();
  }
  rows.clear();
  refreshParameterHints();
}

// Gives the lowest index from 0 to 9 that no row uses: rows on 0, 1 and 3 give 2. With all ten
// taken it gives 10, the last entry of the box, even if a row has that already.
int GlobalSearchDialog::nextFreeIndex(const std::vector<ParameterRow>& rows) const {
  std::set<int> used;
  for (const ParameterRow& r : rows) used.insert(r.index->currentData().toInt());
  for (int i = 0; i <= 9; ++i)
    if (!used.count(i)) return i;
  return 10;
}

// A hint shows only while its list has no rows, so this is called after rows are added, removed or
// cleared.
void GlobalSearchDialog::refreshParameterHints() {
  if (filterHint_) filterHint_->setVisible(filterRows_.empty());
  if (replacementHint_) replacementHint_->setVisible(replacementRows_.empty());
}

QWidget* GlobalSearchDialog::buildCommandsTab() {
  auto* page = new QWidget(this);
  auto* v = new QVBoxLayout(page);
  chosenCommand_ = label(page, "cardTitle");
  commandFilter_ = new QLineEdit(page);
  commandFilter_->setObjectName(QStringLiteral("commandFilter"));
  commandFilter_->setClearButtonEnabled(true);
  commandList_ = new QListWidget(page);
  commandList_->setObjectName(QStringLiteral("commandPicker"));
  commandList_->setMaximumHeight(180);
  v->addWidget(chosenCommand_);
  v->addWidget(commandFilter_);
  v->addWidget(commandList_);

  filtersTitle_ = label(page, "cardTitle");
  v->addWidget(filtersTitle_);
  filterRowsLayout_ = new QVBoxLayout;
  v->addLayout(filterRowsLayout_);
  filterHint_ = label(page, "muted");
  v->addWidget(filterHint_);
  auto* buttons = new QHBoxLayout;
  addFilter_ = new QPushButton(page);
  addFilter_->setObjectName(QStringLiteral("addParameterFilter"));
  clearFilters_ = new QPushButton(page);
  buttons->addWidget(addFilter_);
  buttons->addWidget(clearFilters_);
  buttons->addStretch();
  v->addLayout(buttons);

  replaceCommand_ = new QCheckBox(page);
  replaceCommand_->setObjectName(QStringLiteral("replaceCommand"));
  v->addWidget(replaceCommand_);
  replacementPanel_ = new QWidget(page);
  auto* rv = new QVBoxLayout(replacementPanel_);
  rv->setContentsMargins(0, 0, 0, 0);
  replacementTitle_ = label(replacementPanel_, "cardTitle");
  replacementCommand_ = new QComboBox(replacementPanel_);
  replacementCommand_->setObjectName(QStringLiteral("replacementCommand"));
  replacementRowsTitle_ = label(replacementPanel_, "cardTitle");
  replacementRowsLayout_ = new QVBoxLayout;
  replacementHint_ = label(replacementPanel_, "muted");
  auto* rb = new QHBoxLayout;
  addReplacementRow_ = new QPushButton(replacementPanel_);
  clearReplacementRows_ = new QPushButton(replacementPanel_);
  rb->addWidget(addReplacementRow_);
  rb->addWidget(clearReplacementRows_);
  rb->addStretch();
  rv->addWidget(replacementTitle_);
  rv->addWidget(replacementCommand_);
  rv->addWidget(replacementRowsTitle_);
  rv->addLayout(replacementRowsLayout_);
  rv->addWidget(replacementHint_);
  rv->addLayout(rb);
  v->addWidget(replacementPanel_);
  v->addStretch();
  replacementPanel_->hide();

  connect(commandFilter_, &QLineEdit::textChanged, this, [this] { refreshCommandList(); });
  connect(commandList_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    if (!item) return;
    const int64_t code = item->data(Qt::UserRole).toLongLong();
    // Choosing the same command again keeps its filters. Another command clears them, because the
    // same index means a different parameter there.
    if (code == chosenCode_) return;
    chosenCode_ = code;
    clearParameterRows(filterRows_);
    chosenCommand_->setText(item->text());
    runQuery();
  });
  connect(addFilter_, &QPushButton::clicked, this,
          [this] { addParameterRow(filterRows_, filterRowsLayout_, nextFreeIndex(filterRows_), {}, false); });
  connect(clearFilters_, &QPushButton::clicked, this, [this] {
    clearParameterRows(filterRows_);
    runQuery();
  });
  connect(replaceCommand_, &QCheckBox::toggled, this, [this](bool on) {
    replacementPanel_->setVisible(on);
    // With no replacement chosen yet, ticking the box proposes the searched command itself. The
    // combo index is set before the defaults are filled, since addParameterRow() names the
    // parameters after the combo's current code. A replacement chosen earlier is kept with its
    // rows.
    if (on && replacementCommand_->currentIndex() < 0 && chosenCode_ != 0) {
      const int at = replacementCommand_->findData(QVariant::fromValue<qlonglong>(chosenCode_));
      replacementCommand_->setCurrentIndex(at);
      fillReplacementDefaults(chosenCode_);
    }
    // The hits are the same, but the tree is drawn again so that row buttons made while the box
    // was ticked go away when it is not.
    showResults();
  });
  // activated is sent for the user's choice and not for setCurrentIndex(), so restoring the combo
  // in refreshCommandList() does not overwrite replacement values already typed.
  connect(replacementCommand_, &QComboBox::activated, this,
          [this] { fillReplacementDefaults(replacementCommand_->currentData().toLongLong()); });
  connect(addReplacementRow_, &QPushButton::clicked, this, [this] {
    addParameterRow(replacementRows_, replacementRowsLayout_, nextFreeIndex(replacementRows_), {}, true);
  });
  connect(clearReplacementRows_, &QPushButton::clicked, this,
          [this] { clearParameterRows(replacementRows_); });
  return page;
}

// Swaps the replacement rows for the command's default parameters, one row each, up to index 10,
// the last one a row can show. When the defaults are not an array, no rows remain.
void GlobalSearchDialog::fillReplacementDefaults(int64_t code) {
  clearParameterRows(replacementRows_);
  const rpg::Json defaults = rpg::defaultParameters(code, index_->engine());
  if (!defaults.is_array()) return;
  for (size_t i = 0; i < defaults.size() && i <= 10; ++i) {
    const rpg::Json& v = defaults[i];
    // A string is shown without quotes and null as the word null. Other values are shown as
    // compact JSON, so an array of 1 and 2 reads [1,2]. The replace handler puts a substitute
    // character for invalid UTF-8 inside a nested value, where the default would throw.
    const QString text = v.is_string() ? q(v.get<std::string>())
                         : v.is_null() ? QStringLiteral("null")
                                       : q(v.dump(-1, ' ', false, rpg::Json::error_handler_t::replace));
    addParameterRow(replacementRows_, replacementRowsLayout_, static_cast<int>(i), text, true);
  }
}

QWidget* GlobalSearchDialog::buildEventsTab() {
  auto* page = new QWidget(this);
  auto* v = new QVBoxLayout(page);
  eventNameTitle_ = label(page, "cardTitle");
  eventName_ = new QLineEdit(page);
  eventName_->setObjectName(QStringLiteral("eventNameFilter"));
  eventName_->setClearButtonEnabled(true);
  v->addWidget(eventNameTitle_);
  v->addWidget(eventName_);

  graphicTitle_ = label(page, "cardTitle");
  graphic_ = new QLineEdit(page);
  graphic_->setObjectName(QStringLiteral("graphicFilter"));
  graphic_->setClearButtonEnabled(true);
  // Suggestions match anywhere in the name and ignore case. The model starts empty and is filled
  // by refreshGraphicSuggestions(), which expects it to be a QStringListModel.
  auto* completer = new QCompleter(new QStringListModel(graphic_), graphic_);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  completer->setFilterMode(Qt::MatchContains);
  graphic_->setCompleter(completer);
  v->addWidget(graphicTitle_);
  v->addWidget(graphic_);
  auto* row = new QHBoxLayout;
  directionTitle_ = label(page);
  direction_ = new QComboBox(page);
  patternTitle_ = label(page);
  pattern_ = new QComboBox(page);
  indexTitle_ = label(page);
  characterIndex_ = new QSpinBox(page);
  // -1 stands for any index: runQuery() passes the value on only from 0 up, and retranslate() sets
  // the word shown for the minimum.
  characterIndex_->setRange(-1, 99);
  characterIndex_->setValue(-1);
  row->addWidget(directionTitle_);
  row->addWidget(direction_);
  row->addWidget(patternTitle_);
  row->addWidget(pattern_);
  row->addWidget(indexTitle_);
  row->addWidget(characterIndex_);
  v->addLayout(row);
  clearGraphic_ = new QPushButton(page);
  v->addWidget(clearGraphic_, 0, Qt::AlignLeft);

  matcherTitle_ = label(page, "cardTitle");
  matcherText_ = label(page, "muted");
  matcherExact_ = new QCheckBox(page);
  clearMatcher_ = new QPushButton(page);
  v->addWidget(matcherTitle_);
  v->addWidget(matcherText_);
  v->addWidget(matcherExact_);
  v->addWidget(clearMatcher_, 0, Qt::AlignLeft);
  v->addStretch();

  connect(eventName_, &QLineEdit::textChanged, this, [this] { runQuery(); });
  connect(graphic_, &QLineEdit::textChanged, this, [this] { runQuery(); });
  connect(direction_, &QComboBox::currentIndexChanged, this, [this] { runQuery(); });
  connect(pattern_, &QComboBox::currentIndexChanged, this, [this] { runQuery(); });
  connect(characterIndex_, &QSpinBox::valueChanged, this, [this] { runQuery(); });
  connect(clearGraphic_, &QPushButton::clicked, this, [this] {
    // Each control that changes sends its own signal and so runs the query; one already at its
    // default sends none.
    graphic_->clear();
    direction_->setCurrentIndex(0);
    pattern_->setCurrentIndex(0);
    characterIndex_->setValue(-1);
  });
  connect(matcherExact_, &QCheckBox::toggled, this, [this](bool on) {
    // The flag that counts is the one in the matcher. With no matcher the box just keeps its
    // state, which openWith() copies into the next one.
    if (matcher_) matcher_->exact = on;
    refreshMatcher();
    runQuery();
  });
  connect(clearMatcher_, &QPushButton::clicked, this, [this] {
    // The list to match is set only by openWith(). Clearing it leaves the name and graphic filters
    // in force.
    matcher_.reset();
    matcherName_.clear();
    refreshMatcher();
    runQuery();
  });
  return page;
}

QWidget* GlobalSearchDialog::buildAssetsTab() {
  auto* page = new QWidget(this);
  auto* v = new QVBoxLayout(page);
  assetTitle_ = label(page, "cardTitle");
  asset_ = new QLineEdit(page);
  asset_->setObjectName(QStringLiteral("assetQuery"));
  asset_->setClearButtonEnabled(true);
  assetExact_ = new QCheckBox(page);
  knownTitle_ = label(page, "cardTitle");
  knownAssets_ = new QListWidget(page);
  knownAssets_->setObjectName(QStringLiteral("knownAssets"));
  noAssets_ = label(page, "muted");
  replaceAsset_ = new QCheckBox(page);
  replaceAsset_->setObjectName(QStringLiteral("replaceAsset"));
  newAsset_ = new QLineEdit(page);
  newAsset_->setObjectName(QStringLiteral("newAssetName"));
  newAsset_->hide();
  v->addWidget(assetTitle_);
  v->addWidget(asset_);
  v->addWidget(assetExact_);
  v->addWidget(knownTitle_);
  v->addWidget(knownAssets_, 1);
  v->addWidget(noAssets_);
  v->addWidget(replaceAsset_);
  v->addWidget(newAsset_);
  // The query doubles as the filter of the known assets below it, so both follow each keystroke.
  connect(asset_, &QLineEdit::textChanged, this, [this] {
    refreshKnownAssets();
    runQuery();
  });
  connect(assetExact_, &QCheckBox::toggled, this, [this] { runQuery(); });
  // A picked name goes through the text field, whose handler narrows the list and runs the query.
  connect(knownAssets_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { asset_->setText(item->text()); });
  connect(replaceAsset_, &QCheckBox::toggled, this, [this](bool on) {
    newAsset_->setVisible(on);
    showResults();
  });
  // Only the enabled state depends on the new name, so the tree is not drawn again and the row
  // buttons stay.
  connect(newAsset_, &QLineEdit::textChanged, this, [this] { refreshReplaceControls(); });
  return page;
}

QWidget* GlobalSearchDialog::buildTextTab() {
  auto* page = new QWidget(this);
  auto* v = new QVBoxLayout(page);
  textTitle_ = label(page, "cardTitle");
  text_ = new QLineEdit(page);
  text_->setObjectName(QStringLiteral("textQuery"));
  text_->setClearButtonEnabled(true);
  matchCase_ = new QCheckBox(page);
  wholeWord_ = new QCheckBox(page);
  replaceText_ = new QCheckBox(page);
  replaceText_->setObjectName(QStringLiteral("replaceText"));
  newText_ = new QLineEdit(page);
  newText_->setObjectName(QStringLiteral("newText"));
  newText_->hide();
  v->addWidget(textTitle_);
  v->addWidget(text_);
  v->addWidget(matchCase_);
  v->addWidget(wholeWord_);
  v->addWidget(replaceText_);
  v->addWidget(newText_);
  v->addStretch();
  connect(text_, &QLineEdit::textChanged, this, [this] { runQuery(); });
  connect(matchCase_, &QCheckBox::toggled, this, [this] { runQuery(); });
  connect(wholeWord_, &QCheckBox::toggled, this, [this] { runQuery(); });
  connect(replaceText_, &QCheckBox::toggled, this, [this](bool on) {
    // The new text may be left empty; refreshReplaceControls() asks for a value only with assets,
    // and for a chosen command with commands.
    newText_->setVisible(on);
    showResults();
  });
  return page;
}

QWidget* GlobalSearchDialog::buildResults() {
  auto* panel = new QWidget(this);
  auto* v = new QVBoxLayout(panel);
  auto* head = new QHBoxLayout;
  header_ = label(panel, "cardTitle");
  count_ = label(panel, "muted");
  replaceAll_ = new QPushButton(panel);
  replaceAll_->setObjectName(QStringLiteral("replaceAll"));
  head->addWidget(header_, 1);
  head->addWidget(replaceAll_);
  v->addLayout(head);
  v->addWidget(count_);
  banner_ = new QWidget(panel);
  banner_->setObjectName(QStringLiteral("searchBanner"));
  auto* bh = new QHBoxLayout(banner_);
  bannerText_ = label(banner_, "searchBannerText");
  bannerClose_ = new QPushButton(banner_);
  bh->addWidget(bannerText_, 1);
  bh->addWidget(bannerClose_);
  banner_->hide();
  v->addWidget(banner_);
  resultsStack_ = new QStackedWidget(panel);
  loading_ = label(panel, "muted");
  loading_->setAlignment(Qt::AlignCenter);
  tree_ = new QTreeWidget(panel);
  tree_->setObjectName(QStringLiteral("searchResults"));
  tree_->setColumnCount(2);
  tree_->setHeaderHidden(true);
  tree_->header()->setStretchLastSection(false);
  tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  tree_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  empty_ = label(panel, "muted");
  empty_->setAlignment(Qt::AlignCenter);
  resultsStack_->addWidget(loading_);
  resultsStack_->addWidget(tree_);
  resultsStack_->addWidget(empty_);
  v->addWidget(resultsStack_, 1);
  connect(replaceAll_, &QPushButton::clicked, this, &GlobalSearchDialog::replaceAll);
  connect(bannerClose_, &QPushButton::clicked, banner_, &QWidget::hide);
  connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
    // Only hit rows carry an index here; section and group rows have none and are passed over.
    const QVariant v = item->data(0, Qt::UserRole);
    if (!v.isValid()) return;
    const size_t i = v.toULongLong();
    // results_ can be cleared before the tree is, as in resetState(), so the index is checked.
    if (i < results_.size()) Q_EMIT resultChosen(results_[i]);
  });
  connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
    // One click opens a hit by the same path as activation. Column 1 is left out because it holds
    // the Replace button.
    if (column == 0) Q_EMIT tree_->itemActivated(item, column);
  });
  return panel;
}

// ---------------------------------------------------------------- texts

void GlobalSearchDialog::retranslate() {
  // The fixed texts come first; the lists and hits whose rows contain translated words are rebuilt
  // at the end.
  setWindowTitle(T("title"));
  title_->setText(T("title"));
  scopeFilter_->setPlaceholderText(T("filterMaps"));
  clearScope_->setText(T("switchToEntireProject"));
  close_->setText(T("close"));
  tabs_->setTabText(Switches, T("tabSwitches"));
  tabs_->setTabText(Variables, T("tabVariables"));
  tabs_->setTabText(Commands, T("tabCommands"));
  tabs_->setTabText(Events, T("tabEvents"));
  tabs_->setTabText(Assets, T("tabAssets"));
  tabs_->setTabText(Text, T("tabText"));
  lists_[0].filter->setPlaceholderText(T("filterSwitches"));
  lists_[1].filter->setPlaceholderText(T("filterVariables"));
  commandFilter_->setPlaceholderText(T("filterCommands"));
  filtersTitle_->setText(T("parameterFilters"));
  filterHint_->setText(T("showingAll"));
  addFilter_->setText(T("addParameter"));
  clearFilters_->setText(T("clearFilters"));
  replaceCommand_->setText(T("replaceCommand"));
  replacementTitle_->setText(T("replacementCommand"));
  replacementRowsTitle_->setText(T("replacementParameters"));
  replacementHint_->setText(T("replacementHint"));
  addReplacementRow_->setText(T("addParameter"));
  clearReplacementRows_->setText(T("clearFilters"));
  eventNameTitle_->setText(T("eventName"));
  eventName_->setPlaceholderText(T("eventNamePlaceholder"));
  graphicTitle_->setText(T("characterGraphic"));
  graphic_->setPlaceholderText(T("graphicPlaceholder"));
  directionTitle_->setText(T("direction"));
  patternTitle_->setText(T("pattern"));
  indexTitle_->setText(T("characterIndex"));
  characterIndex_->setSpecialValueText(T("any"));
  // Refilling a combo box loses its selection, so the position is kept and put back; the entries
  // have the same order in each language. On the first call the boxes are empty and report -1,
  // which becomes 0, the entry for any.
  const int direction = std::max(0, direction_->currentIndex()),
            pattern = std::max(0, pattern_->currentIndex());
  direction_->clear();
  // The query uses the data and not the position: -1 for any, then 2, 4, 6 and 8 for down, left,
  // right and up.
  direction_->addItem(T("any"), -1);
  direction_->addItem(T("directionDownOption"), 2);
  direction_->addItem(T("directionLeftOption"), 4);
  direction_->addItem(T("directionRightOption"), 6);
  direction_->addItem(T("directionUpOption"), 8);
  direction_->setCurrentIndex(direction);
  pattern_->clear();
  pattern_->addItem(T("any"), -1);
  pattern_->addItem(T("patternLeftOption"), 0);
  pattern_->addItem(T("patternCenterOption"), 1);
  pattern_->addItem(T("patternRightOption"), 2);
  pattern_->setCurrentIndex(pattern);
  clearGraphic_->setText(T("clearFilters"));
  matcherTitle_->setText(T("commandListMatcher"));
  matcherExact_->setText(T("exactParameters"));
  clearMatcher_->setText(T("clearFilters"));
  assetTitle_->setText(T("assetName"));
  asset_->setPlaceholderText(T("assetPlaceholder"));
  assetExact_->setText(T("exactOnly"));
  knownTitle_->setText(T("knownAssets"));
  noAssets_->setText(T("noAssets"));
  replaceAsset_->setText(T("replaceAsset"));
  newAsset_->setPlaceholderText(T("newAssetPlaceholder"));
  textTitle_->setText(T("textLabel"));
  text_->setPlaceholderText(T("textPlaceholder"));
  matchCase_->setText(T("matchCase"));
  wholeWord_->setText(T("wholeWord"));
  replaceText_->setText(T("replaceText"));
  newText_->setPlaceholderText(T("newTextPlaceholder"));
  bannerClose_->setText(T("dismiss"));
  loading_->setText(T("loading"));
  refreshScopeList();
  refreshSlotList(0);
  refreshSlotList(1);
  refreshCommandList();
  refreshMatcher();
  showResults();
}

// ---------------------------------------------------------------- state

void GlobalSearchDialog::resetState() {
  // Mutes runQuery() while the fields are cleared, or each cleared field would start a query on a
  // half-reset form. Other handlers still run, so they have to cope with the mixed state.
  querying_ = true;
  scopeFilter_->clear();
  for (SlotList& s : lists_) s.filter->clear();
  pendingSlot_[0] = pendingSlot_[1] = 0;
  commandFilter_->clear();
  chosenCode_ = 0;
  chosenCommand_->setText(T("chooseCommand"));
  clearParameterRows(filterRows_);
  replaceCommand_->setChecked(false);
  replacementCommand_->setCurrentIndex(-1);
  clearParameterRows(replacementRows_);
  eventName_->clear();
  graphic_->clear();
  direction_->setCurrentIndex(0);
  pattern_->setCurrentIndex(0);
  characterIndex_->setValue(-1);
  matcher_.reset();
  matcherName_.clear();
  matcherExact_->setChecked(false);
  asset_->clear();
  assetExact_->setChecked(false);
  replaceAsset_->setChecked(false);
  newAsset_->clear();
  text_->clear();
  matchCase_->setChecked(false);
  wholeWord_->setChecked(false);
  replaceText_->setChecked(false);
  newText_->clear();
  banner_->hide();
  results_.clear();
  // Built from the old project's data, so it is emptied here; onDataLoaded() and the index's
  // updated signal set it again.
  context_ = rpg::CommandContext();
  tabs_->setCurrentIndex(Switches);
  // From here on queries count again: moving the scope back to entry 0 or refilling a slot list
  // may run one.
  querying_ = false;
  refreshScopeList();
  scope_->setCurrentIndex(0);
  refreshSlotList(0);
  refreshSlotList(1);
  refreshCommandList();
  refreshMatcher();
  showResults();
}

// Applies an encoded request and shows the dialog. A request can name a map as the scope, and
// either a switch or variable or a command list to match. Text that cannot be decoded leaves the
// fields as they are, and the dialog still opens and queries.
void GlobalSearchDialog::openWith(const QString& requestText) {
  if (auto request = search::decodeRequest(requestText.toStdString())) {
    if (!request->scopeMapFile.empty()) {
      const int at = scope_->findData(q(request->scopeMapFile));
      if (at < 0) {
        // The map may only be hidden by the scope filter, so that is cleared and the list rebuilt.
        // The explicit rebuild is needed when the filter was already empty, since clear() then
        // sends no signal.
        scopeFilter_->clear();
        refreshScopeList();
      }
      const int again = scope_->findData(q(request->scopeMapFile));
      if (again >= 0) {
        scope_->setCurrentIndex(again);
      } else {
        // The data may not be there yet: the scope waits in the box as a lone entry.
        scope_->addItem(q(request->scopeMapFile), q(request->scopeMapFile));
        // Selecting the lone entry makes it the current scope, which refreshScopeList() carries
        // over when it rebuilds the box.
        scope_->setCurrentIndex(scope_->count() - 1);
      }
    }
    if (request->tab == "switches" || request->tab == "variables") {
      const int which = request->tab == "switches" ? 0 : 1;
      // A leftover filter could hide the wanted row. The id goes into pendingSlot_ because the
      // list may be rebuilt before the data is there, and a plain selection would then be lost.
      lists_[which].filter->clear();
      pendingSlot_[which] = request->id;
      refreshSlotList(which);
      tabs_->setCurrentIndex(which);
    } else if (request->commandList) {
      model::CommandListQuery list;
      for (const rpg::EventCommand& c : rpg::readCommandList(*request->commandList))
        list.list.push_back({c.indent, c.code, c.parameters, false});
      list.sourceMapFile = request->sourceMapFile;
      list.sourceEventId = request->sourceEventId;
      list.sourcePageIndex = request->sourcePageIndex;
      list.sourceCommonEventId = request->sourceCommonEventId;
      // Takes over the box as it stands, so that box and matcher agree from the start.
      list.exact = matcherExact_->isChecked();
      matcher_ = std::move(list);
      matcherName_ = q(request->listName);
      refreshMatcher();
      tabs_->setCurrentIndex(Events);
    }
  }
  // Opening leads to showEvent(), which starts the loading; a visible dialog has been through that
  // already.
  if (!isVisible()) open();
  runQuery();
}

void GlobalSearchDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  index_->ensureLoaded();
  // Covers a load that is already running, whose loadingStarted may have been sent before this
  // dialog existed.
  if (index_->isLoading()) showLoading(true, T("loading"));
  // The tab is looked up when the timer fires, and the visibility check covers a dialog closed
  // within those 50 ms. With this as the context, the timer does nothing once the dialog is
  // destroyed.
  QTimer::singleShot(50, this, [this] {
    QWidget* first = nullptr;
    switch (tabs_->currentIndex()) {
      case Switches:
      case Variables:
        first = lists_[tabs_->currentIndex()].filter;
        break;
      case Commands:
        first = commandFilter_;
        break;
      case Events:
        first = eventName_;
        break;
      case Assets:
        first = asset_;
        break;
      default:
        first = text_;
    }
    if (first && isVisible()) first->setFocus();
  });
}

void GlobalSearchDialog::hideEvent(QHideEvent* e) {
  QDialog::hideEvent(e);
  // Closing by button, by key or from code ends in a hide, so the project is told here. The check
  // skips the call when the project already counts the search as closed.
  if (project_->isSearchOpen()) project_->closeSearch();
}

void GlobalSearchDialog::keyPressEvent(QKeyEvent* e) {
  const bool mod = e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
  // Ctrl+F or Meta+F closes the dialog from inside; accepting the event keeps it from going on to
  // a parent.
  if (mod && e->key() == Qt::Key_F) {
    reject();
    return e->accept();
  }
  // Open drop-downs (scope, pickers, suggestions) take Escape themselves first.
  QDialog::keyPressEvent(e);
}

void GlobalSearchDialog::onDataLoaded() {
  // The context comes first because the descriptions of the hits are made with it. runQuery()
  // comes last because it reads the scope and the selected slot from the lists rebuilt in between.
  context_ = model::commandContextOf(index_->data());
  showLoading(false);
  refreshScopeList();
  refreshSlotList(0);
  refreshSlotList(1);
  refreshCommandList();
  refreshKnownAssets();
  refreshGraphicSuggestions();
  runQuery();
}

void GlobalSearchDialog::showLoading(bool loading, const QString& text) {
  if (loading) {
    loading_->setText(text);
    resultsStack_->setCurrentWidget(loading_);
  } else {
    // Which page follows the loading one depends on the hits, so showResults() picks it; while the
    // index is still loading it keeps the loading page.
    showResults();
  }
}

// ---------------------------------------------------------------- lists

void GlobalSearchDialog::refreshScopeList() {
  const QString current = scope_->currentData().toString();
  const QString filter = scopeFilter_->text().trimmed();
  // Clearing and refilling would move the index and run a query at each step, so signals are
  // blocked until the current map is selected again.
  QSignalBlocker block(scope_);
  scope_->clear();
  scope_->addItem(T("entireProject"), QString());
  for (const model::SearchMap* map : index_->data().maps()) {
    const QString name = q(index_->data().mapName(*map));
    const QString file = q(map->file);
    const QString id = QString::number(map->mapId);
    // A map passes if its name, its file or its plain id contains the filter; by id, 7 finds 7, 17
    // and 70. The chosen map passes in any case, so typing a filter cannot change the scope.
    if (!filter.isEmpty() && !name.contains(filter, Qt::CaseInsensitive) && !id.contains(filter) &&
        !file.contains(filter, Qt::CaseInsensitive) && file != current)
      continue;
    scope_->addItem(QStringLiteral("%1 — %2").arg(padded(map->mapId, 3), name), file);
  }
  // A chosen file that the maps do not include stays as an entry under its raw name, so a scope
  // set before the data has loaded is not lost. With nothing chosen, the next line falls to entry
  // 0.
  if (!current.isEmpty() && scope_->findData(current) < 0) scope_->addItem(current, current);
  scope_->setCurrentIndex(std::max(0, scope_->findData(current)));
  const bool scoped = !scope_->currentData().toString().isEmpty();
  badge_->setVisible(scoped);
  clearScope_->setVisible(scoped);
  if (scoped) {
    const model::SearchMap* map = index_->data().map(current.toStdString());
    // A file with no map behind it shows its raw name; a map without a name shows its id.
    const QString name = map ? q(index_->data().mapName(*map)) : current;
    badge_->setText(name.isEmpty() && map ? T("mapBadge", {{"id", qlonglong(map->mapId)}}) : name);
  }
}

model::SearchScope GlobalSearchDialog::scope() const {
  // The entry for the entire project carries an empty file name, and that is what the search gets
  // for it.
  return model::SearchScope{scope_->currentData().toString().toStdString()};
}

void GlobalSearchDialog::refreshSlotList(int which) {
  SlotList& s = lists_[which];
  const std::vector<std::string>& names = which == 0 ? index_->data().switches() : index_->data().variables();
  // Entry 0 of the names is not a slot, hence the minus one, and at least 20 rows are offered: 51
  // names give 50 rows, 5 names give 20. Rows past the end of the names get a fallback title.
  const int64_t count = std::max<int64_t>(static_cast<int64_t>(names.size()) - 1, 20);
  s.title->setText(T(which == 0 ? "allSwitches" : "allVariables", {{"count", qlonglong(count)}}));
  // An id waiting from openWith() wins over the selected row. The value has to be read before the
  // list is cleared, and is compared with the new selection at the end.
  int64_t selected = pendingSlot_[which] ? pendingSlot_[which] : selectedSlot(which);
  const QString filter = s.filter->text().trimmed().toLower();
  QSignalBlocker block(s.list);
  s.list->clear();
  int selectRow = -1;
  for (int64_t id = 1; id <= count; ++id) {
    const QString name =
        id < static_cast<int64_t>(names.size()) ? q(names[static_cast<size_t>(id)]) : QString();
    const QString shown = name.isEmpty()
                              ? T(which == 0 ? "switchFallback" : "variableFallback", {{"id", qlonglong(id)}})
                              : name;
    // A leading # is dropped for the id only. By id, #12 finds 12, 112 and 120, while names are
    // searched with the # kept.
    const QString idFilter = filter.startsWith('#') ? filter.mid(1) : filter;
    if (!filter.isEmpty() && !name.toLower().contains(filter) && !QString::number(id).contains(idFilter))
      continue;
    auto* item = new QListWidgetItem(QStringLiteral("#%1  %2").arg(padded(id, 4), shown), s.list);
    item->setData(Qt::UserRole, qlonglong(id));
    if (id == selected) selectRow = s.list->count() - 1;
  }
  // Until the index is ready the list may be too short to reach the wanted id, so the id stays
  // pending for the next refill.
  if (pendingSlot_[which] && index_->isReady()) pendingSlot_[which] = 0;
  // When the former slot was filtered out, the first row takes its place; an empty list selects
  // nothing.
  s.list->setCurrentRow(selectRow >= 0 ? selectRow : (s.list->count() > 0 ? 0 : -1));
  s.empty->setText(T(which == 0 ? "noSwitches" : "noVariables"));
  s.empty->setVisible(s.list->count() == 0);
  // The blocked signals kept a change of selection from the handler in buildSlotTab(), so it is
  // queried here. If slot 5 was selected and the filter leaves 12 as the first row, 12 differs
  // from 5 and the query runs.
  if (tabs_->currentIndex() == which && selectedSlot(which) != selected) runQuery();
}

int64_t GlobalSearchDialog::selectedSlot(int which) const {
  const QListWidgetItem* item = lists_[which].list->currentItem();
  // 0 stands for no selection; the ids in the lists start at 1.
  return item ? item->data(Qt::UserRole).toLongLong() : 0;
}

void GlobalSearchDialog::refreshCommandList() {
  const rpg::Engine engine = index_->engine();
  const rpg::TextLookup lookup = windowLookup();
  const QString filter = commandFilter_->text().trimmed();
  QSignalBlocker block(commandList_);
  commandList_->clear();
  // Remembered as a code and not as a position, because the combo is emptied and refilled below; 0
  // means that none was chosen.
  const qlonglong replacement = replacementCommand_->currentData().toLongLong();
  {
    QSignalBlocker blockReplacement(replacementCommand_);
    replacementCommand_->clear();
    replacementCommand_->setPlaceholderText(T("chooseReplacement"));
  }
  for (int64_t code : rpg::catalogueCodes(engine)) {
    // Leaving out code 0 keeps 0 free to mean nothing chosen, in chosenCode_ and in the remembered
    // replacement.
    if (code == 0) continue;
    const QString name = q(rpg::commandName(rpg::commandInfo(code, engine), lookup));
    const QString text = T("commandHeader", {{"code", qlonglong(code)}, {"name", name}});
    {
      QSignalBlocker blockReplacement(replacementCommand_);
      replacementCommand_->addItem(text, qlonglong(code));
    }
    // The combo entry is added before this test, so the filter narrows the list only and the
    // replacement can be picked from the whole catalogue. A leading # is dropped for the code, so
    // #12 matches codes such as 121 and 122.
    if (!filter.isEmpty() && !name.contains(filter, Qt::CaseInsensitive) &&
        !QString::number(code).contains(filter.startsWith('#') ? filter.mid(1) : filter))
      continue;
    auto* item = new QListWidgetItem(text, commandList_);
    item->setData(Qt::UserRole, qlonglong(code));
    // The list is blocked, so selecting the chosen command again leaves its filters and hits
    // alone. A command hidden by the filter stays chosen all the same.
    if (code == chosenCode_) commandList_->setCurrentItem(item);
  }
  {
    QSignalBlocker blockReplacement(replacementCommand_);
    replacementCommand_->setCurrentIndex(replacement ? replacementCommand_->findData(replacement) : -1);
  }
  if (commandList_->count() == 0) new QListWidgetItem(T("noCommands"), commandList_);
}

void GlobalSearchDialog::refreshKnownAssets() {
  // The names are collected for the current scope, so this has to run after a change of scope or
  // data, and not only when the query is edited.
  known_ = model::knownAssets(index_->data(), scope());
  const QString filter = asset_->text().trimmed();
  knownAssets_->clear();
  for (const std::string& name : known_) {
    const QString n = q(name);
    if (filter.isEmpty() || n.contains(filter, Qt::CaseInsensitive)) knownAssets_->addItem(n);
  }
  noAssets_->setVisible(knownAssets_->count() == 0);
}

void GlobalSearchDialog::refreshGraphicSuggestions() {
  QStringList names;
  for (const std::string& n : model::characterGraphicNames(index_->data(), scope())) names << q(n);
  // The model's strings are changed in place, so the completer made in buildEventsTab() stays
  // attached.
  if (auto* m = qobject_cast<QStringListModel*>(graphic_->completer()->model())) m->setStringList(names);
}

void GlobalSearchDialog::refreshMatcher() {
  const bool on = matcher_.has_value();
  matcherExact_->setVisible(on);
  clearMatcher_->setVisible(on);
  if (!on) {
    matcherText_->setText(T("matcherHint"));
    return;
  }
  // Counts the trimmed list, so the number may be lower than that of the commands received.
  const qlonglong count = static_cast<qlonglong>(model::trimmedCommandList(matcher_->list).size());
  matcherText_->setText(QStringLiteral("%1 · %2 · %3")
                            .arg(matcherName_.isEmpty() ? T("customCommandList") : matcherName_,
                                 T("commandCount", {{"count", count}}),
                                 matcher_->exact ? T("exactBadge") : T("structureBadge")));
}

// ---------------------------------------------------------------- queries

model::SearchTexts GlobalSearchDialog::texts() const {
  model::SearchTexts t;
  t.text = windowLookup();
  t.summary.text = t.text;
  // Points at the member and not at a copy, so the returned texts must not be used after the
  // dialog is gone.
  t.context = &context_;
  return t;
}

std::vector<model::ParameterFilter> GlobalSearchDialog::parameterFilters() const {
  // Values are handed over as typed, in row order and including empty ones; nothing is parsed
  // here.
  std::vector<model::ParameterFilter> out;
  for (const ParameterRow& r : filterRows_)
    out.push_back({r.index->currentData().toInt(), r.value->text().toStdString()});
  return out;
}

// Runs the current tab's search in the calling thread and draws the hits. A tab with no slot or
// command chosen leaves results_ empty, and so does an index that is not ready; showResults() then
// picks the page to show.
void GlobalSearchDialog::runQuery() {
  if (querying_) return;
  // Cleared before the readiness test, so that hits from earlier data are not drawn again while
  // the index loads.
  results_.clear();
  if (!index_->isReady()) return showResults();
  const model::SearchData& data = index_->data();
  const model::SearchScope where = scope();
  const model::SearchTexts words = texts();
  switch (tabs_->currentIndex()) {
    case Switches:
    case Variables: {
      const int which = tabs_->currentIndex();
      if (const int64_t id = selectedSlot(which))
        results_ = which == 0 ? model::findSwitch(data, where, id, words)
                              : model::findVariable(data, where, id, words);
      break;
    }
    case Commands:
      if (chosenCode_ != 0)
        results_ = model::findCommand(data, where, chosenCode_, parameterFilters(), words);
      break;
    case Events: {
      model::EventsQuery query;
      query.name = eventName_->text().toStdString();
      query.graphic.query = graphic_->text().toStdString();
      // The entry for any has -1 as its data; the criterion is then left unset and not sent as -1.
      if (direction_->currentData().toInt() >= 0) query.graphic.direction = direction_->currentData().toInt();
      if (pattern_->currentData().toInt() >= 0) query.graphic.pattern = pattern_->currentData().toInt();
      if (characterIndex_->value() >= 0) query.graphic.characterIndex = characterIndex_->value();
      // Empty unless openWith() has set one; it goes into the same query as the name and graphic
      // filters.
      query.commandList = matcher_;
      results_ = model::findEvents(data, where, query, words);
      break;
    }
    case Assets:
      results_ = model::findAsset(data, where, asset_->text().toStdString(), assetExact_->isChecked(), words);
      break;
    case Text:
      results_ = model::findText(
          data, where, {text_->text().toStdString(), matchCase_->isChecked(), wholeWord_->isChecked()},
          words);
      break;
  }
  showResults();
}

// Describes the current query for the line above the hits. It is empty when no slot or command is
// chosen, which showResults() uses to tell a missing choice from a search without hits.
QString GlobalSearchDialog::headerText() const {
  switch (tabs_->currentIndex()) {
    case Switches:
    case Variables: {
      const int which = tabs_->currentIndex();
      const int64_t id = selectedSlot(which);
      if (!id) return {};
      const auto& names = which == 0 ? index_->data().switches() : index_->data().variables();
      const QString name =
          id < static_cast<int64_t>(names.size()) ? q(names[static_cast<size_t>(id)]) : QString();
      return T(which == 0 ? "switchHeader" : "variableHeader", {{"id", qlonglong(id)}, {"name", name}});
    }
    case Commands:
      return chosenCode_ ? chosenCommand_->text() : QString();
    case Events: {
      // With a list to match, the header names only that list, although the name and graphic
      // filters still go into the query.
      if (matcher_)
        return T("matchingFrom", {{"name", matcherName_.isEmpty() ? T("customCommandList") : matcherName_}});
      const QString name = eventName_->text().trimmed();
      QStringList graphic;
      if (!graphic_->text().trimmed().isEmpty())
        graphic << QStringLiteral("\"%1\"").arg(graphic_->text().trimmed());
      if (direction_->currentData().toInt() >= 0)
        graphic << QStringLiteral("Dir: %1").arg(direction_->currentData().toInt());
      if (pattern_->currentData().toInt() >= 0)
        graphic << QStringLiteral("Pat: %1").arg(pattern_->currentData().toInt());
      if (characterIndex_->value() >= 0) graphic << QStringLiteral("Idx: %1").arg(characterIndex_->value());
      if (name.isEmpty() && graphic.isEmpty()) return T("eventsPrompt");
      // A part that is not set is shown as *. With no name and only direction 2 set, the name is *
      // and the graphic part is Dir: 2.
      return T("eventsSearchHeader",
               {{"name", name.isEmpty() ? QStringLiteral("*") : QStringLiteral("\"%1\"").arg(name)},
                {"graphic", graphic.isEmpty() ? QStringLiteral("*") : graphic.join(QStringLiteral(", "))}});
    }
    case Assets:
      return asset_->text().trimmed().isEmpty()
                 ? T("assetPrompt")
                 : T("assetSearchHeader", {{"query", asset_->text().trimmed()}});
    case Text:
      return text_->text().isEmpty() ? T("textPrompt") : T("textSearchHeader", {{"query", text_->text()}});
  }
  return {};
}

void GlobalSearchDialog::showResults() {
  // buildResults() makes the tree after the tabs are built; before that there is nothing to draw
  // into.
  if (!tree_) return;
  header_->setText(headerText());
  tree_->clear();
  // Clearing the tree also removes the buttons set on its rows, so the old pointers are dropped
  // before refreshReplaceControls() looks at them.
  rowButtons_.assign(results_.size(), nullptr);
  if (index_->isLoading()) {
    resultsStack_->setCurrentWidget(loading_);
    count_->clear();
    refreshReplaceControls();
    return;
  }
  const model::SearchCounts counts = model::countResults(results_);
  if (results_.empty()) {
    count_->clear();
    // An empty header means that nothing was chosen yet. The Events tab has a header even with no
    // filter set, so the header says nothing there and the prompt is shown.
    const bool asked = !header_->text().isEmpty() && tabs_->currentIndex() != Events;
    empty_->setText(asked ? T("noResults") : T("selectPrompt"));
    resultsStack_->setCurrentWidget(empty_);
    refreshReplaceControls();
    return;
  }
  if (scope().whole())
    count_->setText(T("foundProject", {{"count", qlonglong(counts.results)},
                                       {"maps", qlonglong(counts.maps)},
                                       {"commonEvents", qlonglong(counts.commonEvents)}}));
  else
    count_->setText(T("foundMap", {{"count", qlonglong(counts.results)}}));

  // Sections, then a group per map / common event / troop / list, in order of first appearance.
  std::map<int, QTreeWidgetItem*> sections;
  std::map<std::string, QTreeWidgetItem*> groups;
  std::map<QTreeWidgetItem*, int> groupCounts;
  std::map<int, int> sectionCounts;
  // Makes a section when the first hit for its target comes, so a target without hits gets none.
  auto section = [&](SearchTarget t) {
    const int k = static_cast<int>(t);
    auto it = sections.find(k);
    if (it != sections.end()) return it->second;
    auto* item = new QTreeWidgetItem(tree_);
    item->setFirstColumnSpanned(true);
    item->setExpanded(true);
    QFont f = item->font(0);
    f.setBold(true);
    item->setFont(0, f);
    return sections[k] = item;
  };
  const model::SearchData& data = index_->data();
  for (size_t i = 0; i < results_.size(); ++i) {
    const SearchResult& r = results_[i];
    QTreeWidgetItem* top = section(r.target);
    ++sectionCounts[static_cast<int>(r.target)];
    std::string key;
    QString groupTitle;
    switch (r.target) {
      case SearchTarget::Map: {
        // The letter keeps the kinds apart in the shared map: common event 3 is c3 and troop 3 is
        // t3.
        key = "m" + r.mapFile;
        QString name = q(r.mapName);
        // Drops the folder and the last five characters, the length of .yaml, so Map012.yaml gives
        // Map012.
        const QString fileBase = q(r.mapFile).section('/', -1).chopped(5);
        const model::SearchMap* map = data.map(r.mapFile);
        if (name.isEmpty()) name = T("mapFallback", {{"id", qlonglong(r.mapId)}});
        // The file is added only when the data knows the map and the title is not the file's name
        // already.
        groupTitle = map && name != fileBase ? QStringLiteral("%1 (%2)").arg(name, fileBase) : name;
        break;
      }
      case SearchTarget::CommonEvent:
        key = "c" + std::to_string(r.commonEventId);
        groupTitle =
            r.commonEventName.empty()
                ? T("commonEventFallback", {{"id", qlonglong(r.commonEventId)}})
                : T("commonEventGroup", {{"id", qlonglong(r.commonEventId)}, {"name", q(r.commonEventName)}});
        break;
      case SearchTarget::Troop:
        key = "t" + std::to_string(r.troopId);
        groupTitle = T("troopGroup", {{"id", qlonglong(r.troopId)}, {"name", q(r.troopName)}});
        break;
      case SearchTarget::Database:
        key = "d" + r.databaseFile;
        groupTitle = T("databaseGroup", {{"file", q(r.databaseFile).section('/', -1)}});
        break;
    }
    // This is a reference into the map: a new key gives null, and the assignment below stores the
    // new group under that key.
    QTreeWidgetItem*& group = groups[key];
    if (!group) {
      group = new QTreeWidgetItem(top);
      // The plain title waits under its own role until the count is known. Qt::UserRole must stay
      // unset here, because a value there marks a row as a hit.
      group->setData(0, Qt::UserRole + 1, groupTitle);
      group->setExpanded(true);
    }
    ++groupCounts[group];

    QStringList parts;
    if (r.target == SearchTarget::Map) {
      // Event id 0 means that the hit belongs to the map itself. An event without a name gets EV
      // and its padded id, so id 7 reads EV007.
      if (r.eventId != 0) {
        parts << (r.eventName.empty() ? QStringLiteral("EV") + padded(r.eventId, 3) : q(r.eventName))
              << QStringLiteral("#%1").arg(r.eventId)
              << T("at", {{"x", qlonglong(r.x)}, {"y", qlonglong(r.y)}});
      } else {
        parts << q(r.mapName);
      }
    } else if (r.target == SearchTarget::Database) {
      parts << T("databaseRow", {{"id", qlonglong(r.databaseId)}, {"field", q(r.databaseField)}});
    }
    // Pages and lines count from 0 in the results and from 1 on screen; a negative index means
    // that there is none.
    if (r.pageIndex >= 0) parts << T("page", {{"page", qlonglong(r.pageIndex + 1)}});
    if (r.match == SearchMatch::Asset)
      parts << QStringLiteral("%1 \"%2\"").arg(assetLabel(r.assetType), q(r.assetName));
    if (r.match == SearchMatch::Graphic) parts << QStringLiteral("\"%1\"").arg(q(r.graphicName));
    if (r.lineIndex >= 0) parts << T("line", {{"line", qlonglong(r.lineIndex + 1)}});
    auto* row = new QTreeWidgetItem(group);
    row->setText(0, parts.isEmpty()
                        ? q(r.description)
                        : parts.join(QStringLiteral("  ")) + QLatin1Char('\n') + q(r.description));
    row->setToolTip(0, T("viewInEditor"));
    // Activation and refreshReplaceControls() both find the hit by this position, so results_ must
    // not be reordered without drawing the tree again.
    row->setData(0, Qt::UserRole, qulonglong(i));
  }
  // Titles are written after the loop, when the counts are complete.
  for (auto& [group, n] : groupCounts)
    group->setText(0, QStringLiteral("%1 — %2").arg(group->data(0, Qt::UserRole + 1).toString(),
                                                    T("usages", {{"count", n}})));
  for (auto& [k, item] : sections) {
    const char* key = k == int(SearchTarget::Map)           ? "mapsSection"
                      : k == int(SearchTarget::CommonEvent) ? "commonEventsSection"
                      : k == int(SearchTarget::Troop)       ? "troopsSection"
                                                            : "databaseSection";
    item->setText(0, T(key, {{"count", sectionCounts[k]}}));
  }
  tree_->expandAll();
  resultsStack_->setCurrentWidget(tree_);
  // Has to follow the loop, since it looks up the rows to put the buttons on.
  refreshReplaceControls();
}

// ---------------------------------------------------------------- replacement

void GlobalSearchDialog::refreshReplaceControls() {
  const int tab = tabs_->currentIndex();
  // At most one of these three is true, because each needs its own tab to be current.
  const bool commands = tab == Commands && replaceCommand_->isChecked();
  const bool assets = tab == Assets && replaceAsset_->isChecked();
  const bool texts = tab == Text && replaceText_->isChecked();
  bool enabled = !replacing_;
  // A blank new name disables the buttons but leaves them visible.
  if (assets) enabled = enabled && !newAsset_->text().trimmed().isEmpty();
  if (commands) enabled = enabled && replacementCommand_->currentIndex() >= 0;
  std::vector<size_t> replaceable;
  for (size_t i = 0; i < results_.size(); ++i) {
    const SearchMatch m = results_[i].match;
    // Command and text hits need a line to act on; without one they are listed but get no button.
    // Asset hits are taken with or without a line. replaceAll() repeats this choice, so the two
    // must be changed together.
    if ((commands && m == SearchMatch::Command && results_[i].lineIndex >= 0) ||
        (assets && m == SearchMatch::Asset) ||
        (texts && m == SearchMatch::Text && results_[i].lineIndex >= 0))
      replaceable.push_back(i);
  }
  replaceAll_->setVisible(!replaceable.empty());
  replaceAll_->setEnabled(enabled);
  replaceAll_->setText(T("replaceAll", {{"count", qlonglong(replaceable.size())}}));
  // results_ can be cleared without a redraw, as resetState() does before it changes the tab; the
  // button list is then brought to the new size.
  if (rowButtons_.size() != results_.size()) rowButtons_.assign(results_.size(), nullptr);
  for (size_t i : replaceable) {
    // A button is made once for a drawn row and afterwards only enabled or disabled, so typing a
    // new asset name does not build the buttons again.
    if (!rowButtons_[i]) {
      QTreeWidgetItem* row = nullptr;
      // Grouping means that a row's place in the tree does not follow its index, so the row is
      // found by the index stored in it.
      for (QTreeWidgetItemIterator it(tree_); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).isValid() && (*it)->data(0, Qt::UserRole).toULongLong() == i)
          row = *it;
      if (!row) continue;
      auto* button = new QPushButton(T("replace"), tree_);
      connect(button, &QPushButton::clicked, this, [this, i] { replaceOne(i); });
      tree_->setItemWidget(row, 1, button);
      rowButtons_[i] = button;
    }
    rowButtons_[i]->setEnabled(enabled);
  }
}

// Gives null for an index out of range and for a hit without a button.
QPushButton* GlobalSearchDialog::rowReplaceButton(size_t index) const {
  return index < rowButtons_.size() ? rowButtons_[index] : nullptr;
}

// The fields belong to their rows, so the pointers are good only until a row is removed or the
// list is cleared.
std::vector<QLineEdit*> GlobalSearchDialog::filterValueFields() const {
  std::vector<QLineEdit*> out;
  for (const ParameterRow& r : filterRows_) out.push_back(r.value);
  return out;
}

std::vector<QLineEdit*> GlobalSearchDialog::replacementValueFields() const {
  std::vector<QLineEdit*> out;
  for (const ParameterRow& r : replacementRows_) out.push_back(r.value);
  return out;
}

void GlobalSearchDialog::replaceOne(size_t index) {
  if (index >= results_.size() || replacing_) return;
  // The hit is copied, since the query at the end of the run replaces results_.
  runReplacement({results_[index]}, true);
}

void GlobalSearchDialog::replaceAll() {
  if (replacing_) return;
  const int tab = tabs_->currentIndex();
  std::vector<SearchResult> subset;
  for (const SearchResult& r : results_)
    if ((tab == Commands && r.match == SearchMatch::Command && r.lineIndex >= 0) ||
        (tab == Assets && r.match == SearchMatch::Asset) ||
        (tab == Text && r.match == SearchMatch::Text && r.lineIndex >= 0))
      subset.push_back(r);
  if (subset.empty()) return;
  const qlonglong n = static_cast<qlonglong>(subset.size());
  const QString question = tab == Commands ? T("confirmCommands", {{"count", n}})
                           : tab == Assets
                               ? T("confirmAssets", {{"count", n}, {"newName", newAsset_->text().trimmed()}})
                               : T("confirmTexts", {{"count", n}, {"newText", newText_->text()}});
  // The answer may come after the dialog is gone or results_ has changed, hence the guard and the
  // copied subset.
  QPointer<GlobalSearchDialog> guard(this);
  auto go = [guard, subset](bool ok) {
    if (guard && ok) guard->runReplacement(subset, false);
  };
  // When confirm_ is set, it asks in place of the dialog below and gets go to call with the
  // answer.
  if (confirm_) return confirm_(question, go);
  auto* dialog = new QuestionDialog(T("title"), question, QString(),
                                    {{1, ui::tr("common.cancel")}, {0, ui::tr("common.ok")}}, 0, 1, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Button id 0 is OK; with another answer nothing is replaced.
  connect(dialog, &QuestionDialog::answered, this, [go](int id) { go(id == 0); });
  dialog->open();
}

// Runs in stages linked by callbacks: open the files, build and apply one edit, save, then report
// and query. replacing_ stays set throughout and is cleared only in finish(), so each path has to
// end there while the dialog lives, or the controls stay disabled.
void GlobalSearchDialog::runReplacement(std::vector<SearchResult> subset, bool single) {
  const int tab = tabs_->currentIndex();
  replacing_ = true;
  refreshReplaceControls();
  const std::vector<std::string> files = model::replacementFiles(subset);
  // Which files held the user's own unsaved edits before: those stay unsaved.
  auto heldEdits = std::make_shared<std::set<std::string>>();
  // Has to be read before the edit is applied; afterwards the user's own changes could not be told
  // from those of the replacement.
  for (const std::string& f : files)
    if (model_->modified(f)) heldEdits->insert(f);
  auto openErrors = std::make_shared<std::map<std::string, std::string>>();
  // Starts at the full count, so build() runs once, on the last answer, even when an open answers
  // at once.
  auto remaining = std::make_shared<size_t>(files.size());
  // Progress over both halves: every file opened, then every file written.
  auto steps = std::make_shared<size_t>(0);
  const size_t totalSteps = 2 * files.size();
  auto stepDone = [guard = QPointer<GlobalSearchDialog>(this), steps, totalSteps] {
    ++*steps;
    // Two steps count as one file on screen: with 3 files, steps 1 to 6 show 1, 1, 2, 2, 3, 3 of
    // 3. A single file makes two steps in all and shows no progress.
    if (guard && totalSteps > 2)
      guard->showBanner(T("replacingProgress",
                          {{"done", qlonglong((*steps + 1) / 2)}, {"total", qlonglong(totalSteps / 2)}}),
                        false, false);
  };
  QPointer<GlobalSearchDialog> guard(this);

  auto build = [guard, subset = std::move(subset), single, tab, heldEdits, openErrors, stepDone] {
    // The dialog may be destroyed while the files are opened; nothing has been changed by then, so
    // the run just ends.
    if (!guard) return;
    GlobalSearchDialog* self = guard;
    model::DocumentFor documents =
        [self, openErrors](const std::string& file) -> Result<const yaml::YamlDocument*> {
      // An error met on opening is passed on in its own words; find() alone could only lead to the
      // general message below.
      if (auto it = openErrors->find(file); it != openErrors->end()) return fail(it->second);
      if (const yaml::YamlDocument* doc = self->model_->find(file)) return doc;
      return fail("not open");
    };
    const std::string label = T("replaceUndoLabel").toStdString();
    model::Replacement r;
    if (tab == Commands) {
      std::vector<model::ReplacementRow> rows;
      for (const ParameterRow& row : self->replacementRows_)
        rows.push_back({row.index->currentData().toInt(), row.value->text().toStdString()});
      r = model::replaceCommands(subset, self->replacementCommand_->currentData().toLongLong(),
                                 model::replacementParameters(rows), self->index_->engine(), documents,
                                 label);
    } else if (tab == Assets) {
      r = model::replaceAssets(subset, self->asset_->text().toStdString(),
                               self->newAsset_->text().trimmed().toStdString(),
                               self->assetExact_->isChecked(), documents, label);
    } else {
      r = model::replaceTexts(
          subset,
          {self->text_->text().toStdString(), self->matchCase_->isChecked(), self->wholeWord_->isChecked()},
          self->newText_->text().toStdString(), documents, label);
    }
    auto failures = std::make_shared<QStringList>();
    for (const std::string& f : r.failures) failures->push_back(q(f));
    // The count and the files are copied here, before the edit is moved out of r.
    auto finish = [guard, failures, heldEdits, tab, single, changed = r.changed, files = r.files] {
      if (!guard) return;
      // Cleared before the query below, which would otherwise draw its Replace buttons disabled.
      guard->replacing_ = false;
      QStringList kept;
      for (const std::string& f : files)
        if (heldEdits->count(f)) kept << q(f).section('/', -1);
      QString text;
      if (changed > 0) {
        const qlonglong n = static_cast<qlonglong>(changed);
        const char* one = tab == Commands ? "replacedCommand"
                          : tab == Assets ? "replacedAsset"
                                          : "replacedText";
        const char* many = tab == Commands ? "replacedCommands"
                           : tab == Assets ? "replacedAssets"
                                           : "replacedTexts";
        // The singular text is for one change made by a row's button; Replace All with a single
        // change uses the counted text with 1.
        text = changed == 1 && single ? T(one) : T(many, {{"count", n}});
        if (!kept.isEmpty()) text += QLatin1Char(' ') + T("replaceKeptUnsaved", {{"files", kept.join(", ")}});
      } else if (failures->isEmpty()) {
        text = T("replaceNothing");
      }
      if (!failures->isEmpty()) {
        if (!text.isEmpty()) text += QLatin1Char('\n');
        text +=
            T("replaceFailures", {{"count", qlonglong(failures->size())}, {"files", failures->join("; ")}});
      }
      guard->showBanner(text, !failures->isEmpty() || changed == 0);
      // The old hits describe the data before the edit, so the search runs again, and replaced is
      // sent when the new hits are drawn.
      guard->runQuery();
      Q_EMIT guard->replaced();
    };
    if (r.changed == 0) return finish();
    // One edit covers all the files; if the model refuses it, none of them is saved.
    if (Status applied = self->model_->apply(std::move(r.edit)); !applied) {
      failures->push_back(q(applied.error()));
      return finish();
    }
    // Each changed file is written once; one that held the user's own unsaved
    // edits stays unsaved with them (nothing is written behind their back).
    auto writes = std::make_shared<size_t>(0);
    // Counted before the first save, so a save that answers at once cannot bring the count to 0
    // too early.
    for (const std::string& f : r.files)
      if (!heldEdits->count(f)) ++*writes;
    // When each changed file held earlier edits, no save will call back, so the run is finished
    // here.
    if (*writes == 0) return finish();
    for (const std::string& f : r.files) {
      if (heldEdits->count(f)) continue;
      self->model_->save(f, [failures, writes, finish, f, stepDone](std::optional<QString> error) {
        stepDone();
        // A failed save is noted and the others go on; the last answer finishes the run either
        // way.
        if (error) failures->push_back(q(f).section('/', -1) + QStringLiteral(": ") + *error);
        if (--*writes == 0) finish();
      });
    }
  };
  // With no file to open, no answer would come to start build(), so it is called directly.
  if (files.empty()) return build();
  for (const std::string& f : files) {
    model_->open(f, [openErrors, remaining, build, f, stepDone](Result<const yaml::YamlDocument*> doc) {
      stepDone();
      // A file that cannot be opened does not stop the others; its error reaches the replacement
      // through documents.
      if (!doc) (*openErrors)[f] = doc.error();
      if (--*remaining == 0) build();
    });
  }
}

void GlobalSearchDialog::showBanner(const QString& text, bool error, bool fades) {
  if (text.isEmpty()) return banner_->hide();
  bannerText_->setText(text);
  banner_->setProperty("error", error);
  banner_->setStyleSheet(
      error ? QStringLiteral("#searchBanner { background: rgba(220, 60, 60, 40); border-radius: 6px; }")
            : QStringLiteral("#searchBanner { background: rgba(60, 180, 90, 40); border-radius: 6px; }"));
  banner_->show();
  // Errors stay until they are dismissed or another banner takes their place, and so does
  // progress, which passes fades as false. Other messages hide after 4 seconds, or after 6 when
  // they have a second line.
  if (!error && fades) {
    QPointer<QWidget> b(banner_);
    QTimer::singleShot(text.contains('\n') ? 6000 : 4000, this, [b] {
      if (b) b->hide();
    });
  }
}

}  // namespace tavrel::ui
