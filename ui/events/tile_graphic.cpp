/*
 * Lets an event page show a tile as its graphic. The field holds the current tile with a small
 * preview, and its button opens a dialog whose palette starts on that tile. A pick travels outward
 * through the chosen signals, from dialog to field to owner, and the field itself changes only
 * when setTile() is called. Sheet images arrive through a callback, so setTile() numbers its
 * requests and answers for an earlier tile are dropped. Tile 0 means no tile.
 */
#include "ui/events/tile_graphic.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "rpg/tile_model.h"
#include "ui/assets/project_assets.h"
#include "ui/maps/model/palette_model.h"
#include "ui/maps/model/render_rules.h"
#include "ui/maps/tileset_palette.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"

namespace tavrel::ui {

namespace {

constexpr int kPreview = 52;

// The pointer leads into the optional itself, so it is valid only while that optional lives and
// keeps its value; null means no tileset record.
const nlohmann::ordered_json* recordOf(const std::optional<nlohmann::ordered_json>& tileset) {
  return tileset ? &*tileset : nullptr;
}

}  // namespace

TileGraphicDialog::TileGraphicDialog(ProjectModel* model, rpg::Engine engine,
                                     const std::optional<nlohmann::ordered_json>& tileset, int tileId,
                                     QWidget* parent)
    : ShellDialog(parent), engine_(engine) {
  setWindowTitle(ui::tr("eventTiles.title"));
  setModal(true);
  resize(340, 560);
  auto* v = new QVBoxLayout(this);
  auto* title = new QLabel(ui::tr("eventTiles.title"), this);
  title->setProperty("role", "heading");
  v->addWidget(title);
  palette_ = new TilesetPalette(this);
  palette_->setProject(model);
  palette_->setTileset(recordOf(tileset), engine);
  // Sheet A holds no tile an event shows; XP has one sheet.
  if (engine != rpg::Engine::Xp) {
    // Each tab after B covers 256 IDs, so this relies on the enumerators following B in order:
    // tile 600 gives 600 / 256 = 2, two tabs after B. IDs outside 256 to 1023 open B.
    palette_->setTab(tileId >= 256 && tileId < 1024
                         ? maps::PaletteTab(int(maps::PaletteTab::B) + tileId / 256)
                         : maps::PaletteTab::B);
    palette_->tabButton(maps::PaletteTab::A)->setEnabled(false);
  }
  v->addWidget(palette_, 1);
  // The page's tile starts selected.
  if (maps::isEventTile(engine, tileId)) {
    const maps::PaletteView& view = palette_->view();
    // XP's sheet tiles start at ID 384, eight to a row, and the search stops just past the wanted
    // one: tile 400 gives 16 / 8 + 2 = 4, so rows 0 to 3 are searched.
    const int rows = view.xp ? (tileId - 384) / 8 + 2 : maps::paletteRows(view);
    bool found = false;
    for (int row = 0; row < rows && !found; ++row)
      for (int col = 0; col < maps::kPaletteColumns && !found; ++col)
        if (maps::paletteTileId(view, col, row) == tileId) {
          // The same cell is passed as both corners, which selects a single tile.
          palette_->setSelection(maps::paletteSelect(view, rows, col, row, col, row));
          found = true;
        }
  }
  info_ = new QLabel(this);
  info_->setProperty("role", "muted");
  info_->setWordWrap(true);
  v->addWidget(info_);
  auto* buttons = new QHBoxLayout();
  none_ = new QPushButton(ui::tr("eventTiles.noTile"), this);
  buttons->addWidget(none_);
  buttons->addStretch(1);
  auto* cancel = new QPushButton(ui::tr("eventTiles.cancel"), this);
  ok_ = new QPushButton(ui::tr("eventTiles.ok"), this);
  ok_->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(ok_);
  v->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // The dialog closes before it reports. WA_DeleteOnClose defers the deletion to the event loop,
  // so the object still exists for the emit.
  connect(none_, &QPushButton::clicked, this, [this] {
    accept();
    Q_EMIT chosen(0);
  });
  connect(ok_, &QPushButton::clicked, this, [this] {
    const auto tile = pickedTile();
    if (!tile) return;
    accept();
    Q_EMIT chosen(*tile);
  });
  connect(palette_, &TilesetPalette::selectionChanged, this, [this] { refresh(); });
  // The starting selection was made before selectionChanged was connected, so the OK button and
  // the info line need this first call.
  refresh();
}

std::optional<int> TileGraphicDialog::pickedTile() const {
  const maps::PaletteSelection& s = palette_->selection();
  // A captured selection is refused whatever its tileId says.
  if (s.captured || !maps::isEventTile(engine_, s.tileId)) return std::nullopt;
  return s.tileId;
}

void TileGraphicDialog::refresh() {
  const auto tile = pickedTile();
  ok_->setEnabled(tile.has_value());
  info_->setText(tile ? ui::tr("eventTiles.picked", {{"id", *tile}}) : ui::tr("eventTiles.notAllowed"));
}

TileGraphicField::TileGraphicField(ProjectModel* model, rpg::Engine engine,
                                   std::optional<nlohmann::ordered_json> tileset, QWidget* parent)
    : QWidget(parent), model_(model), engine_(engine), tileset_(std::move(tileset)) {
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(0, 0, 0, 0);
  preview_ = new QLabel(this);
  preview_->setObjectName(QStringLiteral("tilePreview"));
  preview_->setFixedSize(kPreview, kPreview);
  preview_->setAlignment(Qt::AlignCenter);
  preview_->setProperty("role", "muted");
  h->addWidget(preview_);
  auto* v = new QVBoxLayout();
  text_ = new QLabel(this);
  text_->setProperty("role", "muted");
  v->addWidget(text_);
  button_ = new QPushButton(ui::tr("eventTiles.choose"), this);
  button_->setToolTip(ui::tr("eventTiles.chooseTooltip"));
  v->addWidget(button_);
  h->addLayout(v, 1);
  connect(button_, &QPushButton::clicked, this, &TileGraphicField::choose);
  setTile(0);
}

void TileGraphicField::setTile(int tileId) {
  // An ID that events cannot show is stored as 0, so tile() returns either a usable tile or none.
  tile_ = maps::isEventTile(engine_, tileId) ? tileId : 0;
  // Counted up before the early returns below, so that choosing "none" also outdates a sheet still
  // on its way. Otherwise the old tile's image could appear after the field was cleared.
  const quint64 generation = ++generation_;
  preview_->setPixmap(QPixmap());
  preview_->setText(tile_ ? QString() : ui::tr("eventTiles.none"));
  text_->setText(tile_ ? ui::tr("eventTiles.picked", {{"id", tile_}}) : ui::tr("eventTiles.noneText"));
  if (!tile_ || !model_) return;
  auto source = rpg::tileSource(tile_, 0, engine_, recordOf(tileset_));
  // Without a plain sheet rectangle the preview stays blank, while the text beside it still names
  // the tile.
  if (!source || source->autotile) return;
  const rpg::SheetName names = rpg::sheetNameForSlot(recordOf(tileset_), source->slot);
  const QRect from(source->srcX, source->srcY, source->srcW, source->srcH);
  QPointer<TileGraphicField> guard(this);
  ProjectAssets::of(model_)->tilesetSheet(
      QString::fromStdString(names.name), QString::fromStdString(names.fallback), this,
      [guard, generation, from](const QImage& sheet) {
        // The guard is tested first because reading generation_ needs a living field. A null sheet
        // leaves the preview blank.
        if (!guard || generation != guard->generation_ || sheet.isNull()) return;
        // Nearest-neighbour, as the map shows its tiles.
        const QImage tile =
            sheet.copy(from).scaled(kPreview, kPreview, Qt::KeepAspectRatio, Qt::FastTransformation);
        // A QLabel shows one content at a time; the pixmap is set last so that it is what stays.
        guard->preview_->setText(QString());
        guard->preview_->setPixmap(QPixmap::fromImage(tile));
      });
}

void TileGraphicField::choose() {
  // One dialog at a time. The QPointer turns null once the closed dialog is deleted, which lets
  // the button open a new one.
  if (dialog_) return;
  dialog_ = new TileGraphicDialog(model_, engine_, tileset_, tile_, window());
  dialog_->setAttribute(Qt::WA_DeleteOnClose);
  // The pick is only passed on; tile_ and the preview wait for the owner to call setTile().
  connect(dialog_, &TileGraphicDialog::chosen, this, [this](int tileId) { Q_EMIT chosen(tileId); });
  dialog_->open();
}

}  // namespace tavrel::ui
