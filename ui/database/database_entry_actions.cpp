// The database list's entry actions (add, duplicate, delete, Change Maximum)
// and the names and pictures the structured cards show.

#include <QHBoxLayout>
#include <QInputDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>

#include "model/document_layout.h"
#include "ui/assets/project_assets.h"
#include "ui/database/database_view.h"
#include "ui/database/record_cards.h"
#include "ui/shell/i18n.h"
#include "ui/shell/icons.h"
#include "ui/shell/project_model.h"
#include "yaml/plain.h"

namespace tavrel::ui {

using database::Json;

// Called once from the constructor. Besides the buttons it installs confirmCut_, without which
// setMaximum refuses a cut that would lose named entries.
void DatabaseView::addEntryButtons(QVBoxLayout* pane) {
  auto* row = new QHBoxLayout();
  row->setSpacing(4);
  struct Button {
    const char* name;
    const char* icon;
    const char* tip;
    std::function<void()> act;
  };
  const Button buttons[] = {
      {"addEntry", "add", "databaseLists.addEntry", [this] { addEntry(); }},
      {"duplicateEntry", "content_copy", "databaseLists.duplicateEntry", [this] { duplicateEntry(); }},
      {"deleteEntry", "delete", "databaseLists.deleteEntry", [this] { clearEntry(); }},
  };
  for (const Button& b : buttons) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(b.name));
    button->setIcon(icon(QString::fromLatin1(b.icon)));
    button->setToolTip(ui::tr(b.tip));
    button->setAutoRaise(true);
    button->setFixedSize(30, 30);
    button->setIconSize(QSize(16, 16));
    connect(button, &QToolButton::clicked, this, b.act);
    row->addWidget(button);
  }
  auto* maximum = new QToolButton(this);
  maximum->setObjectName(QStringLiteral("changeMaximum"));
  maximum->setText(ui::tr("databaseLists.changeMaximum"));
  maximum->setAutoRaise(true);
  // The document is looked up at each click, since it may have changed since the button was made.
  // The start value is raised to 1 to fit the dialog's range, which begins there.
  connect(maximum, &QToolButton::clicked, this, [this] {
    const yaml::YamlDocument* doc = model_->find(file_);
    if (!doc) return;
    bool ok = false;
    const int count = QInputDialog::getInt(
        this, ui::tr("databaseLists.changeMaximum"), ui::tr("databaseLists.maximumPrompt"),
        static_cast<int>(std::max<int64_t>(1, database::entryMaximum(*doc))), 1,
        static_cast<int>(database::maximumLimit(engine_)), 1, &ok);
    if (ok) setMaximum(count);
  });
  // Its own line: the list is narrow and the text long in some languages.
  row->addStretch(1);
  pane->addLayout(row);
  maximum->setToolButtonStyle(Qt::ToolButtonTextOnly);
  maximum->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  pane->addWidget(maximum);
  confirmCut_ = [this](size_t named) {
    return QMessageBox::question(this, ui::tr("databaseLists.changeMaximum"),
                                 ui::tr("databaseLists.cutConfirm",
                                        {{"count", static_cast<qlonglong>(named)}})) == QMessageBox::Yes;
  };
}

// The common end of the entry actions. An empty edit means there is nothing to do and gives false.
// applying_ stays off here, unlike in applyChange, so the change notice reads the entries again
// and rebuilds list and form; the new id can be selected only after that.
bool DatabaseView::applyEntryEdit(std::optional<model::Edit> edit, std::optional<int64_t> select) {
  if (!edit) return false;
  edits_.endBurst();
  if (Status applied = model_->apply(std::move(*edit)); !applied) {
    qWarning().noquote() << "database entry action refused:" << QString::fromStdString(applied.error());
    return false;
  }
  // The change notice rebuilt the list; the entry the action made is shown.
  if (select) {
    // Set before selectId, so the row handler sees the same id and returns without building the
    // form a second time. It also holds when the filter hides the row and selectId finds nothing.
    selected_ = *select;
    selectId(*select);
    rebuildForm();
  }
  refreshButtons();
  return true;
}

bool DatabaseView::addEntry() {
  const yaml::YamlDocument* doc = model_->find(file_);
  if (!doc) return false;
  auto edit = entryActions_.add(*doc);
  // Worked out before the edit is applied: with a maximum of 20 the new entry is 21. Afterwards
  // the document would already count it, and 22 would be looked for.
  const int64_t id = database::entryMaximum(*doc) + 1;
  return applyEntryEdit(std::move(edit), id);
}

bool DatabaseView::duplicateEntry() {
  const yaml::YamlDocument* doc = model_->find(file_);
  if (!doc || !selected_) return false;
  const int64_t id = database::entryMaximum(*doc) + 1;
  return applyEntryEdit(entryActions_.duplicate(*doc, *selected_), id);
}

bool DatabaseView::clearEntry() {
  const yaml::YamlDocument* doc = model_->find(file_);
  if (!doc || !selected_) return false;
  // The same id stays selected, so the form shows what clearing left in that entry.
  return applyEntryEdit(entryActions_.clear(*doc, *selected_), selected_);
}

// The question is put only when named entries lie beyond the new maximum. A refusal, or no
// confirmCut_ to ask, leaves the document as it was.
bool DatabaseView::setMaximum(int64_t maximum) {
  const yaml::YamlDocument* doc = model_->find(file_);
  if (!doc) return false;
  if (const size_t named = database::namedEntriesBeyond(entries_, maximum); named > 0)
    if (!confirmCut_ || !confirmCut_(named)) return false;
  // The entry shown afterwards. With entry 12 selected, a maximum of 20 keeps 12 and a maximum of
  // 10 moves to 10; with none selected it is entry 1. A maximum of 0 leaves nothing to select.
  std::optional<int64_t> keep;
  if (selected_ && *selected_ <= maximum)
    keep = selected_;
  else if (maximum >= 1)
    keep = std::min<int64_t>(maximum, selected_.value_or(1));
  return applyEntryEdit(entryActions_.changeMaximum(*doc, maximum), keep);
}

// Reads names only from documents the model already has open; the others count as failed for the
// command context. It runs again when their arrival marks the names stale.
void DatabaseView::refreshNames() {
  namesStale_ = false;
  context_ = rpg::loadCommandContext(engine_, [this](std::string_view path) -> Result<std::string> {
    const yaml::YamlDocument* doc = model_->find(std::string(path));
    if (!doc) return fail("not open");
    return model::serializeDocument(*doc);
  });
  // The position is the element's id, so a value that is no string is kept as an empty name.
  // Dropping it would shift the ids of those after it.
  elements_.clear();
  const yaml::YamlDocument* system = model_->find("YAML/System.yaml");
  const Json plain = system && system->root() ? yaml::toPlain(*system) : Json();
  if (auto it = plain.is_object() ? plain.find("elements") : plain.end(); it != plain.end() && it->is_array())
    for (const Json& n : *it) elements_.push_back(n.is_string() ? n.get<std::string>() : std::string());
  // VX Ace armor types by the System's names (index = id).
  auto types = std::make_shared<std::vector<rpg::NamedEntry>>();
  if (auto it = plain.is_object() ? plain.find("armor_types") : plain.end();
      it != plain.end() && it->is_array())
    for (size_t i = 1; i < it->size(); ++i)
      types->push_back({static_cast<int64_t>(i), (*it)[i].is_string() ? (*it)[i].get<std::string>() : ""});
  armorTypes_ = std::move(types);
  if (section_ != QLatin1String("Troops")) return;
  auto paths = battlebackPaths(engine_, plain);
  if (paths.empty() && engine_ == rpg::Engine::Xp) {
    // No battle-test background: the first map's tileset names one.
    const QString name = xpFirstMapBattleback();
    if (!name.isEmpty()) paths.push_back(QStringLiteral("Graphics/Battlebacks/") + name);
  }
  // The same paths mean the pictures are loaded or on their way, so a refresh caused by an edited
  // name does not fetch them again.
  if (paths == battlebackNames_) return;
  battlebackNames_ = paths;
  // One blank slot for each layer: the pictures may arrive in any order, yet each lands at its own
  // depth. Blank layers are skipped when painting.
  battlebacks_.assign(paths.size(), QImage());
  for (size_t i = 0; i < paths.size(); ++i)
    ProjectAssets::of(model_)->loadImage(paths[i], QStringLiteral("image/png"), this,
                                         [this, i](const QImage& image) {
                                           // A later refresh may have made the list shorter while
                                           // this picture was loading.
                                           if (i >= battlebacks_.size()) return;
                                           battlebacks_[i] = image;
                                           showBattlebacks();
                                         });
}

// Gives the name at once if the documents needed are open. Otherwise it starts opening them and
// returns an empty name; their arrival calls refreshNames, which comes back here, first with the
// map infos, then with the map and the tilesets.
QString DatabaseView::xpFirstMapBattleback() {
  const yaml::YamlDocument* infos = model_->find("YAML/MapInfos.yaml");
  if (!infos) {
    QPointer<DatabaseView> self(this);
    model_->open("YAML/MapInfos.yaml", [self](Result<const yaml::YamlDocument*> doc) {
      if (self && doc) self->refreshNames();
    });
    return {};
  }
  // The first map of the tree: the lowest order.
  const Json plain = yaml::toPlain(*infos);
  // Equal orders go to the lower id. With map 3 at order 2 and map 7 at order 1, map 7 wins. If no
  // map has an order, first stays 0 and the name is empty.
  int64_t first = 0, order = INT64_MAX;
  if (plain.is_object())
    for (auto it = plain.begin(); it != plain.end(); ++it) {
      int64_t id = 0;
      if (!yaml::isIntegerKey(it.key(), &id)) continue;
      const int64_t o = database::intAt(*it, "order", INT64_MAX);
      if (o < order || (o == order && id < first)) first = id, order = o;
    }
  if (first <= 0 || first > 999) return {};
  // The number is padded to three digits, so map 7 is YAML/Map007.yaml; the range check above
  // keeps it to three.
  char name[32];
  std::snprintf(name, sizeof name, "YAML/Map%03lld.yaml", static_cast<long long>(first));
  const yaml::YamlDocument* map = model_->find(name);
  const yaml::YamlDocument* tilesets = model_->find("YAML/Tilesets.yaml");
  if (!map || !tilesets) {
    QPointer<DatabaseView> self(this);
    for (const std::string& file : {std::string(name), std::string("YAML/Tilesets.yaml")})
      if (!model_->find(file))
        model_->open(file, [self](Result<const yaml::YamlDocument*> doc) {
          if (self && doc) self->refreshNames();
        });
    return {};
  }
  const yaml::YamlNode* tilesetId =
      map->root() && map->root()->isMapping() ? map->root()->get("tileset_id") : nullptr;
  const int64_t tileset = tilesetId && tilesetId->isScalar() ? tilesetId->asInt().value_or(0) : 0;
  // Matched by the id stored in the entry, not by position. The default of -1 keeps an entry
  // without an id from matching the 0 used when the map names no tileset.
  for (const Json& t : yaml::toPlain(*tilesets))
    if (t.is_object() && database::intAt(t, "id", -1) == tileset) {
      auto bb = t.find("battleback_name");
      return bb != t.end() && bb->is_string() ? QString::fromStdString(bb->get<std::string>()) : QString();
    }
  return {};
}

}  // namespace tavrel::ui
