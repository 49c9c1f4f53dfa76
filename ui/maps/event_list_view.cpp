/*
 * Shows the events of the open map as rows of widgets and hands clicks, keys and buttons on to the
 * maps view, whose selection the list only mirrors. Changes come back through the view's signals:
 * eventsChanged and mapOpened lead to refresh(), which updates the rows in place when the same
 * keys show in the same order and otherwise makes them anew, and selectionChanged leads to
 * showSelection(). Each list item holds its event's key, which ties row to event while the search
 * shifts row numbers. While this code alters the list itself, syncing_ keeps the current-row
 * signal from being taken for the user's.
 */
#include "ui/maps/event_list_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/maps/map_canvas.h"
#include "ui/maps/maps_view.h"
#include "ui/maps/model/event_templates.h"
#include "ui/maps/model/map_events.h"
#include "ui/maps/model/map_tree.h"
#include "ui/shell/i18n.h"
#include "ui/shell/icons.h"
#include "ui/shell/shell_list_navigation.h"

namespace tavrel::ui {

namespace {

using Json = nlohmann::ordered_json;

constexpr int kKeyRole = Qt::UserRole + 1;

// Gives an empty name when the field is missing or not a string, so such an event still gets a
// row, labelled as unnamed.
QString nameOf(const Json& event) {
  auto it = event.find("name");
  // A name of megabytes is shown cut: laying it out would stall the list.
  if (it != event.end() && it->is_string())
    return QString::fromStdString(maps::shownName(it->get_ref<const std::string&>()));
  return {};
}

// A row's own widget: it takes the clicks, so the list's own selection
// handling never runs and the maps view's selection stays the one truth.
class EventRow : public QWidget {
 public:
  // Both callbacks are called without a check, so each must hold a function.
  EventRow(std::function<void(Qt::KeyboardModifiers)> click, std::function<void()> open, QWidget* parent)
      : QWidget(parent), click_(std::move(click)), open_(std::move(open)) {}

 protected:
  // QWidget's own handler would ignore the press and let it travel on to the list. Not calling it
  // ends the press here.
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) click_(e->modifiers());
  }
  // Qt sends the first press before the double click, so click_ has already run by the time open_
  // does.
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) open_();
  }

 private:
  std::function<void(Qt::KeyboardModifiers)> click_;
  std::function<void()> open_;
};

// A name that does not fit ends in "…" instead of pushing the row's buttons
// out; the whole name is its tooltip.
class ElidedLabel : public QLabel {
 public:
  ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setToolTip(text);
    // Ignored takes the text's width out of the layout's reckoning, so a long name gets the space
    // left over instead of asking for its own.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }
  QSize minimumSizeHint() const override {
    return {fontMetrics().horizontalAdvance(QStringLiteral("W\u2026")), QLabel::minimumSizeHint().height()};
  }

 protected:
  // The text is cut at paint time to the width at hand, so it follows a resize while text() keeps
  // the whole name.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRect r = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, r.width());
    style()->drawItemText(&p, r, int(alignment() | Qt::AlignVCenter), palette(), isEnabled(), shown,
                          foregroundRole());
  }
};

}  // namespace

EventListView::EventListView(MapsView* view) : QWidget(view), view_(view) {
  setObjectName(QStringLiteral("eventList"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(8, 8, 8, 8);
  v->setSpacing(6);

  auto* head = new QHBoxLayout;
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("eventListTitle"));
  head->addWidget(title_, 1);
  newButton_ = new QPushButton(this);
  newButton_->setIcon(icon(QStringLiteral("add")));
  head->addWidget(newButton_);
  v->addLayout(head);

  search_ = new QLineEdit(this);
  search_->setClearButtonEnabled(true);
  v->addWidget(search_);

  // Whether the bar shows is left to showSelection(), which wants two or more selected events.
  selectionBar_ = new QWidget(this);
  // The count on a line of its own: the two buttons need the column's width.
  auto* barRows = new QVBoxLayout(selectionBar_);
  barRows->setContentsMargins(0, 0, 0, 0);
  barRows->setSpacing(4);
  selectedCount_ = new QLabel(selectionBar_);
  barRows->addWidget(selectedCount_);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(0, 0, 0, 0);
  barRows->addLayout(bar);
  copyButton_ = new QPushButton(selectionBar_);
  bar->addWidget(copyButton_);
  deleteButton_ = new QPushButton(selectionBar_);
  bar->addWidget(deleteButton_);
  bar->addStretch(1);
  v->addWidget(selectionBar_);

  list_ = new QListWidget(this);
  // Several rows must be able to stand selected at once, since showSelection() marks them one by
  // one.
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setUniformItemSizes(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  v->addWidget(list_, 1);
  empty_ = new QLabel(this);
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setProperty("role", "muted");
  v->addWidget(empty_);

  navigation_ = new ListKeyboardNavigation(list_, this);
  navigation_->setFilterBox(search_);
  // Enter does what a double click on the row does: select that event alone, then open it.
  navigation_->setEnterAction([this](int row) {
    const std::string key = list_->item(row)->data(kKeyRole).toString().toStdString();
    view_->setSelectedEvents({key});
    view_->openEventEditor(key);
  });
  // The keyboard moves the list's current row: it becomes the selection.
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (syncing_ || row < 0) return;
    const std::string key = list_->item(row)->data(kKeyRole).toString().toStdString();
    anchor_ = key;
    view_->setSelectedEvents({key});
  });

  // The canvas picks the cell for the new event; without a map it gives none.
  connect(newButton_, &QPushButton::clicked, this,
          [this] { view_->createEvent(view_->canvas()->targetCell()); });
  connect(copyButton_, &QPushButton::clicked, this, [this] { view_->copyEvents(); });
  connect(deleteButton_, &QPushButton::clicked, this, [this] { view_->deleteEvents({}, true); });
  // Typing changes which rows show, so this goes straight to rebuild() without trying
  // updateRows().
  connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
  connect(view_, &MapsView::eventsChanged, this, &EventListView::refresh);
  connect(view_, &MapsView::mapOpened, this, &EventListView::refresh);
  connect(view_, &MapsView::selectionChanged, this, &EventListView::showSelection);
  // Has to come last: it writes to the widgets made above and ends in refresh(). As the view is
  // not visible yet, that only sets stale_, and the rows are made in showEvent().
  retranslate();
}

void EventListView::retranslate() {
  newButton_->setText(ui::tr("mapEvents.newEvent"));
  search_->setPlaceholderText(ui::tr("mapEvents.search"));
  copyButton_->setText(ui::tr("mapEvents.copyEvents"));
  deleteButton_->setText(ui::tr("mapEvents.deleteEvents"));
  empty_->setText(ui::tr("mapEvents.noEvents"));
  // The title and the "unnamed" and size texts are translated as they are written, so they need a
  // refresh to change language.
  refresh();
}

void EventListView::refresh() {
  // A map of a thousand events changes often (every drag): a hidden list
  // catches up when it shows, a shown one updates its rows where it can.
  if (!isVisible()) {
    // isVisible() is also false while a parent is hidden. However many changes come in that time,
    // one refresh() in showEvent() covers them.
    stale_ = true;
    return;
  }
  stale_ = false;
  // updateRows() may have written some rows before it gives up. rebuild() starts from a cleared
  // list, so nothing half done stays.
  if (!updateRows(shownBoxes())) rebuild();
}

// Qt marks a widget visible before it sends this event, so refresh() gets past its isVisible()
// test here.
void EventListView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (stale_) refresh();
}

// Keeps the events whose key, name, x or y contains the search text; an empty search keeps them
// all. Searching "12" finds event 112, an event named "Door 12" and one at (3,12).
std::vector<maps::EventBox> EventListView::shownBoxes() const {
  const Json& events = view_->shownEvents();
  const QString needle = search_->text();
  std::vector<maps::EventBox> shown;
  for (maps::EventBox& box : maps::eventBoxes(events)) {
    const QString key = QString::fromStdString(box.key);
    // An event is left out only when all four tests miss. x and y are tested each on its own, so
    // "3,12" finds no event by its cell.
    if (!needle.isEmpty() && !key.contains(needle) &&
        !nameOf(events[box.key]).contains(needle, Qt::CaseInsensitive) &&
        !QString::number(box.x).contains(needle) && !QString::number(box.y).contains(needle))
      continue;
    shown.push_back(std::move(box));
  }
  return shown;
}

// Checks all keys before touching a row, so an added, removed or reordered event returns false
// with the list unchanged. No boxes at all also returns false, because only rebuild() switches
// between the list and the empty label.
bool EventListView::updateRows(const std::vector<maps::EventBox>& boxes) {
  if (static_cast<int>(boxes.size()) != list_->count() || boxes.empty()) return false;
  for (size_t i = 0; i < boxes.size(); ++i)
    if (list_->item(static_cast<int>(i))->data(kKeyRole).toString().toStdString() != boxes[i].key)
      return false;
  const Json& events = view_->shownEvents();
  // Counts the events of the whole map, not just the rows the search lets through.
  title_->setText(ui::tr("mapEvents.title", {{"count", static_cast<int>(maps::eventBoxes(events).size())}}));
  for (size_t i = 0; i < boxes.size(); ++i) {
    QWidget* row = list_->itemWidget(list_->item(static_cast<int>(i)));
    if (!row) return false;
    const QString name = nameOf(events[boxes[i].key]);
    if (auto* label = row->findChild<QLabel*>(QStringLiteral("eventRowName"))) {
      label->setText(name.isEmpty() ? ui::tr("mapEvents.unnamed") : name);
      // Setting an invalid QVariant removes the property, so an event that has gained a name is no
      // longer marked muted.
      label->setProperty("role", name.isEmpty() ? QVariant(QStringLiteral("muted")) : QVariant());
    }
    if (auto* cell = row->findChild<QLabel*>(QStringLiteral("eventRowCell")))
      cell->setText(QStringLiteral("(%1,%2)").arg(boxes[i].x).arg(boxes[i].y));
    // A size label comes or goes only with a new row.
    auto* size = row->findChild<QLabel*>(QStringLiteral("eventRowSize"));
    const bool wide = boxes[i].width > 1 || boxes[i].height > 1;
    // A 2x1 event cut down to 1x1 still has its size label but is no longer wide, so the rows are
    // made anew.
    if (wide != (size != nullptr)) return false;
    if (size) {
      const QVariantMap cells{{"width", boxes[i].width}, {"height", boxes[i].height}};
      size->setText(ui::tr("mapEvents.wideSize", cells));
      size->setToolTip(ui::tr("mapEvents.wideSizeTooltip", cells));
    }
  }
  showSelection();
  return true;
}

// Makes one list item and one EventRow for each shown event. The item carries the key; the widget
// carries the look and the clicks. setItemWidget() gives the widget to the list, so the next
// clear() lets go of both.
void EventListView::rebuild() {
  const Json& events = view_->shownEvents();
  title_->setText(ui::tr("mapEvents.title", {{"count", static_cast<int>(maps::eventBoxes(events).size())}}));
  // Clearing and filling the list can move its current row, which must not change the view's
  // selection.
  syncing_ = true;
  list_->clear();
  for (const maps::EventBox& box : shownBoxes()) {
    const Json& event = events[box.key];
    const QString key = QString::fromStdString(box.key);
    const QString name = nameOf(event);
    auto* item = new QListWidgetItem(list_);
    item->setData(kKeyRole, key);
    // The row's handlers outlive the boxes of this loop, so they hold a copy of the key.
    const std::string k = box.key;
    auto* row = new EventRow([this, k](Qt::KeyboardModifiers m) { clickRow(k, m); },
                             [this, k] {
                               view_->setSelectedEvents({k});
                               view_->openEventEditor(k);
                             },
                             list_);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(6, 2, 2, 2);
    h->setSpacing(6);
    // An instance shows the template it follows.
    const auto link = maps::templateLinkOf(event);
    // An instance linked to event 5 of map 3 reads "Ref3,5"; an event without a link and with key
    // 5 reads "EV5".
    auto* id = new QLabel(
        link ? QStringLiteral("Ref%1,%2").arg(link->mapId).arg(link->eventId) : QStringLiteral("EV") + key,
        row);
    // updateRows(), rowTexts() and the button getters find a row's parts by these object names, so
    // the names must match there.
    id->setObjectName(QStringLiteral("eventRowId"));
    auto* label = new ElidedLabel(name.isEmpty() ? ui::tr("mapEvents.unnamed") : name, row);
    label->setObjectName(QStringLiteral("eventRowName"));
    if (name.isEmpty()) label->setProperty("role", "muted");
    auto* cell = new QLabel(QStringLiteral("(%1,%2)").arg(box.x).arg(box.y), row);
    cell->setObjectName(QStringLiteral("eventRowCell"));
    cell->setProperty("role", "muted");
    // A wide event is one row, its ghosts folded in; it shows its size.
    QLabel* size = nullptr;
    if (box.width > 1 || box.height > 1) {
      const QVariantMap cells{{"width", box.width}, {"height", box.height}};
      size = new QLabel(ui::tr("mapEvents.wideSize", cells), row);
      size->setObjectName(QStringLiteral("eventRowSize"));
      size->setToolTip(ui::tr("mapEvents.wideSizeTooltip", cells));
    }
    auto* edit = new QToolButton(row);
    edit->setObjectName(QStringLiteral("eventRowEdit"));
    edit->setAutoRaise(true);
    edit->setIcon(icon(QStringLiteral("edit")));
    edit->setToolTip(ui::tr("mapEvents.editEvent"));
    connect(edit, &QToolButton::clicked, this, [this, k] {
      view_->setSelectedEvents({k});
      view_->openEventEditor(k);
    });
    auto* remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("eventRowDelete"));
    remove->setAutoRaise(true);
    remove->setIcon(icon(QStringLiteral("delete")));
    remove->setToolTip(ui::tr("mapEvents.deleteEvent"));
    connect(remove, &QToolButton::clicked, this, [this, k] { view_->deleteEvents({k}, true); });
    h->addWidget(id);
    // Only the name stretches, so the other parts keep their natural width and the buttons stay at
    // the right edge.
    h->addWidget(label, 1);
    if (size) h->addWidget(size);
    h->addWidget(cell);
    h->addWidget(edit);
    h->addWidget(remove);
    // The row is as wide as the list; only its height comes from its content.
    item->setSizeHint(QSize(0, row->sizeHint().height()));
    list_->setItemWidget(item, row);
  }
  syncing_ = false;
  // A map without events and a search without hits look the same: the list goes and the empty
  // label takes its place.
  list_->setVisible(list_->count() > 0);
  empty_->setVisible(list_->count() == 0);
  showSelection();
}

// Copies the view's selection into the list. A selected event that the search hides has no row and
// is passed over, yet it still counts in the bar: three events can be selected with two rows
// marked.
void EventListView::showSelection() {
  const std::vector<std::string>& selection = view_->selectedEvents();
  syncing_ = true;
  list_->clearSelection();
  for (const std::string& key : selection)
    if (int row = rowOf(key); row >= 0) list_->item(row)->setSelected(true);
  // The first key leads: its row becomes current and is scrolled into view.
  const int primary = selection.empty() ? -1 : rowOf(selection.front());
  if (primary >= 0) {
    // Select adds to the rows marked above; a command that clears first would leave this row alone
    // selected.
    list_->setCurrentRow(primary, QItemSelectionModel::Select);
    list_->scrollToItem(list_->item(primary));
  }
  syncing_ = false;
  const bool several = selection.size() > 1;
  selectionBar_->setVisible(several);
  selectedCount_->setText(ui::tr("mapEvents.selectedCount", {{"count", static_cast<int>(selection.size())}}));
}

// Gives -1 for a key without a row, be it gone from the map or hidden by the search.
int EventListView::rowOf(const std::string& key) const {
  const QString k = QString::fromStdString(key);
  for (int r = 0; r < list_->count(); ++r)
    if (list_->item(r)->data(kKeyRole).toString() == k) return r;
  return -1;
}

std::vector<std::string> EventListView::rowKeys() const {
  std::vector<std::string> keys;
  for (int r = 0; r < list_->count(); ++r)
    keys.push_back(list_->item(r)->data(kKeyRole).toString().toStdString());
  return keys;
}

QStringList EventListView::rowTexts(const std::string& key) const {
  const int row = rowOf(key);
  if (row < 0) return {};
  QWidget* w = list_->itemWidget(list_->item(row));
  QStringList texts;
  for (const char* name : {"eventRowId", "eventRowName", "eventRowCell"})
    if (auto* label = w->findChild<QLabel*>(QLatin1String(name))) texts << label->text();
  return texts;
}

// The button belongs to its row, so the pointer holds only until the rows are made anew.
QToolButton* EventListView::editButton(const std::string& key) const {
  const int row = rowOf(key);
  return row < 0 ? nullptr : list_->itemWidget(list_->item(row))->findChild<QToolButton*>("eventRowEdit");
}

QToolButton* EventListView::rowDeleteButton(const std::string& key) const {
  const int row = rowOf(key);
  return row < 0 ? nullptr : list_->itemWidget(list_->item(row))->findChild<QToolButton*>("eventRowDelete");
}

// Works out the new selection on a copy and sets it in one call; the list follows when the view
// reports the change.
void EventListView::clickRow(const std::string& key, Qt::KeyboardModifiers modifiers) {
  list_->setFocus(Qt::MouseFocusReason);
  std::vector<std::string> selection = view_->selectedEvents();
  // Toggles the one row. With 5 and 7 selected, a click on 9 gives 9, 5, 7, and a second click
  // gives 5, 7 again. An added key goes to the front because the front leads.
  if (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) {
    auto it = std::find(selection.begin(), selection.end(), key);
    if (it != selection.end())
      selection.erase(it);
    else
      selection.insert(selection.begin(), key);
    anchor_ = key;
  } else if ((modifiers & Qt::ShiftModifier) &&
             (rowOf(anchor_) >= 0 || (!selection.empty() && rowOf(selection.front()) >= 0))) {
    // Starts at the anchor or, when that has no row, at the leading event. anchor_ is left as it
    // is, so a further Shift+click extends from the same row.
    const int from = rowOf(anchor_) >= 0 ? rowOf(anchor_) : rowOf(selection.front()), to = rowOf(key);
    const int step = to >= from ? 1 : -1;
    // Takes in both ends and runs in either direction: from row 4 to row 2 it visits 4, 3, 2. The
    // loop ends only at the clicked row, so the key must be that of a shown row.
    for (int r = from;; r += step) {
      const std::string k = list_->item(r)->data(kKeyRole).toString().toStdString();
      // What was selected before stays selected; the range is added to it without doubles.
      if (std::find(selection.begin(), selection.end(), k) == selection.end()) selection.push_back(k);
      if (r == to) break;
    }
    // The clicked row leads.
    selection.erase(std::find(selection.begin(), selection.end(), key));
    selection.insert(selection.begin(), key);
  } else {
    // A plain click, or a Shift+click with no row to extend from, selects this event alone.
    selection = {key};
    anchor_ = key;
  }
  view_->setSelectedEvents(std::move(selection));
}

}  // namespace tavrel::ui
