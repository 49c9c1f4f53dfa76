/*
 * Draws the map canvas's tool bar from a state it is given and turns clicks into signals.
 * setState() stores the state and refresh() applies it to the widgets, so a button's look follows
 * the owner's answer and not the click. refresh() also records which buttons the state wants, and
 * fitWidth() then decides which of those have room. The rest go into a menu that is rebuilt each
 * time it opens and clicks the real buttons, so both routes behave alike.
 */
#include "ui/maps/canvas_toolbar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>
#include <algorithm>
#include <cmath>

#include "ui/shell/i18n.h"
#include "ui/shell/icons.h"

namespace tavrel::ui::maps {

namespace {

// A null iconName makes a button without an icon, for those that show text.
QToolButton* button(QWidget* parent, const char* iconName, bool checkable = false) {
  auto* b = new QToolButton(parent);
  if (iconName) b->setIcon(icon(QString::fromLatin1(iconName)));
  b->setAutoRaise(true);
  b->setCheckable(checkable);
  b->setFocusPolicy(Qt::NoFocus);  // keys stay with the maps view
  return b;
}

QWidget* separator(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedSize(1, 18);
  line->setProperty("role", "separator");
  return line;
}

}  // namespace

CanvasToolbar::CanvasToolbar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("canvasToolbar"));
  // Narrower than its buttons: those that do not fit go into the "»" menu.
  setMinimumWidth(1);
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(6, 3, 6, 3);
  h->setSpacing(2);

  sidebar_ = button(this, "menu");
  h->addWidget(sidebar_);
  h->addWidget(separator(this));

  // The index is cast to TileTool, so the icons must stand in the enumerators' order, with one for
  // each of the kTileToolCount tools.
  const char* toolIcons[] = {"brush",    "crop_square", "format_color_fill", "delete_sweep",
                             "tonality", "flag",        "colorize"};
  for (size_t i = 0; i < tools_.size(); ++i) {
    tools_[i] = button(this, toolIcons[i], true);
    h->addWidget(tools_[i]);
    connect(tools_[i], &QToolButton::clicked, this, [this, i] {
      Q_EMIT toolChosen(TileTool(i));
      refresh();  // the highlight follows the state, not the click
    });
  }
  // The region the region pen paints, shown while it is chosen.
  region_ = new QSpinBox(this);
  region_->setRange(1, kMaxRegion);
  region_->setFocusPolicy(Qt::ClickFocus);
  h->addWidget(region_);
  connect(region_, &QSpinBox::valueChanged, this, [this](int value) {
    // Reports only a value that differs from the state; state_.region itself changes with the next
    // setState().
    if (value != state_.region) Q_EMIT regionChosen(value);
  });

  layer_ = button(this, "layers");
  layer_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  layer_->setPopupMode(QToolButton::InstantPopup);
  menu_ = new QMenu(layer_);
  layer_->setMenu(menu_);
  h->addWidget(layer_);
  badge_ = new QLabel(this);
  badge_->setObjectName(QStringLiteral("layerBadge"));
  badge_->setAlignment(Qt::AlignCenter);
  badge_->setMinimumWidth(22);
  h->addWidget(badge_);
  // Rows 0 to 2 are the map's layers and row 3 is the event layer. Each row is a widget because a
  // plain menu action could not hold both a name and an eye button.
  for (size_t i = 0; i < entries_.size(); ++i) {
    auto* row = new QWidget(menu_);
    auto* rh = new QHBoxLayout(row);
    rh->setContentsMargins(4, 1, 4, 1);
    entries_[i] = button(row, nullptr, true);
    entries_[i]->setToolButtonStyle(Qt::ToolButtonTextOnly);
    entries_[i]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    eyes_[i] = button(row, "visibility");
    rh->addWidget(entries_[i], 1);
    rh->addWidget(eyes_[i]);
    auto* action = new QWidgetAction(menu_);
    action->setDefaultWidget(row);
    menu_->addAction(action);
    const int layer = static_cast<int>(i);
    connect(entries_[i], &QToolButton::clicked, this, [this, layer] {
      // A click on a widget inside a QWidgetAction does not close the menu by itself.
      menu_->close();
      if (layer < 3)
        Q_EMIT layerChosen(layer);
      else
        Q_EMIT eventLayerChosen();
      refresh();
    });
    // The eye toggles what is shown without choosing the layer.
    connect(eyes_[i], &QToolButton::clicked, this, [this, layer] {
      if (layer < 3)
        Q_EMIT layerVisibilityToggled(layer);
      else
        Q_EMIT eventsVisibilityToggled();
    });
  }

  {
    // After the three layers, before the event layer.
    auto* row = new QWidget(menu_);
    auto* rh = new QHBoxLayout(row);
    rh->setContentsMargins(4, 1, 4, 1);
    autoEntry_ = button(row, nullptr, true);
    autoEntry_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    autoEntry_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    rh->addWidget(autoEntry_, 1);
    auto* action = new QWidgetAction(menu_);
    action->setDefaultWidget(row);
    // Index 3 is the event layer's row at this point, so this must come after the loop that adds
    // the four rows.
    menu_->insertAction(menu_->actions().at(3), action);
    connect(autoEntry_, &QToolButton::clicked, this, [this] {
      menu_->close();
      Q_EMIT autoLayerChosen();
      refresh();
    });
  }

  dim_ = button(this, nullptr, true);
  dim_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  h->addWidget(dim_);
  h->addWidget(separator(this));
  undo_ = button(this, "undo");
  redo_ = button(this, "redo");
  h->addWidget(undo_);
  h->addWidget(redo_);
  h->addWidget(separator(this));
  grid_ = button(this, "grid_on", true);
  routes_ = button(this, "route", true);
  passability_ = button(this, "directions_walk", true);
  parallax_ = button(this, "image", true);
  for (QToolButton* b : {grid_, routes_, passability_, parallax_}) h->addWidget(b);
  h->addStretch();
  more_ = button(this, nullptr);
  more_->setText(QStringLiteral("\u00bb"));
  more_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  more_->setPopupMode(QToolButton::InstantPopup);
  moreMenu_ = new QMenu(more_);
  more_->setMenu(moreMenu_);
  more_->hide();
  connect(moreMenu_, &QMenu::aboutToShow, this, &CanvasToolbar::fillOverflowMenu);
  h->addWidget(more_);
  zoomOut_ = button(this, "zoom_out");
  zoomReset_ = button(this, nullptr);
  zoomReset_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // Room for the widest level ("200%") with the theme's padding.
  zoomReset_->setMinimumWidth(zoomReset_->fontMetrics().horizontalAdvance(QStringLiteral("200%")) + 32);
  zoomIn_ = button(this, "zoom_in");
  for (QToolButton* b : {zoomOut_, zoomReset_, zoomIn_}) h->addWidget(b);

  connect(sidebar_, &QToolButton::clicked, this, &CanvasToolbar::sidebarsToggled);
  connect(undo_, &QToolButton::clicked, this, &CanvasToolbar::undoClicked);
  connect(redo_, &QToolButton::clicked, this, &CanvasToolbar::redoClicked);
  connect(zoomOut_, &QToolButton::clicked, this, &CanvasToolbar::zoomOutClicked);
  connect(zoomReset_, &QToolButton::clicked, this, &CanvasToolbar::zoomResetClicked);
  connect(zoomIn_, &QToolButton::clicked, this, &CanvasToolbar::zoomInClicked);
  // Toggles show the state they are given back, so a click that is refused
  // leaves them as they were.
  auto toggle = [this](QToolButton* b, void (CanvasToolbar::*signal)()) {
    // Qt has already flipped the button when clicked arrives. The owner may answer the signal with
    // setState(); refresh() then sets the check mark from whatever state holds.
    connect(b, &QToolButton::clicked, this, [this, signal] {
      Q_EMIT(this->*signal)();
      refresh();
    });
  };
  toggle(dim_, &CanvasToolbar::dimToggled);
  toggle(grid_, &CanvasToolbar::gridToggled);
  toggle(routes_, &CanvasToolbar::routesToggled);
  toggle(passability_, &CanvasToolbar::passabilityToggled);
  toggle(parallax_, &CanvasToolbar::parallaxToggled);
  // What is least needed goes first; the zoom's value and the sidebars button last.
  overflowOrder_ = {parallax_, passability_, routes_,   grid_,     redo_,     undo_,  dim_,       zoomIn_,
                    zoomOut_,  tools_[3],    tools_[2], tools_[1], tools_[0], layer_, zoomReset_, sidebar_};
  // Comes last because it ends in refresh() and fitWidth(), which use every widget made above and
  // the overflow order.
  retranslate();
}

// The wish is kept in a property because visibility alone cannot tell a button the state does not
// want from one that lacks room. The overflow list used here is from the last fit; fitWidth()
// brings it up to date.
void CanvasToolbar::want(QToolButton* b, bool shown) {
  b->setProperty("wanted", shown);
  const bool out = std::find(overflowed_.begin(), overflowed_.end(), b) != overflowed_.end();
  b->setVisible(shown && !out);
}

void CanvasToolbar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitWidth();
}

bool CanvasToolbar::event(QEvent* event) {
  const bool done = QWidget::event(event);
  // A button's size changed (the theme, the language): fit again.
  if (event->type() == QEvent::LayoutRequest) fitWidth();
  return done;
}

// Works out afresh which buttons fit: measure everything wanted, then drop buttons in
// overflowOrder_ until the rest fits, and finally apply the outcome to the widgets. It may run at
// any time, since it depends on the width, the size hints and the wishes but not on the previous
// result.
void CanvasToolbar::fitWidth() {
  auto wanted = [](QWidget* w) {
    const QVariant v = w->property("wanted");
    return !v.isValid() || v.toBool();  // what refresh() does not switch is always there
  };
  auto isOut = [this](QWidget* w) {
    if (w == badge_) w = layer_;  // the badge goes with its button
    return std::find(overflowed_.begin(), overflowed_.end(), w) != overflowed_.end();
  };
  // The width of what is wanted, side by side at its size hint; separators
  // give way as soon as anything overflows.
  auto* h = static_cast<QHBoxLayout*>(layout());
  auto widthOf = [&](bool withSeparators) {
    const QMargins m = h->contentsMargins();
    int needed = m.left() + m.right(), items = 0;
    for (int i = 0; i < h->count(); ++i) {
      QWidget* w = h->itemAt(i)->widget();
      if (!w && h->itemAt(i)->spacerItem()) ++items;  // the stretch takes spacing too
      // The "»" button takes up room only once something has overflowed, so a bar that just fits
      // is not pushed over by it.
      if (!w || (w == more_ && overflowed_.empty()) || !wanted(w) || isOut(w)) continue;
      if (w->property("role") == QStringLiteral("separator") && !withSeparators) continue;
      needed += w->sizeHint().width();
      ++items;
    }
    // Spacing lies between items, so there is one gap fewer than items. Three buttons of 24 with
    // the stretch make four items: margins 12, buttons 72 and three gaps of 2 give 90.
    return needed + h->spacing() * std::max(0, items - 1);
  };
  // Starting from an empty list is what brings buttons back when the bar grows wider.
  overflowed_.clear();
  if (widthOf(true) > width()) {
    for (QToolButton* b : overflowOrder_) {
      // A button the state hides takes no room, so moving it out would gain nothing and would put
      // an unwanted entry in the menu.
      if (!wanted(b)) continue;
      overflowed_.push_back(b);
      // Measured again after each button and without separators, which are hidden from the first
      // overflow on. If the bar is too narrow even then, the loop ends with every wanted button of
      // the list moved out.
      if (widthOf(false) <= width()) break;
    }
  }
  const bool crowded = !overflowed_.empty();
  for (int i = 0; i < h->count(); ++i) {
    QWidget* w = h->itemAt(i)->widget();
    if (!w || w == more_) continue;
    if (w->property("role") == QStringLiteral("separator"))
      w->setVisible(!crowded);
    else
      w->setVisible(wanted(w) && !isOut(w));
  }
  more_->setVisible(crowded);
}

// Runs just before the menu opens, so names, check marks and enabled states are those of the
// moment.
void CanvasToolbar::fillOverflowMenu() {
  // Deletes the old entries, but not the layer menu that one of them may have shown: that one
  // belongs to layer_.
  moreMenu_->clear();
  // In the bar's own order, left to right.
  auto* h = static_cast<QHBoxLayout*>(layout());
  for (int i = 0; i < h->count(); ++i) {
    auto* b = qobject_cast<QToolButton*>(h->itemAt(i)->widget());
    if (!b || std::find(overflowed_.begin(), overflowed_.end(), b) == overflowed_.end()) continue;
    // Buttons with only an icon are listed by their tool tip.
    QString text = b->text().isEmpty() ? b->toolTip() : b->text();
    // The badge is hidden along with its button, so its text moves into the entry, as in "Layer
    // (1)".
    if (b == layer_) text += QStringLiteral(" (") + badge_->text() + QLatin1Char(')');
    QAction* a = moreMenu_->addAction(b->icon(), text);
    if (b == layer_) {
      // The same menu object serves as the submenu, so its rows and their connections work as in
      // the bar. An entry that opens a submenu needs no click of its own.
      a->setMenu(menu_);
      continue;
    }
    a->setCheckable(b->isCheckable());
    a->setChecked(b->isChecked());
    a->setEnabled(b->isEnabled());
    // Clicking the hidden button runs its usual handlers, including the refresh() that corrects a
    // toggle.
    connect(a, &QAction::triggered, b, [b] { b->click(); });
  }
}

// Refreshes even when the state is equal to the old one, which also resets any button that a click
// has flipped.
void CanvasToolbar::setState(const CanvasToolbarState& state) {
  state_ = state;
  refresh();
}

// Sets the texts that depend on the language alone. Those that also depend on the state, such as
// the tips of the sidebars and parallax buttons, are set by refresh() at the end.
void CanvasToolbar::retranslate() {
  tools_[0]->setToolTip(ui::tr("mapTools.pencilTool"));
  tools_[1]->setToolTip(ui::tr("mapTools.rectangleTool"));
  tools_[2]->setToolTip(ui::tr("mapTools.fillTool"));
  tools_[3]->setToolTip(ui::tr("mapTools.eraserTool"));
  tools_[4]->setToolTip(ui::tr("mapShadows.shadowTool"));
  tools_[5]->setToolTip(ui::tr("mapShadows.regionTool"));
  tools_[6]->setToolTip(ui::tr("mapShadows.pickTool"));
  region_->setToolTip(ui::tr("mapShadows.regionBox"));
  region_->setPrefix(ui::tr("mapShadows.regionPrefix"));
  layer_->setText(ui::tr("mapTools.layer"));
  entries_[0]->setText(ui::tr("mapTools.layerGround"));
  entries_[1]->setText(ui::tr("mapTools.layerDecorations"));
  entries_[2]->setText(ui::tr("mapTools.layerUpper"));
  entries_[3]->setText(ui::tr("mapTools.eventLayer"));
  entries_[3]->setToolTip(ui::tr("mapTools.eventLayerTooltip"));
  autoEntry_->setText(ui::tr("canvasLayers.automatic"));
  autoEntry_->setToolTip(ui::tr("canvasLayers.automaticTooltip"));
  dim_->setText(ui::tr("mapTools.dim"));
  undo_->setToolTip(ui::tr("mapTools.undo"));
  redo_->setToolTip(ui::tr("mapTools.redo"));
  grid_->setToolTip(ui::tr("mapTools.toggleGrid"));
  routes_->setToolTip(ui::tr("mapTools.toggleRoutes"));
  zoomOut_->setToolTip(ui::tr("mapTools.zoomOut"));
  zoomReset_->setToolTip(ui::tr("mapTools.resetZoom"));
  zoomIn_->setToolTip(ui::tr("mapTools.zoomIn"));
  refresh();
}

// Applies state_ to all widgets without telling the owner anything, so it can be called after any
// signal.
void CanvasToolbar::refresh() {
  const CanvasToolbarState& s = state_;
  const bool tiles = s.mode == CanvasMode::Tile;
  sidebar_->setToolTip(ui::tr(s.sidebarsCollapsed ? "mapTools.expandSidebars" : "mapTools.collapseSidebars"));
  for (size_t i = 0; i < tools_.size(); ++i) {
    // The shadow and region tools need both tile mode and a map with the shadow layer; the others
    // need tile mode only.
    const bool layerTool = TileTool(i) == TileTool::Shadow || TileTool(i) == TileTool::Region;
    want(tools_[i], tiles && (!layerTool || s.shadowLayer));
    tools_[i]->setChecked(tiles && s.tool == TileTool(i));
  }
  const bool regionShown = tiles && s.shadowLayer && s.tool == TileTool::Region;
  // The box is no QToolButton, so want() cannot take it. The property is set by hand, because
  // fitWidth() would otherwise count the box as always wanted and show it again.
  region_->setProperty("wanted", regionShown);
  region_->setVisible(regionShown);
  if (region_->value() != s.region) {
    // Without the blocker a clamped value could look like the user's choice: with the box at 5, a
    // state region of 0 becomes 1, differs from the state and would be reported.
    const QSignalBlocker quiet(region_);
    region_->setValue(s.region);
  }
  // The automatic flag counts only where the map offers it; a leftover autoLayer is otherwise
  // ignored and the numbered layer is shown.
  const bool automatic = s.offersAutoLayer && s.autoLayer;
  badge_->setText(!tiles      ? ui::tr("mapTools.eventBadge")
                  : automatic ? ui::tr("canvasLayers.autoBadge")
                              : QString::number(s.activeLayer));
  // Hides the whole row, not just the button in it.
  autoEntry_->parentWidget()->setVisible(s.offersAutoLayer);
  autoEntry_->setChecked(tiles && automatic);
  for (int i = 0; i < 3; ++i) {
    // At most one entry of the menu is checked: a numbered layer, the automatic one or, outside
    // tile mode, the event layer.
    entries_[size_t(i)]->setChecked(tiles && !automatic && s.activeLayer == i);
    const bool shown = s.toggles.layers[i];
    eyes_[size_t(i)]->setIcon(icon(shown ? QStringLiteral("visibility") : QStringLiteral("visibility_off")));
    eyes_[size_t(i)]->setToolTip(ui::tr(shown ? "mapTools.hideLayer" : "mapTools.showLayer", {{"layer", i}}));
  }
  entries_[3]->setChecked(!tiles);
  eyes_[3]->setIcon(icon(s.toggles.events ? QStringLiteral("visibility") : QStringLiteral("visibility_off")));
  eyes_[3]->setToolTip(ui::tr(s.toggles.events ? "mapTools.hideEvents" : "mapTools.showEvents"));
  want(dim_, tiles);
  dim_->setChecked(s.toggles.dimInactive);
  dim_->setToolTip(ui::tr(s.toggles.dimInactive ? "mapTools.dimEnabled" : "mapTools.dimDisabled"));
  undo_->setEnabled(s.canUndo);
  redo_->setEnabled(s.canRedo);
  grid_->setChecked(s.toggles.grid);
  routes_->setChecked(s.toggles.routes);
  passability_->setChecked(s.toggles.passability);
  passability_->setToolTip(
      ui::tr(s.toggles.passability ? "mapTools.hidePassability" : "mapTools.showPassability"));
  want(parallax_, s.hasParallax);
  parallax_->setChecked(s.toggles.parallax);
  parallax_->setToolTip(ui::tr(s.toggles.parallax ? "mapTools.hideParallax" : "mapTools.showParallax"));
  // Rounded to whole percent: a zoom of 0.666 reads 67%.
  zoomReset_->setText(QStringLiteral("%1%").arg(std::lround(s.zoom * 100)));
  // Must come last, since the wishes, the badge and the zoom text set above all change how much
  // room is needed.
  fitWidth();
}

}  // namespace tavrel::ui::maps
