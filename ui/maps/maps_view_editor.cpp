// The maps view's side of the event editor: opening it on an event (or a new
// one), and putting the event it hands back into the map as one step, wide
// events spread over their ghosts.
#include <QDebug>
#include <algorithm>
#include <memory>

#include <QDateTime>
#include <QDialog>
#include "model/event_node.h"
#include "ui/maps/maps_view.h"
#include "ui/maps/model/map_events.h"
#include "ui/maps/model/map_tree.h"
#include "ui/maps/model/wide_events.h"
#include "ui/maps/template_picker_dialog.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"
#include "ui/shell/shell_dialog_stack.h"
#include "yaml/plain.h"

namespace tavrel::ui {

namespace {

using Json = nlohmann::ordered_json;
using model::Change;
using model::PathStep;

// Gives null both when the map has no `events` key and when its value is not a mapping. Callers
// that must tell these two apart, as saveEditedEvent does, look at the root again themselves.
const yaml::YamlNode* eventsMapping(const yaml::YamlDocument& doc) {
  const yaml::YamlNode* root = doc.root();
  const yaml::YamlNode* events = root && root->isMapping() ? root->get("events") : nullptr;
  return events && events->isMapping() ? events : nullptr;
}

// The index of the entry under `key` (an integer or a string key); none when absent.
std::optional<size_t> entryIndex(const yaml::YamlNode* events, const std::string& key) {
  // A null mapping counts as having no entries, so the result of eventsMapping can be passed in
  // unchecked. The index returned is the entry's place in the file, not its event id: with keys 1,
  // 4 and 7, key "7" gives 2.
  if (!events) return std::nullopt;
  for (size_t i = 0; i < events->size(); ++i) {
    const yaml::YamlNode* k = events->key(i);
    if (k && k->isScalar() && k->text() == key) return i;
  }
  return std::nullopt;
}

// A missing id and one that is not an integer (a string "5", say) both give 0. Real ids start at
// 1, so saveEditedEvent refuses whatever comes back as 0 or less.
int64_t idOf(const Json& event) {
  auto it = event.find("id");
  return it != event.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

}  // namespace

// Picks the event to edit and hands a copy of it to openEditorOn. A key under which eventBox finds
// nothing does nothing, so a stale key from a selection or a search ends here quietly.
void MapsView::openEventEditor(const std::string& key, int page) {
  const Json& events = plainEvents();
  if (!maps::eventBox(events, key)) return;
  const Json* event = &events[key];
  // A ghost stands for its master: the master is what the user edits.
  if (auto mark = maps::ghostMarkOf(*event)) {
    const std::string master = std::to_string(mark->master);
    // The master is taken only when it is in the map, is an object and is not a ghost itself.
    // Otherwise the ghost's own record is opened, so a broken link still leaves something to edit.
    if (events.contains(master) && events[master].is_object() && !maps::ghostMarkOf(events[master])) {
      event = &events[master];
      // The page asked for counted the ghost's pages, which need not match the master's, so the
      // editor starts on the first one.
      page = 0;
    }
  }
  // `events` is the view's live plain data, which edits and undo change, so the editor gets its
  // own copy.
  Json copy = *event;
  // The key stands in for a missing id. Without it idOf would give 0 and saveEditedEvent would
  // refuse the event when the editor hands it back.
  if (!copy.contains("id")) copy["id"] = std::stoll(key);
  openEditorOn(copy, page);
}

// Opens the editor in two stages: first the model is asked to hold the files with names, then
// showEditorOn builds the dialog from them. `editorPending_` covers the time between the two, when
// `eventEditor_` is still null, so a second double click does not start a second editor.
void MapsView::openEditorOn(const nlohmann::ordered_json& event, int page) {
  if (eventEditor_ || editorPending_ || !mapDocument()) return;
  if (!editorOpener_) {
    // No editor: a new event enters the map as it is, an old one is selected.
    const std::string key = std::to_string(idOf(event));
    // The key decides between the two cases: an id already in the map belongs to an existing
    // event, which is just selected; an unused one belongs to a new event, which is written at
    // once.
    if (plainEvents().contains(key)) {
      setSelectedEvents({key});
    } else if (Status s = saveEditedEvent(event); !s) {
      qWarning().noquote() << "Could not update event in YAML document:" << QString::fromStdString(s.error());
    }
    return;
  }
  // The names the editor shows come from these files, as the model holds them.
  static const char* const kNameFiles[] = {"YAML/System.yaml", "YAML/Items.yaml", "YAML/Actors.yaml",
                                           "YAML/CommonEvents.yaml", "YAML/MapInfos.yaml"};
  // Set before the first request, because the callback that clears it must find it set even if the
  // model answers straight away.
  editorPending_ = true;
  // Counts the answers still due, shared by the callbacks since they outlive this call. It starts
  // at 5 and the callback that brings it to 0 goes on. Failed opens count as well, so one missing
  // file does not keep the editor shut; its names are then reported as not held.
  auto left = std::make_shared<size_t>(std::size(kNameFiles));
  QPointer<MapsView> guard(this);
  const QString file = current_;
  for (const char* name : kNameFiles)
    model_->open(name, [guard, left, event, page, file](Result<const yaml::YamlDocument*>) {
      if (--*left > 0 || !guard) return;
      guard->editorPending_ = false;
      // The map was left meanwhile: the editor is not opened on another map.
      if (file == guard->current_ && guard->mapDocument()) guard->showEditorOn(event, page);
    });
}

// Gathers everything the editor needs into one call record. The editor knows nothing of this view:
// it gets values, and callbacks through which its save and template actions come back here.
void MapsView::showEditorOn(const nlohmann::ordered_json& event, int page) {
  if (eventEditor_) return;
  EventEditorCall call;
  // Reads the names from documents the model already holds, so unsaved changes to them show up in
  // the pickers. Nothing is loaded here, which is why openEditorOn opens the files first.
  call.context = rpg::loadCommandContext(engine(), [this](std::string_view path) -> Result<std::string> {
    const yaml::YamlDocument* doc = model_ ? model_->find(std::string(path)) : nullptr;
    if (!doc) return fail("not held");
    return doc->serialize();
  });
  call.event = event;
  call.page = page;
  call.mapId = currentId();
  call.engine = engine();
  call.model = model_;
  // Templates are stored under an id made from the source map and the source event, so this asks
  // whether this very event is the source of one, not whether it is an instance.
  call.isTemplate = templates_.templates.count(maps::templateId(currentId(), idOf(event))) > 0;
  if (const Json* tileset = currentTileset()) call.tileset = *tileset;
  call.tiles = tilesetsRead_;
  call.saveTemplate = [this](const QString& name, const Json& edited,
                             std::function<void(std::optional<QString>)> done) {
    saveEventTemplate(name, edited, std::move(done));
  };
  // The id is taken by value, since `event` is a reference that may be gone by the time the user
  // removes the template.
  call.removeTemplate = [this, id = idOf(event)](std::function<void(bool)> done) {
    askRemoveTemplate(id, std::move(done));
  };
  // Remembers the map the editor belongs to. Event ids repeat from map to map, so event 3 saved
  // after a switch would otherwise land on event 3 of the other map.
  const QString file = current_;
  call.save = [this, file](const Json& edited) {
    // The answer only counts for the map the editor was opened on.
    if (file != current_) {
      qWarning().noquote() << "Event editor closed after its map was left:" << file;
      return;
    }
    if (Status s = saveEditedEvent(edited); !s)
      qWarning().noquote() << "Could not update event in YAML document:" << QString::fromStdString(s.error());
  };
  eventEditor_ = editorOpener_(std::move(call), window());
}

// Turns one event into a single edit: the event and its ghosts are replaced where they stand,
// ghosts no longer needed are removed, and new entries go at the end. The order of the changes
// matters, because the indices of the later ones count on the earlier ones being applied. Failures
// return before applyMapEdit, so the map is then unchanged.
Status MapsView::saveEditedEvent(const nlohmann::ordered_json& event) {
  const yaml::YamlDocument* doc = mapDocument();
  if (!doc) return fail(ui::tr("mapsView.saveNotReady", {{"file", current_}}).toStdString());
  if (!event.is_object() || idOf(event) <= 0) return fail("the event has no id");
  const Json& events = plainEvents();
  const int64_t id = idOf(event);
  const std::string key = std::to_string(id);
  // Decides the undo label, whether old ghosts are looked for, and below whether an existing entry
  // under a ghost's id may be replaced.
  const bool isNew = !events.contains(key);

  // Ghosts the event had keep their ids; other masters' ghosts keep theirs.
  const maps::CollapsedEvents collapsed = maps::collapseWideEvents(events);
  const std::vector<std::string> oldGhosts = isNew ? std::vector<std::string>{} : maps::ghostsOf(events, id);
  // Ghost ids are worked out against the map as it will be: the event's old ghosts taken out and
  // the new state of the event put in under its key.
  Json others = events;
  for (const std::string& g : oldGhosts) others.erase(g);
  others[key] = event;
  maps::GhostIds ids(others, collapsed.ghosts);
  const std::vector<Json> written = maps::expandWideEvent(key, event, ids, maps::defaultPage(engine()));
  // An empty result means the event could not be spread over its ghosts. Even an event without
  // ghosts gives one entry, itself, so this is a failure and not a case of nothing to write.
  if (written.empty()) return fail("no event id is left for the ghosts of event " + key);

  const std::string file = mapDocumentPath();
  const std::string engineName = engineType_.toStdString();
  const yaml::YamlNode* mapping = eventsMapping(*doc);
  // Without this check, an `events` value of another kind, such as a list, would be taken for an
  // empty map further down and be replaced whole. Null passes, as it stands for a map without
  // events.
  if (!mapping && doc->root() && doc->root()->isMapping() && doc->root()->get("events") &&
      !doc->root()->get("events")->isNull())
    return fail(file + " holds events that are no mapping");
  model::Edit edit;
  edit.label = ui::tr(isNew ? "mapEvents.undoCreate" : "mapEvents.undoEdit").toStdString();

  // Ids of entries replaced in place. Old ghosts that are not among them are removed afterwards:
  // if event 5 had ghosts 8 and 9 and now needs just 8, then 5 and 8 are replaced and 9 goes.
  std::vector<std::string> kept;
  std::vector<const Json*> added;
  for (const Json& e : written) {
    const std::string k = std::to_string(idOf(e));
    // Replacing by key leaves the entry at its position in the file, so the saved file differs
    // only where the event does. For a new event, an entry under a ghost's id is not overwritten.
    if (mapping && entryIndex(mapping, k) && (k == key || !isNew)) {
      edit.changes.push_back(Change::replace(file, {PathStep::byKey("events"), PathStep::byKey(k)},
                                             model::toEventNode(*doc, e, engineName)));
      kept.push_back(k);
    } else {
      added.push_back(&e);
    }
  }
  std::vector<size_t> gone;
  for (const std::string& g : oldGhosts)
    if (std::find(kept.begin(), kept.end(), g) == kept.end())
      if (auto index = entryIndex(mapping, g)) gone.push_back(*index);
  // Highest index first, because each removal moves the later entries down by one. Removing 3 and
  // then 7 would hit what used to be entry 8; 7 and then 3 removes the right two.
  std::sort(gone.begin(), gone.end(), std::greater<>());
  for (size_t index : gone) edit.changes.push_back(Change::remove(file, {PathStep::byKey("events")}, index));

  if (!added.empty()) {
    if (mapping && !mapping->empty()) {
      // The end of the mapping once the removals above have been applied. With 10 entries and 2
      // removed, the first new one goes in at 8 and the next at 9; counting from 10 would point
      // past the end.
      size_t at = mapping->size() - gone.size();
      for (const Json* e : added)
        edit.changes.push_back(Change::insertEntry(file, {PathStep::byKey("events")}, at++,
                                                   yaml::YamlNode::makeInt(idOf(*e)),
                                                   model::toEventNode(*doc, *e, engineName)));
    } else {
      // The map has no events yet (none, null or an empty mapping).
      auto fresh = yaml::YamlNode::makeMapping();
      for (const Json* e : added)
        fresh->appendEntry(yaml::YamlNode::makeInt(idOf(*e)), model::toEventNode(*doc, *e, engineName));
      const yaml::YamlNode* root = doc->root();
      // This matters just for a map without an events mapping, since finding one already proves
      // that the root is a mapping.
      if (!root || !root->isMapping()) return fail(file + " holds no map");
      // A key that is there with null or an empty mapping gets a new value; adding the entry again
      // would leave two `events` keys. Only a map without the key has it appended after the last
      // entry.
      if (root->get("events"))
        edit.changes.push_back(Change::replace(file, {PathStep::byKey("events")}, std::move(fresh)));
      else
        edit.changes.push_back(Change::insertEntry(file, {}, root->size(),
                                                   yaml::YamlNode::makeString("events"), std::move(fresh)));
    }
  }
  // The event itself becomes the selection, not its ghosts, which are never picked.
  return applyMapEdit(std::move(edit), {key});
}

// Reads the store afresh. The templates in memory are dropped first, so until the answer comes
// there are none, and the Reading state keeps saves from writing that empty store to the file.
void MapsView::readTemplates(std::function<void()> done) {
  templates_ = maps::TemplateStore();
  if (!model_ || model_->projectPath().isEmpty()) {
    templatesState_ = TemplatesState::Absent;
    if (done) done();
    return;
  }
  templatesState_ = TemplatesState::Reading;
  // Numbers the reads, so that when two overlap the answer to the older one is ignored and cannot
  // replace the newer result. The ignored read's `done` is not called either.
  const quint64 token = ++templatesRead_;
  QPointer<MapsView> guard(this);
  model_->readText(std::string(maps::kTemplatesFile), [guard, token, done](Result<std::string> text) {
    if (!guard || token != guard->templatesRead_) return;
    if (!text) {
      // A missing store is an empty one; any other failure keeps it from being written over.
      const bool missing = text.error().rfind("File does not exist", 0) == 0;
      guard->templatesState_ = missing ? TemplatesState::Absent : TemplatesState::Unreadable;
      if (!missing)
        qWarning().noquote() << "Could not read event templates:" << QString::fromStdString(text.error());
    } else if (auto store = maps::parseTemplateStore(*text)) {
      guard->templates_ = std::move(*store);
      guard->templatesState_ = TemplatesState::Loaded;
    } else {
      guard->templatesState_ = TemplatesState::Unreadable;
      qWarning().noquote() << "Could not read event templates:" << QString::fromStdString(store.error());
    }
    if (done) done();
  });
}

// Builds the new store beside the current one, writes it, and takes it over when the write has
// succeeded. `done` gets the error or nothing, and is called straight away when the store's state
// forbids writing.
void MapsView::saveEventTemplate(const QString& name, const nlohmann::ordered_json& event,
                                 std::function<void(std::optional<QString> error)> done) {
  // While the store is being read `templates_` is empty, so a write now would replace the file
  // with a store holding just this template. That is why Reading is refused along with Unreadable.
  if (templatesState_ == TemplatesState::Unreadable || templatesState_ == TemplatesState::Reading || !model_)
    return done(ui::tr("eventDialog.templatesUnreadable",
                       {{"file", QString::fromUtf8(maps::kTemplatesFile.data())}}));
  const int64_t now = QDateTime::currentMSecsSinceEpoch();
  maps::TemplateStore next = templates_;
  maps::putTemplate(next, maps::makeTemplate(event, currentId(), name.toStdString(), now), now);
  QPointer<MapsView> guard(this);
  model_->writeText(std::string(maps::kTemplatesFile), maps::templateStoreText(next),
                    [guard, next, done](std::optional<QString> error) {
                      // Only what was written counts as the store.
                      if (guard && !error) {
                        guard->templates_ = next;
                        guard->templatesState_ = TemplatesState::Loaded;
                      }
                      done(error);
                    });
}

// Runs the refresh on a copy of the events and turns the keys it reports as changed into one edit.
// The copy supplies the new content, while the map itself changes through applyMapEdit, so the
// refresh can be undone.
void MapsView::refreshTemplateInstances() {
  const yaml::YamlDocument* doc = mapDocument();
  if (!doc || templates_.templates.empty()) return;
  Json events = plainEvents();
  const std::vector<std::string> changed = maps::refreshInstances(events, templates_);
  // No changed instance means no edit, so a save does not add an empty step to the history.
  if (changed.empty()) return;
  const std::string file = mapDocumentPath();
  model::Edit edit;
  edit.label = ui::tr("mapEvents.undoRefresh").toStdString();
  for (const std::string& key : changed)
    edit.changes.push_back(Change::replace(file, {PathStep::byKey("events"), PathStep::byKey(key)},
                                           model::toEventNode(*doc, events[key], engineType_.toStdString())));
  if (Status s = applyMapEdit(std::move(edit), selection_); !s)
    qWarning().noquote() << "Could not refresh template instances:" << QString::fromStdString(s.error());
}

// Looks through the project's maps and calls `done` once with everything found. Held documents are
// searched at once and the others as their text arrives, so `done` may run before this returns or
// well after.
void MapsView::findTemplateInstances(int64_t mapId, int64_t eventId,
                                     std::function<void(std::vector<TemplateInstance>)> done) {
  struct Search {
    std::vector<TemplateInstance> found;
    int pending = 0;
    std::function<void(std::vector<TemplateInstance>)> done;
  };
  auto search = std::make_shared<Search>();
  search->done = std::move(done);
  // Called once for every read asked and once by the function itself; the call that brings the
  // count to 0 delivers the result. Answers may come in any order, so the list is sorted by map
  // and then by event key before it goes out.
  auto finish = [search] {
    if (--search->pending > 0) return;
    std::sort(search->found.begin(), search->found.end(),
              [](const TemplateInstance& a, const TemplateInstance& b) {
                return a.mapId != b.mapId ? a.mapId < b.mapId : maps::eventKeyLess(a.key, b.key);
              });
    search->done(std::move(search->found));
  };
  // With two maps to read the count reaches 3, and the last line takes it to 2. Started at 0, a
  // first read answered at once would end the search before the second was asked.
  search->pending = 1;  // held until every read is asked
  for (const QString& file : mapFiles_) {
    const std::string path = "YAML/" + file.toStdString();
    const int64_t fileMapId = maps::mapIdFromFileName(file.toStdString()).value_or(0);
    // Holds copies of all it uses, because it also runs from the read callbacks, after this
    // function's arguments are gone.
    auto take = [search, file, fileMapId, mapId, eventId](const Json& events) {
      for (const std::string& key : maps::instancesIn(events, mapId, eventId)) {
        const Json& e = events[key];
        QString name;
        if (auto n = e.find("name"); n != e.end() && n->is_string())
          name = QString::fromStdString(n->get<std::string>());
        // An unnamed event is shown by its key, so event 7 becomes EV7.
        if (name.isEmpty()) name = QStringLiteral("EV") + QString::fromStdString(key);
        search->found.push_back({file, fileMapId, key, name});
      }
    };
    // A held document may have unsaved edits that the file lacks, so it is searched in place of
    // the file's text.
    if (const yaml::YamlDocument* doc = model_ ? model_->find(path) : nullptr) {
      if (const yaml::YamlNode* events = eventsMapping(*doc)) take(yaml::toPlain(*events, doc));
      continue;
    }
    if (!model_) continue;
    ++search->pending;
    model_->readText(path, [take, finish, path, mapId, eventId](Result<std::string> text) {
      // A map that cannot be read or parsed is logged and left out. The count must still go down
      // below, or `done` would not be called at all.
      if (!text) {
        qWarning().noquote() << "Could not inspect map" << QString::fromStdString(path)
                             << QString::fromStdString(text.error());
      } else if (maps::mayHoldInstances(*text, mapId, eventId)) {
        if (auto doc = yaml::YamlDocument::parse(std::move(*text))) {
          if (const yaml::YamlNode* events = eventsMapping(*doc)) take(yaml::toPlain(*events, &*doc));
        } else {
          qWarning().noquote() << "Could not inspect map" << QString::fromStdString(path)
                               << QString::fromStdString(doc.error());
        }
      }
      finish();
    });
  }
  finish();
}

// Works from the maps to the store: the instances in each map are changed and saved, and the
// template leaves the store last. If a map fails, the template is still there and the removal can
// be asked for again; maps finished before the failure stay as saved.
void MapsView::removeTemplate(int64_t mapId, int64_t eventId, UnlinkAction action,
                              std::function<void(std::optional<QString>)> done) {
  if (!model_) return done(QStringLiteral("no project"));
  if (templatesState_ == TemplatesState::Unreadable || templatesState_ == TemplatesState::Reading)
    return done(ui::tr("eventDialog.templatesUnreadable",
                       {{"file", QString::fromUtf8(maps::kTemplatesFile.data())}}));
  QPointer<MapsView> guard(this);
  findTemplateInstances(
      mapId, eventId, [guard, mapId, eventId, action, done](std::vector<TemplateInstance> found) {
        if (!guard) return;
        // One map after another; the first failure stops the rest.
        std::vector<QString> files;
        // The search gives one entry per instance; this reduces them to one per map, so three
        // instances in one map make one edit and one save.
        for (const TemplateInstance& i : found)
          if (std::find(files.begin(), files.end(), i.file) == files.end()) files.push_back(i.file);
        // A loop in steps, since opening and saving are asynchronous: the step for map `at` starts
        // the one for `at + 1` from its save callback.
        auto step = std::make_shared<std::function<void(size_t)>>();
        *step = [guard, files, found, mapId, eventId, action, done, step](size_t at) {
          if (!guard) return;
          // Past the last map. With no instances at all this is reached at once with `at` 0, and
          // just the store is written.
          if (at == files.size()) {
            maps::TemplateStore next = guard->templates_;
            maps::removeTemplatesOf(next, mapId, eventId);
            guard->model_->writeText(std::string(maps::kTemplatesFile), maps::templateStoreText(next),
                                     [guard, next, done](std::optional<QString> error) {
                                       if (guard && !error) guard->templates_ = next;
                                       done(error);
                                     });
            return;
          }
          const QString file = files[at];
          const std::string path = "YAML/" + file.toStdString();
          guard->model_->open(path, [guard, file, path, found, mapId, eventId, action, done, step,
                                     at](Result<const yaml::YamlDocument*> doc) {
            if (!guard) return;
            if (!doc)
              return done(QString::fromStdString("Failed to process linked instances in " + path + ": " +
                                                 doc.error()));
            const yaml::YamlNode* events = eventsMapping(**doc);
            const Json plain = events ? yaml::toPlain(*events, *doc) : Json::object();
            model::Edit edit;
            edit.label = ui::tr("mapEvents.undoUnlink").toStdString();
            std::vector<size_t> gone;
            // The instances are looked up again in the document as it stands now, since it may
            // have changed after the search, for example while the user was answering the
            // question.
            for (const std::string& key : maps::instancesIn(plain, mapId, eventId)) {
              if (action == UnlinkAction::Delete) {
                if (auto index = entryIndex(events, key)) gone.push_back(*index);
                continue;
              }
              Json detached = plain[key];
              maps::detachInstance(detached, std::stoll(key));
              edit.changes.push_back(
                  Change::replace(path, {PathStep::byKey("events"), PathStep::byKey(key)},
                                  model::toEventNode(**doc, detached, guard->engineType_.toStdString())));
            }
            // Highest index first, as in saveEditedEvent, so that a removal does not shift the
            // entries still to be removed.
            std::sort(gone.begin(), gone.end(), std::greater<>());
            for (size_t index : gone)
              edit.changes.push_back(Change::remove(path, {PathStep::byKey("events")}, index));
            if (!edit.changes.empty()) {
              // The open map goes through applyMapEdit so that the canvas and the event list
              // follow; its selection is cleared, as selected events may be among the deleted.
              // Other maps are changed in the model alone.
              Status s = file == guard->current_ ? guard->applyMapEdit(std::move(edit), {})
                                                 : guard->model_->apply(std::move(edit));
              if (!s)
                return done(QString::fromStdString("Failed to process linked instances in " + path + ": " +
                                                   s.error()));
            }
            guard->model_->save(path, [guard, file, path, done, step, at](std::optional<QString> error) {
              if (!guard) return;
              if (error)
                return done(QString::fromStdString("Failed to process linked instances in " + path + ": ") +
                            *error);
              if (file == guard->current_) guard->setMapDirty(false);
              (*step)(at + 1);
            });
          });
        };
        (*step)(0);
      });
}

// The new id is one above the largest in the map, ghosts included: if 12 is the largest, the
// instance becomes 13. Gaps are not filled, and at the 32-bit limit the placement is refused.
// Going through saveEditedEvent gives a wide template its ghosts too.
Status MapsView::placeTemplate(const std::string& templateId, QPoint cell) {
  auto it = templates_.templates.find(templateId);
  if (it == templates_.templates.end()) return fail("no template " + templateId);
  const int64_t largest = maps::largestEventId(plainEvents());
  if (largest >= INT32_MAX) return fail("no event id is left for a new event");
  return saveEditedEvent(
      maps::placeInstance(it->second, largest + 1, cell.x(), cell.y(), maps::defaultPage(engine())));
}

void MapsView::openTemplatePicker(QPoint cell) {
  const QString file = current_;
  auto* picker = new TemplatePickerDialog(
      templates_, cell,
      [this, file, cell](const std::string& id) {
        // The cell was chosen on the map that was open when the picker appeared. After a change of
        // map it would point to an unrelated place, so the choice is dropped.
        if (file != current_) return;
        if (Status s = placeTemplate(id, cell); !s)
          reportError(ui::tr("mapEvents.placeFailed", {{"error", QString::fromStdString(s.error())}}));
      },
      window(),
      [this](const maps::EventTemplate& tpl, QWidget* over, std::function<void(bool)> done) {
        // Passing the name makes askRemoveTemplateOf ask even when the template has no instances,
        // unlike the star in the editor.
        askRemoveTemplateOf(tpl.mapId, tpl.eventId, over, QString::fromStdString(tpl.name), std::move(done));
      });
  picker->setAttribute(Qt::WA_DeleteOnClose);
  picker->open();
}

// Works on a copy, so the id filled in from the key does not get into the map's own data.
void MapsView::saveAsTemplate(const std::string& key) {
  const Json& events = plainEvents();
  if (!maps::eventBox(events, key)) return;
  Json event = events[key];
  if (!event.contains("id")) event["id"] = std::stoll(key);
  std::string name;
  if (auto n = event.find("name"); n != event.end() && n->is_string()) name = n->get<std::string>();
  if (name.empty()) name = "EV" + key;
  QPointer<MapsView> guard(this);
  saveEventTemplate(QString::fromStdString(name), event, [guard](std::optional<QString> error) {
    // The menu has no place to say it: the window's error toast does.
    if (error && guard) guard->reportError(*error);
  });
}

bool MapsView::goToTemplate(int64_t mapId, int64_t eventId) {
  return goToEvent(mapId, eventId, 0);
}

// On the open map a missing event gives false. For another map the result tells just that the map
// exists, because its events are known only after it has been opened; if the event is missing
// there, the map opens and nothing is selected.
bool MapsView::goToEvent(int64_t mapId, int64_t eventId, int page) {
  const std::string key = std::to_string(eventId);
  const QString file = QString::fromStdString(maps::mapFileName(mapId));
  // Checks the event again because on another map this is the first time its events can be seen.
  // The mode is set before the selection and the editor, so both appear over the event layer.
  auto open = [this, key, page] {
    if (!maps::eventBox(plainEvents(), key)) return;
    setMode(Mode::Events);
    setSelectedEvents({key});
    openEventEditor(key, page);
  };
  if (mapId == currentId()) {
    if (!maps::eventBox(plainEvents(), key)) return false;
    open();
    return true;
  }
  if (!mapFiles_.contains(file)) return false;
  // The open map's edits stay held in the model, unsaved, as with any change of map.
  disconnect(templateTarget_);
  // Waits for one mapOpened signal and then disconnects itself. If a different map opens first,
  // the jump is given up, so the editor does not pop up later when the user happens to visit the
  // target map. The connection is made before selectMap, which may open the map within the call.
  templateTarget_ = connect(this, &MapsView::mapOpened, this, [this, file, open](const QString& opened) {
    disconnect(templateTarget_);
    if (opened == file) open();
  });
  selectMap(file);
  return true;
}

void MapsView::askRemoveTemplate(int64_t eventId, std::function<void(bool)> done) {
  askRemoveTemplateOf(currentId(), eventId, nullptr, std::nullopt, std::move(done));
}

// Three ways on from the search: no instances and no name given, the template is removed without a
// question; no instances but a name, a yes or no question; with instances, the user chooses
// between detaching them, deleting them and cancelling. `done` gets true when the removal went
// through.
void MapsView::askRemoveTemplateOf(int64_t mapId, int64_t eventId, QWidget* over,
                                   std::optional<QString> confirmName, std::function<void(bool)> done) {
  QPointer<MapsView> guard(this);
  // The search may take a while and the widget the question belongs over can be closed meanwhile.
  // The pointer is then null, and the request ends as not removed.
  QPointer<QWidget> parent(over ? over : window());
  auto remove = [guard, mapId, eventId, done](UnlinkAction action) {
    if (!guard) return done(false);
    guard->removeTemplate(mapId, eventId, action, [guard, done](std::optional<QString> error) {
      if (error && guard) guard->reportError(*error);
      done(!error);
    });
  };
  findTemplateInstances(
      mapId, eventId, [guard, parent, confirmName, remove, done](std::vector<TemplateInstance> found) {
        if (!guard || !parent) return done(false);
        // With nothing to unlink both actions come to the same, so Detach here simply takes the
        // template out of the store.
        if (found.empty() && !confirmName) return remove(UnlinkAction::Detach);
        if (found.empty()) {
          enum { No = 0, Yes = 1 };
          auto* q = new QuestionDialog(
              ui::tr("mapEvents.deleteTemplate"),
              ui::tr("mapEvents.deleteTemplateConfirm", {{"name", *confirmName}}), QString(),
              {{No, ui::tr("mapEvents.cancel")}, {Yes, ui::tr("mapEvents.delete")}}, Yes, No, parent);
          q->setAttribute(Qt::WA_DeleteOnClose);
          QObject::connect(q, &QuestionDialog::answered, guard, [remove, done](int id) {
            if (id != Yes) return done(false);
            remove(UnlinkAction::Detach);
          });
          q->open();
          return;
        }
        const int count = static_cast<int>(found.size());
        QStringList lines;
        for (const TemplateInstance& i : found)
          lines << ui::tr("eventDialog.instanceLine",
                          {{"mapId", QString::number(i.mapId)}, {"eventId", QString::fromStdString(i.key)}});
        const QString text =
            ui::tr(count == 1 ? "eventDialog.oneInstance" : "eventDialog.manyInstances", {{"count", count}}) +
            QStringLiteral("\n") + lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n") +
            ui::tr("eventDialog.chooseUnlink");
        const QString details =
            ui::tr("eventDialog.detachHelp") + QStringLiteral("\n") +
            ui::tr(count == 1 ? "eventDialog.deleteHelpOne" : "eventDialog.deleteHelpMany",
                   {{"count", count}});
        // These numbers are the ids the dialog answers with, so the handler below has to compare
        // against the same ones.
        enum { Cancel = 0, Detach = 1, Delete = 2 };
        auto* q = new QuestionDialog(ui::tr("eventDialog.removeTemplate"), text, details,
                                     {{Cancel, ui::tr("eventDialog.cancel")},
                                      {Delete, ui::tr("eventDialog.deleteAndRemove")},
                                      {Detach, ui::tr("eventDialog.detachAndRemove")}},
                                     Detach, Cancel, parent);
        q->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(q, &QuestionDialog::answered, guard, [remove, done](int id) {
          if (id == Cancel) return done(false);
          remove(id == Delete ? UnlinkAction::Delete : UnlinkAction::Detach);
        });
        q->open();
      });
}

}  // namespace tavrel::ui
