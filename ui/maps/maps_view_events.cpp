// The maps view's event layer: moving, copying, cutting, pasting, deleting and
// creating events, each as one edit of the map's document; the event tool and
// the events list; the keys of event mode.
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <algorithm>
#include <set>

#include "model/event_node.h"
#include "model/node_path.h"
#include "ui/maps/event_clipboard.h"
#include "ui/maps/event_list_view.h"
#include "ui/maps/map_canvas.h"
#include "ui/maps/maps_view.h"
#include "ui/maps/model/map_events.h"
#include "ui/maps/model/wide_events.h"
#include "ui/maps/tools/event_tool.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"
#include "ui/shell/shell_dialog_stack.h"

namespace tavrel::ui {

namespace {

using Json = nlohmann::ordered_json;
using model::Change;
using model::NodePath;
using model::PathStep;

// Failures go to the log and nowhere else, so each caller decides what follows: a move skips the
// event concerned and goes on, while a paste gives up.
void logUpdateFailure(const std::string& what) {
  qWarning().noquote() << "Could not update event in YAML document:" << QString::fromStdString(what);
}

// The result can be null or a node that is not a mapping, as `events` may be absent or hold
// another value, so callers test isMapping() before they look up entries.
const yaml::YamlNode* eventsNode(const yaml::YamlDocument& doc) {
  const yaml::YamlNode* root = doc.root();
  return root && root->isMapping() ? root->get("events") : nullptr;
}

// The entries of the document's events mapping under `key`, written as an
// integer or as a string, last first (so removing them in turn keeps the
// other indices right).
std::vector<size_t> entriesOf(const yaml::YamlNode* events, const std::string& key) {
  std::vector<size_t> found;
  if (!events || !events->isMapping()) return found;
  // The index is unsigned, so it is tested before it is lowered: three entries give 2, 1, 0, and
  // an empty mapping gives no pass at all.
  for (size_t i = events->size(); i-- > 0;) {
    const yaml::YamlNode* k = events->key(i);
    // The search goes on after a match, so a key that stands twice in the mapping yields both
    // indices and a delete takes both entries.
    if (k && k->isScalar() && k->text() == key) found.push_back(i);
  }
  return found;
}

// Adds `added` to the document's `events`, made into tagged event nodes; the
// mapping is made when the map has none (or an empty or null one).
bool appendEvents(model::Edit& edit, const yaml::YamlDocument& doc, const std::string& file,
                  const std::vector<maps::PastedEvent>& added, std::string_view engineType) {
  // A false result leaves the edit without changes, and the caller must then not apply it.
  const yaml::YamlNode* root = doc.root();
  if (!root || !root->isMapping()) {
    logUpdateFailure(file + " holds no map");
    return false;
  }
  const yaml::YamlNode* events = root->get("events");
  const bool fresh = !events || !events->isMapping() || events->empty();
  std::unique_ptr<yaml::YamlNode> mapping;
  if (fresh) mapping = yaml::YamlNode::makeMapping();
  // New entries go behind the existing ones. With 4 entries in the map and two events to add, the
  // changes name indices 4 and 5, which is right when they are applied in this order.
  size_t index = fresh ? 0 : events->size();
  for (const maps::PastedEvent& e : added) {
    auto node = model::toEventNode(doc, e.event, engineType);
    auto id = e.event.value("id", int64_t(0));
    if (fresh) {
      mapping->appendEntry(yaml::YamlNode::makeInt(id), std::move(node));
    } else {
      edit.changes.push_back(Change::insertEntry(file, {PathStep::byKey("events")}, index++,
                                                 yaml::YamlNode::makeInt(id), std::move(node)));
    }
  }
  // A fresh mapping goes in as one change holding all the events. It replaces an `events` value
  // that is there but unusable, or is added as the last entry of the root, so the key is never
  // written twice.
  if (fresh) {
    if (events)
      edit.changes.push_back(Change::replace(file, {PathStep::byKey("events")}, std::move(mapping)));
    else
      edit.changes.push_back(Change::insertEntry(file, {}, root->size(), yaml::YamlNode::makeString("events"),
                                                 std::move(mapping)));
  }
  return true;
}

// Tells whether a widget takes typed text, so that Backspace or a paste key there edits the text
// and not the map. A combo box counts only while it is editable.
bool isTextInput(QWidget* w) {
  if (!w) return false;
  if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
      qobject_cast<QAbstractSpinBox*>(w))
    return true;
  auto* combo = qobject_cast<QComboBox*>(w);
  return combo && combo->isEditable();
}

// Hands the key presses reaching the maps view to its event keys first.
class EventKeyFilter : public QObject {
 public:
  EventKeyFilter(QObject* parent, std::function<bool(QKeyEvent*)> handle)
      : QObject(parent), handle_(std::move(handle)) {}

 protected:
  // Returning true stops the key press from reaching the view. Other events, and keys the handler
  // declines, go on as usual.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    return handle_(static_cast<QKeyEvent*>(event));
  }

 private:
  std::function<bool(QKeyEvent*)> handle_;
};

}  // namespace

void MapsView::setupEventLayer() {
  eventTool_ = new maps::EventTool(canvas_, this);
  eventList_ = new EventListView(this);
  setEventListWidget(eventList_);
  EventClipboard::instance().follow(model_);

  // The canvas takes the event tool in event mode (see applyCanvasTool);
  // leaving event mode drops a drag or marquee under way.
  connect(this, &MapsView::modeChanged, this, [this](Mode mode) {
    if (mode != Mode::Events) eventTool_->cancel();
  });
  // A gesture begun on the previous map must not end on the events of the new one.
  connect(this, &MapsView::mapOpened, this, [this] { eventTool_->cancel(); });
  // The filter is a child of the view and so lives no longer than the `this` its handler captures.
  // It also sees key presses that a child widget ignored, since Qt passes those up to the parent.
  installEventFilter(new EventKeyFilter(this, [this](QKeyEvent* e) { return handleEventKey(e); }));
}

// Works out where every affected event ends up, then turns that into changes gathered in a single
// edit, so one undo takes back the whole move. An empty outcome leaves the document alone.
void MapsView::moveEvents(const std::vector<EventMove>& moves, const std::string& targetId, MoveMode mode) {
  const yaml::YamlDocument* doc = mapDocument();
  if (!doc) return;
  const Json& events = plainEvents();
  std::vector<maps::Placement> asked;
  for (const EventMove& m : moves) asked.push_back({m.id, m.x, m.y});
  // Decided on the events as shown (a wide event is one box); then each
  // wide event that moves, the swapped one too, takes its ghosts along.
  const std::vector<maps::Placement> outcome = maps::withGhosts(
      events, shownEvents(), maps::moveOutcome(shownEvents(), asked, targetId, mode == MoveMode::Stack));
  if (outcome.empty()) return;
  const std::string file = mapDocumentPath();
  const yaml::YamlNode* docEvents = eventsNode(*doc);
  model::Edit edit;
  edit.label = ui::tr("mapEvents.undoMove").toStdString();
  for (const maps::Placement& p : outcome) {
    // A placement without a mapping node in the document is logged and skipped; the other events
    // still move.
    const yaml::YamlNode* node = docEvents && docEvents->isMapping() ? docEvents->get(p.key) : nullptr;
    if (!node || !node->isMapping()) {
      logUpdateFailure("no event " + p.key + " in " + file);
      continue;
    }
    const NodePath at{PathStep::byKey("events"), PathStep::byKey(p.key)};
    const yaml::YamlNode* x = node->get("x");
    const yaml::YamlNode* y = node->get("y");
    // Replacing just the two scalars leaves the rest of the event's node as it is written in the
    // document.
    if (x && y && x->isScalar() && y->isScalar()) {
      NodePath px = at, py = at;
      px.push_back(PathStep::byKey("x"));
      py.push_back(PathStep::byKey("y"));
      edit.changes.push_back(Change::replace(file, px, yaml::YamlNode::makeInt(p.x)));
      edit.changes.push_back(Change::replace(file, py, yaml::YamlNode::makeInt(p.y)));
      continue;
    }
    // No plain x and y to set: the event is written anew from its plain value.
    Json event = events[p.key];
    // `event` is a copy, so the plain events stay unchanged until the edit is applied.
    event["x"] = p.x;
    event["y"] = p.y;
    edit.changes.push_back(
        Change::replace(file, at, model::toEventNode(*doc, event, engineType_.toStdString())));
  }
  if (edit.changes.empty()) return;
  if (Status s = applyMapEdit(std::move(edit), selection_); !s) logUpdateFailure(s.error());
}

// An empty list stands for the current selection. When nothing can be copied, the function returns
// before set(), so the clipboard keeps its earlier content.
void MapsView::copyEvents(std::vector<std::string> ids) {
  if (ids.empty()) ids = selection_;
  if (ids.empty() || !mapDocument()) return;
  // Copied as shown: a wide event with its size, its ghosts made anew on paste.
  maps::CopiedEvents copied = maps::copyEvents(shownEvents(), ids);
  if (copied.events.empty()) return;
  // The project path and source map are stored with the events because pasteEvents compares both:
  // the first to refuse a paste, the second to tell whether it lands on the map it came from.
  EventClipboard::instance().set(
      {model_ ? model_->projectPath() : QString(), current_, currentId(), std::move(copied)});
}

// The ids are settled once so that both steps work on the same events. The copy has to come first,
// as it reads the events that the delete removes.
void MapsView::cutEvents(std::vector<std::string> ids) {
  if (ids.empty()) ids = selection_;
  if (ids.empty()) return;
  copyEvents(ids);
  deleteEvents(ids, false);
}

// Filters the copied events, plans their new ids and places, adds ghosts for wide ones, and only
// then builds the edit. Every early return comes before applyMapEdit, so a paste that fails leaves
// the map untouched.
void MapsView::pasteEvents(std::optional<QPoint> cell) {
  const EventClipboard& clipboard = EventClipboard::instance();
  const yaml::YamlDocument* doc = mapDocument();
  if (clipboard.empty() || !doc || !canvasData_) return;
  const auto& content = clipboard.content();
  if (model_ && content.project != model_->projectPath()) return;
  const maps::LayerGrid& grid = *canvasData_->layers;
  std::optional<maps::Cell> target;
  if (cell) target = maps::Cell{cell->x(), cell->y()};
  // Copied ghosts of a copied wide event are not pasted as they were (they
  // would name the old event): the pasted event gets ghosts of its own.
  maps::CopiedEvents copied = content.copied;
  std::set<int64_t> copiedIds;
  for (const Json& e : copied.events)
    if (e.is_object() && e.contains("id") && e["id"].is_number_integer())
      copiedIds.insert(e["id"].get<int64_t>());
  // If event 3 is copied together with its ghost 7, then 7 is dropped here. A ghost copied without
  // its master stays and is pasted as a single event.
  std::erase_if(copied.events, [&](const Json& e) {
    auto mark = maps::ghostMarkOf(e);
    return mark && copiedIds.count(mark->master);
  });
  auto plan =
      maps::pastePlan(plainEvents(), copied, target, content.sourceFile == current_, grid.width, grid.height);
  if (!plan) {
    logUpdateFailure(plan.error());
    return;
  }
  if (plan->empty()) return;
  {
    // The id source must see the map's events and the planned ones together. Built from the map
    // alone, it could give a ghost an id that the plan has already assigned to a pasted event.
    Json all = plainEvents();
    for (const maps::PastedEvent& e : *plan) all[e.key] = e.event;
    const maps::GhostMap none;
    maps::GhostIds ids(all, none);
    std::vector<maps::PastedEvent> spread;
    for (maps::PastedEvent& e : *plan) {
      // An event with a ghost mark is never spread again, and one without a wide size passes
      // through unchanged.
      auto size = maps::ghostMarkOf(e.event) ? std::nullopt : maps::wideSize(e.event);
      if (!size) {
        spread.push_back(std::move(e));
        continue;
      }
      Json master = e.event;
      master["width"] = size->width;
      master["height"] = size->height;
      std::vector<Json> written = maps::expandWideEvent(e.key, master, ids, maps::defaultPage(engine()));
      // One wide event that cannot be spread ends the whole paste, so no event arrives without its
      // ghosts.
      if (written.empty()) {
        logUpdateFailure("no event id is left for the ghosts of event " + e.key);
        return;
      }
      // The planned event itself is not added to `spread`; the written events stand in for it,
      // each keyed by its own id.
      for (Json& w : written) {
        const std::string key = std::to_string(w.value("id", int64_t(0)));
        spread.push_back({key, std::move(w)});
      }
    }
    *plan = std::move(spread);
  }
  const std::string file = mapDocumentPath();
  model::Edit edit;
  edit.label = ui::tr("mapEvents.undoPaste").toStdString();
  if (!appendEvents(edit, *doc, file, *plan, engineType_.toStdString())) return;
  // Ghosts are left out, so a pasted wide event is selected as one.
  std::vector<std::string> selection;
  for (const maps::PastedEvent& e : *plan)
    if (!maps::ghostMarkOf(e.event)) selection.push_back(e.key);
  if (Status s = applyMapEdit(std::move(edit), std::move(selection)); !s) logUpdateFailure(s.error());
}

// Ids without a box among the map's events and repeated ids are dropped first, so the question
// counts each event once. The removal then runs at once, or after the user agrees when `ask` is
// set.
void MapsView::deleteEvents(std::vector<std::string> ids, bool ask) {
  if (ids.empty()) ids = selection_;
  const Json& events = plainEvents();
  std::vector<std::string> keys;
  for (const std::string& id : ids)
    if (maps::eventBox(events, id) && std::find(keys.begin(), keys.end(), id) == keys.end())
      keys.push_back(id);
  if (keys.empty() || !mapDocument()) return;
  // This may run long after deleteEvents has returned, so it holds its own copy of the keys and
  // fetches the document and events again.
  auto remove = [this, keys] {
    const yaml::YamlDocument* doc = mapDocument();
    if (!doc) return;
    Json after = plainEvents();
    // The ghosts of a deleted event go with it. One that was also named in `keys` is not listed
    // twice.
    std::vector<std::string> gone = keys;
    for (const std::string& key : keys) {
      const int64_t id = std::stoll(key);
      for (const std::string& ghost : maps::ghostsOf(after, id))
        if (std::find(gone.begin(), gone.end(), ghost) == gone.end()) gone.push_back(ghost);
    }
    // Removed from the last entry up, so each index still names its entry.
    const std::string file = mapDocumentPath();
    const yaml::YamlNode* docEvents = eventsNode(*doc);
    std::vector<size_t> indices;
    for (const std::string& key : gone) {
      std::vector<size_t> found = entriesOf(docEvents, key);
      if (found.empty()) logUpdateFailure("no event " + key + " in " + file);
      indices.insert(indices.end(), found.begin(), found.end());
      after.erase(key);
    }
    // If entry 1 were removed before entry 4, the latter would have slid to 3. Sorting also puts
    // equal indices side by side, which std::unique needs: 4, 1, 4 becomes 4, 1.
    std::sort(indices.begin(), indices.end(), std::greater<>());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    if (indices.empty()) return;
    model::Edit edit;
    edit.label = ui::tr("mapEvents.undoDelete").toStdString();
    for (size_t index : indices)
      edit.changes.push_back(Change::remove(file, {PathStep::byKey("events")}, index));
    // The next selection is chosen among the events as shown, with ghosts folded into their
    // masters. A null result means the plain events are used as they are.
    Json shownAfter = maps::foldGhosts(after);
    if (Status s = applyMapEdit(std::move(edit), maps::selectionAfterDelete(
                                                     shownAfter.is_null() ? after : shownAfter, selection_));
        !s)
      logUpdateFailure(s.error());
  };
  if (!ask) {
    remove();
    return;
  }
  QString text;
  if (keys.size() == 1) {
    const Json& event = events[keys.front()];
    QString name;
    // A name that is missing, not a string or empty is shown as the translated "unnamed" text.
    if (auto it = event.find("name"); it != event.end() && it->is_string())
      name = QString::fromStdString(it->get<std::string>());
    if (name.isEmpty()) name = ui::tr("mapEvents.unnamed");
    text = ui::tr("mapEvents.deleteOne", {{"id", QString::fromStdString(keys.front())}, {"name", name}});
  } else {
    // The count covers the events asked for; ghosts that go along are found later, in `remove`,
    // and not counted.
    text = ui::tr("mapEvents.deleteMany", {{"count", static_cast<int>(keys.size())}});
  }
  enum { Cancel = 0, Delete = 1 };
  auto* dialog = new QuestionDialog(
      ui::tr(keys.size() == 1 ? "mapEvents.deleteTitleOne" : "mapEvents.deleteTitleMany"), text, QString(),
      {{Cancel, ui::tr("mapEvents.cancel")}, {Delete, ui::tr("mapEvents.delete")}}, Delete, Cancel, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  const QString file = current_;
  connect(dialog, &QuestionDialog::answered, this, [this, remove, file](int id) {
    // The answer only counts for the map it was asked about.
    if (id == Delete && file == current_) remove();
  });
  dialog->open();
}

void MapsView::createEvent(std::optional<QPoint> cell) {
  const yaml::YamlDocument* doc = mapDocument();
  if (!doc || !canvasData_) return;
  std::optional<maps::Cell> at;
  if (cell) {
    const maps::LayerGrid& grid = *canvasData_->layers;
    // A cell outside the map is pulled to the nearest edge: on a 20 by 15 grid, (25, -2) becomes
    // (19, 0). The inner max keeps the upper bound at 0 for an empty grid, since std::clamp
    // requires bounds in order.
    at = maps::Cell{std::clamp(cell->x(), 0, std::max(0, grid.width - 1)),
                    std::clamp(cell->y(), 0, std::max(0, grid.height - 1))};
  }
  auto event = maps::defaultNewEvent(engine(), plainEvents(), at);
  if (!event) {
    logUpdateFailure(event.error());
    return;
  }
  // The new event enters the map only when the editor saves it.
  openEditorOn(event->event, 0);
}

// Returns true when the key was used, which makes the filter swallow it. An open dialog or a
// focused text field keeps its keys.
bool MapsView::handleEventKey(QKeyEvent* event) {
  if (mode_ != Mode::Events || !canvasData_) return false;
  if (DialogStack::instance().size() > 0 || isTextInput(QApplication::focusWidget())) return false;
  const bool command = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
  switch (event->key()) {
    case Qt::Key_C:
      if (!command) return false;
      copyEvents();
      return true;
    case Qt::Key_X:
      if (!command) return false;
      cutEvents();
      return true;
    case Qt::Key_V: {
      if (!command) return false;
      // The paste goes to the cell under the pointer; with none hovered, the target is left to the
      // paste plan.
      std::optional<QPoint> at = canvas_->state().hoveredCell;
      pasteEvents(at);
      return true;
    }
    case Qt::Key_A: {
      if (!command) return false;
      std::vector<std::string> all;
      // Taken from the shown events, so a wide event is selected once and its ghosts are not.
      for (const maps::EventBox& box : maps::eventBoxes(shownEvents())) all.push_back(box.key);
      setSelectedEvents(std::move(all));
      return true;
    }
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
      // With Ctrl or Meta held, the key is passed on and nothing is deleted.
      if (command) return false;
      deleteEvents(selection_, true);
      return true;
    // Drops a gesture under way along with the selection, and uses up the key even when there was
    // neither.
    case Qt::Key_Escape:
      eventTool_->cancel();
      setSelectedEvents({});
      return true;
    default:
      return false;
  }
}

}  // namespace tavrel::ui
