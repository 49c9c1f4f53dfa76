// The maps view's management of whole maps, from the tree's menu and the
// maps toolbar: new, copy, paste (also between windows through the system
// clipboard), delete with the maps below, shift, properties. Each change is
// one step of the project's history and stays in the project model, unsaved,
// until the save: a new map file is created there, a deleted one removed by
// the save.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDebug>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "model/map_infos.h"
#include "ui/maps/map_canvas.h"
#include "ui/maps/map_properties_dialog.h"
#include "ui/maps/map_tree_view.h"
#include "ui/maps/maps_view.h"
#include "ui/maps/model/map_properties.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"
#include "ui/shell/shell_dialog_stack.h"
#include "yaml/plain.h"

namespace tavrel::ui {

using nlohmann::ordered_json;

namespace {

// Turns the actions on whole maps into model edits that change the map files and the map list
// together. Creating, pasting and deleting take a scratch copy of the list from infosScratch(),
// alter it, turn it back into changes with appendInfosChanges() and hand everything to
// applyManagementEdit() as one edit, so a single undo takes back both parts. infos_, infosState_
// and mapFiles_ are the view's own picture of the project and are brought up to date only after
// the model has accepted the edit. Shifting touches just the open map's document and goes through
// applyMapEdit() instead.
const std::string kInfos = "YAML/MapInfos.yaml";

// mapFiles_ and current_ hold bare file names while the model's calls take paths below the project
// folder, so each name passes through here before it reaches the model.
std::string yamlPathOf(const std::string& file) {
  return "YAML/" + file;
}

// How large a new map starts, as each engine's editor makes it.
std::pair<int, int> newMapSize(rpg::Engine engine) {
  return engine == rpg::Engine::Xp ? std::pair{20, 15} : std::pair{17, 13};
}

}  // namespace

// Moves every tile and event of the open map by a number of cells.
class ShiftMapDialog : public ShellDialog {
 public:
  ShiftMapDialog(const QString& mapName, std::function<void(int, int, maps::ShiftEdges)> apply,
                 QWidget* parent)
      : ShellDialog(parent), apply_(std::move(apply)) {
    setObjectName(QStringLiteral("shiftMapDialog"));
    setWindowTitle(ui::tr("mapsManage.shiftTitle"));
    auto* v = new QVBoxLayout(this);
    auto* title = new QLabel(ui::tr("mapsManage.shiftTitle"), this);
    title->setProperty("role", "heading");
    v->addWidget(title);
    auto* hint = new QLabel(ui::tr("mapsManage.shiftHint", {{"name", mapName}}), this);
    hint->setWordWrap(true);
    hint->setProperty("role", "muted");
    v->addWidget(hint);
    auto* form = new QFormLayout;
    dx_ = new QSpinBox(this);
    dy_ = new QSpinBox(this);
    // The rows are labelled for right and down, so a negative value moves the map left or up.
    for (QSpinBox* box : {dx_, dy_}) box->setRange(-maps::kMaxMapSide, maps::kMaxMapSide);
    form->addRow(ui::tr("mapsManage.shiftRight"), dx_);
    form->addRow(ui::tr("mapsManage.shiftDown"), dy_);
    edges_ = new QComboBox(this);
    // The order of these two items matters: the apply handler reads index 0 as Wrap and any other
    // index as Crop.
    edges_->addItem(ui::tr("mapsManage.shiftWrap"));
    edges_->addItem(ui::tr("mapsManage.shiftCrop"));
    form->addRow(QString(), edges_);
    v->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(ui::tr("mapsManage.cancel"), this);
    ok_ = new QPushButton(ui::tr("mapsManage.shiftApply"), this);
    ok_->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok_);
    v->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok_, &QPushButton::clicked, this, [this] {
      // The callback returns nothing and the dialog closes whatever came of it, so the callback
      // has to report a failed shift itself.
      apply_(dx_->value(), dy_->value(),
             edges_->currentIndex() == 0 ? maps::ShiftEdges::Wrap : maps::ShiftEdges::Crop);
      accept();
    });
  }
  QSpinBox* dx() const { return dx_; }
  QSpinBox* dy() const { return dy_; }
  QComboBox* edges() const { return edges_; }
  QPushButton* okButton() const { return ok_; }

 private:
  std::function<void(int, int, maps::ShiftEdges)> apply_;
  QSpinBox* dx_;
  QSpinBox* dy_;
  QComboBox* edges_;
  QPushButton* ok_;
};

// The toolbar buttons act on the open map, while the menu and the keys act on the id the tree
// sends along. For New and Paste that id is the parent of the map to come.
void MapsView::setupManagement() {
  connect(tree_, &MapTreeView::contextMenuRequested, this, [this](int64_t id, const QPoint& at) {
    QMenu* menu = treeMenu(id);
    // popup() returns at once, so the menu has to delete itself when it closes; as a child of the
    // view it would otherwise stay until the view goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(at);
  });
  using Tool = MapTreeView::Tool;
  connect(tree_->toolButton(Tool::New), &QToolButton::clicked, this, [this] { newMap(currentId()); });
  connect(tree_->toolButton(Tool::Copy), &QToolButton::clicked, this, [this] { copyMap(currentId()); });
  connect(tree_->toolButton(Tool::Paste), &QToolButton::clicked, this,
          [this] { (void)pasteMap(currentId()); });
  connect(tree_->toolButton(Tool::Delete), &QToolButton::clicked, this,
          [this] { deleteMap(currentId(), true); });
  connect(tree_, &MapTreeView::toolKeyPressed, this, [this](Tool tool, int64_t id) {
    // Nothing here looks at whether the matching button is enabled, so deleteMap(), copyMap() and
    // pasteMap() each check their own conditions again.
    if (tool == Tool::Delete) deleteMap(id, true);
    if (tool == Tool::Copy) copyMap(id);
    if (tool == Tool::Paste) (void)pasteMap(id);
  });
  // The clipboard also changes from other windows, and Paste has to follow that without any action
  // in this view.
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { updateManageTools(); });
  connect(this, &MapsView::mapOpened, this, [this] { updateManageTools(); });
  updateManageTools();
}

// The toolbar offers what can be done now.
void MapsView::updateManageTools() {
  using Tool = MapTreeView::Tool;
  // An absent MapInfos.yaml still counts as writable, since the first edit creates it. Only an
  // unreadable one blocks New, Paste and Delete, because each of them has to rewrite it. Copy only
  // reads.
  const bool writable = infosState_ != InfosState::Unreadable;
  const QMimeData* clip = QApplication::clipboard()->mimeData();
  // Only the format's presence is tested here; the content is read, and may still be refused, in
  // pasteMap().
  const bool canPaste = clip && clip->hasFormat(QString::fromLatin1(maps::kMapClipboardType));
  const bool open = currentId() > 0 && mapFiles_.contains(current_);
  tree_->toolButton(Tool::New)->setEnabled(writable);
  tree_->toolButton(Tool::Copy)->setEnabled(open);
  tree_->toolButton(Tool::Paste)->setEnabled(writable && canPaste);
  tree_->toolButton(Tool::Delete)->setEnabled(writable && open);
}

// An id of 0 or less stands for no map: the menu then holds just New and Paste. What is enabled is
// decided once, while the menu is built.
QMenu* MapsView::treeMenu(int64_t id) {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("mapTreeMenu"));
  auto add = [&](const char* name, const char* key, std::function<void()> run) {
    QAction* a = menu->addAction(ui::tr(key));
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, std::move(run));
    return a;
  };
  const QMimeData* clip = QApplication::clipboard()->mimeData();
  const bool canPaste = clip && clip->hasFormat(QString::fromLatin1(maps::kMapClipboardType));
  const bool writable = infosState_ != InfosState::Unreadable;
  add("newMap", "mapsManage.newMap", [this, id] { newMap(id); })->setEnabled(writable);
  if (id > 0) add("copyMap", "mapsManage.copyMap", [this, id] { copyMap(id); });
  add("pasteMap", "mapsManage.pasteMap", [this, id] {
    (void)pasteMap(id);
  })->setEnabled(canPaste && writable);
  if (id > 0) {
    menu->addSeparator();
    // Shift and properties work on the open map only, so the map that was clicked is opened first
    // and the dialog follows once it is there.
    add("shiftMap", "mapsManage.shiftMap", [this, id] { whenOpen(id, [this] { openShiftDialog(); }); });
    add("mapProperties", "mapsManage.properties", [this, id] { whenOpen(id, [this] { openProperties(); }); });
    menu->addSeparator();
    add("deleteMap", "mapsManage.deleteMap", [this, id] { deleteMap(id, true); })->setEnabled(writable);
    menu->addSeparator();
    tree_->addRevertAction(menu, id);
  }
  return menu;
}

// Runs the action at once if the map is already open and loaded, otherwise after the next
// mapOpened. An id without a map file is ignored.
void MapsView::whenOpen(int64_t id, std::function<void()> then) {
  const QString file = QString::fromStdString(maps::mapFileName(id));
  if (!mapFiles_.contains(file)) return;
  if (file == current_ && !loading_ && open_) return then();
  // The handler must disconnect itself, but the connection is known only after connect() returns,
  // so both share it through this pointer.
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection =
      connect(this, &MapsView::mapOpened, this, [this, connection, file, then](const QString& opened) {
        // The wait ends with the first map that opens, whichever it is. If the user went to
        // another map meanwhile, the action is dropped instead of running on the wrong map.
        disconnect(*connection);
        if (opened == file && current_ == file) then();
      });
  // Pending layer changes belong to the map being left, so they are committed before current_
  // moves on.
  if (uncommitted_) commitLayers(QRect());
  openNow(file);
}

// Ids are gathered from the file names and from the map list, because either may know a map the
// other lacks.
int64_t MapsView::nextMapId() const {
  std::set<int64_t> taken;
  for (const QString& f : mapFiles_)
    if (auto id = maps::mapIdFromFileName(f.toStdString())) taken.insert(*id);
  if (infos_.is_object())
    for (auto it = infos_.begin(); it != infos_.end(); ++it) {
      char* end = nullptr;
      const long long id = std::strtoll(it.key().c_str(), &end, 10);
      // A key counts only if it is a number to its last character: "12" takes id 12, "12x" is
      // skipped.
      if (end && *end == 0) taken.insert(id);
    }
  // A map deleted and not yet saved keeps its id until the session ends, so
  // its undo always finds the id free.
  int64_t id = maps::nextFreeMapId(taken);
  // Each pass adds the refused id to the taken ones, so the next call has to give a different one.
  while (model_ && model_->deleted(yamlPathOf(maps::mapFileName(id)))) {
    taken.insert(id);
    id = maps::nextFreeMapId(taken);
  }
  return id;
}

// The MapInfos.yaml to edit: the open document's, or (none yet) one holding
// every map of the tree, which the edit then creates.
Result<MapsView::InfosScratch> MapsView::infosScratch() const {
  InfosScratch out;
  if (infosState_ == InfosState::Unreadable) return fail(ui::tr("mapsTree.infosUnreadable").toStdString());
  if (infosState_ == InfosState::Loaded) {
    const yaml::YamlDocument* doc = model_->find(kInfos);
    if (!doc || !doc->root() || !doc->root()->isMapping()) return fail("MapInfos.yaml is not open");
    // A clone, so an edit that fails halfway leaves the open document as it was, and
    // appendInfosChanges() still has the old tree to compare with.
    out.document.setRoot(doc->root()->clone());
  } else {
    std::vector<std::string> files;
    for (const QString& f : mapFiles_) files.push_back(f.toStdString());
    out.document = maps::newMapInfosDocument(maps::buildMapTree(files, infos_));
    out.create = true;
  }
  return out;
}

void MapsView::appendInfosChanges(std::vector<model::Change>& changes, InfosScratch& scratch) const {
  // Takes the tree out of the scratch document, which is empty afterwards, so this has to be the
  // last use of the scratch.
  auto root = scratch.document.exchangeRoot(nullptr);
  if (scratch.create) {
    changes.push_back(model::Change::createFile(kInfos, std::move(root)));
    return;
  }
  const yaml::YamlDocument* open = model_->find(kInfos);
  if (!open || !open->root()) {
    // The empty path addresses the whole file: without an open tree there is nothing to compare
    // with, so the content is replaced in one piece.
    changes.push_back(model::Change::replace(kInfos, {}, std::move(root)));
    return;
  }
  for (model::Change& c : maps::mapInfosChanges(kInfos, *open->root(), std::move(root)))
    changes.push_back(std::move(c));
}

// Common end of every edit that adds or removes maps. On failure it returns before infos_ and the
// tree are touched, so they still match the model. It does not change mapFiles_; the callers do
// that after success.
Status MapsView::applyManagementEdit(model::Edit edit) {
  // Pending layer changes go into the history first, as a step of their own before this one.
  if (uncommitted_) commitLayers(QRect());
  // The counter is raised just for the duration of apply(), marking changes that arrive meanwhile
  // as this view's own. It is lowered again before the result is looked at, so a failure cannot
  // leave it raised.
  ++ownEdits_;
  Status applied = model_->apply(std::move(edit));
  --ownEdits_;
  changedWhileOwn_.clear();
  if (!applied) return applied;
  if (const yaml::YamlDocument* infos = model_->find(kInfos)) {
    // infos_ is a plain copy of the document and does not follow it by itself. The state is set as
    // well because the edit may have just created the file, which turns Absent into Loaded.
    infos_ = maps::plainMapInfos(*infos);
    infosState_ = InfosState::Loaded;
    tree_->setInfosWritable(true);
  }
  setInfosDirty(true);
  rebuildTree();
  Q_EMIT historyChanged();
  return {};
}

// Adds the map's file and its list entry in one edit, then opens the map. All steps up to
// applyManagementEdit() work on copies, so an error before it leaves the project unchanged.
Result<int64_t> MapsView::addMap(int64_t id, int64_t parentId, const std::string& name, model::Change file,
                                 const std::string& label) {
  if (!model_) return fail("no project");
  auto scratch = infosScratch();
  if (!scratch) return fail(scratch.error());
  const std::string mapFile = maps::mapFileName(id);
  std::vector<std::string> files;
  for (const QString& f : mapFiles_) files.push_back(f.toStdString());
  // The tree below must already contain the new map, though mapFiles_ gets it only once the edit
  // has succeeded.
  files.push_back(mapFile);
  // Under its parent, last; unnumbered (0) until the orders are fitted to the tree.
  ordered_json plain = maps::plainMapInfos(scratch->document);
  if (!plain.is_object()) plain = ordered_json::object();
  // A parent known neither to the list nor as a file, for example one deleted while the dialog was
  // open, would leave the map hanging from nothing, so it goes to the top level.
  if (parentId != 0 && !plain.contains(std::to_string(parentId)) &&
      !mapFiles_.contains(QString::fromStdString(maps::mapFileName(parentId))))
    parentId = 0;
  scratch->document.root()->setId(id, maps::newMapInfoNode(name, parentId, 0));
  plain = maps::plainMapInfos(scratch->document);
  // Last among its siblings in the tree the orders are fitted to.
  ordered_json shape = plain;
  // Only the copy gets the highest order; plain keeps 0. With maps 4 and 5 already under the
  // parent, a new map 7 sorts as 4, 5, 7 in the shape, and orderChanges() then compares that tree
  // with plain to find the orders that must be written.
  shape[std::to_string(id)]["order"] = maps::kMaxMapId;
  std::vector<maps::MapInfoChange> changes = maps::orderChanges(maps::buildMapTree(files, shape), plain);
  // Unfolds the parent, so the new map can be seen in the tree.
  if (parentId != 0) changes.push_back({parentId, "expanded", true});
  for (const maps::MapInfoChange& c : changes)
    if (Status s = model::upsertMapInfoField(scratch->document, plain, c.id, c.key, c.value); !s)
      return fail(s.error());

  model::Edit edit;
  edit.label = label;
  edit.changes.push_back(std::move(file));
  appendInfosChanges(edit.changes, *scratch);
  if (Status s = applyManagementEdit(std::move(edit)); !s) return fail(s.error());
  const QString created = QString::fromStdString(mapFile);
  if (!mapFiles_.contains(created)) mapFiles_.append(created);
  // The rebuild inside applyManagementEdit() ran before the file was in mapFiles_, so the tree is
  // built once more, now with the new map.
  rebuildTree();
  openNow(created);
  return id;
}

void MapsView::newMap(int64_t parentId) {
  if (!model_ || infosState_ == InfosState::Unreadable) return;
  // One properties dialog at a time, shared with the properties of an existing map; a second
  // request brings the open one forward.
  if (propertiesDialog_) {
    propertiesDialog_->raise();
    return;
  }
  const int64_t id = nextMapId();
  const auto [width, height] = newMapSize(engine());
  MapPropertiesDialog::Input input;
  input.model = model_;
  input.mapId = id;
  input.engine = engine();
  input.map = yaml::toPlain(*maps::newMapNode(engine(), width, height));
  input.infos = infos_.is_object() ? infos_ : ordered_json::object();
  // This entry exists only in the dialog's input, so that it can show the proposed name and
  // parent. infos_ stays unchanged, and cancelling leaves nothing behind.
  input.infos[std::to_string(id)] = {{"name", maps::defaultMapName(id)}, {"parent_id", parentId}};
  std::vector<std::string> files;
  for (const QString& f : mapFiles_) files.push_back(f.toStdString());
  input.maps = infos_.is_object() ? maps::buildMapList(infos_, files) : maps::buildMapList(files);
  if (engine() != rpg::Engine::Vx) input.tilesets = tilesets_;
  QPointer<MapsView> guard(this);
  // Called by the dialog with its values. done() gets the error text, or nullopt once the map has
  // been created.
  auto save = [guard](const ordered_json& values, std::function<void(std::optional<QString>)> done) {
    if (!guard) return done(QStringLiteral("the maps view is closed"));
    auto created = guard->createMap(values);
    if (!created) {
      const QString error =
          ui::tr("mapsManage.createFailed", {{"error", QString::fromStdString(created.error())}});
      guard->reportError(error);
      return done(error);
    }
    done(std::nullopt);
  };
  propertiesDialog_ = new MapPropertiesDialog(std::move(input), save, this);
  propertiesDialog_->open();
}

Result<int64_t> MapsView::createMap(const ordered_json& values) {
  // The id is worked out again because maps may have been added or deleted since the dialog
  // opened; it can differ from the one proposed there.
  const int64_t id = nextMapId();
  const ordered_json record = maps::normalizedProperties(id, values);
  const int width = static_cast<int>(record.value("width", 20));
  const int height = static_cast<int>(record.value("height", 15));
  // The engine's empty map, with the record's values written in as the
  // properties dialog writes them into any map.
  const std::string scratchFile = "new map";
  // A throwaway model without a project: the properties edit is applied here, so it never shows as
  // a separate step in the project's history. The finished tree is cloned out below because this
  // model ends with the method.
  model::ProjectDocuments scratch(nullptr, {});
  yaml::YamlDocument doc;
  doc.setRoot(maps::newMapNode(engine(), width, height));
  const yaml::YamlDocument& held = scratch.adopt(scratchFile, std::move(doc));
  auto edit = maps::mapPropertiesEdit(held, scratchFile, engine(), record);
  if (!edit) return fail(edit.error());
  if (Status s = scratch.apply(std::move(*edit)); !s) return fail(s.error());
  return addMap(id, record.value("parent_id", int64_t{0}), record.value("name", maps::defaultMapName(id)),
                model::Change::createFile(yamlPathOf(maps::mapFileName(id)),
                                          scratch.find(scratchFile)->root()->clone()),
                ui::tr("mapsManage.undoNew").toStdString());
}

void MapsView::copyMap(int64_t id) {
  const QString file = QString::fromStdString(maps::mapFileName(id));
  if (!model_ || id <= 0 || !mapFiles_.contains(file)) return;
  // The text is taken from the model's document, which lacks layer changes that are not committed
  // yet.
  if (uncommitted_) commitLayers(QRect());
  std::string name = maps::defaultMapName(id);
  // A missing, non-text or empty name falls back to the default name for the id.
  if (infos_.is_object())
    if (auto it = infos_.find(std::to_string(id)); it != infos_.end() && it->is_object())
      if (auto n = it->find("name"); n != it->end() && n->is_string() && !n->get<std::string>().empty())
        name = n->get<std::string>();
  QPointer<MapsView> guard(this);
  const rpg::Engine e = engine();
  // The answer may come after the view is gone, hence the guard, and name and engine captured by
  // value.
  model_->open(yamlPathOf(file.toStdString()), [guard, name, e](Result<const yaml::YamlDocument*> doc) {
    if (!guard) return;
    if (!doc) {
      guard->reportError(ui::tr("mapsManage.copyFailed", {{"error", QString::fromStdString(doc.error())}}));
      return;
    }
    // What the user sees, unsaved edits included.
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(maps::kMapClipboardType),
                  QByteArray::fromStdString(maps::mapClipboardText(e, name, (*doc)->serialize())));
    // The clipboard takes ownership of the data. Its dataChanged signal then leads to
    // updateManageTools(), which enables Paste.
    QApplication::clipboard()->setMimeData(data);
  });
}

Result<int64_t> MapsView::pasteMap(int64_t parentId) {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  // Shows the error and also returns it, so callers that drop the result, as the menu and toolbar
  // do, still leave the user informed.
  auto report = [this](const std::string& error) -> Result<int64_t> {
    reportError(ui::tr("mapsManage.pasteFailed", {{"error", QString::fromStdString(error)}}));
    return fail(error);
  };
  if (!data || !data->hasFormat(QString::fromLatin1(maps::kMapClipboardType)))
    return report("The clipboard holds no map");
  // Has to stay alive through the call below, which reads it through a string_view without
  // copying.
  const QByteArray bytes = data->data(QString::fromLatin1(maps::kMapClipboardType));
  auto clip = maps::readClipboardMap(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                                     engine());
  if (!clip) return report(clip.error());
  // A pasted map always gets an id of its own, so pasting twice makes two maps, both with the
  // copied name.
  const int64_t id = nextMapId();
  auto added = addMap(id, parentId, clip->name,
                      model::Change::createFile(yamlPathOf(maps::mapFileName(id)), std::move(clip->text)),
                      ui::tr("mapsManage.undoPaste").toStdString());
  if (!added) return report(added.error());
  return added;
}

// Works in three stages: collect the ids, read all their files, then ask if wanted and call
// removeMaps(). The reads answer through callbacks, so the later stages may run after this method
// has returned.
void MapsView::deleteMap(int64_t id, bool ask) {
  if (!model_ || id <= 0) return;
  if (infosState_ == InfosState::Unreadable) {
    reportError(ui::tr("mapsManage.deleteFailed", {{"error", ui::tr("mapsTree.infosUnreadable")}}));
    return;
  }
  std::vector<std::string> files;
  for (const QString& f : mapFiles_) files.push_back(f.toStdString());
  // The map and every map below it, as the tree shows them.
  std::vector<maps::MapTreeNode> roots = maps::buildMapTree(files, infos_);
  std::vector<int64_t> ids;
  // Walks the tree and hands "inside" down to the children. With 2 below 1 and 5 below 2, deleting
  // 2 collects 2 and 5 but not 1.
  std::function<void(const std::vector<maps::MapTreeNode>&, bool)> collect =
      [&](const std::vector<maps::MapTreeNode>& nodes, bool inside) {
        for (const maps::MapTreeNode& n : nodes) {
          const bool mine = inside || n.id == id;
          if (mine) ids.push_back(n.id);
          collect(n.children, mine);
        }
      };
  collect(roots, false);
  if (ids.empty()) return;
  std::vector<std::string> paths;
  // An id may have a list entry but no file. It stays in ids, so its entry is removed, but there
  // is no file to read or delete.
  for (int64_t m : ids)
    if (mapFiles_.contains(QString::fromStdString(maps::mapFileName(m))))
      paths.push_back(yamlPathOf(maps::mapFileName(m)));

  // Every file is read first: the question counts their events, and the
  // model holds what the deletion takes, for its undo.
  struct Pending {
    size_t left = 0;
    int events = 0;
    std::optional<std::string> error;
  };
  auto pending = std::make_shared<Pending>();
  // Set to the full number before the first open(). Counting up inside the loop could reach zero
  // after the first file if its callback ran at once, and ask too early.
  pending->left = paths.size();
  QPointer<MapsView> guard(this);
  QString name = QString::fromStdString(maps::defaultMapName(id));
  if (infos_.is_object())
    if (auto it = infos_.find(std::to_string(id)); it != infos_.end() && it->is_object())
      if (auto n = it->find("name"); n != it->end() && n->is_string() && !n->get<std::string>().empty())
        name = QString::fromStdString(n->get<std::string>());
  auto proceed = [guard, pending, ids, paths, ask, name] {
    if (!guard) return;
    MapsView* self = guard.data();
    // One unreadable file stops the whole deletion, as the event count and the undo would be
    // incomplete.
    if (pending->error) {
      self->reportError(
          ui::tr("mapsManage.deleteFailed", {{"error", QString::fromStdString(*pending->error)}}));
      return;
    }
    auto run = [guard, ids, paths] {
      if (guard) guard->removeMaps(ids, paths);
    };
    if (!ask) return run();
    enum { Cancel = 0, Delete = 1 };
    const QString details =
        ui::tr("mapsManage.deleteDetails",
               {{"maps", ui::tr("mapsManage.mapCount", {{"count", static_cast<int>(ids.size())}})},
                {"events", ui::tr("mapsManage.eventCount", {{"count", pending->events}})}});
    auto* dialog = new QuestionDialog(
        ui::tr("mapsManage.deleteTitle"),
        ui::tr(ids.size() > 1 ? "mapsManage.deleteQuestionWithChildren" : "mapsManage.deleteQuestion",
               {{"name", name}}),
        details, {{Cancel, ui::tr("mapsManage.cancel")}, {Delete, ui::tr("mapsManage.delete")}}, Cancel,
        Cancel, self);
    dialog->setObjectName(QStringLiteral("deleteMapQuestion"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QuestionDialog::answered, self, [run](int answer) {
      if (answer == Delete) run();
    });
    dialog->open();
  };
  // With no files no callback would ever count down to zero, so the next stage is started
  // directly.
  if (paths.empty()) return proceed();
  for (const std::string& path : paths) {
    model_->open(path, [pending, path, proceed](Result<const yaml::YamlDocument*> doc) {
      if (doc)
        pending->events += maps::countEvents(**doc);
      else if (!pending->error)
        pending->error = path + ": " + doc.error();
      if (--pending->left == 0) proceed();
    });
  }
}

// The ids already include every map below the deleted one, so no remaining entry is left with a
// deleted parent.
void MapsView::removeMaps(const std::vector<int64_t>& ids, const std::vector<std::string>& paths) {
  auto scratch = infosScratch();
  if (!scratch) {
    reportError(ui::tr("mapsManage.deleteFailed", {{"error", QString::fromStdString(scratch.error())}}));
    return;
  }
  for (int64_t m : ids) scratch->document.root()->removeId(m);
  model::Edit edit;
  edit.label = ui::tr("mapsManage.undoDelete").toStdString();
  for (const std::string& path : paths) edit.changes.push_back(model::Change::deleteFile(path));
  appendInfosChanges(edit.changes, *scratch);
  if (Status s = applyManagementEdit(std::move(edit)); !s) {
    reportError(ui::tr("mapsManage.deleteFailed", {{"error", QString::fromStdString(s.error())}}));
    return;
  }
  // Only after the edit, since it asks the model which files are deleted.
  followFileSet();
}

// The map files after a creation or deletion (an edit, its undo or redo):
// files the model holds as deleted leave the tree, files it created join it;
// a deleted open map gives way to the first map left.
void MapsView::followFileSet() {
  if (!model_) return;
  bool changed = false;
  // Loops over a copy because the body removes names from mapFiles_.
  for (const QString& f : QStringList(mapFiles_)) {
    if (!model_->deleted(yamlPathOf(f.toStdString()))) continue;
    mapFiles_.removeAll(f);
    // A cached entry must not outlive its file, or a map later made under the same name could show
    // the old content.
    cache_.erase(f);
    changed = true;
  }
  if (!changed && current_.isEmpty()) return;
  rebuildTree();
  if (current_.isEmpty() || mapFiles_.contains(current_)) return;
  // The open map has just been deleted. The running tool is cancelled before uncommitted_ is
  // cleared, and the pending changes are dropped, not committed, since their file is gone.
  // current_ is emptied before another map opens, so nothing is still tied to the old one.
  canvas_->cancelTool();
  uncommitted_ = false;
  open_.reset();
  canvasData_.reset();
  current_.clear();
  setSelectedEvents({});
  if (!mapFiles_.isEmpty()) return openNow(mapFiles_.first());
  // Reached only when no map is left: the view shows its empty state until one is created or
  // chosen.
  canvas_->clearMap();
  tree_->setOpenFile(QString());
  showArea(ui::tr("mapsView.selectMap"));
  refreshDirty();
}

void MapsView::openShiftDialog() {
  if (!mapDocument()) return;
  QString name = nameField_->text();
  QPointer<MapsView> guard(this);
  auto* dialog = new ShiftMapDialog(
      name,
      [guard](int dx, int dy, maps::ShiftEdges edges) {
        if (!guard) return;
        if (Status s = guard->shiftMap(dx, dy, edges); !s)
          guard->reportError(
              ui::tr("mapsManage.shiftFailed", {{"error", QString::fromStdString(s.error())}}));
      },
      this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

Status MapsView::shiftMap(int dx, int dy, maps::ShiftEdges edges) {
  // The shift is computed from the document, so pending layer changes must be in it first or they
  // would be missing from the moved map.
  if (uncommitted_) commitLayers(QRect());
  const yaml::YamlDocument* doc = mapDocument();
  if (!doc) return fail(ui::tr("mapsView.saveNotReady", {{"file", current_}}).toStdString());
  auto edit = maps::shiftMapEdit(*doc, mapDocumentPath(), dx, dy, edges);
  if (!edit) return fail(edit.error());
  // A move that changes nothing counts as success and leaves no empty step in the history.
  if (edit->changes.empty()) return {};
  edit->label = ui::tr("mapsManage.undoShift").toStdString();
  return applyMapEdit(std::move(*edit), selection_);
}

}  // namespace tavrel::ui
