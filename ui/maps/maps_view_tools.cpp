/*
 * Connects the map canvas with its painting tools, toolbar, status bar, palette and keyboard.
 * Toolbar signals and key presses change shared values such as the chosen tool, the mode and the
 * active layer, and applyCanvasTool hands the resulting tool and flags to the canvas.
 * syncCanvasBars goes the other way and rebuilds what both bars show from the canvas and the view.
 * setupCanvasTools has to run before applyCanvasTool, which uses the tool set without testing for
 * it. Tile stamps also travel through the system clipboard, as text.
 */
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QSettings>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <functional>

#include "ui/maps/canvas_status_bar.h"
#include "ui/maps/canvas_toolbar.h"
#include "ui/maps/map_canvas.h"
#include "ui/maps/map_tree_view.h"
#include "ui/maps/maps_view.h"
#include "ui/maps/tileset_palette.h"
#include "ui/maps/tools/event_tool.h"
#include "ui/maps/tools/tile_tools.h"
#include "ui/shell/i18n.h"
#include "ui/shell/settings_view.h"
#include "ui/shell/shell_dialog_stack.h"

namespace tavrel::ui {

using maps::TileTool;

namespace {

// Hands the key presses of the view's children to a function first.
class KeyFilter : public QObject {
 public:
  KeyFilter(std::function<bool(QObject*, QKeyEvent*)> filter, QObject* parent)
      : QObject(parent), filter_(std::move(filter)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The type test comes first because it is what makes the cast to QKeyEvent valid. Returning
    // true stops the event before the watched widget sees it.
    return event->type() == QEvent::KeyPress && filter_(watched, static_cast<QKeyEvent*>(event));
  }

 private:
  std::function<bool(QObject*, QKeyEvent*)> filter_;
};

// Shift does not count as a command modifier, so Shift+Q still picks the pencil in tile mode.
bool withCommandModifier(const QKeyEvent* event) {
  return event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier);
}

// The key left of 1 or right of the left Shift on the keyboards people have:
// backslash, bar, backquote, tilde, §, ±, ², or those physical keys whatever
// they type.
bool isSidebarKey(const QKeyEvent* event) {
  // What the key types is tested first; the native codes below catch layouts on which the same
  // physical key types another character.
  switch (event->key()) {
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
    case Qt::Key_section:
    case Qt::Key_plusminus:
    case Qt::Key_twosuperior:
      return true;
    default:
      break;
  }
#if defined(Q_OS_MACOS)
  return event->nativeVirtualKey() == 0x32 || event->nativeVirtualKey() == 0x0A;  // grave, ISO section
#elif defined(Q_OS_WIN)
  return event->nativeScanCode() == 0x29 || event->nativeScanCode() == 0x56;  // grave, OEM 102
#else
  return event->nativeScanCode() == 49 || event->nativeScanCode() == 94;  // X11 keycodes: grave, LSGT
#endif
}

// Names the keys that the application-wide filter may take from a child widget. Ctrl+C and the
// like are turned down, so they reach keyPressEvent only if the focused child lets them through. A
// new plain shortcut in keyPressEvent needs an entry here too, or a child such as the tree may
// swallow it.
bool isViewKey(const QKeyEvent* event) {
  if (withCommandModifier(event)) return false;
  switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Q:
    case Qt::Key_W:
    case Qt::Key_E:
    case Qt::Key_R:
    case Qt::Key_T:
    case Qt::Key_F7:
    case Qt::Key_I:
    case Qt::Key_G:
    case Qt::Key_M:
    case Qt::Key_P:
      return true;
    default:
      return isSidebarKey(event);
  }
}

}  // namespace

// The tools hold a pointer to brush, so this object has to stay where it is: a copy's tools would
// still point at the first brush. The handlers in setupCanvasTools capture its raw pointer as
// well, and tools_ keeps it alive for them.
struct MapsView::CanvasTools {
  explicit CanvasTools(maps::MapCanvas* canvas)
      : canvas(canvas),
        pencil(canvas, &brush),
        rectangle(canvas, &brush),
        fill(canvas, &brush),
        eraser(canvas, &brush),
        shadow(canvas, &brush),
        region(canvas, &brush),
        pick(canvas, &brush) {}
  ~CanvasTools() {
    if (isTileTool(canvas->tool())) canvas->setTool(nullptr);
  }
  maps::PaintTool* tileTool() {
    // Indexed by the enum's value, so the order here has to follow the order of TileTool. A tool
    // added to one needs the same place in the other.
    maps::PaintTool* all[] = {&pencil, &rectangle, &fill, &eraser, &shadow, &region, &pick};
    return all[size_t(tool)];
  }
  bool isTileTool(const maps::CanvasTool* t) const {
    return t &&
           (t == &pencil || t == &rectangle || t == &fill || t == &eraser || t == &shadow || t == &region);
  }
  // The shadow pen and region mode need the shadow and region layer.
  bool hasShadowLayer() const {
    // kShadowLayer is an index, hence the strict comparison: index 3 needs at least 4 layers.
    return canvas->hasMap() && canvas->renderer().engine() == rpg::Engine::VxAce &&
           canvas->layers().layers.size() > size_t(maps::kShadowLayer);
  }

  maps::MapCanvas* canvas;
  maps::TileBrush brush;
  maps::PencilTool pencil;
  maps::RectangleTool rectangle;
  maps::FillTool fill;
  maps::EraserTool eraser;
  maps::ShadowTool shadow;
  maps::RegionTool region;
  maps::PickTool pick;
  // Kept while the view is in event mode, so a return to tile mode brings the same tool back.
  TileTool tool = TileTool::Pencil;
  int regionId = 1;
  bool sidebarsCollapsed = false;
  bool autoLayer = false;  // the layer follows the palette's pick (VX, VX Ace)
  // Both bars belong to canvasHost_ as their Qt parent; these pointers do not own them.
  maps::CanvasToolbar* toolbar = nullptr;
  maps::CanvasStatusBar* status = nullptr;
};

void MapsView::setupCanvasTools() {
  tools_ = std::make_shared<CanvasTools>(canvas_);
  CanvasTools* t = tools_.get();
  auto* hostLayout = qobject_cast<QVBoxLayout*>(canvasHost_->layout());
  t->toolbar = new maps::CanvasToolbar(canvasHost_);
  t->status = new maps::CanvasStatusBar(canvasHost_);
  // Index 0 puts the toolbar above what the host's layout already holds, and the status bar goes
  // below it.
  hostLayout->insertWidget(0, t->toolbar);
  hostLayout->addWidget(t->status);

  // The brush gets functions instead of values, so a later palette pick or region change needs no
  // update of the brush.
  t->brush.selection = [this] { return palette_->selection(); };
  t->brush.region = [t] { return t->regionId; };
  // The cursor shows the size of the block a stamp puts down.
  auto setSelection = [this, t](const maps::PaletteSelection& selection) {
    // An empty selection still gives a cursor of 1 by 1 cells.
    canvas_->state().paletteSelection = QSize(std::max(1, selection.cols), std::max(1, selection.rows));
    // With the automatic layer on, a palette pick also moves the active layer, worked out from the
    // block's tileId. The bars are synced at once because they show that layer.
    if (t->autoLayer && engine() != rpg::Engine::Xp) {
      canvas_->state().activeLayer = rpg::automaticLayer(engine(), selection.tileId);
      syncCanvasBars();
    }
    canvas_->stateChanged();
  };
  // The signal below reports later picks only, so this call brings the canvas in line with the
  // selection the palette has now.
  setSelection(palette_->selection());
  connect(palette_, &TilesetPalette::selectionChanged, this, setSelection);
  // A capture is stamped with the pencil, as the engines' editors do.
  t->brush.capture = [this, t, setSelection](const maps::PaletteSelection& block) {
    // setSelection is also called directly, so the cursor and the automatic layer follow even if
    // the palette sends no signal for this block. Running it twice gives the same state.
    palette_->setSelection(block);
    setSelection(block);
    t->tool = TileTool::Pencil;
    applyCanvasTool();
  };
  t->brush.rightButtonCaptures = [] { return rightButtonCaptures(); };

  connect(canvas_, &maps::MapCanvas::strokeCommitted, this,
          [this](const QRect& cells) { commitLayers(cells); });
  connect(canvas_, &maps::MapCanvas::layersEdited, this, [this] {
    markMapEdited();
    syncCanvasBars();
  });
  connect(canvas_, &maps::MapCanvas::hoveredCellChanged, this, &MapsView::syncCanvasBars);
  connect(canvas_, &maps::MapCanvas::zoomChanged, this, &MapsView::syncCanvasBars);
  connect(canvas_, &maps::MapCanvas::togglesChanged, this, &MapsView::syncCanvasBars);
  // The toolbar handlers below rely on this connection: they call applyCanvasTool themselves only
  // when the mode stays as it is, and otherwise leave it to setMode.
  connect(this, &MapsView::modeChanged, this, &MapsView::applyCanvasTool);
  connect(this, &MapsView::historyChanged, this, &MapsView::syncCanvasBars);
  connect(this, &MapsView::moveMessageChanged, this, &MapsView::syncCanvasBars);
  connect(this, &MapsView::mapOpened, this, [this, setSelection] {
    // The new map can have another engine or lack the shadow layer, so the automatic layer, the
    // sidebars and the tool are worked out again.
    setSelection(palette_->selection());
    applySidebars();
    applyCanvasTool();
  });
  connect(area_, &QStackedWidget::currentChanged, this, &MapsView::applySidebars);

  maps::CanvasToolbar* bar = t->toolbar;
  connect(bar, &maps::CanvasToolbar::sidebarsToggled, this, [this, t] {
    t->sidebarsCollapsed = !t->sidebarsCollapsed;
    applySidebars();
  });
  connect(bar, &maps::CanvasToolbar::toolChosen, this, [this, t](TileTool tool) {
    t->tool = tool;
    applyCanvasTool();
  });
  connect(bar, &maps::CanvasToolbar::regionChosen, this, [this, t](int region) {
    t->regionId = region;
    syncCanvasBars();
  });
  connect(bar, &maps::CanvasToolbar::autoLayerChosen, this, [this, t, setSelection] {
    // The flag has to be set before setSelection runs, because setSelection tests it to decide
    // whether the present palette block chooses the layer.
    t->autoLayer = true;
    setSelection(palette_->selection());
    if (mode_ != Mode::Tiles)
      setMode(Mode::Tiles);
    else
      applyCanvasTool();
  });
  connect(bar, &maps::CanvasToolbar::layerChosen, this, [this, t](int layer) {
    // Turned off first, or the next palette pick would override the layer chosen by hand.
    t->autoLayer = false;
    canvas_->state().activeLayer = layer;
    // Choosing a layer is choosing to paint it.
    if (mode_ != Mode::Tiles)
      setMode(Mode::Tiles);
    else
      applyCanvasTool();
  });
  connect(bar, &maps::CanvasToolbar::eventLayerChosen, this, [this] { setMode(Mode::Events); });
  // The toggles live in the canvas, and this handler and those below flip the value found there.
  // The keyboard shortcuts do the same, so both ways agree, and togglesChanged brings the bars up
  // to date.
  connect(bar, &maps::CanvasToolbar::layerVisibilityToggled, this,
          [this](int layer) { canvas_->setLayerVisible(layer, !canvas_->toggles().layers[layer]); });
  connect(bar, &maps::CanvasToolbar::eventsVisibilityToggled, this,
          [this] { canvas_->setEventsVisible(!canvas_->toggles().events); });
  connect(bar, &maps::CanvasToolbar::dimToggled, this,
          [this] { canvas_->setDimInactive(!canvas_->toggles().dimInactive); });
  connect(bar, &maps::CanvasToolbar::gridToggled, this,
          [this] { canvas_->setGridVisible(!canvas_->toggles().grid); });
  connect(bar, &maps::CanvasToolbar::routesToggled, this,
          [this] { canvas_->setRoutesVisible(!canvas_->toggles().routes); });
  connect(bar, &maps::CanvasToolbar::passabilityToggled, this,
          [this] { canvas_->setPassabilityVisible(!canvas_->toggles().passability); });
  connect(bar, &maps::CanvasToolbar::parallaxToggled, this,
          [this] { canvas_->setParallaxVisible(!canvas_->toggles().parallax); });
  connect(bar, &maps::CanvasToolbar::undoClicked, this, [this] { undo(); });
  connect(bar, &maps::CanvasToolbar::redoClicked, this, [this] { redo(); });
  connect(bar, &maps::CanvasToolbar::zoomOutClicked, canvas_, &maps::MapCanvas::zoomOut);
  connect(bar, &maps::CanvasToolbar::zoomResetClicked, canvas_, &maps::MapCanvas::resetZoom);
  connect(bar, &maps::CanvasToolbar::zoomInClicked, canvas_, &maps::MapCanvas::zoomIn);
  connect(&Localisation::instance(), &Localisation::languageChanged, this, [t] {
    t->toolbar->retranslate();
    t->status->retranslate();
  });

  // The view's keys work wherever the focus is inside it (the tree would
  // take letters for its search, Tab for moving the focus), but never in a
  // text field.
  qApp->installEventFilter(new KeyFilter(
      [this](QObject* watched, QKeyEvent* event) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // The filter is installed on the application and sees other windows' keys too, so it
        // narrows them to the view's descendants. The view itself is left out because it gets its
        // own key presses in the normal way.
        if (!widget || widget == this || !isAncestorOf(widget) || !isVisible() || !isViewKey(event))
          return false;
        // keyPressEvent is called by hand to learn whether it has a use for the key. Clearing the
        // accepted flag first makes the answer readable: if the flag is set afterwards, the key
        // was used and the child must not get it.
        event->ignore();
        keyPressEvent(event);
        if (event->isAccepted()) return true;
        event->accept();  // as the widget would have received it
        return false;
      },
      this));
  applyCanvasTool();
}

// Turns the mode and the chosen tool into canvas state. Call it after changing either of them,
// since setting t->tool alone leaves the canvas with the old tool.
void MapsView::applyCanvasTool() {
  CanvasTools* t = tools_.get();
  const bool tiles = mode_ == Mode::Tiles;
  maps::CanvasState& state = canvas_->state();
  state.mode = tiles ? maps::CanvasMode::Tile : maps::CanvasMode::Event;
  // A map without the shadow and region layer has no use for their tools.
  if ((t->tool == TileTool::Shadow || t->tool == TileTool::Region) && !t->hasShadowLayer())
    t->tool = TileTool::Pencil;
  // Both flags are false in event mode, even while t->tool still remembers the eraser or the
  // region tool.
  state.eraser = tiles && t->tool == TileTool::Eraser;
  state.regionMode = tiles && t->tool == TileTool::Region;
  canvas_->setTool(tiles ? static_cast<maps::CanvasTool*>(t->tileTool()) : eventTool_);
  canvas_->stateChanged();
  syncCanvasBars();
}

// Builds both bar states from scratch on each call, so a caller need not say what changed. Before
// the tools exist it does nothing.
void MapsView::syncCanvasBars() {
  CanvasTools* t = tools_.get();
  if (!t) return;
  const maps::CanvasState& state = canvas_->state();
  maps::CanvasToolbarState bar;
  bar.mode = state.mode;
  bar.tool = t->tool;
  bar.activeLayer = state.activeLayer;
  bar.toggles = canvas_->toggles();
  bar.zoom = canvas_->zoom();
  bar.canUndo = canUndo();
  bar.canRedo = canRedo();
  bar.sidebarsCollapsed = t->sidebarsCollapsed;
  bar.shadowLayer = t->hasShadowLayer();
  bar.region = t->regionId;
  bar.offersAutoLayer = engine() != rpg::Engine::Xp;
  if (!bar.offersAutoLayer) t->autoLayer = false;  // XP's editor has no such choice
  bar.autoLayer = t->autoLayer;
  const maps::Json& map = canvas_->renderer().map();
  // A parallax name made of spaces alone counts as no parallax.
  if (auto it = map.find("parallax_name"); canvas_->hasMap() && it != map.end() && it->is_string())
    bar.hasParallax = !QString::fromStdString(it->get<std::string>()).trimmed().isEmpty();
  t->toolbar->setState(bar);

  maps::CanvasStatus status;
  const maps::LayerGrid& grid = canvas_->layers();
  if (canvas_->hasMap()) {
    status.width = grid.width;
    status.height = grid.height;
  }
  status.mode = state.mode;
  status.activeLayer = state.activeLayer;
  status.hovered = canvas_->hasMap() ? state.hoveredCell : std::nullopt;
  if (status.hovered && state.mode == maps::CanvasMode::Tile) {
    // The casts turn a negative index into a huge one, so the three upper bounds below also catch
    // values under 0. Outside the grid tileId keeps its default.
    const size_t layer = size_t(state.activeLayer), x = size_t(status.hovered->x()),
                 y = size_t(status.hovered->y());
    if (layer < grid.layers.size() && y < grid.layers[layer].size() && x < grid.layers[layer][y].size())
      status.tileId = grid.layers[layer][y][x];
    status.traits = canvas_->renderer().traitsAt(status.hovered->x(), status.hovered->y());
  }
  status.moveMessage = moveMessage_;
  // map is const, and [] on a missing key is undefined there. hasParallax is true only after find
  // has seen a string under this key.
  if (bar.hasParallax) status.parallax = QString::fromStdString(map["parallax_name"].get<std::string>());
  t->status->setStatus(status);
}

void MapsView::applySidebars() {
  if (!tools_) return;
  // Collapsed only while a map shows: the tree is how another one is opened.
  const bool hide = tools_->sidebarsCollapsed && area_->currentWidget() == mapPage_;
  tree_->setVisible(!hide);
  paletteColumn_->setVisible(!hide);
  syncCanvasBars();
}

// The order matters: text fields and dialogs come first, then the keys of the current mode, then
// the plain shortcuts, and SectionView gets what is left. The mode's handlers must stay above the
// modifier test, or Ctrl+C would not reach the tile clipboard.
void MapsView::keyPressEvent(QKeyEvent* event) {
  // Keys are typing in a text field, and belong to a dialog while one is open.
  if (DialogStack::instance().size() > 0 || maps::focusInTextInput() || !tools_)
    return SectionView::keyPressEvent(event);
  if (mode_ == Mode::Events && handleEventKey(event)) return event->accept();
  if (mode_ == Mode::Tiles && handleTileClipboardKey(event)) return event->accept();
  if (withCommandModifier(event)) return SectionView::keyPressEvent(event);
  CanvasTools* t = tools_.get();
  const int key = event->key();
  if (key == Qt::Key_Tab) {
    // In a combo box Tab is left to the base class, so it does not switch the mode there.
    if (qobject_cast<QComboBox*>(QApplication::focusWidget())) return SectionView::keyPressEvent(event);
    setMode(mode_ == Mode::Tiles ? Mode::Events : Mode::Tiles);
    return event->accept();
  }
  if (isSidebarKey(event)) {
    t->sidebarsCollapsed = !t->sidebarsCollapsed;
    applySidebars();
    return event->accept();
  }
  if (mode_ == Mode::Tiles &&
      (key == Qt::Key_Q || key == Qt::Key_W || key == Qt::Key_E || key == Qt::Key_R)) {
    t->tool = key == Qt::Key_Q   ? TileTool::Pencil
              : key == Qt::Key_W ? TileTool::Rectangle
              : key == Qt::Key_E ? TileTool::Fill
                                 : TileTool::Eraser;
    applyCanvasTool();
    return event->accept();
  }
  if (mode_ == Mode::Tiles && key == Qt::Key_I) {
    t->tool = TileTool::Pick;
    applyCanvasTool();
    return event->accept();
  }
  // On a map without the shadow layer T and F7 fall through to the base class, and the present
  // tool stays.
  if (mode_ == Mode::Tiles && (key == Qt::Key_T || key == Qt::Key_F7) && t->hasShadowLayer()) {
    t->tool = key == Qt::Key_T ? TileTool::Shadow : TileTool::Region;
    applyCanvasTool();
    return event->accept();
  }
  const maps::ViewToggles& toggles = canvas_->toggles();
  if (key == Qt::Key_G) {
    canvas_->setGridVisible(!toggles.grid);
    return event->accept();
  }
  if (key == Qt::Key_M) {
    canvas_->setRoutesVisible(!toggles.routes);
    return event->accept();
  }
  if (key == Qt::Key_P) {
    canvas_->setPassabilityVisible(!toggles.passability);
    return event->accept();
  }
  SectionView::keyPressEvent(event);
}

bool MapsView::rightButtonCaptures() {
  // The setting is read afresh on each call, so a change counts from the next question on. It is
  // off until it has been set.
  return QSettings().value(QString::fromLatin1(ui::kRightButtonCapturesKey), false).toBool();
}

void MapsView::setRightButtonCaptures(bool captures) {
  QSettings().setValue(QString::fromLatin1(ui::kRightButtonCapturesKey), captures);
}

bool MapsView::handleTileClipboardKey(QKeyEvent* event) {
  // Takes Ctrl or Meta with C or V, without Shift or Alt. The result says whether the key is used
  // up, not whether something was copied or pasted.
  if (!event->modifiers().testFlag(Qt::ControlModifier) && !event->modifiers().testFlag(Qt::MetaModifier))
    return false;
  if (event->modifiers().testFlag(Qt::ShiftModifier) || event->modifiers().testFlag(Qt::AltModifier))
    return false;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (event->key() == Qt::Key_C) {
    // The stamp in hand, a capture of the map or a palette block, goes to the
    // system clipboard: another map or another window pastes it.
    const maps::PaletteSelection block = palette_->selection();
    // The clipboard takes ownership of this object, so it is not deleted here. The same text goes
    // in twice, under the view's own type and as plain text, so a stamp can also pass through a
    // text editor.
    auto* data = new QMimeData;
    const QByteArray text = QByteArray::fromStdString(maps::stampToText(block));
    data->setData(QString::fromLatin1(kTilesMimeType), text);
    data->setText(QString::fromLatin1(text));
    clipboard->setMimeData(data);
    return true;
  }
  if (event->key() == Qt::Key_V) {
    const QMimeData* data = clipboard->mimeData();
    if (!data) return true;
    // The view's own type wins over plain text when the clipboard holds both.
    const QByteArray text = data->hasFormat(QString::fromLatin1(kTilesMimeType))
                                ? data->data(QString::fromLatin1(kTilesMimeType))
                                : data->text().toUtf8();
    auto block = maps::stampFromText(std::string_view(text.constData(), size_t(text.size())));
    // A pasted stamp takes the path of a capture: it becomes the palette's selection and the
    // pencil is chosen. Text that is no stamp changes nothing.
    if (block && tools_->brush.capture) tools_->brush.capture(*block);
    return true;
  }
  return false;
}

}  // namespace tavrel::ui
