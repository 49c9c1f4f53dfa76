/*
 * Builds a modal form whose rows depend on the event kind and turns what was entered into a spec.
 * The constructor makes only the widgets the kind needs and leaves the other pointers null, and
 * spec() later reads those nulls to decide which parts to fill. Picks in the asset fields come
 * back through chooseGraphic and chooseSound, which keep the stored name and the shown one in
 * step. Pressing create reads the spec, accepts the dialog and then emits the result.
 */
#include "ui/maps/quick_event_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/assets/asset_field.h"
#include "ui/shell/i18n.h"

namespace tavrel::ui {

using maps::QuickEventKind;

const char* quickEventTitleKey(QuickEventKind kind) {
  switch (kind) {
    case QuickEventKind::Door:
      return "quickEvents.doorTitle";
    case QuickEventKind::Treasure:
      return "quickEvents.treasureTitle";
    case QuickEventKind::Inn:
      return "quickEvents.innTitle";
    case QuickEventKind::Transfer:
      return "quickEvents.transferTitle";
  }
  // Reached only by a value outside the four enumerators. With no default label in the switch, a
  // compiler can still warn when a new kind is not handled.
  return "quickEvents.doorTitle";
}

const char* quickEventMenuKey(QuickEventKind kind) {
  switch (kind) {
    case QuickEventKind::Door:
      return "quickEvents.door";
    case QuickEventKind::Treasure:
      return "quickEvents.treasure";
    case QuickEventKind::Inn:
      return "quickEvents.inn";
    case QuickEventKind::Transfer:
      return "quickEvents.transfer";
  }
  return "quickEvents.door";
}

namespace {

// The range goes in before the value because QSpinBox clamps a value to the range in force, which
// starts as 0 to 99.
QSpinBox* spin(int low, int high, int value, QWidget* parent) {
  auto* box = new QSpinBox(parent);
  box->setRange(low, high);
  box->setValue(value);
  return box;
}

// Pads the id with zeros to at least three digits: id 7 named Potion reads "007: Potion", and 1234
// keeps its four digits. The name is substituted last, so a percent sign in it is not taken for a
// placeholder.
QString entryText(const rpg::NamedEntry& e) {
  return QStringLiteral("%1: %2").arg(e.id, 3, 10, QLatin1Char('0')).arg(QString::fromStdString(e.name));
}

}  // namespace

QuickEventDialog::QuickEventDialog(ProjectModel* model, QuickEventKind kind, rpg::Engine engine,
                                   const rpg::CommandContext& context, int64_t mapId, QWidget* parent)
    : ShellDialog(parent), kind_(kind), engine_(engine) {
  setWindowTitle(ui::tr(quickEventTitleKey(kind)));
  setModal(true);
  auto* v = new QVBoxLayout(this);
  auto* title = new QLabel(ui::tr(quickEventTitleKey(kind)), this);
  title->setProperty("role", "heading");
  v->addWidget(title);
  auto* form = new QFormLayout();
  v->addLayout(form);
  const bool leads = kind == QuickEventKind::Door || kind == QuickEventKind::Transfer;
  if (leads) {
    map_ = new QComboBox(this);
    map_->setObjectName(QStringLiteral("quickMap"));
    for (const rpg::NamedEntry& m : context.maps)
      map_->addItem(entryText(m), QVariant::fromValue<qint64>(m.id));
    // With no maps named, the event's own map is offered by its bare number, so the box has an id
    // for spec() to read.
    if (map_->count() == 0) map_->addItem(QString::number(mapId), QVariant::fromValue<qint64>(mapId));
    // findData gives -1 for an id that is not listed; the first entry then stays selected.
    if (int at = map_->findData(QVariant::fromValue<qint64>(mapId)); at >= 0) map_->setCurrentIndex(at);
    form->addRow(ui::tr("quickEvents.destination"), map_);
    auto* cell = new QHBoxLayout();
    x_ = spin(0, 9999, 0, this);
    y_ = spin(0, 9999, 0, this);
    cell->addWidget(new QLabel(ui::tr("quickEvents.x"), this));
    cell->addWidget(x_);
    cell->addWidget(new QLabel(ui::tr("quickEvents.y"), this));
    cell->addWidget(y_);
    cell->addStretch(1);
    form->addRow(QString(), cell);
    direction_ = new QComboBox(this);
    // The number travels as item data, not as the row: choosing the third row stores 4, which
    // spec() reads back.
    const std::pair<int, const char*> directions[] = {{0, "quickEvents.retain"},
                                                      {2, "quickEvents.down"},
                                                      {4, "quickEvents.left"},
                                                      {6, "quickEvents.right"},
                                                      {8, "quickEvents.up"}};
    for (const auto& [value, key] : directions) direction_->addItem(ui::tr(key), value);
    form->addRow(ui::tr("quickEvents.direction"), direction_);
  }
  if (kind == QuickEventKind::Treasure) {
    contents_ = new QComboBox(this);
    // The order is a contract: row 0 is the item and row 1 the gold, and both the handler below
    // and spec() test the row number.
    contents_->addItem(ui::tr("quickEvents.item"));
    contents_->addItem(ui::tr("quickEvents.gold"));
    form->addRow(ui::tr("quickEvents.contents"), contents_);
    item_ = new QComboBox(this);
    for (const rpg::NamedEntry& i : context.items)
      item_->addItem(entryText(i), QVariant::fromValue<qint64>(i.id));
    if (item_->count() == 0) item_->addItem(QStringLiteral("001:"), QVariant::fromValue<qint64>(1));
    form->addRow(ui::tr("quickEvents.itemLabel"), item_);
    amount_ = spin(1, 9999999, 1, this);
    form->addRow(ui::tr("quickEvents.amount"), amount_);
    // Switching the contents resets the amount to 1 or 100 and discards what was typed. It need
    // not run at the start, since the item row, the enabled item box and the amount 1 already
    // agree.
    auto follow = [this](int contents) {
      item_->setEnabled(contents == 0);
      amount_->setValue(contents == 0 ? 1 : 100);
    };
    connect(contents_, &QComboBox::currentIndexChanged, this, follow);
  }
  if (kind == QuickEventKind::Inn) {
    price_ = spin(0, 9999999, 10, this);
    form->addRow(ui::tr("quickEvents.price"), price_);
  }
  if (kind != QuickEventKind::Transfer) {
    graphicName_ = QString::fromStdString(maps::defaultQuickCharacter(engine, kind));
    AssetRequest request;
    request.type = QStringLiteral("character");
    request.engine = engine;
    request.value = graphicName_;
    graphic_ = new AssetField(model, QString(), request, this);
    graphic_->setValue(graphicName_);
    graphic_->setCharacter(0, 2, kind == QuickEventKind::Inn ? 1 : 0);
    // A pick that carries no character index counts as index 0.
    connect(graphic_, &AssetField::chosen, this, [this](const QString& name, const QVariantMap& extra) {
      chooseGraphic(name, extra.value(QStringLiteral("characterIndex"), 0).toInt());
    });
    form->addRow(ui::tr("quickEvents.graphic"), graphic_);
  }
  soundName_ = QString::fromStdString(maps::defaultQuickSound(engine, kind));
  AssetRequest sound;
  sound.type = kind == QuickEventKind::Inn ? QStringLiteral("me") : QStringLiteral("se");
  sound.engine = engine;
  sound.value = soundName_;
  sound_ = new AssetField(model, QString(), sound, this);
  sound_->setValue(soundName_);
  // The volume the event plays it at.
  sound_->setVolume(kind == QuickEventKind::Inn ? 100 : 80);
  connect(sound_, &AssetField::chosen, this,
          [this](const QString& name, const QVariantMap&) { chooseSound(name); });
  form->addRow(ui::tr(kind == QuickEventKind::Inn ? "quickEvents.music" : "quickEvents.sound"), sound_);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* cancel = new QPushButton(ui::tr("quickEvents.cancel"), this);
  create_ = new QPushButton(ui::tr("quickEvents.create"), this);
  create_->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(create_);
  v->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(create_, &QPushButton::clicked, this, [this] {
    // The spec is copied out before accept() and emitted after it, so receivers get a value that
    // no longer depends on the widgets.
    const maps::QuickEventSpec made = spec();
    accept();
    Q_EMIT created(made);
  });
}

maps::QuickEventSpec QuickEventDialog::spec() const {
  maps::QuickEventSpec s;
  s.kind = kind_;
  // The map, coordinate and direction widgets are created together, so testing one pointer covers
  // all four.
  if (map_) {
    s.destination.mapId = map_->currentData().toLongLong();
    s.destination.x = x_->value();
    s.destination.y = y_->value();
    s.destination.direction = direction_->currentData().toInt();
  }
  if (graphic_) {
    s.characterName = graphicName_.trimmed().toStdString();
    // XP gets index 0 whatever index was picked.
    s.characterIndex = engine_ == rpg::Engine::Xp ? 0 : graphicIndex_;
  }
  if (contents_) {
    s.gold = contents_->currentIndex() == 1;
    // The item id is read even when gold is chosen, so a reader has to look at the gold flag
    // first.
    s.itemId = item_->currentData().toLongLong();
    s.amount = amount_->value();
  }
  if (price_) s.price = price_->value();
  s.sound = soundName_.trimmed().toStdString();
  return s;
}

// Stores the pick and shows it in the field. The index is held to 0 through 7, so 9 becomes 7 and
// -1 becomes 0. It needs the graphic field, which a Transfer dialog does not have.
void QuickEventDialog::chooseGraphic(const QString& name, int index) {
  graphicName_ = name;
  graphicIndex_ = std::clamp(index, 0, 7);
  graphic_->setValue(name);
  graphic_->setCharacter(graphicIndex_, 2, kind_ == QuickEventKind::Inn ? 1 : 0);
}

void QuickEventDialog::chooseSound(const QString& name) {
  soundName_ = name;
  sound_->setValue(name);
}

}  // namespace tavrel::ui
