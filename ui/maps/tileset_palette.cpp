/*
 * Shows the current tileset as a grid of cells and turns presses and drags over it into a
 * selection, announced through selectionChanged. setTileset and setTab settle what is in view,
 * loadSheets asks the project assets for the sheets it needs, and finishLoad stores each image and
 * resizes the canvas, which paints from view_, selection_ and sheets_. Nothing is requested until
 * both a project and a tileset have been given. Every request remembers the generation_ it started
 * under, so answers that arrive after a reset or a tab change are dropped. requested_ prevents
 * asking twice for a slot, while inFlight_ drives the loading row.
 */
#include "ui/maps/tileset_palette.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/assets/project_assets.h"
#include "ui/maps/model/tiles.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"
#include "ui/shell/shell_spinner.h"
#include "ui/shell/theme.h"

namespace tavrel::ui {

using maps::PaletteSubTab;
using maps::PaletteTab;

namespace {

constexpr int kCell = maps::kTileSize;
constexpr int kWidth = maps::kPaletteColumns * kCell;
// int() cuts the alpha to a whole number: 0.12 * 255 = 30.6 gives 30. These three colours stay the
// same in both themes, unlike the fills below.
const QColor kGridColor(148, 163, 184, int(0.12 * 255));
const QColor kSeparatorColor(148, 163, 184, int(0.35 * 255));
const QColor kCrossColor(148, 163, 184, int(0.4 * 255));
// An entry without its sheet (and the empty tile), and an XP autotile without
// its sheet: slate squares, light ones in the light theme.
QColor missingEntryColour() {
  // The theme is asked on each call, so the repaint that follows a theme change is enough to pick
  // up the new colour.
  return Theme::instance().mode() == ThemeMode::Light ? QColor(0xe2, 0xe8, 0xf0) : QColor(0x1e, 0x29, 0x3b);
}
QColor missingAutotileColour() {
  return Theme::instance().mode() == ThemeMode::Light ? QColor(0xf1, 0xf5, 0xf9) : QColor(0x0f, 0x17, 0x2a);
}

// The order here is the order of the buttons. A value left out would get no button, and the at()
// look-ups in tabButton(), subTabButton() and headerText() would throw for it.
const PaletteTab kTabs[] = {PaletteTab::A, PaletteTab::B, PaletteTab::C, PaletteTab::D, PaletteTab::E};
const PaletteSubTab kSubTabs[] = {PaletteSubTab::All, PaletteSubTab::A1, PaletteSubTab::A2,
                                  PaletteSubTab::A3,  PaletteSubTab::A4, PaletteSubTab::A5};

QString q(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace

// The drawing surface inside the scroll area: one 256 px wide picture of the
// current view, and the pointer's presses and drags over it.
class TilesetPalette::Canvas : public QWidget {
 public:
  explicit Canvas(TilesetPalette* owner) : QWidget(owner), owner_(owner) {
    // Without tracking, moves arrive only while a button is held, which is all a drag needs.
    setMouseTracking(false);
    // Sheets that are not loaded leave parts of the picture undrawn, so Qt has to clear the
    // background before each paint.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
  }

  // Must run whenever the view or a sheet changes, because the row count depends on both. The
  // repaint is asked for even at an unchanged size: two tabs can be equally tall and still show
  // different tiles.
  void resizeToView() {
    const QSize size(kWidth, owner_->rowsInView() * kCell);
    if (size != this->size()) setFixedSize(size);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    // The pressed cell stays the fixed corner of the block. The press itself already selects that
    // one cell, and each later move selects again from press_ to the cell under the pointer.
    const QPoint cell = cellAt(event->position());
    press_ = cell;
    dragging_ = true;
    owner_->pick(cell.x(), cell.y(), cell.x(), cell.y());
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint cell = cellAt(event->position());
    owner_->pick(press_.x(), press_.y(), cell.x(), cell.y());
  }
  // Nothing is left to commit here, since the selection was updated with every move; only the drag
  // ends.
  void mouseReleaseEvent(QMouseEvent*) override { dragging_ = false; }
  void leaveEvent(QEvent*) override { dragging_ = false; }

 private:
  // From the displayed size to the picture's own, clamped into the grid.
  QPoint cellAt(const QPointF& pos) const {
    // std::clamp needs an upper bound that is not below the lower one, so the view must have at
    // least one row here.
    const int rows = owner_->rowsInView();
    const double sx = width() > 0 ? double(kWidth) / width() : 1.0;
    const double sy = height() > 0 ? double(rows * kCell) / height() : 1.0;
    // Positions outside the picture land on its nearest edge cell, so a drag past the border keeps
    // selecting. With 32 px cells and a widget twice the picture's width, x = 100 becomes 50 and
    // falls in column 1.
    const int col = std::clamp(int(pos.x() * sx) / kCell, 0, maps::kPaletteColumns - 1);
    const int row = std::clamp(int(pos.y() * sy) / kCell, 0, rows - 1);
    return {col, row};
  }

  void drawEntries(QPainter& p, const std::vector<maps::AutotileEntry>& entries) const {
    // Entries fill rows of eight: entry 10 lands in column 2, row 1. Each one names its own sheet,
    // so a row can mix loaded sheets with placeholders for those still missing.
    for (size_t i = 0; i < entries.size(); ++i) {
      const QRect cell(int(i % 8) * kCell, int(i / 8) * kCell, kCell, kCell);
      const QImage sheet = owner_->sheet(q(entries[i].category));
      if (sheet.isNull())
        p.fillRect(cell, missingEntryColour());
      else
        p.drawImage(cell, sheet, QRect(entries[i].srcX, entries[i].srcY, kCell, kCell));
    }
  }

  void drawSeparator(QPainter& p, int y) const {
    p.setPen(QPen(kSeparatorColor, 2));
    p.drawLine(0, y, kWidth, y);
  }

  TilesetPalette* owner_;
  QPoint press_;
  bool dragging_ = false;
};

void TilesetPalette::Canvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.setRenderHint(QPainter::Antialiasing, false);
  // Drawn at the picture's own size; a larger widget scales it up.
  const int rows = owner_->rowsInView();
  // Everything below is drawn in picture coordinates; cellAt() undoes this same scaling for the
  // pointer, so the two must change together.
  p.scale(double(width()) / kWidth, double(height()) / (rows * kCell));
  const maps::PaletteView& view = owner_->view_;

  // Tile 0 is the empty tile: picking it erases. It has a look of its own,
  // whatever the sheet holds at that place.
  auto drawEraserCell = [&p] {
    p.fillRect(QRect(0, 0, kCell, kCell), missingEntryColour());
    p.setPen(QPen(kCrossColor, 1));
    p.drawLine(8, 8, 24, 24);
    p.drawLine(24, 8, 8, 24);
  };
  // XP layout: row 0 holds the empty tile and then the seven autotiles in columns 1 to 7, each
  // previewed by the top left cell of its sheet. The tileset itself starts at row 1, which is why
  // it is drawn one cell down.
  if (view.xp) {
    drawEraserCell();
    for (int k = 0; k < 7; ++k) {
      const QRect cell((k + 1) * kCell, 0, kCell, kCell);
      const QImage sheet = owner_->sheet(QStringLiteral("xp_autotile_%1").arg(k));
      if (sheet.isNull())
        p.fillRect(cell, missingAutotileColour());
      else
        p.drawImage(cell, sheet, QRect(0, 0, kCell, kCell));
    }
    const QImage tiles = owner_->sheet(QStringLiteral("xp_tileset"));
    if (!tiles.isNull()) p.drawImage(QPoint(0, kCell), tiles, QRect(0, 0, kWidth, tiles.height()));
  } else if (view.tab == PaletteTab::A) {
    if (view.subTab == PaletteSubTab::A5) {
      const QImage a5 = owner_->sheet(QStringLiteral("A5"));
      if (!a5.isNull()) p.drawImage(QPoint(0, 0), a5, QRect(0, 0, kWidth, 16 * kCell));
    } else {
      // In the All view the autotile entries have the 16 rows above A5, so A5 is drawn from row 16
      // on. Under a single sub-tab the entries stand alone.
      drawEntries(p, maps::autotileEntriesOf(view.subTab));
      if (view.subTab == PaletteSubTab::All) {
        const QImage a5 = owner_->sheet(QStringLiteral("A5"));
        if (!a5.isNull()) p.drawImage(QPoint(0, 16 * kCell), a5, QRect(0, 0, kWidth, 16 * kCell));
      }
    }
  } else {
    const QImage sheet = owner_->sheet(q(maps::tabName(view.tab)));
    if (!sheet.isNull()) {
      // These sheets are two palettes wide. The left half fills rows 0 to 15 and the right half
      // goes beneath it, so the sheet's column 9, row 0 appears at column 1, row 16.
      p.drawImage(QPoint(0, 0), sheet, QRect(0, 0, kWidth, 16 * kCell));
      p.drawImage(QPoint(0, 16 * kCell), sheet, QRect(kWidth, 0, kWidth, 16 * kCell));
    }
    // Painted after the sheet so that it covers whatever the sheet has in its first cell.
    if (view.tab == PaletteTab::B) drawEraserCell();
  }

  const int height = rows * kCell;
  p.setPen(QPen(kGridColor, 1));
  for (int x = 0; x <= kWidth; x += kCell) p.drawLine(x, 0, x, height);
  for (int y = 0; y <= height; y += kCell) p.drawLine(0, y, kWidth, y);
  // The heavier line marks where the picture changes source: below the XP autotile row, or at row
  // 16 between the two halves of a sheet or between the autotiles and A5. A single sub-tab of A
  // has no such seam.
  if (view.xp)
    drawSeparator(p, kCell);
  else if (view.tab != PaletteTab::A || view.subTab == PaletteSubTab::All)
    drawSeparator(p, 16 * kCell);

  const maps::PaletteSelection& s = owner_->selection_;
  // A selection is outlined only in the view it was made in, so switching tabs never marks an
  // unrelated cell at the same coordinates. A captured selection is not outlined at all.
  const bool shown =
      !s.captured &&
      (view.xp || (s.tab == view.tab && (view.tab != PaletteTab::A || s.subTab == view.subTab)));
  if (shown) {
    QColor accent = Theme::instance().colors().accent;
    const QRect box(s.col * kCell, s.row * kCell, s.cols * kCell, s.rows * kCell);
    QColor fill = accent;
    fill.setAlphaF(0.25f);
    p.fillRect(box, fill);
    p.setPen(QPen(accent, 2));
    // The box is drawn 1 px inside its cells because half of the 2 px pen falls on either side of
    // the line; otherwise the outline would spill into the neighbouring cells.
    p.drawRect(box.adjusted(1, 1, -1, -1));
  }
}

// The order matters: retranslate(), updateLoading() and resizeToView() use the header, the labels
// and the canvas without checking them, so they come after every widget has been created.
TilesetPalette::TilesetPalette(QWidget* parent) : QWidget(parent) {
  selection_ = maps::initialSelection(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  buildHeader();
  layout->addWidget(title_);
  layout->addWidget(tabRow_);
  layout->addWidget(subTabRow_);

  loadingRow_ = new QWidget(this);
  auto* loading = new QHBoxLayout(loadingRow_);
  loading->setContentsMargins(4, 0, 4, 0);
  spinner_ = new ShellSpinner(14, loadingRow_);
  loadingLabel_ = new QLabel(loadingRow_);
  loading->addWidget(spinner_);
  loading->addWidget(loadingLabel_, 1);
  layout->addWidget(loadingRow_);

  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(false);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  canvas_ = new Canvas(this);
  scroll_->setWidget(canvas_);
  // Horizontal scrolling is switched off, so the area must hold the picture's full width or the
  // last columns could not be reached.
  scroll_->setMinimumWidth(kWidth + 2 * scroll_->frameWidth() + 14);
  layout->addWidget(scroll_, 1);

  tabFooter_ = new QLabel(this);
  selectionFooter_ = new QLabel(this);
  tabFooter_->setProperty("role", "muted");
  selectionFooter_->setProperty("role", "muted");
  layout->addWidget(tabFooter_);
  layout->addWidget(selectionFooter_);

  connect(&Localisation::instance(), &Localisation::languageChanged, this, [this] { retranslate(); });
  // Colours are read while painting, so a theme change needs a repaint and nothing else.
  connect(&Theme::instance(), &Theme::changed, canvas_, [this] { canvas_->update(); });
  retranslate();
  updateLoading();
  canvas_->resizeToView();
}

TilesetPalette::~TilesetPalette() = default;

// Tab buttons get their text here because their names are not translated; the sub-tab buttons stay
// blank until retranslate() fills them. Clicks go through the public setters, so a click and a
// call from code act alike.
void TilesetPalette::buildHeader() {
  title_ = new QLabel(this);
  title_->setProperty("role", "cardTitle");
  tabRow_ = new QWidget(this);
  tabRow_->setObjectName(QStringLiteral("paletteTabs"));
  auto* tabs = new QHBoxLayout(tabRow_);
  tabs->setContentsMargins(0, 0, 0, 0);
  tabs->setSpacing(2);
  for (const PaletteTab tab : kTabs) {
    auto* button = new QToolButton(tabRow_);
    button->setText(q(maps::tabName(tab)));
    button->setCheckable(true);
    button->setAutoRaise(true);
    connect(button, &QToolButton::clicked, this, [this, tab] { setTab(tab); });
    tabs->addWidget(button);
    tabButtons_[tab] = button;
  }
  tabs->addStretch(1);
  subTabRow_ = new QWidget(this);
  subTabRow_->setObjectName(QStringLiteral("paletteTabs"));
  auto* subs = new QHBoxLayout(subTabRow_);
  subs->setContentsMargins(0, 0, 0, 0);
  subs->setSpacing(2);
  for (const PaletteSubTab sub : kSubTabs) {
    auto* button = new QToolButton(subTabRow_);
    button->setCheckable(true);
    button->setAutoRaise(true);
    connect(button, &QToolButton::clicked, this, [this, sub] { setSubTab(sub); });
    subs->addWidget(button);
    subTabButtons_[sub] = button;
  }
  subs->addStretch(1);
}

void TilesetPalette::retranslate() {
  for (const auto& [sub, button] : subTabButtons_)
    button->setText(sub == PaletteSubTab::All ? ui::tr("palette.all") : q(maps::subTabName(sub)));
  loadingLabel_->setText(ui::tr("palette.loading"));
  updateHeader();
  updateFooter();
}

// Brings the header in line with view_ and tileset_. A tileset name that is absent, not a string
// or blank gives way to the translated default title.
void TilesetPalette::updateHeader() {
  title_->setVisible(view_.xp);
  tabRow_->setVisible(!view_.xp);
  subTabRow_->setVisible(!view_.xp && view_.tab == PaletteTab::A);
  QString name;
  if (tileset_)
    if (auto it = tileset_->find("name"); it != tileset_->end() && it->is_string())
      name = q(it->get<std::string>());
  title_->setText(name.trimmed().isEmpty() ? ui::tr("palette.mainTileset") : name);
  // A click toggles a checkable button by itself, so clicking the current tab would leave it
  // unchecked. Setting every button from view_ puts that right, which is why the setters come here
  // even when nothing changed.
  for (const auto& [tab, button] : tabButtons_) button->setChecked(tab == view_.tab);
  for (const auto& [sub, button] : subTabButtons_) button->setChecked(sub == view_.subTab);
}

void TilesetPalette::updateFooter() {
  // XP has one sheet and no tabs to name.
  tabFooter_->setVisible(!view_.xp);
  // Cleared for XP and not just hidden, because footerText() tells by the empty text that there is
  // no tab line.
  tabFooter_->setText(view_.xp ? QString() : ui::tr("palette.tab", {{"tab", q(maps::tabName(view_.tab))}}));
  selectionFooter_->setText(ui::tr("palette.selection", {{"cols", selection_.cols},
                                                         {"rows", selection_.rows},
                                                         {"col", selection_.col},
                                                         {"row", selection_.row}}));
}

void TilesetPalette::updateLoading() {
  loadingRow_->setVisible(isLoading());
}

// For XP this is the tileset's title, for the others the tab and, on tab A, the sub-tab, such as
// \"A / A2\".
QString TilesetPalette::headerText() const {
  if (view_.xp) return title_->text();
  QStringList parts;
  parts << q(maps::tabName(view_.tab));
  if (view_.tab == PaletteTab::A) parts << subTabButtons_.at(view_.subTab)->text();
  return parts.join(QStringLiteral(" / "));
}

QString TilesetPalette::footerText() const {
  if (tabFooter_->text().isEmpty()) return selectionFooter_->text();
  return tabFooter_->text() + QLatin1Char('\n') + selectionFooter_->text();
}

QWidget* TilesetPalette::canvas() const {
  return canvas_;
}

QToolButton* TilesetPalette::tabButton(PaletteTab tab) const {
  return tabButtons_.at(tab);
}

QToolButton* TilesetPalette::subTabButton(PaletteSubTab subTab) const {
  return subTabButtons_.at(subTab);
}

// A null image stands for a slot that was never asked for, is still loading or failed; callers
// test isNull() and draw a placeholder or nothing.
QImage TilesetPalette::sheet(const QString& slot) const {
  auto it = sheets_.find(slot);
  return it == sheets_.end() ? QImage() : it->second;
}

// Only XP depends on the height of a loaded sheet. It counts as 0 until the sheet arrives, so the
// canvas has to be resized again once it does.
int TilesetPalette::rowsInView() const {
  return maps::paletteRows(view_, view_.xp ? sheet(QStringLiteral("xp_tileset")).height() : 0);
}

void TilesetPalette::setProject(ProjectModel* model) {
  // The connection to the former model goes first, or its projectChanged would still wipe the
  // sheets loaded for the new one.
  if (projectConnection_) disconnect(projectConnection_);
  model_ = model;
  // Nothing is loaded until the palette is told the tileset of the new
  // project: the old one's sheets (or the wrong engine's default ones) would
  // only fill the log with files that were never asked for.
  if (model)
    projectConnection_ = connect(model, &ProjectModel::projectChanged, this, [this] {
      resetSheets();
      tileset_.reset();
      told_ = false;
      reportedMissing_.clear();
    });
  resetSheets();
  tileset_.reset();
  told_ = false;
  reportedMissing_.clear();
}

void TilesetPalette::setTileset(const nlohmann::ordered_json* record, rpg::Engine engine) {
  // Taken before view_ is replaced, to tell whether the engine family changes. Within one family
  // the tab and the selection survive, so moving between maps keeps the user's place.
  const bool wasXp = view_.xp;
  if (record)
    tileset_ = *record;
  else
    tileset_.reset();
  engine_ = engine;
  told_ = true;
  const bool xp = maps::usesXpRules(engine, record);
  // Slot names such as \"A1\" are the same for every tileset. Unless requested_ is emptied first,
  // loadSheets() would take the new tileset's sheets for ones already asked for.
  resetSheets();
  if (xp != wasXp) {
    // The other engine family has other cells: start over at its first one.
    view_ = maps::PaletteView{.xp = xp};
    selection_ = maps::initialSelection(xp);
    updateHeader();
    updateFooter();
    canvas_->resizeToView();
    Q_EMIT selectionChanged(selection_);
  } else {
    updateHeader();
  }
  // Comes last, since which slots are loaded depends on the view_ settled above.
  loadSheets();
}

// Sends no selectionChanged, so a listener may hand a selection back without starting a loop. It
// does not switch the tab either; the outline shows once the matching view is open.
void TilesetPalette::setSelection(const maps::PaletteSelection& selection) {
  selection_ = selection;
  updateFooter();
  canvas_->update();
}

void TilesetPalette::setTab(PaletteTab tab) {
  if (view_.xp) return;
  if (tab != view_.tab) {
    view_.tab = tab;
    // Loads for the tab left behind are not wanted any more.
    ++generation_;
    // Unfinished slots are forgotten so that coming back asks for them again, while finished ones
    // stay. With A2 loaded and A4 still running, a switch to B and back to A requests A4 but not
    // A2.
    for (const QString& slot : inFlight_) requested_.erase(slot);
    inFlight_.clear();
  }
  updateHeader();
  canvas_->resizeToView();
  selection_ = maps::firstCellSelection(view_);
  updateFooter();
  Q_EMIT selectionChanged(selection_);
  loadSheets();
}

// Starts no loads: tab A requests all five of its sheets at once, whichever sub-tab is open.
void TilesetPalette::setSubTab(PaletteSubTab subTab) {
  if (view_.xp || view_.tab != PaletteTab::A) return;
  view_.subTab = subTab;
  updateHeader();
  canvas_->resizeToView();
  // Back to the top, where the newly selected first cell is.
  scroll_->ensureVisible(0, 0);
  selection_ = maps::firstCellSelection(view_);
  updateFooter();
  Q_EMIT selectionChanged(selection_);
}

void TilesetPalette::pick(int pressCol, int pressRow, int col, int row) {
  const maps::PaletteSelection next = maps::paletteSelect(view_, rowsInView(), pressCol, pressRow, col, row);
  // Moves within one cell give the same selection, so listeners hear only of real changes.
  if (next == selection_) return;
  selection_ = next;
  updateFooter();
  canvas_->update();
  Q_EMIT selectionChanged(selection_);
}

// Running loads are not stopped. Raising generation_ makes their callbacks return early, so none
// of them can put an old image into the emptied sheets_.
void TilesetPalette::resetSheets() {
  ++generation_;
  sheets_.clear();
  requested_.clear();
  inFlight_.clear();
  updateLoading();
  canvas_->resizeToView();
}

void TilesetPalette::loadSheets() {
  if (!model_ || !told_) return;
  const nlohmann::ordered_json* record = tileset_ ? &*tileset_ : nullptr;
  if (view_.xp) {
    const QString tilesetSlot = QStringLiteral("xp_tileset");
    const std::string name = maps::xpTilesetName(record);
    // insert().second is true only for a slot not asked for before, so calling this again starts
    // just what is lacking. inFlight_ is filled before the request, so finishLoad() finds the slot
    // there however soon the answer comes.
    if (!name.empty() && requested_.insert(tilesetSlot).second) {
      inFlight_.insert(tilesetSlot);
      const quint64 generation = generation_;
      ProjectAssets::of(model_)->tilesetSheet(q(name), QString(), this,
                                              [this, generation, tilesetSlot, name](const QImage& image) {
                                                if (generation != generation_) return;
                                                finishLoad(tilesetSlot, q(name), image);
                                              });
    }
    for (int kind = 0; kind < 7; ++kind) {
      const QString slot = QStringLiteral("xp_autotile_%1").arg(kind);
      const auto paths = maps::xpAutotilePaths(maps::xpAutotileName(record, kind));
      // An autotile the record does not name gives no paths; it is never requested and keeps its
      // placeholder.
      if (paths.empty() || !requested_.insert(slot).second) continue;
      inFlight_.insert(slot);
      const quint64 generation = generation_;
      const QString shown = q(paths.front());
      ProjectAssets::of(model_)->firstImage(paths, this,
                                            [this, generation, slot, shown](const QImage& image) {
                                              if (generation != generation_) return;
                                              finishLoad(slot, shown, image);
                                            });
    }
  } else if (view_.tab == PaletteTab::A) {
    for (const char* slot : {"A1", "A2", "A3", "A4", "A5"}) loadTilesetSlot(QString::fromLatin1(slot));
  } else {
    loadTilesetSlot(q(maps::tabName(view_.tab)));
  }
  updateLoading();
}

// Does nothing when the record gives neither a name nor a fallback, or when the slot was asked for
// already. The name kept for the log is the fallback only if there is no name of its own.
void TilesetPalette::loadTilesetSlot(const QString& slot) {
  const maps::SheetName names = maps::sheetNameForSlot(tileset_ ? &*tileset_ : nullptr, slot.toStdString());
  if (names.name.empty() && names.fallback.empty()) return;
  if (!requested_.insert(slot).second) return;
  inFlight_.insert(slot);
  const quint64 generation = generation_;
  const QString shown = q(names.name.empty() ? names.fallback : names.name);
  ProjectAssets::of(model_)->tilesetSheet(q(names.name), q(names.fallback), this,
                                          [this, generation, slot, shown](const QImage& image) {
                                            if (generation != generation_) return;
                                            finishLoad(slot, shown, image);
                                          });
}

// Callers check the generation first, so this sees only answers for the current one. A failed slot
// stays in requested_ and is not tried again until resetSheets().
void TilesetPalette::finishLoad(const QString& slot, const QString& name, const QImage& image) {
  inFlight_.erase(slot);
  // Said once per project: every map of a tileset would otherwise say it again.
  if (image.isNull() && !reportedMissing_.contains(name)) {
    reportedMissing_.insert(name);
    qWarning().noquote() << "Failed to load" << name;
  } else
    sheets_[slot] = image;
  updateLoading();
  // An XP sheet's height, and with it the number of rows, is known only now.
  canvas_->resizeToView();
}

}  // namespace tavrel::ui
