/*
 * Shows what the map canvas reports about itself and the cell under the pointer. setStatus()
 * stores a new status and hands over to retranslate(), which rebuilds the labels from the stored
 * copy, so a change of status and a change of language take the same path. Labels with nothing to
 * tell are hidden.
 */
#include "ui/maps/canvas_status_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>

#include "ui/shell/i18n.h"

namespace tavrel::ui::maps {

QString tileIdHex(int id) {
  // The mask keeps the low 16 bits, so there are never more than four digits: 2816 becomes 0x0B00
  // and -1 becomes 0xFFFF. Only the digits are upper-cased, not the "0x".
  return QStringLiteral("0x") + QStringLiteral("%1").arg(id & 0xffff, 4, 16, QLatin1Char('0')).toUpper();
}

CanvasStatusBar::CanvasStatusBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("canvasStatusBar"));
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(10, 2, 10, 2);
  h->setSpacing(16);
  position_ = new QLabel(this);
  size_ = new QLabel(this);
  layer_ = new QLabel(this);
  move_ = new QLabel(this);
  parallax_ = new QLabel(this);
  tile_ = new QLabel(this);
  traits_ = new QLabel(this);
  for (QLabel* l : {position_, size_, layer_, move_, parallax_, tile_, traits_})
    l->setProperty("role", "muted");
  h->addWidget(position_);
  h->addWidget(size_);
  h->addWidget(layer_);
  h->addWidget(move_);
  h->addWidget(parallax_);
  h->addStretch();
  h->addWidget(traits_);
  h->addWidget(tile_);
  // Hides the optional labels from the start, since the default status has no cell, tile or
  // message.
  retranslate();
}

void CanvasStatusBar::setStatus(const CanvasStatus& status) {
  // An equal status costs no relabelling. A new language does not change the status, so it needs a
  // direct call to retranslate().
  if (status == status_) return;
  status_ = status;
  retranslate();
}

void CanvasStatusBar::retranslate() {
  const CanvasStatus& s = status_;
  // The text is built even when no cell is hovered, hence the zeros; the next statement hides the
  // label then.
  position_->setText(ui::tr("mapTools.position",
                            {{"x", s.hovered ? s.hovered->x() : 0}, {"y", s.hovered ? s.hovered->y() : 0}}));
  position_->setVisible(s.hovered.has_value());
  size_->setText(ui::tr("mapTools.mapSize", {{"width", s.width}, {"height", s.height}}));
  const QString layer = s.mode == CanvasMode::Tile ? ui::tr("mapTools.layerName", {{"layer", s.activeLayer}})
                                                   : ui::tr("mapTools.eventBadge");
  layer_->setText(ui::tr("mapTools.activeLayer", {{"layer", layer}}));
  move_->setText(s.moveMessage);
  move_->setVisible(!s.moveMessage.isEmpty());
  parallax_->setText(ui::tr("mapTools.parallax", {{"name", s.parallax}}));
  parallax_->setVisible(!s.parallax.isEmpty());
  tile_->setText(s.tileId ? ui::tr("mapTools.tileId", {{"hex", tileIdHex(*s.tileId)}, {"id", *s.tileId}})
                          : QString());
  tile_->setVisible(s.tileId.has_value());
  QStringList traits;
  if (s.traits) {
    // One of these two words is present whenever there are traits, so the joined text is never
    // just a separator: a passable cell with a bush reads as the two words with a dot between.
    traits << ui::tr(s.traits->passable ? "mapShadows.passable" : "mapShadows.impassable");
    if (s.traits->counter) traits << ui::tr("mapShadows.counter");
    if (s.traits->bush) traits << ui::tr("mapShadows.bush");
    if (s.traits->ladder) traits << ui::tr("mapShadows.ladder");
    if (s.traits->damageFloor) traits << ui::tr("mapShadows.damageFloor");
  }
  traits_->setText(traits.join(QStringLiteral(" · ")));
  traits_->setVisible(s.traits.has_value());
}

}  // namespace tavrel::ui::maps
