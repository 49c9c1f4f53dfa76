#pragma once
// The Maps section: the map tree on the left; on the right the open map's
// header (name, properties, parallax and music, the Tileset / Events switch)
// above a 288 px column (the tileset palette in tile mode) and the canvas
// area. Maps are read through the project model and kept in a cache that
// drops exactly the files the model says changed. Every content edit (strokes,
// events, properties, renames, moves in the tree) stays in the model until
// Save; folds in MapInfos.yaml are view state, written at once.

#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QStackedWidget>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "model/edit.h"
#include "rpg/command_context.h"
#include "rpg/schema.h"
#include "ui/maps/model/event_templates.h"
#include "ui/maps/model/map_management.h"
#include "ui/maps/model/map_tree.h"
#include "ui/maps/model/quick_events.h"
#include "ui/maps/model/tiles.h"
#include "ui/maps/model/wide_events.h"
#include "ui/shell/section_view.h"
#include "yaml/document.h"

class QKeyEvent;
class QLabel;
class QMenu;
class QLineEdit;
class QStackedWidget;
class QToolButton;

namespace tavrel::yaml {
class YamlDocument;
}

namespace tavrel::ui {

namespace maps {
class EventTool;
class MapCanvas;
class CanvasTool;
}  // namespace maps
class EventListView;
class MapTreeView;
class ProjectModel;
class MapPropertiesDialog;
class TilesetPalette;

// What the canvas draws and edits: the open map's plain view and its decoded
// layers. The layers are the view's own copy: the canvas edits them in place
// and calls MapsView::markMapEdited(); the next save encodes them into `data`.
struct MapCanvasData {
  QString file;  // "Map001.yaml"
  int64_t mapId = 0;
  QString engineType;                           // "xp", "vx", "vxace"
  const nlohmann::ordered_json* map = nullptr;  // the map file's plain view
  maps::LayerGrid* layers = nullptr;
};

// The canvas area: a message ("No map table data found.", a map the tile
// model refuses) or the canvas widget.
class MapCanvasHost : public QWidget {
  Q_OBJECT
 public:
  explicit MapCanvasHost(QWidget* parent = nullptr);
  // The canvas, owned by the host from now on (nullptr takes it out).
  void setCanvasWidget(QWidget* canvas);
  QWidget* canvasWidget() const { return canvas_; }
  void showMessage(const QString& text);
  void showCanvas();
  // "" while the canvas (or its empty place) shows.
  QString message() const;

 private:
  QStackedWidget* stack_;
  QLabel* message_;
  QWidget* placeholder_;
  QPointer<QWidget> canvas_;
};

class MapsView : public SectionView {
  Q_OBJECT
 public:
  static constexpr int kPaletteColumnWidth = 288;
  enum class Mode { Tiles, Events };
  // MapInfos.yaml as read: absent (a new one is written when needed, holding
  // every map), loaded, or present but unreadable (never written over).
  enum class InfosState { Absent, Loaded, Unreadable };

  explicit MapsView(ProjectModel* model, QWidget* parent = nullptr);
  ~MapsView() override;

  // The factory the section registry holds for "Maps".
  static QWidget* create(const SectionViewContext& context, QWidget* parent);

  // The map files the shell listed and the engine; the first map (or
  // `initialFile` when listed) opens once MapInfos.yaml is read.
  void setProject(const QStringList& mapFiles, const QString& engineType,
                  const QString& initialFile = QString());
  // Errors the user must see (a save that failed while switching maps): the shell's toast.
  void setErrorReporter(std::function<void(const QString&)> report) { reportError_ = std::move(report); }

  // The slots the palette and the canvas go into.
  void setPaletteWidget(QWidget* palette);
  void setEventListWidget(QWidget* list);
  MapCanvasHost* canvasHost() const { return canvasHost_; }
  // The open map for the canvas; null while none is open or it has no layers.
  const MapCanvasData* canvasData() const;
  // The canvas changed the open map's layers.
  void markMapEdited();

  // What a click on a row does: opens `file`; the open map's edits stay in the model.
  void selectMap(const QString& file);

  void save(std::function<void(bool ok)> done) override;
  bool isDirty() const override { return mapDirty_ || infosDirty_; }
  void commitEdits() override;
  // A stroke not yet in the model, or names given while there is no MapInfos.yaml.
  bool holdsOwnEdits() const override;
  QString saveError() const override { return saveError_; }
  void retranslate() override;

  // ---- The map's history. Every change to the open map is an edit of its
  // document in the project's one history, so map edits, renames and saves
  // share one undo; the map's own history is the latest kMapHistoryLimit steps.
  static constexpr size_t kMapHistoryLimit = 60;
  // The open map's document ("YAML/Map001.yaml"), null while none is open.
  const yaml::YamlDocument* mapDocument() const;
  std::string mapDocumentPath() const;
  // The canvas's layers, for the rows that cross `cells` (all rows when
  // `cells` is null), become one step; nothing changed, no step. A failure is
  // reported and the canvas shows the document again.
  bool commitLayers(const QRect& cells);
  // Applies an edit of the open map's document (events, properties) as one
  // step, with the event selection it leaves; the plain view, the canvas and
  // the header follow. Undo brings back the selection from before it.
  Status applyMapEdit(model::Edit edit, std::vector<std::string> selectionAfter);
  bool canUndo() const;
  bool canRedo() const;
  // The shell's undo and redo (Ctrl/Cmd+Z, Ctrl/Cmd+Shift+Z / Y).
  bool undo() override;
  bool redo() override;

  // ---- Events (event mode). Keys as in the plain `events` mapping; the first
  // selected is the primary selection.
  const std::vector<std::string>& selectedEvents() const { return selection_; }
  void setSelectedEvents(std::vector<std::string> keys);
  struct EventMove {
    std::string id;
    int x = 0;
    int y = 0;
  };
  enum class MoveMode { Swap, Stack };
  void moveEvents(const std::vector<EventMove>& moves, const std::string& targetId, MoveMode mode);
  void copyEvents(std::vector<std::string> ids = {});
  void cutEvents(std::vector<std::string> ids = {});
  void pasteEvents(std::optional<QPoint> cell);
  void deleteEvents(std::vector<std::string> ids, bool ask);
  // The default new event at `cell` in the event editor; it enters the map
  // only when the editor saves it.
  void createEvent(std::optional<QPoint> cell);
  // A quick event (door, chest, inn, transfer): its dialog for `cell`, whose
  // Create puts the event into the map (createQuickEvent).
  void openQuickEvent(maps::QuickEventKind kind, QPoint cell);
  // A new event at `cell` holding the quick event's pages, in the map as one
  // step, unsaved, and selected. `context` names the chest's item.
  Status createQuickEvent(QPoint cell, const maps::QuickEventSpec& spec, const rpg::CommandContext& context);

  // ---- The event editor (maps_view_editor.cpp).
  // Opens the editor on a copy of the event under `key`, showing `page`,
  // once the files naming switches, variables, items, actors and maps are
  // held by the model (eventEditor() is null until then).
  void openEventEditor(const std::string& key, int page = 0);
  // Puts an event the editor handed back into the map as one step: the event
  // (added when the map has no event of its id) and, for a wide event, its
  // ghosts, the ones it had keeping their ids.
  Status saveEditedEvent(const nlohmann::ordered_json& event);
  // What the event editor is opened with, and how it is opened: the window
  // hands the view its editor (the maps area does not know the event
  // widgets). Without one, a new event enters the map at once and editing
  // only selects.
  struct EventEditorCall {
    nlohmann::ordered_json event;
    int page = 0;
    int64_t mapId = 0;
    rpg::Engine engine = rpg::Engine::VxAce;
    ProjectModel* model = nullptr;
    rpg::CommandContext context;  // the names the pickers and summaries show
    bool isTemplate = false;      // the store holds a template made from this event
    // The map's tileset record (none for VX, or while the tilesets are not
    // read), for a page's tile graphic; `tiles` says whether tiles can be picked.
    std::optional<nlohmann::ordered_json> tileset;
    bool tiles = false;
    std::function<void(const nlohmann::ordered_json& event)> save;
    // Saves the event's pages as a template under the name; `done` gets the error.
    std::function<void(const QString& name, const nlohmann::ordered_json& event,
                       std::function<void(std::optional<QString> error)> done)>
        saveTemplate;
    // Removes the event's template (after asking about its instances); `done` says whether it went.
    std::function<void(std::function<void(bool removed)> done)> removeTemplate;
  };
  using EventEditorOpener = std::function<QDialog*(EventEditorCall call, QWidget* parent)>;
  void setEventEditorOpener(EventEditorOpener opener) { editorOpener_ = std::move(opener); }
  // The open editor (null when none).
  QDialog* eventEditor() const { return eventEditor_; }

  // ---- Event templates (maps_view_editor.cpp), kept in templates/events.json.
  // A store that cannot be read or parsed is Unreadable: it is never written
  // over (saving a template is refused until the file is mended).
  enum class TemplatesState { Reading, Absent, Loaded, Unreadable };
  TemplatesState templatesState() const { return templatesState_; }
  const maps::TemplateStore& templates() const { return templates_; }
  void readTemplates(std::function<void()> done = {});
  // Saves `event` of the open map as a template; `done` gets the error, if any.
  void saveEventTemplate(const QString& name, const nlohmann::ordered_json& event,
                         std::function<void(std::optional<QString> error)> done);
  // The open map's instances given their templates' pages, as one step;
  // the save does this first.
  void refreshTemplateInstances();
  struct TemplateInstance {
    QString file;  // "Map003.yaml"
    int64_t mapId = 0;
    std::string key;
    QString name;
  };
  // The events of every map linked to the template of (mapId, eventId): held
  // documents as they stand, other maps read through the model (only those
  // whose text may hold a link are parsed).
  void findTemplateInstances(int64_t mapId, int64_t eventId,
                             std::function<void(std::vector<TemplateInstance> instances)> done);
  enum class UnlinkAction { Detach, Delete };
  // Removes the template and detaches or deletes its instances, each map
  // changed as one step and saved through the model; stops at the first
  // failure, which `done` gets.
  void removeTemplate(int64_t mapId, int64_t eventId, UnlinkAction action,
                      std::function<void(std::optional<QString> error)> done);
  // A new instance of the template at `cell`, saved into the map like an
  // event saved from the editor, and selected.
  Status placeTemplate(const std::string& templateId, QPoint cell);
  // The template picker for `cell` (see placeTemplate).
  void openTemplatePicker(QPoint cell);
  // The event saved as a template under its name (or EV<id>), without asking.
  void saveAsTemplate(const std::string& key);
  // The template an instance follows: its source event selected and opened
  // in the editor on page 1, on this map or (opened first) on its own map.
  // False when the source is on no map of the project.
  bool goToTemplate(int64_t mapId, int64_t eventId);
  // Opens event `eventId` of map `mapId` in the editor on page `page` (from
  // 0), the map opened first when it is another; false when there is no such
  // map. A search result goes there.
  bool goToEvent(int64_t mapId, int64_t eventId, int page);
  // The star of a template's editor: finds its instances and, when there
  // are any, asks what becomes of them.
  void askRemoveTemplate(int64_t eventId, std::function<void(bool removed)> done);
  // The same for the template of any source event, the questions over
  // `over` (else the window); `confirmName`: a template without instances is
  // removed only after "Delete template '<name>'?" is answered.
  void askRemoveTemplateOf(int64_t mapId, int64_t eventId, QWidget* over, std::optional<QString> confirmName,
                           std::function<void(bool removed)> done);
  // The open map's plain events mapping (empty object when none).
  const nlohmann::ordered_json& plainEvents() const;
  // The events as the user sees them: a wide event's ghosts folded into their
  // master, which covers its whole rectangle (`width`, `height`). The canvas,
  // its tool and the events list work on these; a ghost is never picked.
  const nlohmann::ordered_json& shownEvents() const;

  // ---- Map properties.
  void openProperties();
  // `values` is the dialog's record; `done` gets the error, if any.
  void saveProperties(const nlohmann::ordered_json& values,
                      std::function<void(std::optional<QString> error)> done);

  // ---- Whole maps (maps_view_manage.cpp), from the tree's menu and the maps
  // toolbar. Each change is one step of the project's history, held in the
  // model until the save (a deleted map's files are removed by the save).
  // The properties dialog for a new map under `parentId` (0: a root).
  void newMap(int64_t parentId);
  // What that dialog's save does: the engine's empty map with the record's
  // values, at the next free id, opened. The new id.
  Result<int64_t> createMap(const nlohmann::ordered_json& values);
  // The map and its events to the system clipboard, for this window or another.
  void copyMap(int64_t id);
  // The clipboard's map, checked, as a new map under `parentId`.
  Result<int64_t> pasteMap(int64_t parentId);
  // The map with every map below it, after a question naming how many maps
  // and events go when `ask`.
  void deleteMap(int64_t id, bool ask);
  // Every tile and event of the open map moved by (dx, dy).
  void openShiftDialog();
  Status shiftMap(int dx, int dy, maps::ShiftEdges edges);
  // The tree's menu for a row (0: below the rows); the caller shows it.
  QMenu* treeMenu(int64_t id);
  // The smallest id no map uses.
  int64_t nextMapId() const;

  // The message the status bar shows while events are dragged ("" when none).
  const QString& moveMessage() const { return moveMessage_; }
  void setMoveMessage(const QString& text);

  // Inspection (tests).
  QString currentFile() const { return current_; }
  bool isLoading() const { return loading_; }
  Mode mode() const { return mode_; }
  void setMode(Mode mode);
  InfosState infosState() const { return infosState_; }
  const nlohmann::ordered_json& plainInfos() const { return infos_; }
  // The text the area right of the tree shows instead of a map ("" when a map shows).
  QString areaMessage() const;
  MapTreeView* tree() const { return tree_; }
  QLineEdit* nameField() const { return nameField_; }
  QLabel* dirtyMark() const { return dirtyMark_; }
  QToolButton* propertiesButton() const { return propertiesButton_; }
  QToolButton* tileModeButton() const { return tileModeButton_; }
  QToolButton* eventModeButton() const { return eventModeButton_; }
  QLabel* parallaxLabel() const { return parallaxLabel_; }
  QLabel* bgmLabel() const { return bgmLabel_; }
  QWidget* paletteColumn() const { return paletteColumn_; }
  maps::MapCanvas* canvas() const { return canvas_; }
  TilesetPalette* palette() const { return palette_; }

 Q_SIGNALS:
  // A map is open and its canvas data is ready (or it changed to another map).
  void mapOpened(const QString& file);
  void modeChanged(Mode mode);
  void selectionChanged();
  // The open map's events changed (an edit, an undo, another map opened).
  void eventsChanged();
  // Undo or redo became possible or impossible.
  void historyChanged();
  void moveMessageChanged(const QString& text);

 private:
  struct CachedMap {
    nlohmann::ordered_json plain;
    // The events with the ghosts folded in; null when the map has no ghosts
    // (its plain events are what is shown).
    nlohmann::ordered_json shown;
    maps::FoldedGhosts folded;  // the ghosts folded into `shown`
    // Shared with the canvas while the map is open: tools edit it in place.
    std::shared_ptr<maps::LayerGrid> layers;
    bool hasTable = false;
    QString decodeError;
  };

  void readInfos();
  void rebuildTree();
  void openNow(const QString& file);
  void showMap(const QString& file, const std::shared_ptr<CachedMap>& entry);
  void showArea(const QString& message);
  std::shared_ptr<CachedMap> decode(const QString& file, nlohmann::ordered_json plain,
                                    const std::vector<const std::string*>* rows = nullptr);
  static nlohmann::ordered_json plainWithoutRows(const yaml::YamlDocument& doc,
                                                 std::vector<const std::string*>& rows, bool& tooLarge);
  void updateHeader();
  // The open map's tileset record as the canvas draws it (VX: its passages; null when none).
  const nlohmann::ordered_json* currentTileset() const;
  // Folds the ghosts of `entry`'s events into their masters (see shownEvents).
  static void foldGhosts(CachedMap& entry);
  void setMapDirty(bool dirty);
  void setInfosDirty(bool dirty);
  void emitDirty(bool wasDirty);

  void saveMap(std::function<void(std::optional<QString> error)> done);
  void saveInfos(std::function<void(std::optional<QString> error)> done);
  // Sets `key` on the map's info, in the plain infos and (loaded) the document;
  // `viewState` writes MapInfos.yaml at once, as view state outside the history.
  void changeInfo(int64_t id, const char* key, const nlohmann::ordered_json& value, bool viewState,
                  std::function<void(std::optional<QString> error)> done);
  // The changes that set `key` on the map's info in the open MapInfos.yaml:
  // the one value when it is there, else the whole file.
  Result<std::vector<model::Change>> infoChanges(int64_t id, const char* key,
                                                 const nlohmann::ordered_json& value);
  void refreshUnsavedMarks();
  void writeNewInfos(std::function<void(std::optional<QString> error)> done);
  void onFold(int64_t id, bool expanded);
  void onMove(int64_t id, int64_t newParent, int64_t before);
  // Sets every field as one step of the history (held until the save); the error, if any.
  std::optional<QString> changeInfos(const std::vector<maps::MapInfoChange>& changes,
                                     const std::string& label);
  void onRename(const QString& name);
  void onFilesChanged(const QStringList& files);
  void reportError(const QString& text);
  int64_t currentId() const;
  // The canvas and the palette follow the open map and the project's tilesets.
  void readTilesets();
  rpg::Engine engine() const;
  void showOnCanvas();

  // Each part of the editing sets itself up once, from the constructor.
  void setupCanvasTools();  // maps_view_tools.cpp

 public:
  // The user's choice, kept with the preferences: the right button captures
  // map cells into the palette instead of erasing them.
  static constexpr const char* kTilesMimeType = "application/x-tavrel-tiles";
  static bool rightButtonCaptures();
  static void setRightButtonCaptures(bool captures);

 private:
  void setupEventLayer();  // maps_view_events.cpp
  void setupProperties();  // maps_view_properties.cpp
  void setupManagement();  // maps_view_manage.cpp

 protected:
  void keyPressEvent(QKeyEvent* event) override;  // maps_view_tools.cpp

 private:
  // ---- canvas tools (maps_view_tools.cpp)
  struct CanvasTools;  // the tile tools, the toolbar and the status bar
  std::shared_ptr<CanvasTools> tools_;
  // The canvas's tool and state follow the mode, tool and palette.
  void applyCanvasTool();
  void syncCanvasBars();
  void applySidebars();
  // Tile mode's Ctrl/Cmd+C and V: the stamp in hand to the system clipboard
  // and back; whether the key was taken.
  bool handleTileClipboardKey(QKeyEvent* event);

  // ---- event layer (maps_view_events.cpp)
  // Event mode's keys: copy, cut, paste, select all, delete, Escape; whether
  // the key was taken.
  bool handleEventKey(QKeyEvent* event);
  maps::EventTool* eventTool_ = nullptr;  // a child of the view
  EventListView* eventList_ = nullptr;
  QPointer<QDialog> eventEditor_;
  TemplatesState templatesState_ = TemplatesState::Absent;
  maps::TemplateStore templates_;
  quint64 templatesRead_ = 0;
  EventEditorOpener editorOpener_;
  void openEditorOn(const nlohmann::ordered_json& event, int page);
  void showEditorOn(const nlohmann::ordered_json& event, int page);
  bool editorPending_ = false;
  QMetaObject::Connection templateTarget_;

  // ---- whole maps (maps_view_manage.cpp)
  struct InfosScratch {
    yaml::YamlDocument document;
    bool create = false;  // no MapInfos.yaml yet: the edit creates it
  };
  Result<InfosScratch> infosScratch() const;
  // The changes that make the open MapInfos.yaml the scratch one: only the
  // entries that differ (or the file created whole, when there is none yet).
  void appendInfosChanges(std::vector<model::Change>& changes, InfosScratch& scratch) const;
  Status applyManagementEdit(model::Edit edit);
  Result<int64_t> addMap(int64_t id, int64_t parentId, const std::string& name, model::Change file,
                         const std::string& label);
  void removeMaps(const std::vector<int64_t>& ids, const std::vector<std::string>& paths);
  void followFileSet();
  void updateManageTools();
  // Runs `then` once map `id` is the open map (opening it first when needed).
  void whenOpen(int64_t id, std::function<void()> then);

  // ---- map properties (maps_view_properties.cpp)
  QPointer<MapPropertiesDialog> propertiesDialog_;

  // ----
  Status applyStep(model::Edit edit, std::vector<std::string> selectionAfter);
  bool replayStep(bool forward);
  void refreshFromDocument();
  void dropGoneFromSelection();
  void refreshAfter(const std::vector<std::pair<std::string, model::NodePath>>& paths);
  void refreshEvents(const std::set<std::string>& keys);
  void refreshDirty();
  bool uncommitted_ = false;  // the canvas holds a stroke not yet in the document
  uint64_t stepCounter_ = 0;
  QStringList changedWhileOwn_;
  QString moveMessage_;
  ProjectModel* model_;
  QStringList mapFiles_;
  QString engineType_;
  QString initialFile_;
  std::function<void(const QString&)> reportError_;
  // Maps whose short tile table a stroke wrote whole, the user told.
  std::set<QString> toldRepaired_;
  // What the tree last left out (too deep), as logged.
  std::vector<std::string> treeRefused_;

  nlohmann::ordered_json infos_;  // plain MapInfos.yaml (null when absent or unreadable)
  InfosState infosState_ = InfosState::Absent;
  bool infosRead_ = false;
  std::map<QString, std::shared_ptr<CachedMap>> cache_;
  QString current_;  // the open map's file ("Map001.yaml"), empty when none
  std::shared_ptr<CachedMap> open_;
  std::optional<MapCanvasData> canvasData_;
  QString requested_;  // the latest map asked for
  quint64 loadToken_ = 0;
  bool loading_ = false;
  bool switching_ = false;
  bool mapDirty_ = false;
  bool infosDirty_ = false;
  bool ownEditsReported_ = false;  // holdsOwnEdits() as dirtyChanged last told it
  QString saveError_;
  Mode mode_ = Mode::Tiles;
  std::vector<std::string> selection_;
  // The selection around each step of the map's history: before and after.
  std::map<uint64_t, std::pair<std::vector<std::string>, std::vector<std::string>>> stepSelections_;
  QStringList ownWrites_;  // files we are writing: their notices refresh nothing
  int ownEdits_ = 0;

  MapTreeView* tree_;
  QStackedWidget* area_;
  QWidget* loadingPage_;
  QLabel* loadingLabel_;
  QLabel* areaMessage_;
  QWidget* mapPage_;
  QLineEdit* nameField_;
  QLabel* dirtyMark_;
  QToolButton* propertiesButton_;
  QLabel* parallaxLabel_;
  QLabel* bgmLabel_;
  QToolButton* tileModeButton_;
  QToolButton* eventModeButton_;
  QStackedWidget* paletteColumn_;
  maps::MapCanvas* canvas_ = nullptr;
  TilesetPalette* palette_ = nullptr;
  nlohmann::ordered_json tilesets_;    // plain Tilesets.yaml (null until read, or when unreadable)
  nlohmann::ordered_json vxPassages_;  // VX: {passages: the system's passages table}, or null
  bool tilesetsRead_ = false;
  QWidget* palettePlaceholder_;
  QWidget* eventListPlaceholder_;
  MapCanvasHost* canvasHost_;
};

}  // namespace tavrel::ui
