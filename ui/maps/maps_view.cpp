/*
 * Runs the maps section: it reads the map list, tilesets and maps through the project model, shows
 * the chosen map and turns what the user does into model edits. A choice in the tree goes through
 * selectMap, openNow, decode and showMap; the decoded result is cached, and the canvas paints on
 * the same layer grid the cache holds. A stroke lives only in that grid until commitLayers writes
 * the changed rows into the document as one undoable step, so switching maps, other edits, undo
 * and save commit it first. Edits made here raise ownEdits_ while the model applies them, which
 * keeps the model's change notices from re-reading what this code refreshes itself.
 */
#include "ui/maps/maps_view.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <set>

#include "model/document_layout.h"
#include "model/edit.h"
#include "model/map_infos.h"
#include "ui/maps/map_canvas.h"
#include "ui/maps/map_tree_view.h"
#include "ui/maps/model/map_limits.h"
#include "ui/maps/model/render_rules.h"
#include "ui/maps/model/wide_events.h"
#include "ui/maps/side_panel_splitter.h"
#include "ui/maps/tileset_palette.h"
#include "ui/shell/i18n.h"
#include "ui/shell/icons.h"
#include "ui/shell/project_context.h"
#include "ui/shell/project_model.h"
#include "ui/shell/shell_spinner.h"
#include "yaml/plain.h"

namespace tavrel::ui {

using nlohmann::ordered_json;

namespace {

// Each path is kept twice because the model is asked with std::string while its change notices
// arrive as QString; the two spellings of a path must stay equal or onFilesChanged no longer
// recognizes the file.
const std::string kInfosFile = "YAML/MapInfos.yaml";
const QString kInfosFileQ = QStringLiteral("YAML/MapInfos.yaml");
const std::string kTilesetsFile = "YAML/Tilesets.yaml";
const QString kTilesetsFileQ = QStringLiteral("YAML/Tilesets.yaml");
const std::string kSystemFile = "YAML/System.yaml";
const QString kSystemFileQ = QStringLiteral("YAML/System.yaml");

// The tree, mapFiles_ and current_ use bare names such as "Map001.yaml"; the model knows the same
// file as "YAML/Map001.yaml". Mixing the two forms makes lookups in the model or the cache miss.
std::string yamlPath(const QString& file) {
  return "YAML/" + file.toStdString();
}

// A read that failed because the file is not there, as opposed to one that
// could not be read: only then may a new MapInfos.yaml be written.
bool isMissingFile(const std::string& error) {
  // The first text must open the message, the second may stand anywhere in it. Any other error
  // counts as unreadable, which makes the map infos read-only instead of being replaced.
  return error.rfind("File does not exist: ", 0) == 0 ||
         error.find("No such file or directory") != std::string::npos;
}

// A missing key, a value of another type and a parent that is no object all give an empty string,
// so callers can pass hand-edited YAML without checking it first.
QString stringAt(const ordered_json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>());
}

// Null entries are slots without an event and do not count: {"1": {...}, "2": null, "3": {...}}
// gives 2.
int eventCount(const ordered_json& events) {
  if (!events.is_object()) return 0;
  int n = 0;
  for (const auto& e : events)
    if (!e.is_null()) ++n;
  return n;
}

}  // namespace

// ---------------------------------------------------------------- canvas host

MapCanvasHost::MapCanvasHost(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("mapCanvasHost"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(this);
  v->addWidget(stack_);
  message_ = new QLabel(stack_);
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  message_->setProperty("role", "muted");
  placeholder_ = new QWidget(stack_);
  // Added first, so the stack starts on this blank page; setCanvasWidget takes that as the sign
  // that nothing has been shown yet.
  stack_->addWidget(placeholder_);
  stack_->addWidget(message_);
}

// Takes the canvas into the stack and disposes of the one before it. The old widget goes through
// deleteLater, so a swap made from one of its own signals does not destroy it while it is still
// running.
void MapCanvasHost::setCanvasWidget(QWidget* canvas) {
  if (canvas_) {
    stack_->removeWidget(canvas_);
    canvas_->deleteLater();
  }
  canvas_ = canvas;
  if (canvas_) {
    stack_->addWidget(canvas_);
    // Only the blank page gives way to a new canvas. A message on display stays until showCanvas
    // is called.
    if (stack_->currentWidget() == placeholder_) stack_->setCurrentWidget(canvas_);
  }
}

void MapCanvasHost::showMessage(const QString& text) {
  message_->setText(text);
  stack_->setCurrentWidget(message_);
}

void MapCanvasHost::showCanvas() {
  stack_->setCurrentWidget(canvas_ ? canvas_.data() : placeholder_);
}

// Empty whenever the canvas or the blank page is in front, even though the label still holds the
// last text.
QString MapCanvasHost::message() const {
  return stack_->currentWidget() == message_ ? message_->text() : QString();
}

// ---------------------------------------------------------------- the view

MapsView::MapsView(ProjectModel* model, QWidget* parent) : SectionView(parent), model_(model) {
  // Builds three pages for the right side (loading, message, map) and connects the tree and the
  // model before any data is read; create() then starts the reading through setProject. The model
  // may be null, which leaves a view without its model connections.
  setObjectName(QStringLiteral("mapsView"));
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(0);
  tree_ = new MapTreeView(this);
  area_ = new QStackedWidget(this);
  h->addWidget(maps::sidePanelSplitter(this, tree_, area_, QStringLiteral("maps/treeWidth"),
                                       {MapTreeView::kWidth, 160, 520}));

  // While a map is read.
  loadingPage_ = new QWidget(area_);
  {
    auto* v = new QVBoxLayout(loadingPage_);
    v->addStretch();
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(new ShellSpinner(20, loadingPage_));
    loadingLabel_ = new QLabel(loadingPage_);
    loadingLabel_->setProperty("role", "muted");
    row->addWidget(loadingLabel_);
    row->addStretch();
    v->addLayout(row);
    v->addStretch();
  }
  area_->addWidget(loadingPage_);

  // No map open, or the open one could not be read.
  areaMessage_ = new QLabel(area_);
  areaMessage_->setAlignment(Qt::AlignCenter);
  areaMessage_->setWordWrap(true);
  areaMessage_->setProperty("role", "muted");
  area_->addWidget(areaMessage_);

  mapPage_ = new QWidget(area_);
  auto* page = new QVBoxLayout(mapPage_);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  auto* header = new QWidget(mapPage_);
  header->setObjectName(QStringLiteral("mapHeader"));
  auto* hl = new QHBoxLayout(header);
  hl->setContentsMargins(10, 6, 10, 6);
  hl->setSpacing(6);
  nameField_ = new QLineEdit(header);
  nameField_->setObjectName(QStringLiteral("mapNameField"));
  nameField_->setMaximumWidth(240);
  hl->addWidget(nameField_);
  dirtyMark_ = new QLabel(QStringLiteral("*"), header);
  dirtyMark_->setObjectName(QStringLiteral("mapDirtyMark"));
  // Its place is kept while hidden: the buttons beside it do not move when it shows.
  QSizePolicy keep = dirtyMark_->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  dirtyMark_->setSizePolicy(keep);
  dirtyMark_->hide();
  hl->addWidget(dirtyMark_);
  propertiesButton_ = new QToolButton(header);
  propertiesButton_->setIcon(icon(QStringLiteral("settings")));
  propertiesButton_->setAutoRaise(true);
  propertiesButton_->setEnabled(false);  // the properties dialog is not there yet
  hl->addWidget(propertiesButton_);
  parallaxLabel_ = new QLabel(header);
  parallaxLabel_->setProperty("role", "muted");
  hl->addWidget(parallaxLabel_);
  bgmLabel_ = new QLabel(header);
  bgmLabel_->setProperty("role", "muted");
  hl->addWidget(bgmLabel_);
  hl->addStretch();
  tileModeButton_ = new QToolButton(header);
  eventModeButton_ = new QToolButton(header);
  // Auto-exclusive buttons with the same parent uncheck each other, so one of the two modes stays
  // chosen.
  for (QToolButton* b : {tileModeButton_, eventModeButton_}) {
    b->setCheckable(true);
    b->setAutoExclusive(true);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    hl->addWidget(b);
  }
  tileModeButton_->setIcon(icon(QStringLiteral("grid_on")));
  eventModeButton_->setIcon(icon(QStringLiteral("event")));
  tileModeButton_->setChecked(true);
  page->addWidget(header);

  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  paletteColumn_ = new QStackedWidget(mapPage_);
  paletteColumn_->setObjectName(QStringLiteral("mapPaletteColumn"));
  palettePlaceholder_ = new QWidget(paletteColumn_);
  eventListPlaceholder_ = new QWidget(paletteColumn_);
  // The order matters: index 0 is the tile palette and index 1 the event list, and setMode,
  // setPaletteWidget and setEventListWidget address the pages by these numbers.
  paletteColumn_->addWidget(palettePlaceholder_);
  paletteColumn_->addWidget(eventListPlaceholder_);
  canvasHost_ = new MapCanvasHost(mapPage_);
  // No fixed minimum: the column goes no narrower than the palette's own
  // layout (all eight columns of tiles, the tab buttons in the current
  // language), so no tile is ever out of reach.
  body->addWidget(maps::sidePanelSplitter(mapPage_, paletteColumn_, canvasHost_,
                                          QStringLiteral("maps/paletteWidth"), {kPaletteColumnWidth, 0, 640}),
                  1);
  page->addLayout(body, 1);
  area_->addWidget(mapPage_);

  connect(tree_, &MapTreeView::mapActivated, this, &MapsView::selectMap);
  connect(tree_, &MapTreeView::foldRequested, this, &MapsView::onFold);
  connect(tree_, &MapTreeView::moveRequested, this, &MapsView::onMove);
  // textEdited fires for typing but not for setText, so updateHeader can fill the field without
  // starting a rename.
  connect(nameField_, &QLineEdit::textEdited, this, &MapsView::onRename);
  connect(nameField_, &QLineEdit::returnPressed, nameField_, [this] { nameField_->clearFocus(); });
  connect(tileModeButton_, &QToolButton::clicked, this, [this] { setMode(Mode::Tiles); });
  connect(eventModeButton_, &QToolButton::clicked, this, [this] { setMode(Mode::Events); });
  if (model_) {
    connect(model_, &ProjectModel::documentsChanged, this, &MapsView::onFilesChanged);
    connect(model_, &ProjectModel::filesWritten, this, &MapsView::onFilesChanged);
    connect(model_, &ProjectModel::modifiedChanged, this, [this] {
      // While one of the view's own steps is being applied the flags are half updated;
      // commitLayers, applyMapEdit and replayStep refresh them once their step is done.
      if (ownEdits_ == 0) refreshDirty();
      refreshUnsavedMarks();
      // Every kind of step (a rename, a move in the tree) moves the undo buttons.
      Q_EMIT historyChanged();
    });
    connect(model_, &ProjectModel::projectChanged, this, [this] {
      // canvasData_ holds plain pointers into the open entry, so the two are dropped together.
      // Clearing tilesetsRead_ holds the canvas back until the new project's sheets have been
      // read.
      cache_.clear();
      open_.reset();
      canvasData_.reset();
      canvas_->clearMap();
      tilesetsRead_ = false;
    });
  }
  canvas_ = new maps::MapCanvas(canvasHost_);
  // A stroke dropped half way leaves the layers as the document holds them.
  connect(canvas_, &maps::MapCanvas::toolCancelled, this, [this] {
    // Without a pending stroke there is nothing to take back. Otherwise the flag is cleared first,
    // so that refreshDirty asks the document alone whether the map has unsaved changes.
    if (!uncommitted_) return;
    uncommitted_ = false;
    refreshDirty();
  });
  canvasHost_->setCanvasWidget(canvas_);
  palette_ = new TilesetPalette(paletteColumn_);
  // Replaces the blank page at index 0 that held the place during construction.
  setPaletteWidget(palette_);
  if (model_) palette_->setProject(model_);

  setupCanvasTools();
  setupEventLayer();
  setupProperties();
  setupManagement();
  // Comes after the widgets exist, since it writes into their labels and also runs updateHeader.
  retranslate();
  showArea(ui::tr("mapsView.selectMap"));
}

MapsView::~MapsView() = default;

// Makes the view for a section and ties it to the project context. The context is held through a
// QPointer because the callbacks stored in the view may run after it is gone.
QWidget* MapsView::create(const SectionViewContext& context, QWidget* parent) {
  auto* view = new MapsView(context.model, parent);
  ProjectContext* project = context.project;
  if (project) {
    QPointer<ProjectContext> guard(project);
    view->setErrorReporter([guard](const QString& text) {
      if (guard) guard->showError(text);
    });
    connect(view->tree(), &MapTreeView::revertRequested, project, [guard](const QString& file) {
      // The tree reports the bare file name; the context gets both the model's path and the name
      // to show.
      if (guard) guard->revertFile(yamlPath(file), file);
    });
    QString initial;
    if (const auto& target = project->mapTarget()) {
      initial = target->mapFile;
      // A target on an event page opens its editor once the map is shown.
      if (target->eventId > 0 && target->openEditor) {
        // The connection handle must exist before the lambda that uses it is connected, and must
        // outlive this block, so it sits in a shared pointer that the lambda keeps a copy of.
        auto once = std::make_shared<QMetaObject::Connection>();
        const MapTarget wanted = *target;
        *once = connect(view, &MapsView::mapOpened, view, [view, once, wanted](const QString& opened) {
          // The first map that opens ends the wait, whichever it is. If that is not the wanted
          // map, the request is dropped and does not pop up an editor later.
          QObject::disconnect(*once);
          // After the section has set the view up (its event editor among it).
          if (opened == wanted.mapFile)
            QTimer::singleShot(0, view, [view, wanted] {
              view->openEventEditor(std::to_string(wanted.eventId), wanted.pageIndex);
            });
        });
      }
      // The target is used once: it was copied above, and clearing it keeps the next view made for
      // this project from jumping there again.
      project->setMapTarget(std::nullopt);
    }
    // Comes last because it starts the reads that lead to mapOpened; a listener connected after it
    // could miss that signal.
    view->setProject(project->mapFiles(), project->engineType(), initial);
  }
  return view;
}

// Sets every text again in the current language, including messages already on screen, which would
// otherwise stay in the old one until the next change of state.
void MapsView::retranslate() {
  loadingLabel_->setText(ui::tr("mapsView.loading"));
  nameField_->setPlaceholderText(ui::tr("mapsView.mapNamePlaceholder"));
  dirtyMark_->setToolTip(ui::tr("mapsView.unsavedChanges"));
  propertiesButton_->setToolTip(ui::tr("mapsView.editProperties"));
  tileModeButton_->setText(ui::tr("mapsView.tilesetMode"));
  tileModeButton_->setToolTip(ui::tr("mapsView.tilesetModeTooltip"));
  eventModeButton_->setToolTip(ui::tr("mapsView.eventsModeTooltip"));
  tree_->retranslate();
  if (infosState_ == InfosState::Unreadable)
    tree_->setInfosWritable(false, ui::tr("mapsTree.infosUnreadable"));
  // The select-a-map text returns only when nothing is open or loading; doing it regardless would
  // cover the open map.
  if (current_.isEmpty() && !loading_) showArea(ui::tr("mapsView.selectMap"));
  if (open_ && !open_->hasTable) canvasHost_->showMessage(ui::tr("mapsView.noTableData"));
  updateHeader();
}

void MapsView::setProject(const QStringList& mapFiles, const QString& engineType,
                          const QString& initialFile) {
  // Starts from the listed files, then corrects the list with what the model holds in memory, and
  // finally starts the reads for tilesets, map infos and templates.
  mapFiles_ = mapFiles;
  // The model may hold maps created or deleted since the files were listed
  // (a new map is on disk only after the save).
  if (model_) {
    // The model lists every open file, so names are filtered: "YAML/Map012.yaml" gives
    // "Map012.yaml" and is added if missing, while a file outside YAML/ gives an empty name and is
    // skipped.
    for (const std::string& f : model_->openFiles()) {
      const QString name = QString::fromStdString(f.rfind("YAML/", 0) == 0 ? f.substr(5) : std::string());
      if (!name.isEmpty() && maps::mapIdFromFileName(name.toStdString()) && !mapFiles_.contains(name))
        mapFiles_.append(name);
    }
    mapFiles_.removeIf([this](const QString& f) { return model_->deleted("YAML/" + f.toStdString()); });
  }
  engineType_ = engineType;
  // An initial file the project does not list becomes empty, and readInfos then opens the first
  // map of the list.
  initialFile_ = mapFiles.contains(initialFile) ? initialFile : QString();
  canvas_->setProject(model_, engine());
  // Reset before reading: the old project's sheets must not be drawn with a new map, and
  // showOnCanvas waits for this flag.
  tilesetsRead_ = false;
  tilesets_ = ordered_json();
  vxPassages_ = ordered_json();
  readTilesets();
  readInfos();
  readTemplates();
}

// A missing or unknown engine name is treated as VX Ace, so callers always get a usable engine.
rpg::Engine MapsView::engine() const {
  return rpg::engineFromName(engineType_.toStdString()).value_or(rpg::Engine::VxAce);
}

// Reads what the tiles are drawn with. Each path ends by setting tilesetsRead_, after a failure
// too, because showOnCanvas does nothing for a map until the flag is set.
void MapsView::readTilesets() {
  if (!model_) return;
  QPointer<MapsView> guard(this);
  if (engine() == rpg::Engine::Vx) {
    // VX draws from its fixed sheets: there is no record to look up. Its
    // tiles' flags are the system's passages, which the canvas reads as a
    // record holding only them.
    model_->open(kSystemFile, [guard](Result<const yaml::YamlDocument*> doc) {
      if (!guard) return;
      const yaml::YamlNode* root =
          doc && (*doc)->root() && (*doc)->root()->isMapping() ? (*doc)->root() : nullptr;
      const yaml::YamlNode* passages = root ? root->get("passages") : nullptr;
      // Wrapped in an object with the one key so that it has the form of a tileset record. Without
      // passages the value is null and currentTileset returns no record.
      guard->vxPassages_ =
          passages ? ordered_json{{"passages", yaml::toPlain(*passages, *doc)}} : ordered_json();
      guard->tilesetsRead_ = true;
      guard->showOnCanvas();
    });
    return;
  }
  model_->open(kTilesetsFile, [guard](Result<const yaml::YamlDocument*> doc) {
    if (!guard) return;
    // Without a readable tilesets file the maps still show, with no sheets.
    guard->tilesets_ = doc ? yaml::toPlain(**doc) : ordered_json();
    if (!doc) qWarning().noquote() << "Failed to read Tilesets.yaml:" << QString::fromStdString(doc.error());
    guard->tilesetsRead_ = true;
    guard->showOnCanvas();
  });
}

// Null means there is no map on the canvas or no record to draw it with. For VX the pointer goes
// to a member of this view, so it should be fetched anew after a re-read rather than kept.
const ordered_json* MapsView::currentTileset() const {
  if (!canvasData_) return nullptr;
  const rpg::Engine e = engine();
  static const ordered_json kNoTilesets = ordered_json::array();
  return e == rpg::Engine::Vx
             ? (vxPassages_.is_object() ? &vxPassages_ : nullptr)
             : maps::currentTileset(e, tilesets_.is_null() ? kNoTilesets : tilesets_, *canvasData_->map);
}

// The map and the tilesets are read independently and may arrive in either order. Both sides call
// this, and the call that finds both present does the drawing.
void MapsView::showOnCanvas() {
  if (!canvasData_ || !tilesetsRead_) {
    if (!canvasData_) canvas_->clearMap();
    return;
  }
  const rpg::Engine e = engine();
  const ordered_json* tileset = currentTileset();
  // The plain view holds no tile rows (see plainWithoutRows), so the canvas's
  // copy of it is small; the layers are shared, not copied.
  canvas_->setMap(
      *canvasData_->map,
      open_ && open_->layers ? open_->layers : std::make_shared<maps::LayerGrid>(*canvasData_->layers),
      tileset);
  palette_->setTileset(tileset, e);
}

// Reads MapInfos.yaml and sorts the result into three states: Loaded is edited through its
// document, Absent may be created, Unreadable is never written. The tree and the name field follow
// that state, and the first read also opens the initial map.
void MapsView::readInfos() {
  QPointer<MapsView> guard(this);
  model_->open(kInfosFile, [guard](Result<const yaml::YamlDocument*> doc) {
    if (!guard) return;
    MapsView* self = guard.data();
    // This function runs again when the file changes later; only the first time may it choose a
    // map, or a re-read would pull the user away from the open one.
    const bool first = !self->infosRead_;
    self->infosRead_ = true;
    // Cleared before the outcome is known, so names from an earlier read do not survive a file
    // that has become empty or unreadable.
    self->infos_ = ordered_json();
    if (doc) {
      const yaml::YamlNode* root = (*doc)->root();
      if (!root) {
        self->infosState_ = InfosState::Absent;  // an empty file: nothing to lose
      } else if (root->isMapping() && root->size() > maps::kMaxTreeEntries) {
        // Read as far as the tree goes, but never written over.
        qWarning().noquote() << "MapInfos.yaml holds" << root->size() << "entries, more than the"
                             << maps::kMaxTreeEntries << "the tree reads: it is not edited";
        self->infosState_ = InfosState::Unreadable;
      } else if (root->isMapping()) {
        self->infos_ = maps::plainMapInfos(**doc);
        // A mapping can still fail to give a usable plain view; it then counts as unreadable and
        // not as empty, which keeps it from being overwritten.
        self->infosState_ = self->infos_.is_object() ? InfosState::Loaded : InfosState::Unreadable;
      } else {
        self->infosState_ = InfosState::Unreadable;
      }
    } else {
      qWarning().noquote() << "Failed to read MapInfos.yaml:" << QString::fromStdString(doc.error());
      self->infosState_ = isMissingFile(doc.error()) ? InfosState::Absent : InfosState::Unreadable;
    }
    // Edits held in the model from before this view (a new map, a move) are unsaved here too.
    if (self->infosState_ == InfosState::Loaded) self->setInfosDirty(self->model_->modified(kInfosFile));
    const bool writable = self->infosState_ != InfosState::Unreadable;
    self->tree_->setInfosWritable(writable, writable ? QString() : ui::tr("mapsTree.infosUnreadable"));
    self->nameField_->setReadOnly(!writable);
    self->rebuildTree();
    if (first && !self->mapFiles_.isEmpty())
      self->openNow(self->initialFile_.isEmpty() ? self->mapFiles_.first() : self->initialFile_);
  });
}

// Computes the tree anew from mapFiles_ and infos_ and hands it to the sidebar. It has to run
// after every change to either of them, since the sidebar works on its own copy.
void MapsView::rebuildTree() {
  std::vector<std::string> files;
  files.reserve(static_cast<size_t>(mapFiles_.size()));
  for (const QString& f : mapFiles_) files.push_back(f.toStdString());
  std::vector<std::string> refused;
  tree_->setTree(maps::buildMapTree(files, infos_, &refused), infos_);
  // Said once, not at every rebuild.
  if (refused != treeRefused_) {
    for (const std::string& item : refused)
      qWarning().noquote() << "Map tree:" << QString::fromStdString(item);
    treeRefused_ = std::move(refused);
  }
  tree_->setOpenFile(current_);
  updateManageTools();
}

// 0 stands for no open map or a name that carries no map id. Callers test for id > 0 before they
// use it as a key.
int64_t MapsView::currentId() const {
  return maps::mapIdFromFileName(current_.toStdString()).value_or(0);
}

// ---------------------------------------------------------------- opening

void MapsView::selectMap(const QString& file) {
  if (file.isEmpty()) return;
  // The map on screen is ignored only while nothing loads. With A open and B loading, a click on A
  // goes on to openNow, whose new token discards B's late answer.
  if (!loading_ && file == current_) return;
  if (loading_ && file == requested_) return;
  // The open map's stroke joins its document; nothing is written.
  commitEdits();
  openNow(file);
}

// The null rectangle stands for all rows; without a pending stroke nothing is written and no step
// is made.
void MapsView::commitEdits() {
  if (uncommitted_) commitLayers(QRect());
}

// Edits the model does not know about: a stroke not yet committed, or map infos held in infos_
// because no file exists yet. Everything else is already tracked by the model.
bool MapsView::holdsOwnEdits() const {
  return uncommitted_ || (infosDirty_ && infosState_ == InfosState::Absent);
}

void MapsView::refreshUnsavedMarks() {
  if (!model_) return;
  QStringList files;
  for (const std::string& f : model_->modifiedFiles())
    if (f.rfind("YAML/", 0) == 0 && maps::mapIdFromFileName(f.substr(5)))
      files << QString::fromStdString(f.substr(5));
  // The model does not see a stroke before it is committed, so the open map is added by hand; the
  // contains test avoids a double entry when it has other edits too.
  if (uncommitted_ && !current_.isEmpty() && !files.contains(current_)) files << current_;
  tree_->setUnsavedFiles(files);
}

// The map's plain view, but for the rows of its tile table, which stay in the
// document and are handed out in `rows` (megabytes of text a large map would
// otherwise copy twice); the table keeps its sizes and an empty `data`. A map
// of another shape is read whole, its rows then come from the plain view.
ordered_json MapsView::plainWithoutRows(const yaml::YamlDocument& doc, std::vector<const std::string*>& rows,
                                        bool& tooLarge) {
  // The pointers in `rows` refer to text inside the document, so they have to be decoded before
  // the document changes or goes away.
  rows.clear();
  const yaml::YamlNode* root = doc.root();
  // The way back for a shape the walk cannot split. It empties `rows`, because a half-filled list
  // would make decode read the rows from there and not from the plain view.
  auto whole = [&] {
    rows.clear();
    return yaml::toPlain(doc, &tooLarge);
  };
  if (!root || !root->isMapping()) return whole();
  ordered_json plain = ordered_json::object();
  for (size_t i = 0; i < root->size(); ++i) {
    const yaml::YamlNode* key = root->key(i);
    const yaml::YamlNode* value = root->value(i);
    if (!key->isScalar()) return whole();
    if (key->text() == "events") {
      std::vector<std::string> refused;
      // Events have limits of their own: those refused are left out of the view and logged, while
      // the map still opens.
      plain[key->text()] = maps::plainEventsWithinLimits(*value, &doc, refused, &tooLarge);
      for (const std::string& item : refused)
        qWarning().noquote() << "Left out:" << QString::fromStdString(item);
      continue;
    }
    if (key->text() != "data" || !value->isMapping()) {
      plain[key->text()] = yaml::toPlain(*value, &doc, &tooLarge);
      continue;
    }
    ordered_json table = ordered_json::object();
    for (size_t j = 0; j < value->size(); ++j) {
      const yaml::YamlNode* k = value->key(j);
      const yaml::YamlNode* v = value->value(j);
      if (!k->isScalar()) return whole();
      if (k->text() != "data" || !v->isSequence()) {
        table[k->text()] = yaml::toPlain(*v, &doc, &tooLarge);
        continue;
      }
      for (size_t r = 0; r < v->size(); ++r) {
        const yaml::YamlNode* row = v->item(r);
        if (!row->isScalar()) return whole();
        // A row that is not a string scalar is recorded as null and not skipped, so that position
        // r in the list remains row r of the table.
        rows.push_back(row->scalarType() == yaml::YamlScalarType::String ? &row->text() : nullptr);
      }
      // Left empty on purpose: decode takes the cell text from `rows` whenever that list is not
      // empty.
      table[k->text()] = ordered_json::array();
    }
    plain[key->text()] = std::move(table);
  }
  return plain;
}

// Shows a map from the cache at once or reads it first. The token is raised in both cases, so an
// answer still on its way for an earlier choice finds an outdated number and is dropped.
void MapsView::openNow(const QString& file) {
  requested_ = file;
  const quint64 token = ++loadToken_;
  if (auto it = cache_.find(file); it != cache_.end()) {
    loading_ = false;
    showMap(file, it->second);
    return;
  }
  loading_ = true;
  // The tree marks the requested row at once, while current_ keeps the previous map until the read
  // has ended.
  tree_->setOpenFile(file);
  area_->setCurrentWidget(loadingPage_);
  QPointer<MapsView> guard(this);
  model_->open(yamlPath(file), [guard, token, file](Result<const yaml::YamlDocument*> doc) {
    if (!guard || token != guard->loadToken_) return;  // a later choice wins
    MapsView* self = guard.data();
    self->loading_ = false;
    if (!doc) {
      qWarning().noquote() << "Failed to load map" << file << ":" << QString::fromStdString(doc.error());
      // A failed map still becomes the current one, so that the tree, the header id and the
      // message agree. With open_ and canvasData_ empty, nothing can be painted or committed on
      // it.
      self->current_ = file;
      self->open_.reset();
      self->canvasData_.reset();
      self->showArea(
          ui::tr("mapsView.loadFailed", {{"file", file}, {"error", QString::fromStdString(doc.error())}}));
      return;
    }
    bool tooLarge = false;
    std::vector<const std::string*> rows;
    ordered_json plain = plainWithoutRows(**doc, rows, tooLarge);
    if (tooLarge) {
      self->current_ = file;
      self->open_.reset();
      self->canvasData_.reset();
      self->showArea(ui::tr("mapsView.loadFailed", {{"file", file}, {"error", ui::tr("mapsView.tooLarge")}}));
      return;
    }
    // Decoded inside the callback, where the document that `rows` points into is at hand.
    auto entry = self->decode(file, std::move(plain), &rows);
    self->cache_[file] = entry;
    self->showMap(file, entry);
  });
}

// Builds a cache entry: the plain view, the events with their ghosts folded in, and the layer
// grid. An entry without a grid is valid too; hasTable tells a map with no tile table from one
// whose table could not be decoded, where decodeError says why.
std::shared_ptr<MapsView::CachedMap> MapsView::decode(const QString&, ordered_json plain,
                                                      const std::vector<const std::string*>* rows) {
  auto entry = std::make_shared<CachedMap>();
  entry->plain = std::move(plain);
  foldGhosts(*entry);
  // A table that is present but null is treated like a missing one, which leads to the "no table"
  // message and not to a decoding error.
  if (entry->plain.is_object() && entry->plain.contains("data") && !entry->plain["data"].is_null()) {
    entry->hasTable = true;
    maps::DecodeResult decoded = rows && !rows->empty() ? maps::decodeLayerGrid(entry->plain["data"], *rows)
                                                        : maps::decodeLayerGrid(entry->plain["data"]);
    if (decoded.grid)
      entry->layers = std::make_shared<maps::LayerGrid>(std::move(*decoded.grid));
    else
      entry->decodeError = QString::fromStdString(decoded.error);
  }
  return entry;
}

// Makes an entry the open map and brings tree, header, canvas and flags in line with it. It is
// also used to show the same map again after its shape changed, and then the tool and the
// selection are left alone.
void MapsView::showMap(const QString& file, const std::shared_ptr<CachedMap>& entry) {
  if (file != current_) {
    // Done before current_ changes: the toolCancelled handler refreshes the flags of whatever map
    // is current, which must still be the old one here.
    canvas_->cancelTool();
    uncommitted_ = false;
    setSelectedEvents({});
  }
  current_ = file;
  open_ = entry;
  // The old data points into the entry that was just released, so it is cleared even when the new
  // entry has no layers to replace it.
  canvasData_.reset();
  if (entry->layers)
    canvasData_ = MapCanvasData{file, currentId(), engineType_, &entry->plain, &*entry->layers};
  tree_->setOpenFile(file);
  updateHeader();
  area_->setCurrentWidget(mapPage_);
  if (!entry->hasTable)
    canvasHost_->showMessage(ui::tr("mapsView.noTableData"));
  else if (!entry->layers)
    canvasHost_->showMessage(entry->decodeError);
  else
    canvasHost_->showCanvas();
  // Without layers canvasData_ is empty and this clears the canvas, so the previous map does not
  // linger behind the message.
  showOnCanvas();
  refreshDirty();
  // Sent once everything above is in place, since a listener such as the one in create() goes on
  // to act on the opened map.
  Q_EMIT mapOpened(file);
  Q_EMIT historyChanged();
}

void MapsView::showArea(const QString& message) {
  areaMessage_->setText(message);
  area_->setCurrentWidget(areaMessage_);
}

// Reads whichever page is in front: the loading text, the area's message, or the canvas host's
// message, which is empty when the map itself is visible.
QString MapsView::areaMessage() const {
  if (area_->currentWidget() == loadingPage_) return loadingLabel_->text();
  if (area_->currentWidget() == areaMessage_) return areaMessage_->text();
  return canvasHost_->message();
}

// The pointer is good only until the next map is shown, re-read or cleared, so callers should not
// store it.
const MapCanvasData* MapsView::canvasData() const {
  return canvasData_ ? &*canvasData_ : nullptr;
}

void MapsView::updateHeader() {
  const ordered_json none;
  const ordered_json& map = open_ ? open_->plain : none;
  const int64_t id = currentId();
  QString name;
  if (infos_.is_object())
    if (auto it = infos_.find(std::to_string(id)); it != infos_.end()) name = stringAt(*it, "name");
  // A map without an entry, or with an empty name, gets the default name for its id. The field
  // then shows a name the file does not hold until the user types one.
  if (name.isEmpty() && id > 0) name = QString::fromStdString(maps::defaultMapName(id));
  // While the user is typing, the text and the cursor are left alone, because each keystroke can
  // lead back here through the rename.
  if (!nameField_->hasFocus() || nameField_->text().isEmpty()) nameField_->setText(name);
  dirtyMark_->setVisible(isDirty());
  const QString parallax = stringAt(map, "parallax_name");
  parallaxLabel_->setText(parallax);
  parallaxLabel_->setToolTip(ui::tr("mapsView.parallaxTooltip"));
  parallaxLabel_->setVisible(!parallax.isEmpty());
  QString bgm;
  if (map.is_object() && map.contains("bgm")) bgm = stringAt(map["bgm"], "name");
  bgmLabel_->setText(bgm);
  bgmLabel_->setToolTip(ui::tr("mapsView.bgmTooltip"));
  bgmLabel_->setVisible(!bgm.isEmpty());
  // A wide event counts once, its ghosts folded in.
  eventModeButton_->setText(ui::tr("mapsView.eventsMode", {{"count", eventCount(shownEvents())}}));
}

void MapsView::setMode(Mode mode) {
  mode_ = mode;
  tileModeButton_->setChecked(mode == Mode::Tiles);
  eventModeButton_->setChecked(mode == Mode::Events);
  paletteColumn_->setCurrentIndex(mode == Mode::Tiles ? 0 : 1);
  Q_EMIT modeChanged(mode);
}

// Swaps the page at index 0, and a null argument puts a blank page there. The new one goes in
// before the old one leaves: [old, list] becomes [new, old, list] and then [new, list], so the
// event list is back at index 1.
void MapsView::setPaletteWidget(QWidget* palette) {
  QWidget* old = paletteColumn_->widget(0);
  paletteColumn_->insertWidget(0, palette ? palette : new QWidget(paletteColumn_));
  paletteColumn_->removeWidget(old);
  old->deleteLater();
  // Inserting and removing pages can move the stack's current index, so it is set again from the
  // mode.
  paletteColumn_->setCurrentIndex(mode_ == Mode::Tiles ? 0 : 1);
}

void MapsView::setEventListWidget(QWidget* list) {
  QWidget* old = paletteColumn_->widget(1);
  // The same swap at index 1: [palette, old] becomes [palette, new, old] and then [palette, new].
  paletteColumn_->insertWidget(1, list ? list : new QWidget(paletteColumn_));
  paletteColumn_->removeWidget(old);
  old->deleteLater();
  paletteColumn_->setCurrentIndex(mode_ == Mode::Tiles ? 0 : 1);
}

void MapsView::setMoveMessage(const QString& text) {
  if (text == moveMessage_) return;
  moveMessage_ = text;
  Q_EMIT moveMessageChanged(text);
}

// The text is logged in any case; the user sees it only if a reporter has been set, as create()
// does when there is a project context.
void MapsView::reportError(const QString& text) {
  qWarning().noquote() << text;
  if (reportError_) reportError_(text);
}

// ---------------------------------------------------------------- dirty state

void MapsView::emitDirty(bool wasDirty) {
  // `wasDirty` has to be read before the flag is changed, which is why setMapDirty and
  // setInfosDirty take it first.
  dirtyMark_->setVisible(isDirty());
  // The shell reads holdsOwnEdits() on this signal: a stroke joining the
  // document leaves the map dirty but takes it out of the view's own edits.
  const bool own = holdsOwnEdits();
  // Committing a stroke shows why two values are compared: dirty stays true, but the view's own
  // edits go from true to false, and the signal must still go out.
  if (wasDirty == isDirty() && own == ownEditsReported_) return;
  ownEditsReported_ = own;
  Q_EMIT dirtyChanged(isDirty());
}

void MapsView::setMapDirty(bool dirty) {
  const bool was = isDirty();
  mapDirty_ = dirty;
  emitDirty(was);
}

void MapsView::setInfosDirty(bool dirty) {
  const bool was = isDirty();
  infosDirty_ = dirty;
  emitDirty(was);
}

void MapsView::markMapEdited() {
  if (!canvasData_) return;
  // Set before setMapDirty, because the signal sent from there makes listeners ask
  // holdsOwnEdits().
  uncommitted_ = true;
  setMapDirty(true);
}

// Derives the flags from the model instead of counting edits, so an undo back to the saved state
// makes the map clean again.
void MapsView::refreshDirty() {
  const std::string file = mapDocumentPath();
  setMapDirty(uncommitted_ || (!file.empty() && model_ && model_->modified(file)));
  // Only for a loaded file. In the Absent state the infos edits live in this view alone, and
  // asking the model would wipe their flag.
  if (infosState_ == InfosState::Loaded && model_) setInfosDirty(model_->modified(kInfosFile));
  refreshUnsavedMarks();
}

// ---------------------------------------------------------------- history

const yaml::YamlDocument* MapsView::mapDocument() const {
  // Null when no map is open, there is no model, or the model does not hold the file. Callers
  // treat all three as not editable.
  return current_.isEmpty() || !model_ ? nullptr : model_->find(yamlPath(current_));
}

std::string MapsView::mapDocumentPath() const {
  return current_.isEmpty() ? std::string() : yamlPath(current_);
}

// The history belongs to the model and not to the open map, so moves and renames in the tree count
// here as well.
bool MapsView::canUndo() const {
  return model_ && model_->canUndo();
}

bool MapsView::canRedo() const {
  return model_ && model_->canRedo();
}

namespace {

// The table's rows in the document, when its sizes are those of `grid`.
const yaml::YamlNode* tableRows(const yaml::YamlDocument& doc, const maps::LayerGrid& grid) {
  // Returns the row sequence only if the document's x and y match the grid. Row indexes are
  // computed from the grid's height, so with other sizes they would address the wrong rows.
  const yaml::YamlNode* root = doc.root();
  const yaml::YamlNode* table = root && root->isMapping() ? root->get("data") : nullptr;
  if (!table || !table->isMapping()) return nullptr;
  const yaml::YamlNode* rows = table->get("data");
  auto size = [&](const char* key) {
    const yaml::YamlNode* n = table->get(key);
    // A missing size gives an empty text, which equals no number, so such a table is refused.
    return n && n->isScalar() ? n->text() : std::string();
  };
  if (!rows || !rows->isSequence() || size("x") != std::to_string(grid.width) ||
      size("y") != std::to_string(grid.height))
    return nullptr;
  return rows;
}

// Whether the rows are the table the engine reads for `grid`: a row per layer
// and line, each of `width` cells, and the layer count it says.
bool inEngineShape(const yaml::YamlNode& rows, const maps::LayerGrid& grid) {
  // Checks everything that writing single rows relies on. A grid of 3 layers and 15 lines needs z
  // to read 3, exactly 45 rows, and `width` cells in each row.
  const yaml::YamlNode* table = rows.parent();
  const yaml::YamlNode* z = table && table->isMapping() ? table->get("z") : nullptr;
  if (!z || !z->isScalar() || z->text() != std::to_string(grid.layersCount)) return false;
  if (rows.size() != static_cast<size_t>(grid.layersCount) * static_cast<size_t>(grid.height)) return false;
  for (size_t i = 0; i < rows.size(); ++i) {
    const yaml::YamlNode* row = rows.item(i);
    if (!row || !row->isScalar()) return false;
    int cells = 0;
    bool inCell = false;
    for (char ch : row->text()) {
      const bool space = ch == ' ';
      // A cell begins where a non-space follows a space or the start of the row, so repeated
      // spaces do not add cells: "1  2 3" counts as 3.
      if (!space && !inCell) ++cells;
      inCell = !space;
    }
    if (cells != grid.width) return false;
  }
  return true;
}

}  // namespace

// Writes the canvas's layers into the map's document as one undo step. `cells` limits the lines
// that are compared, and a null rectangle means all of them. False means the document did not take
// the tiles and the user was told, or that there was no map to write.
bool MapsView::commitLayers(const QRect& cells) {
  const yaml::YamlDocument* doc = mapDocument();
  if (!doc || !open_ || !open_->layers || !canvasData_) return false;
  const maps::LayerGrid& grid = canvas_->layers();
  const yaml::YamlNode* rows = tableRows(*doc, grid);
  // The cache and the canvas share one grid: what the canvas shows is the open map.
  if (!rows || canvas_->sharedLayers() != open_->layers) {
    reportError(ui::tr("mapsView.saveNotReady", {{"file", current_}}));
    return false;
  }
  int y0 = 0, y1 = grid.height - 1;
  if (!cells.isNull()) {
    // A stroke may reach beyond the map's edge, so its lines are clamped to the ones that exist.
    y0 = std::max(0, cells.top());
    y1 = std::min(grid.height - 1, cells.bottom());
  }
  const std::string file = mapDocumentPath();
  model::Edit edit;
  edit.label = "Paint tiles";
  if (!inEngineShape(*rows, grid)) {
    // A table short of its size (fewer layers, short or missing rows): written
    // whole in the engine's shape, as one step, and the user told once.
    const yaml::YamlNode* oldTable = doc->root()->get("data");
    // Starts from the plain table so that its other fields are kept; only the rows and the sizes
    // are replaced.
    ordered_json table = open_->plain["data"];
    ordered_json encoded = ordered_json::array();
    for (std::string& row : maps::encodeLayerGrid(grid)) encoded.push_back(std::move(row));
    table["data"] = std::move(encoded);
    table["x"] = grid.width;
    table["y"] = grid.height;
    table["z"] = grid.layersCount;
    auto node = yaml::fromPlain(table);
    if (!oldTable->tag().empty()) node->setTag(oldTable->tag());  // the packer needs the Table class back
    edit.changes.push_back(model::Change::replace(file, {model::PathStep::byKey("data")}, std::move(node)));
    // The set remembers the file name, so a second repair of the same map in this view is made
    // without another message.
    if (toldRepaired_.insert(current_).second)
      reportError(ui::tr("mapsView.tableRepaired", {{"file", current_},
                                                    {"width", QString::number(grid.width)},
                                                    {"height", QString::number(grid.height)},
                                                    {"layers", QString::number(grid.layersCount)}}));
  } else {
    for (int l = 0; l < grid.layersCount; ++l) {
      for (int y = y0; y <= y1; ++y) {
        const size_t index =
            static_cast<size_t>(l) * static_cast<size_t>(grid.height) + static_cast<size_t>(y);
        std::string row = maps::encodeLayerRow(grid, l, y);
        const yaml::YamlNode* old = rows->item(index);
        // Rows that did not change stay out of the step, which keeps the undo small and limits
        // what refreshAfter has to read again.
        if (old->isScalar() && old->text() == row) continue;
        edit.changes.push_back(model::Change::replace(
            file,
            {model::PathStep::byKey("data"), model::PathStep::byKey("data"), model::PathStep::at(index)},
            yaml::YamlNode::makeString(std::move(row))));
      }
    }
  }
  uncommitted_ = false;
  // A stroke that painted what was already there leaves no changes and so makes no empty undo
  // step.
  if (!edit.changes.empty()) {
    if (Status s = applyStep(std::move(edit), selection_); !s) {
      reportError(QString::fromStdString(s.error()));
      // The canvas already shows the stroke the model refused, so the layers are read back from
      // the document.
      refreshFromDocument();
      return false;
    }
  }
  refreshDirty();
  return true;
}

// The single way from here into the history for edits of the open map. It numbers the step, so
// that replayStep can find the selection that goes with it, and puts it in the map's own group,
// whose length is limited. A refused edit changes neither the selection nor the records.
Status MapsView::applyStep(model::Edit edit, std::vector<std::string> selectionAfter) {
  if (!model_) return fail("no project");
  const uint64_t tag = ++stepCounter_;
  edit.tag = tag;
  edit.group = "map:" + mapDocumentPath();
  edit.groupLimit = kMapHistoryLimit;
  std::vector<std::string> before = selection_;
  // While the counter is above zero, onFilesChanged only collects file names. Without it the
  // step's own notice would start a full re-read of the map.
  ++ownEdits_;
  Status applied = model_->apply(std::move(edit));
  --ownEdits_;
  if (!applied) return applied;
  stepSelections_[tag] = {std::move(before), selectionAfter};
  // Steps the history forgot are forgotten here too (their tags are lower than any kept one's).
  while (stepSelections_.size() > 4 * kMapHistoryLimit) stepSelections_.erase(stepSelections_.begin());
  if (selectionAfter != selection_) setSelectedEvents(std::move(selectionAfter));
  Q_EMIT historyChanged();
  return {};
}

// For edits other than painting. After success only the touched paths are read again, whereas the
// dirty flags are refreshed either way, because the stroke committed first may have changed them.
Status MapsView::applyMapEdit(model::Edit edit, std::vector<std::string> selectionAfter) {
  if (!mapDocument()) return fail(ui::tr("mapsView.saveNotReady", {{"file", current_}}).toStdString());
  // Any painted tiles become a step of their own before this one, so undo takes the two back
  // separately and in the right order.
  if (uncommitted_) commitLayers(QRect());
  if (edit.label.empty()) edit.label = "Edit map";
  // Copied out beforehand because the edit is moved into the model.
  std::vector<std::pair<std::string, model::NodePath>> paths;
  for (const model::Change& c : edit.changes) paths.emplace_back(c.file, c.path);
  Status s = applyStep(std::move(edit), std::move(selectionAfter));
  if (s) refreshAfter(paths);
  refreshDirty();
  return s;
}

bool MapsView::undo() {
  return replayStep(false);
}

bool MapsView::redo() {
  return replayStep(true);
}

// Undo and redo in one: it settles a running stroke, lets the model step, re-reads what the step
// touched and restores the selection that belonged to it. The step may concern any file, not just
// the open map.
bool MapsView::replayStep(bool forward) {
  if (!model_ || !(forward ? model_->canRedo() : model_->canUndo())) return false;
  canvas_->cancelTool();
  // A committed stroke becomes the newest step, so an undo that follows takes back exactly this
  // stroke.
  if (uncommitted_) commitLayers(QRect());
  // Tag and paths must be read before the step runs; afterwards the model's undo and redo point at
  // different steps.
  const uint64_t tag = forward ? model_->redoTag() : model_->undoTag();
  const auto paths = forward ? model_->redoPaths() : model_->undoPaths();
  changedWhileOwn_.clear();
  ++ownEdits_;
  Status s = forward ? model_->redo() : model_->undo();
  --ownEdits_;
  if (!s)
    qWarning().noquote() << (forward ? "redo failed:" : "undo failed:") << QString::fromStdString(s.error());
  // Copied and cleared so that files from this step cannot turn up in the next one. The open map's
  // path is then taken out if refreshAfter handles it, which spares onFilesChanged a second
  // reading.
  QStringList changed = changedWhileOwn_;
  changedWhileOwn_.clear();
  // The open map reads again only what the step touched; other files as usual.
  const QString mapPath = QString::fromStdString(mapDocumentPath());
  // (A map whose creation was undone has nothing to read: the file set follows below.)
  if (!loading_ && !mapPath.isEmpty() && model_->find(mapPath.toStdString()) &&
      changed.removeAll(mapPath) > 0)
    refreshAfter(paths);
  // Called only after ownEdits_ has dropped again; any earlier, the names would just be collected
  // once more and not acted upon.
  onFilesChanged(changed);
  refreshDirty();
  // Runs after the refresh, so the restored keys refer to events that are back in the view. Undo
  // takes the selection from before the step, redo the one after it.
  if (auto it = stepSelections_.find(tag); it != stepSelections_.end() && tag != 0)
    setSelectedEvents(forward ? it->second.second : it->second.first);
  Q_EMIT historyChanged();
  return true;
}

void MapsView::setSelectedEvents(std::vector<std::string> keys) {
  // Equal keys end here, so refreshes that change nothing cause no redraw and no signal.
  if (keys == selection_) return;
  selection_ = std::move(keys);
  canvas_->state().selected = selection_;
  canvas_->stateChanged();
  Q_EMIT selectionChanged();
}

void MapsView::foldGhosts(CachedMap& entry) {
  // For a map that is no object the iterator stands at the end, and the checks below keep it from
  // being dereferenced.
  auto it = entry.plain.is_object() ? entry.plain.find("events") : entry.plain.end();
  entry.shown = entry.plain.is_object() && it != entry.plain.end() ? maps::foldGhosts(*it) : ordered_json();
  // Kept beside the folded events so that refreshEvents can later refold just the ones a change
  // reaches.
  entry.folded = entry.shown.is_object() ? maps::foldedGhostsOf(*it) : maps::FoldedGhosts();
}

// The events as the user sees them. Without a folded view, that is when the map holds no ghosts,
// the plain events serve directly and no second copy is kept.
const ordered_json& MapsView::shownEvents() const {
  if (open_ && open_->shown.is_object()) return open_->shown;
  return plainEvents();
}

const ordered_json& MapsView::plainEvents() const {
  // A static object, because the function returns a reference and needs something lasting to refer
  // to when there are no events.
  static const ordered_json kNone = ordered_json::object();
  if (!open_ || !open_->plain.is_object()) return kNone;
  auto it = open_->plain.find("events");
  return it != open_->plain.end() && it->is_object() ? *it : kNone;
}

// What a step on the open map touched decides what is read again: some tile
// rows, some events, or (anything else) the whole map.
void MapsView::refreshAfter(const std::vector<std::pair<std::string, model::NodePath>>& paths) {
  // Sorts the step's paths into tile rows and events and refreshes only those; a path of any other
  // form ends in a full refreshFromDocument.
  const std::string file = mapDocumentPath();
  const yaml::YamlDocument* doc = mapDocument();
  if (!doc || !open_) return;
  const model::PathStep data = model::PathStep::byKey("data");
  const model::PathStep events = model::PathStep::byKey("events");
  std::vector<size_t> rowIndexes;
  std::set<std::string> eventKeys;
  bool allEvents = false;
  for (const auto& [f, path] : paths) {
    // A step may span several files, and changes to the others do not concern the open map.
    if (f != file) continue;
    if (path.size() == 3 && path[0] == data && path[1] == data &&
        path[2].kind == model::PathStep::Kind::Index)
      rowIndexes.push_back(path[2].index);
    else if (path.size() >= 2 && path[0] == events && path[1].kind == model::PathStep::Kind::Key)
      eventKeys.insert(path[1].key);
    else if (path.size() == 1 && path[0] == events)
      allEvents = true;  // an event added or removed
    else
      return refreshFromDocument();
  }
  if (!rowIndexes.empty()) {
    maps::LayerGrid& shown = canvas_->layers();
    const yaml::YamlNode* rows = open_->layers && canvasData_ ? tableRows(*doc, shown) : nullptr;
    if (!rows || shown.height <= 0) return refreshFromDocument();
    QRect dirty;
    for (size_t index : rowIndexes) {
      const size_t l = index / static_cast<size_t>(shown.height),
                   y = index % static_cast<size_t>(shown.height);
      if (index >= rows->size() || l >= shown.layers.size()) return refreshFromDocument();
      const yaml::YamlNode* row = rows->item(index);
      // Decoded straight into the canvas's grid, which the cache entry shares, so both are up to
      // date after this.
      maps::decodeLayerRow(row->isScalar() ? std::string_view(row->text()) : std::string_view(),
                           shown.layers[l][y]);
      dirty |= QRect(0, static_cast<int>(y), shown.width, 1);
    }
    canvas_->cellsChanged(dirty);
  }
  // An empty key set tells refreshEvents to read all events, hence the check that there is
  // something to refresh at all.
  if (allEvents || !eventKeys.empty()) refreshEvents(allEvents ? std::set<std::string>() : eventKeys);
}

// The plain events read again from the document: the given keys, or all.
void MapsView::refreshEvents(const std::set<std::string>& keys) {
  const yaml::YamlDocument* doc = mapDocument();
  const yaml::YamlNode* root = doc ? doc->root() : nullptr;
  const yaml::YamlNode* node = root && root->isMapping() ? root->get("events") : nullptr;
  bool tooLarge = false;
  // Single events can be patched only if both sides hold an object of events; otherwise, or with
  // no keys given, everything is read again.
  const bool whole = !node || keys.empty() || !node->isMapping() || !open_->plain.contains("events") ||
                     !open_->plain["events"].is_object();
  if (!node) {
    open_->plain.erase("events");
  } else if (whole) {
    open_->plain["events"] = yaml::toPlain(*node, doc, &tooLarge);
  } else {
    ordered_json& plain = open_->plain["events"];
    for (const std::string& key : keys) {
      // An event that is gone from the document, for instance after undoing its creation, has to
      // leave the plain view too.
      if (const yaml::YamlNode* event = node->get(key))
        plain[key] = yaml::toPlain(*event, doc, &tooLarge);
      else
        plain.erase(key);
    }
  }
  if (tooLarge) return openNow(current_);
  if (whole) {
    foldGhosts(*open_);
    canvas_->setEvents(shownEvents());
  } else if (open_->shown.is_object()) {
    // Only what the change reaches is folded again: a drag on a map of many
    // wide events stays as quick as one on a map of none.
    canvas_->updateEvents(open_->shown, maps::refoldGhosts(plainEvents(), open_->shown, open_->folded, keys));
  } else if (std::none_of(keys.begin(), keys.end(), [&](const std::string& key) {
               auto it = plainEvents().find(key);
               return it != plainEvents().end() && maps::ghostMarkOf(*it);
             })) {
    // No ghost before and none among the changed events: none now.
    canvas_->updateEvents(plainEvents(), keys);
  } else {
    // The change brought in the first ghost, so there is no folded view to update and it has to be
    // built from all events.
    foldGhosts(*open_);
    canvas_->setEvents(shownEvents());
  }
  dropGoneFromSelection();
  updateHeader();
  Q_EMIT eventsChanged();
}

// Selected events that are gone are no longer selected.
void MapsView::dropGoneFromSelection() {
  // Compared with the shown events, so an event that folding takes out of the list loses its
  // selection as well.
  std::vector<std::string> kept;
  for (const std::string& key : selection_)
    if (shownEvents().contains(key)) kept.push_back(key);
  if (kept != selection_) setSelectedEvents(std::move(kept));
}

// The open map read again from its document (after an undo, a redo, an edit
// of events or properties, or another view's change). The canvas keeps its
// sheets and zoom; only what differs is drawn again.
void MapsView::refreshFromDocument() {
  const yaml::YamlDocument* doc = mapDocument();
  if (!doc || !open_) return;
  bool tooLarge = false;
  std::vector<const std::string*> rows;
  ordered_json plain = plainWithoutRows(*doc, rows, tooLarge);
  if (tooLarge) return openNow(current_);
  auto entry = decode(current_, std::move(plain), &rows);
  // Rows can be copied over one by one only when both grids have the same width, height and layer
  // count. A different tileset also goes through showMap, because the canvas needs its new record.
  const bool sameShape =
      entry->layers && open_->layers && canvasData_ && entry->layers->width == canvas_->layers().width &&
      entry->layers->height == canvas_->layers().height &&
      entry->layers->layersCount == canvas_->layers().layersCount &&
      entry->plain.value("tileset_id", ordered_json()) == open_->plain.value("tileset_id", ordered_json());
  cache_[current_] = entry;
  if (!sameShape) {
    showMap(current_, entry);
    Q_EMIT eventsChanged();
    return;
  }
  open_ = entry;
  // The old entry may have been freed by the line above, so the pointers are moved to the new one
  // before anything reads them.
  canvasData_ = MapCanvasData{current_, currentId(), engineType_, &entry->plain, &*entry->layers};
  // Only the rows that differ go to the canvas.
  maps::LayerGrid& shown = canvas_->layers();
  QRect dirty;
  for (size_t l = 0; l < shown.layers.size() && l < entry->layers->layers.size(); ++l) {
    for (int y = 0; y < shown.height; ++y) {
      auto& mine = shown.layers[l][static_cast<size_t>(y)];
      const auto& theirs = entry->layers->layers[l][static_cast<size_t>(y)];
      if (mine == theirs) continue;
      // The differing rows are copied into the canvas's own grid instead of swapping grids, so the
      // canvas goes on with the object it already holds.
      mine = theirs;
      dirty |= QRect(0, y, shown.width, 1);
    }
  }
  if (!dirty.isNull()) canvas_->cellsChanged(dirty);
  entry->layers = canvas_->sharedLayers();  // equal now: one grid again for both
  // The line above released the freshly decoded grid this pointer referred to. Sharing the
  // canvas's grid also matters to commitLayers, which refuses to write when the two are not the
  // same object.
  canvasData_->layers = entry->layers.get();
  canvas_->setEvents(shownEvents());
  canvas_->setParallaxSettings(entry->plain);
  dropGoneFromSelection();
  updateHeader();
  Q_EMIT eventsChanged();
}

// ---------------------------------------------------------------- saving

void MapsView::save(std::function<void(bool ok)> done) {
  // Saves in two stages, map files first and map infos second; a failure in the first skips the
  // second. `done` is called on every path, with true at once if nothing is unsaved.
  saveError_.clear();
  if (!isDirty()) return done(true);
  QPointer<MapsView> guard(this);
  saveMap([guard, done](std::optional<QString> error) {
    // If the view was closed in the meantime the caller still gets the result, but nothing of the
    // view is touched.
    if (!guard) return done(!error);
    if (error) {
      guard->saveError_ = *error;
      qWarning().noquote() << "Failed to save map YAML:" << *error;
      return done(false);
    }
    guard->saveInfos([guard, done](std::optional<QString> error) {
      if (!guard) return done(!error);
      if (error) {
        guard->saveError_ = *error;
        qWarning().noquote() << "Failed to save map YAML:" << *error;
        return done(false);
      }
      done(true);
    });
  });
}

void MapsView::saveMap(std::function<void(std::optional<QString> error)> done) {
  // Every step is in the documents already; a stroke still under way joins now.
  if (uncommitted_ && !commitLayers(QRect()))
    return done(ui::tr("mapsView.saveNotReady", {{"file", current_}}));
  // Runs before the list of modified files is taken, so a map it changes is saved along with the
  // rest.
  refreshTemplateInstances();
  std::vector<std::string> files;
  // Collects every modified map, not just the open one, since edits stay in the model when the
  // user switches maps.
  for (const std::string& f : model_->modifiedFiles())
    if (maps::mapIdFromFileName(f.substr(f.rfind('/') + 1)) && f.rfind("YAML/", 0) == 0) files.push_back(f);
  const std::string file = yamlPath(current_);
  if (files.empty()) {
    // Edits with nowhere to go must not read as saved.
    if (mapDirty_ && !current_.isEmpty() && !model_->find(file))
      return done(ui::tr("mapsView.saveNotReady", {{"file", current_}}));
    setMapDirty(false);
    return done(std::nullopt);
  }
  // The open map last, so the others are written even when it fails; the
  // first error is the one reported.
  std::stable_partition(files.begin(), files.end(), [&](const std::string& f) { return f != file; });
  auto firstError = std::make_shared<std::optional<QString>>();
  // Counts the saves still running and is shared by all callbacks: with three files it goes 3, 2,
  // 1, 0, and only the callback that reaches 0 calls `done`.
  auto left = std::make_shared<size_t>(files.size());
  QPointer<MapsView> guard(this);
  for (const std::string& f : files) {
    // Announces the write, so that onFilesChanged skips the notice it causes. After a failure the
    // entry is taken back, or it would swallow a later, real change to the file.
    ownWrites_ << QString::fromStdString(f);
    model_->save(f, [guard, done, f, firstError, left](std::optional<QString> error) {
      if (guard && error) guard->ownWrites_.removeOne(QString::fromStdString(f));
      if (error && !*firstError) *firstError = error;
      if (--*left > 0) return;
      if (guard) guard->refreshDirty();
      done(*firstError);
    });
  }
}

void MapsView::saveInfos(std::function<void(std::optional<QString> error)> done) {
  // Clean infos end here, so an unreadable file does not block the saving of maps that have
  // nothing to do with it.
  if (!infosDirty_) return done(std::nullopt);
  QPointer<MapsView> guard(this);
  auto finished = [guard, done](std::optional<QString> error) {
    // The flag falls only after a successful write; after a failure the edits continue to count as
    // unsaved.
    if (guard && !error) guard->setInfosDirty(false);
    done(error);
  };
  switch (infosState_) {
    case InfosState::Unreadable:
      return done(ui::tr("mapsTree.infosUnreadable"));
    case InfosState::Absent:
      return writeNewInfos(finished);
    case InfosState::Loaded:
      if (!model_->modified(kInfosFile)) return finished(std::nullopt);
      ownWrites_ << kInfosFileQ;
      model_->save(kInfosFile, [guard, finished](std::optional<QString> error) {
        if (guard && error) guard->ownWrites_.removeOne(kInfosFileQ);
        finished(error);
      });
      return;
  }
}

void MapsView::writeNewInfos(std::function<void(std::optional<QString> error)> done) {
  std::vector<std::string> files;
  for (const QString& f : mapFiles_) files.push_back(f.toStdString());
  // The file is written for all maps in the list, in the order and nesting of the tree, with
  // infos_ supplying the edits made so far.
  yaml::YamlDocument doc = maps::newMapInfosDocument(maps::buildMapTree(files, infos_));
  ownWrites_ << kInfosFileQ;
  QPointer<MapsView> guard(this);
  model_->writeText(kInfosFile, model::serializeDocument(doc, "MapInfos.yaml"),
                    [guard, done](std::optional<QString> error) {
                      if (!guard) return done(error);
                      if (error) {
                        guard->ownWrites_.removeOne(kInfosFileQ);
                        return done(error);
                      }
                      // From now on the file is there: edit it through its document like any other.
                      if (!guard->model_->find(kInfosFile)) {
                        guard->model_->open(kInfosFile, [guard](Result<const yaml::YamlDocument*> reread) {
                          if (!guard || !reread || !(*reread)->root() || !(*reread)->root()->isMapping())
                            return;
                          guard->infosState_ = InfosState::Loaded;
                          guard->infos_ = maps::plainMapInfos(**reread);
                        });
                      }
                      // Reports success without waiting for the file to be opened again; the state
                      // turns to Loaded when that read comes in.
                      done(std::nullopt);
                    });
}

// ---------------------------------------------------------------- MapInfos.yaml edits

Result<std::vector<model::Change>> MapsView::infoChanges(int64_t id, const char* key,
                                                         const ordered_json& value) {
  // Prepares the changes for one field of one map without applying them. An existing field is
  // replaced in place; a new field or entry is made on a copy of the whole tree.
  const yaml::YamlDocument* doc = model_->find(kInfosFile);
  if (!doc || !doc->root() || !doc->root()->isMapping()) return fail("MapInfos.yaml is not open");
  std::vector<model::Change> changes;
  // The entry is looked up by number, but the path below uses the key's text as the document has
  // it, because a path step is matched by key.
  const yaml::YamlNode* entry = doc->root()->getId(id);
  const int at = doc->root()->findId(id);
  if (entry && entry->isMapping() && entry->get(key) && at >= 0) {
    // Only the value changes: an undo of it leaves every other field (a fold
    // written since) as it is.
    const std::string entryKey = doc->root()->key(static_cast<size_t>(at))->text();
    const yaml::YamlNode* old = entry->get(key);
    auto node = yaml::fromPlain(value);
    // A plain value carries no YAML tag, so the old node's tag is handed on to its replacement.
    if (!old->tag().empty()) node->setTag(old->tag());
    changes.push_back(model::Change::replace(
        kInfosFile, {model::PathStep::byKey(entryKey), model::PathStep::byKey(key)}, std::move(node)));
    return changes;
  }
  // A new entry or field: the shared helper edits a copy, the model takes it whole.
  yaml::YamlDocument scratch;
  scratch.setRoot(doc->root()->clone());
  if (Status s = model::upsertMapInfoField(scratch, infos_, id, key, value); !s) return fail(s.error());
  // The empty path addresses the document's root, so the edited copy takes the place of
  // everything.
  changes.push_back(model::Change::replace(kInfosFile, {}, scratch.exchangeRoot(nullptr)));
  return changes;
}

void MapsView::changeInfo(int64_t id, const char* key, const ordered_json& value, bool viewState,
                          std::function<void(std::optional<QString> error)> done) {
  // The way to change one info field, depending on the file's state. `viewState` marks what is
  // written to disk at once and is no undo step, such as folding; other changes wait for Save.
  const std::string idText = std::to_string(id);
  switch (infosState_) {
    case InfosState::Unreadable:
      return done(ui::tr("mapsTree.infosUnreadable"));
    case InfosState::Absent: {
      // With no file yet, infos_ itself holds the edit. Both levels are made objects first,
      // because indexing a value of another type would throw.
      if (!infos_.is_object()) infos_ = ordered_json::object();
      if (!infos_[idText].is_object()) infos_[idText] = ordered_json::object();
      infos_[idText][key] = value;
      if (viewState) return writeNewInfos(std::move(done));
      return done(std::nullopt);
    }
    case InfosState::Loaded:
      break;
  }
  auto changes = infoChanges(id, key, value);
  if (!changes) return done(QString::fromStdString(changes.error()));
  model::Edit edit;
  edit.label = std::string("Map info ") + key;
  // Each keystroke in the name field arrives as an edit of its own; those for one map carry the
  // same key, such as "map-name-7" for id 7.
  if (std::string_view(key) == "name") edit.mergeKey = "map-name-" + idText;
  edit.changes = std::move(*changes);
  // infos_ is a copy of the document, so it has to be taken again after each edit or the tree
  // would be rebuilt from old values.
  auto reread = [this] {
    if (const yaml::YamlDocument* d = model_->find(kInfosFile)) infos_ = maps::plainMapInfos(*d);
  };
  if (viewState) {
    // Written at once, as view state: no step, and none of the unsaved edits.
    // Its write notice only reads the document again, which is harmless.
    ++ownEdits_;
    model_->writeViewState(std::move(edit), std::move(done));
    --ownEdits_;
    reread();
    return;
  }
  ++ownEdits_;
  Status applied = model_->apply(std::move(edit));
  --ownEdits_;
  if (!applied) return done(QString::fromStdString(applied.error()));
  reread();
  done(std::nullopt);
}

void MapsView::onFold(int64_t id, bool expanded) {
  if (infosState_ == InfosState::Unreadable) {
    tree_->setExpanded(id, expanded);  // folded on screen only: the file is never written over
    return;
  }
  changeInfo(id, "expanded", expanded, true, [](std::optional<QString> error) {
    // A fold that could not be saved is only logged, as it affects the look of the tree and no
    // content.
    if (error) qWarning().noquote() << "Failed to save MapInfos.yaml:" << *error;
  });
  rebuildTree();
}

// Handles a drop in the tree: plans the field changes, opens a folded new parent and applies the
// plan as one undo step. The tree is rebuilt at the end even after a failure, so it shows what the
// infos really hold.
void MapsView::onMove(int64_t id, int64_t newParent, int64_t before) {
  if (infosState_ == InfosState::Unreadable) return;
  std::vector<std::string> files;
  for (const QString& f : mapFiles_) files.push_back(f.toStdString());
  auto changes = maps::planMapMove(maps::buildMapTree(files, infos_), infos_, id, newParent, before);
  // A drop that changes nothing makes no step and does not unfold the parent either.
  if (changes.empty()) return;
  // A folded new parent opens, to show where the map went: view state,
  // written at once. The move is a content edit, kept until Save.
  if (newParent != 0) {
    const auto info = infos_.find(std::to_string(newParent));
    const bool expanded = info != infos_.end() && info->is_object() && info->value("expanded", false) == true;
    if (!expanded)
      changeInfo(newParent, "expanded", true, infosState_ != InfosState::Absent,
                 [](std::optional<QString>) {});
  }
  if (auto error = changeInfos(changes, ui::tr("mapsManage.undoMove").toStdString()))
    reportError(ui::tr("mapsTree.moveFailed", {{"error", *error}}));
  rebuildTree();
}

// Applies several field changes as a single step, so one undo takes back the whole move.
// Everything is tried on a scratch document first; an error there leaves the real one untouched.
std::optional<QString> MapsView::changeInfos(const std::vector<maps::MapInfoChange>& changes,
                                             const std::string& label) {
  // Without a MapInfos.yaml the same step creates one that holds every map.
  auto scratch = infosScratch();
  if (!scratch) return QString::fromStdString(scratch.error());
  ordered_json plain = maps::plainMapInfos(scratch->document);
  for (const maps::MapInfoChange& c : changes) {
    if (Status s = model::upsertMapInfoField(scratch->document, plain, c.id, c.key, c.value); !s)
      return QString::fromStdString(s.error());
    // Each changed entry is read back, so that a following change to the same map builds on this
    // one and not on the old state.
    if (const yaml::YamlNode* entry = scratch->document.root()->getId(c.id))
      plain[std::to_string(c.id)] = yaml::toPlain(*entry);
  }
  model::Edit edit;
  edit.label = label;
  appendInfosChanges(edit.changes, *scratch);
  // The tree's steps are bounded as the map's are.
  edit.group = "map-tree";
  edit.groupLimit = kMapHistoryLimit;
  if (Status s = applyManagementEdit(std::move(edit)); !s) return QString::fromStdString(s.error());
  return std::nullopt;
}

void MapsView::onRename(const QString& name) {
  const int64_t id = currentId();
  // With no map open there is no id to name, and the name field can still send edits in that
  // state.
  if (id <= 0 || infosState_ == InfosState::Unreadable) return;
  changeInfo(id, "name", name.toStdString(), false, [](std::optional<QString> error) {
    if (error) qWarning().noquote() << "Failed to rename map:" << *error;
  });
  // Needed when no MapInfos.yaml exists: the name then sits only in infos_, and no document could
  // report it as modified.
  setInfosDirty(true);
  rebuildTree();
}

void MapsView::onFilesChanged(const QStringList& files) {
  // Brings the view in line with files that changed elsewhere or through undo. Changes made during
  // one of the view's own steps are only noted here, for replayStep to work through.
  if (ownEdits_ > 0) {
    changedWhileOwn_ << files;
    return;
  }
  bool fileSetChanged = false;
  for (const QString& f : files) {
    // Takes one entry per notice, so a write by this view is skipped once and the next change to
    // the same file is handled normally.
    if (ownWrites_.removeOne(f)) continue;
    if (f == kInfosFileQ) {
      const yaml::YamlDocument* d = model_->find(kInfosFile);
      if (d && infosState_ == InfosState::Loaded && d->root() && d->root()->isMapping()) {
        // An undo or redo of a rename or a move: the document is the truth.
        infos_ = maps::plainMapInfos(*d);
        setInfosDirty(model_->modified(kInfosFile));
        rebuildTree();
        updateHeader();
      } else if (model_->deleted(kInfosFile)) {
        // The step that created it was undone: no MapInfos.yaml, as before it.
        infosState_ = InfosState::Absent;
        infos_ = ordered_json();
        setInfosDirty(false);
        rebuildTree();
        updateHeader();
      } else if (!infosDirty_) {
        readInfos();
      }
      continue;
    }
    if (f == kTilesetsFileQ || (f == kSystemFileQ && engine() == rpg::Engine::Vx)) {
      readTilesets();
      continue;
    }
    if (!f.startsWith(QLatin1String("YAML/"))) continue;
    const QString name = f.mid(5);
    // The cached copy may be outdated. The open map is not lost by this, because open_ holds its
    // own reference to the entry.
    cache_.erase(name);
    // A map created or deleted (an edit, its undo or redo).
    if (maps::mapIdFromFileName(name.toStdString())) {
      if (model_->deleted(f.toStdString())) {
        fileSetChanged = true;
        // A deleted map has no document to read, so the refresh of the open map below is skipped.
        continue;
      }
      if (!mapFiles_.contains(name) && model_->find(f.toStdString())) {
        mapFiles_.append(name);
        fileSetChanged = true;
      }
    }
    // The open map follows its document, which holds every edit made to it.
    if (name == current_ && !loading_) {
      // With the document in the model only the differences are drawn again. Without it the map is
      // read from scratch, which works because its cache entry was removed above.
      if (model_->find(f.toStdString()))
        refreshFromDocument();
      else
        openNow(name);
    }
  }
  // Done once after the loop, so a step that creates or deletes several maps updates the list a
  // single time.
  if (fileSetChanged) followFileSet();
}

}  // namespace tavrel::ui
