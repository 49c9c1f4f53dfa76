/*
 * Lets the user choose a map and one of its cells, with the map drawn as a preview. The dialog
 * keeps the position in its combo box and two spin boxes, and the pane draws whatever map they
 * name. A click travels from the preview through the pane's `cellClicked` to the spin boxes, whose
 * change signals move the mark. Files are read through the project model with callbacks, so each
 * callback first checks that its widget still lives, and the pane also checks that no newer map
 * was asked for. Apply sends the position out through `picked`.
 */
#include "ui/system/map_start_picker.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <memory>
#include <set>

#include "ui/maps/render/map_export.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"
#include "yaml/plain.h"

namespace tavrel::ui {

namespace {

// The preview's scale: half size keeps large maps in view and cells easy to hit.
constexpr double kZoom = 0.5;
// Side of one cell in pixels of the scaled picture. It goes with kZoom: change one alone and the
// mark and the clicks no longer line up with the drawn cells.
constexpr int kCell = 16;

// Pads the id to three digits: 7 gives "YAML/Map007.yaml", while 1234 keeps all four digits.
std::string mapFile(int64_t id) {
  char name[32];
  std::snprintf(name, sizeof name, "YAML/Map%03lld.yaml", static_cast<long long>(id));
  return name;
}

}  // namespace

// The drawn map with the chosen cell marked; a click chooses a cell.
class MapStartPreview : public QWidget {
 public:
  explicit MapStartPreview(QWidget* parent) : QWidget(parent) { setCursor(Qt::CrossCursor); }
  void setImage(QImage image) {
    image_ = std::move(image);
    // The scroll area takes its range from this widget's size, so the size must follow the
    // picture. With no picture a square of 8 by 8 cells (128 pixels a side) remains.
    setFixedSize(image_.isNull() ? QSize(kCell * 8, kCell * 8) : image_.size());
    update();
  }
  const QImage& image() const { return image_; }
  void setCell(QPoint cell) {
    cell_ = cell;
    update();
  }
  std::function<void(QPoint)> clicked;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (!image_.isNull()) p.drawImage(0, 0, image_);
    // Cell (3, 2) gives a square at pixel (48, 32). The mark is drawn even when there is no
    // picture.
    const QRect r(cell_.x() * kCell, cell_.y() * kCell, kCell, kCell);
    p.setPen(QPen(QColor(255, 255, 255), 2));
    p.drawRect(r.adjusted(1, 1, -1, -1));
    p.setPen(QPen(QColor(59, 130, 246), 1));
    // An outline drawn with a one-pixel pen reaches one pixel past its rectangle on the right and
    // bottom, so the -1 keeps the blue line inside the cell.
    p.drawRect(r.adjusted(0, 0, -1, -1));
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton || image_.isNull()) return;
    const QPoint at = e->position().toPoint();
    // Checked before dividing, since integer division rounds toward zero and would turn a slightly
    // negative position into cell 0.
    if (at.x() < 0 || at.y() < 0 || at.x() >= image_.width() || at.y() >= image_.height()) return;
    // Pixel (50, 37) is cell (3, 2): 50 / 16 and 37 / 16, rounded down.
    if (clicked) clicked(QPoint(at.x() / kCell, at.y() / kCell));
  }

 private:
  QImage image_;
  QPoint cell_;
};

MapPreviewPane::MapPreviewPane(ProjectModel* model, rpg::Engine engine, QWidget* parent)
    : QWidget(parent), model_(model), engine_(engine) {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  note_ = new QLabel(this);
  note_->setProperty("role", "muted");
  note_->setWordWrap(true);
  note_->hide();
  v->addWidget(note_);
  scroll_ = new QScrollArea(this);
  preview_ = new MapStartPreview(scroll_);
  preview_->setObjectName(QStringLiteral("mapStartPreview"));
  scroll_->setWidget(preview_);
  v->addWidget(scroll_, 1);
  preview_->clicked = [this](QPoint c) { Q_EMIT cellClicked(c); };
}

QImage MapPreviewPane::image() const {
  return preview_->image();
}

void MapPreviewPane::setCell(QPoint cell) {
  preview_->setCell(cell);
  // The marked cell in view, with some of the map around it.
  scroll_->ensureVisible(cell.x() * kCell + kCell / 2, cell.y() * kCell + kCell / 2, 4 * kCell, 4 * kCell);
}

// The id is remembered before the map is read, so asking again for a map that is still loading, or
// that failed, does nothing and emits no `drawn`.
void MapPreviewPane::showMap(int64_t id) {
  if (id == mapId_) return;
  mapId_ = id;
  // Each request takes a new number. If map 5 is asked for while map 3 is still being read, the
  // answer for 3 finds its number outdated and is dropped.
  const uint64_t token = ++renders_;
  preview_->setImage({});
  note_->hide();
  QPointer<MapPreviewPane> self(this);
  model_->open(mapFile(id), [self, token](Result<const yaml::YamlDocument*> doc) {
    // The pane must be tested first, because the second test reads a member of it.
    if (!self || token != self->renders_) return;
    if (!doc) {
      self->note_->setText(
          ui::tr("systemCards.mapUnreadable", {{"error", QString::fromStdString(doc.error())}}));
      self->note_->show();
      Q_EMIT self->drawn();
      return;
    }
    // A plain copy travels on to the next callback, so the document pointer is used only inside
    // this one.
    nlohmann::ordered_json map = yaml::toPlain(**doc);
    if (self->engine_ == rpg::Engine::Vx) {
      self->render(std::move(map), nullptr);
      return;
    }
    self->model_->open("YAML/Tilesets.yaml",
                       [self, token, map = std::move(map)](Result<const yaml::YamlDocument*> sets) mutable {
                         if (!self || token != self->renders_) return;
                         // An unreadable tileset file does not stop the drawing; the renderer then
                         // gets null tilesets, as it does for Vx.
                         self->render(std::move(map), sets ? yaml::toPlain(**sets) : nullptr);
                       });
  });
}

// Draws in two passes because the renderer asks for pictures with a direct call, while the model
// hands them over through a callback. The input is shared so that it lives until the last picture
// has arrived.
void MapPreviewPane::render(nlohmann::ordered_json map, nlohmann::ordered_json tilesets) {
  auto input = std::make_shared<maps::MapExportInput>();
  input->engine = engine_;
  input->map = std::move(map);
  input->tilesets = std::move(tilesets);
  input->zoom = kZoom;
  // A first pass names the pictures the map needs; they are then read through
  // the project model, and the second pass draws with them.
  auto wanted = std::make_shared<std::set<std::string>>();
  // Notes each path and answers that there is no picture, so the result of this pass is used only
  // to detect an error.
  input->readBase64 = [wanted](const std::string& path) -> std::optional<std::string> {
    wanted->insert(path);
    return std::nullopt;
  };
  auto first = maps::renderMapPng(*input);
  if (!first) {
    note_->setText(ui::tr("systemCards.mapUnreadable", {{"error", QString::fromStdString(first.error())}}));
    note_->show();
    Q_EMIT drawn();
    return;
  }
  auto pictures = std::make_shared<std::map<std::string, std::string>>();
  // Set to the full count before the first read starts, so reads that answer at once cannot reach
  // zero early. With three pictures it goes 3, 2, 1, 0 and the last one draws.
  auto remaining = std::make_shared<size_t>(wanted->size());
  const uint64_t token = renders_;
  QPointer<MapPreviewPane> self(this);
  auto finish = [self, input, pictures, token] {
    // Another map may have been chosen while the pictures were being read.
    if (!self || token != self->renders_) return;
    input->readBase64 = [pictures](const std::string& path) -> std::optional<std::string> {
      auto it = pictures->find(path);
      if (it == pictures->end()) return std::nullopt;
      return it->second;
    };
    auto png = maps::renderMapPng(*input);
    QImage image;
    if (png) image.loadFromData(QByteArray::fromStdString(*png), "PNG");
    // If the second pass or the decoding fails, the image is null and the preview shows its blank
    // square; `drawn` is emitted either way.
    self->preview_->setImage(image);
    Q_EMIT self->drawn();
  };
  // With nothing to read, no callback would ever call `finish`.
  if (wanted->empty()) {
    finish();
    return;
  }
  for (const std::string& path : *wanted)
    model_->readBase64(path, [pictures, remaining, finish, path](Result<std::string> data) {
      if (data) (*pictures)[path] = std::move(*data);
      // A failed read counts down too, otherwise one missing picture would keep the map from being
      // drawn. The second pass then gets nothing for that path.
      if (--*remaining == 0) finish();
    });
}

MapStartPicker::MapStartPicker(ProjectModel* model, rpg::Engine engine, int64_t mapId, int64_t x, int64_t y,
                               QWidget* parent)
    : ShellDialog(parent), model_(model), initialMap_(mapId) {
  setObjectName(QStringLiteral("mapStartPicker"));
  setWindowTitle(ui::tr("systemCards.pickTitle"));
  resize(760, 600);
  auto* v = new QVBoxLayout(this);
  auto* top = new QHBoxLayout();
  top->addWidget(new QLabel(ui::tr("systemCards.mapId"), this));
  maps_ = new QComboBox(this);
  maps_->setObjectName(QStringLiteral("mapStartMaps"));
  top->addWidget(maps_, 1);
  top->addWidget(new QLabel(ui::tr("systemCards.x"), this));
  x_ = new QSpinBox(this);
  // The spin boxes clamp the position they are given, so an x of -1 starts as 0. The range does
  // not depend on the size of the map.
  x_->setRange(0, 9999);
  x_->setValue(static_cast<int>(x));
  top->addWidget(x_);
  top->addWidget(new QLabel(ui::tr("systemCards.y"), this));
  y_ = new QSpinBox(this);
  y_->setRange(0, 9999);
  y_->setValue(static_cast<int>(y));
  top->addWidget(y_);
  v->addLayout(top);
  auto* hint = new QLabel(ui::tr("systemCards.pickHint"), this);
  hint->setProperty("role", "muted");
  v->addWidget(hint);
  pane_ = new MapPreviewPane(model_, engine, this);
  v->addWidget(pane_, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* cancel = new QPushButton(ui::tr("systemCards.cancel"), this);
  apply_ = new QPushButton(ui::tr("systemCards.apply"), this);
  apply_->setObjectName(QStringLiteral("mapStartApply"));
  apply_->setProperty("role", "primary");
  buttons->addWidget(cancel);
  buttons->addWidget(apply_);
  v->addLayout(buttons);
  pane_->setCell(QPoint(x_->value(), y_->value()));
  connect(pane_, &MapPreviewPane::cellClicked, this, [this](QPoint c) { chooseCell(c); });
  connect(pane_, &MapPreviewPane::drawn, this, [this] {
    // Marked again once the picture is in: scrolling to a far cell has no effect while the preview
    // is still the small blank square.
    pane_->setCell(cell());
    Q_EMIT drawn();
  });
  connect(x_, &QSpinBox::valueChanged, this, [this] { pane_->setCell(cell()); });
  connect(y_, &QSpinBox::valueChanged, this, [this] { pane_->setCell(cell()); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(apply_, &QPushButton::clicked, this, [this] {
    // `this->` is needed because the constructor's parameter `mapId` hides the method and holds
    // only the map given at the start.
    Q_EMIT picked(this->mapId(), x_->value(), y_->value());
    accept();
  });
  connect(maps_, &QComboBox::currentIndexChanged, this, [this] { pane_->showMap(this->mapId()); });
  // Comes last so that the connections above are in place even if the read answers at once.
  loadMaps();
}

// Until the list is filled no entry is current, and the map given at the start stands in.
int64_t MapStartPicker::mapId() const {
  return maps_->currentIndex() < 0 ? initialMap_ : maps_->currentData().toLongLong();
}

QPoint MapStartPicker::cell() const {
  return QPoint(x_->value(), y_->value());
}

QImage MapStartPicker::preview() const {
  return pane_->image();
}

// The spin boxes hold the position, so setting them is enough: their change signals move the mark,
// first for x and then for y.
void MapStartPicker::chooseCell(QPoint cell) {
  x_->setValue(cell.x());
  y_->setValue(cell.y());
}

void MapStartPicker::loadMaps() {
  QPointer<MapStartPicker> self(this);
  model_->open("YAML/MapInfos.yaml", [self](Result<const yaml::YamlDocument*> doc) {
    if (!self) return;
    const yaml::YamlNode* root = doc ? (*doc)->root() : nullptr;
    // Sorted by id, which gives the combo box its order whatever the order in the file.
    std::map<int64_t, QString> maps;
    for (size_t i = 0; root && root->isMapping() && i < root->size(); ++i) {
      const yaml::YamlNode* key = root->key(i);
      const auto id = key->isScalar() ? key->asInt() : std::nullopt;
      // Keys that are not whole numbers of at least 1 name no map and are skipped.
      if (!id || *id < 1) continue;
      const yaml::YamlNode* info = root->value(i);
      const yaml::YamlNode* name = info->isMapping() ? info->get("name") : nullptr;
      maps[*id] =
          name && name->isScalar() && !name->isNull() ? QString::fromStdString(name->text()) : QString();
    }
    // The map the position names is offered even when MapInfos lacks it.
    if (!maps.count(self->initialMap_)) maps[self->initialMap_] = QString();
    // The first item added to an empty combo box becomes current. Unblocked, that would start
    // drawing the lowest map before the right one is selected.
    const QSignalBlocker block(self->maps_);
    for (const auto& [id, name] : maps)
      self->maps_->addItem(QStringLiteral("%1: %2").arg(id, 3, 10, QLatin1Char('0')).arg(name),
                           static_cast<qlonglong>(id));
    self->maps_->setCurrentIndex(self->maps_->findData(static_cast<qlonglong>(self->initialMap_)));
    // Called by hand because the signal that normally does it is blocked here.
    self->pane_->showMap(self->mapId());
  });
}

}  // namespace tavrel::ui
