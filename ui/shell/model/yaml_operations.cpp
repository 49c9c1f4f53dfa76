/*
 * Turns edits of an RPG project's YAML data (switch and variable names, common events, list
 * entries, events and map infos) into changes on YAML node trees. The rename and count functions
 * follow one path: a builder reads the open document as const and returns a model::Edit, which
 * editAndSave applies to the shared documents and writes to disk. The other functions work on a
 * document or node the caller owns and save nothing themselves. The ProjectFiles overloads wrap
 * the files in a short-lived ProjectDocuments and forward to the first group.
 */
#include "ui/shell/model/yaml_operations.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "rpg/class_tags.h"
#include "rpg/event_view.h"
#include "rpg/schema.h"
#include "yaml/plain.h"

namespace tavrel::ui {

using nlohmann::ordered_json;

namespace {

// Bounds ids as well as counts, so an absurd number is refused before a names list is resized to
// match it.
constexpr int64_t kMaxSlots = 100000;  // far above what the engines' own editors allow

const char* kSystemFile = "YAML/System.yaml";
const char* kCommonEventsFile = "YAML/CommonEvents.yaml";

// Both separators count, so "YAML/Map001.yaml" and "YAML\Map001.yaml" give "Map001.yaml"; a path
// without a separator is returned whole.
std::string baseName(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// An entry without an id matches no id at all.
bool idEquals(const YamlNode& entry, int64_t id) {
  const YamlNode* v = entry.get("id");
  return v && v->asInt() == id;
}

// A page's graphic with every field of the engine's graphic: a missing graphic,
// or one that is not an object (null), would leave the engine without a
// graphic for the page, and a missing or null field gets its default.
void fixGraphic(YamlNode& page, rpg::Engine engine) {
  const rpg::Shape& shape = rpg::defaultShape(engine, rpg::ShapeKind::Graphic);
  YamlNode* graphic = page.get("graphic");
  if (!graphic || !graphic->isMapping()) {
    page.set("graphic", rpg::defaultNode(shape));
    return;
  }
  // Unlike completeNewPage, this also overwrites fields that are present but null.
  rpg::completeFromShape(*graphic, shape, /*replaceNull=*/true);
}

// A page the event did not have before is completed with the engine's own
// fields (XP's always_on_top, VX's priority_type, ...) and so are its parts.
void completeNewPage(YamlNode& page, rpg::Engine engine) {
  // The page itself comes first; the two parts are looked up afterwards, so the pointers below are
  // taken from the page in its completed form. A part that is not a mapping is left as it is.
  rpg::completeFromShape(page, rpg::defaultShape(engine, rpg::ShapeKind::Page), false);
  if (YamlNode* condition = page.get("condition"); condition && condition->isMapping())
    rpg::completeFromShape(*condition, rpg::defaultShape(engine, rpg::ShapeKind::Condition), false);
  if (YamlNode* route = page.get("move_route"); route && route->isMapping())
    rpg::completeFromShape(*route, rpg::defaultShape(engine, rpg::ShapeKind::MoveRoute), false);
}

// The event `event` replaces in the map document: the one under its id.
const YamlNode* replacedEvent(const YamlDocument& document, const ordered_json& event) {
  // The result points into the document, so it is only good while that node stays in place. Null
  // means the event counts as new: no events mapping, no integer id, or nothing usable under that
  // id.
  const YamlNode* root = document.root();
  if (!root || !root->isMapping()) return nullptr;
  const YamlNode* events = root->get("events");
  auto id = event.find("id");
  if (!events || !events->isMapping() || id == event.end() || !id->is_number_integer()) return nullptr;
  const YamlNode* old = events->getId(id->get<int64_t>());
  return old && old->isMapping() ? old : nullptr;
}

// Success passes through untouched; only the error text gains the prefix.
Status withPrefix(const char* prefix, Status s) {
  if (s) return s;
  return fail(std::string(prefix) + " " + s.error());
}

// What an operation changes in the open document: an edit, nothing (no edit),
// or a refusal.
using EditBuilder = std::function<Result<std::optional<model::Edit>>(const YamlDocument&)>;

// Opens `file` in the project's documents, applies the operation's edit as one
// step of the history and writes the file at once. Working on the shared
// document, an operation never loses what a view holds of the same file.
Status editAndSave(model::ProjectDocuments& docs, const std::string& file, const EditBuilder& build) {
  auto doc = docs.open(file);
  if (!doc) return fail(doc.error());
  auto edit = build(**doc);
  if (!edit) return fail(edit.error());
  // An empty optional is a success: nothing enters the history and the file is not written.
  if (!*edit) return {};
  if (auto s = docs.apply(std::move(**edit)); !s) return s;
  // The save is skipped when the documents do not report the file as modified after the edit.
  return docs.modified(file) ? docs.save(file) : Status{};
}

// Replaces System.yaml's names list `key` (switches or variables) with `change`
// applied to a copy of it; a missing or malformed list starts empty.
Result<std::optional<model::Edit>> systemListEdit(const YamlDocument& doc, const char* key,
                                                  const std::function<void(YamlNode& list)>& change) {
  const YamlNode* root = doc.root();
  if (!root || !root->isMapping()) return fail("System.yaml does not hold a mapping");
  const YamlNode* list = root->get(key);
  const bool isList = list && list->isSequence();
  // The open document is const here, so the change works on a clone and reaches the document only
  // through the returned edit.
  auto fresh = isList ? list->clone() : YamlNode::makeSequence();
  change(*fresh);
  // The comparison needs a real list to compare with. A missing or malformed one goes on to be
  // written, even if the change leaves the fresh list empty.
  if (isList && fresh->equals(*list)) return std::optional<model::Edit>();  // nothing to write
  model::Edit edit;
  // This tests for the key, not for a valid list: a value of the wrong type is replaced under its
  // existing key, as inserting would add the key a second time.
  if (list) {
    edit.changes.push_back(
        model::Change::replace(kSystemFile, {model::PathStep::byKey(key)}, std::move(fresh)));
  } else {
    edit.changes.push_back(model::Change::insertEntry(kSystemFile, {}, root->size(),
                                                      YamlNode::makeString(key), std::move(fresh)));
  }
  return std::optional<model::Edit>(std::move(edit));
}

Status renameIn(model::ProjectDocuments& docs, const char* key, int64_t id, const std::string& name) {
  // Ids start at 1; anything lower is accepted and ignored rather than reported, and the file is
  // not even opened.
  if (id < 1) return {};
  if (id > kMaxSlots) return fail("id " + std::to_string(id) + " is out of range");
  return editAndSave(docs, kSystemFile, [&](const YamlDocument& doc) {
    return systemListEdit(doc, key, [&](YamlNode& list) {
      // The id is used directly as the list index, so the list needs id + 1 items. With 3 items
      // and id 5, it grows to 6, slots 3 to 5 are filled with empty names, and slot 5 then gets
      // the new name.
      if (list.size() <= static_cast<size_t>(id))
        list.resize(static_cast<size_t>(id) + 1, *YamlNode::makeString(""));
      list.setItem(static_cast<size_t>(id), YamlNode::makeString(name));
    });
  });
}

Status countIn(model::ProjectDocuments& docs, const char* key, int64_t count) {
  // A count below 1 is ignored, so this path cannot empty the list.
  if (count < 1) return {};
  if (count > kMaxSlots) return fail("count " + std::to_string(count) + " is out of range");
  return editAndSave(docs, kSystemFile, [&](const YamlDocument& doc) {
    return systemListEdit(doc, key, [&](YamlNode& list) {
      // Slot 0 is not part of the count: a count of 20 makes 21 items, indexes 0 to 20. Raising
      // the count adds empty names, lowering it drops the names past the end.
      list.resize(static_cast<size_t>(count) + 1, *YamlNode::makeString(""));
    });
  });
}

}  // namespace

// A document whose root is not a sequence yields an empty list, not an error. Items that are not
// mappings are left out, so a position in the result is not the position in the file: [null, {id:
// 1}] gives one entry, at index 0.
Result<std::vector<ordered_json>> listEntries(const YamlDocument& document) {
  std::vector<ordered_json> entries;
  const YamlNode* root = document.root();
  if (root && root->isSequence()) {
    // One conversion for the whole list, so its aliases share one budget.
    bool tooLarge = false;
    ordered_json all = toPlain(*root, &document, &tooLarge);
    if (tooLarge) return fail("aliases expand to too much data");
    for (size_t i = 0; i < root->size(); ++i)
      if (root->item(i)->isMapping()) entries.push_back(std::move(all[i]));
  }
  return entries;
}

Result<ListDocument> parseListDocument(std::string text) {
  auto doc = YamlDocument::parse(std::move(text));
  if (!doc) return fail(doc.error());
  // The document moves into the result first, and the entries are then read from its new place.
  ListDocument out{std::move(*doc), {}};
  auto entries = listEntries(out.document);
  if (!entries) return fail(entries.error());
  out.entries = std::move(*entries);
  return out;
}

// Builds the edit without touching the document. The first entry with the id wins; nullopt means
// no such entry or unusable input, while fields holding nothing but "id" give an edit with no
// changes.
std::optional<model::Edit> fieldsEditById(const YamlDocument& document, const std::string& file, int64_t id,
                                          const ordered_json& fields) {
  const YamlNode* root = document.root();
  if (!root || !root->isSequence() || !fields.is_object()) return std::nullopt;
  for (size_t i = 0; i < root->size(); ++i) {
    const YamlNode* entry = root->item(i);
    if (!entry->isMapping() || !idEquals(*entry, id)) continue;
    model::Edit edit;
    size_t appended = 0;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
      // The id is what the entry was found by, so it is never rewritten.
      if (it.key() == "id") continue;
      if (entry->find(it.key()) >= 0) {
        edit.changes.push_back(model::Change::replace(
            file, {model::PathStep::at(i), model::PathStep::byKey(it.key())}, fromPlain(it.value())));
      } else {
        // The entry does not grow while the edit is being built, so `appended` counts the keys
        // already queued. For an entry of 4 keys, two new ones go to positions 4 and 5.
        edit.changes.push_back(
            model::Change::insertEntry(file, {model::PathStep::at(i)}, entry->size() + appended++,
                                       YamlNode::makeString(it.key()), fromPlain(it.value())));
      }
      // Only an edit of one single field gets a merge key, such as "YAML/Items.yaml#3.name". An
      // "id" among the fields counts towards the size, so {id, name} gets none.
      if (edit.mergeKey.empty() && fields.size() == 1)
        edit.mergeKey = file + "#" + std::to_string(id) + "." + it.key();
    }
    return edit;
  }
  return std::nullopt;
}

// The in-place counterpart of fieldsEditById: it changes the document directly and produces no
// edit. True means the entry was found, even if there was nothing but an id to set.
bool setFieldsById(YamlDocument& document, int64_t id, const ordered_json& fields) {
  YamlNode* root = document.root();
  if (!root || !root->isSequence() || !fields.is_object()) return false;
  for (size_t i = 0; i < root->size(); ++i) {
    YamlNode* entry = root->item(i);
    if (!entry->isMapping() || !idEquals(*entry, id)) continue;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
      if (it.key() == "id") continue;
      entry->set(it.key(), fromPlain(it.value()));
    }
    return true;
  }
  return false;
}

YamlEmitOptions emitOptionsForFile(std::string_view fileName) {
  std::string name = baseName(fileName);
  // Needs its own test, since "Infos" would fail the digit check below.
  if (name == "MapInfos.yaml") return YamlEmitOptions::unlimited();
  // "Map" and ".yaml" take 8 characters, so a longer name has at least one character between them.
  // In "Map001.yaml" (11 characters) the loop checks indexes 3 to 5.
  if (name.size() > 8 && name.compare(0, 3, "Map") == 0 && name.compare(name.size() - 5, 5, ".yaml") == 0) {
    bool digits = true;
    for (size_t i = 3; i < name.size() - 5; ++i) digits = digits && name[i] >= '0' && name[i] <= '9';
    if (digits) return YamlEmitOptions::unlimited();
  }
  return {};
}

// Uses the default options whatever the file is; map files and MapInfos.yaml need the overload
// that takes a file name.
std::string serializeDocument(const YamlDocument& document) {
  return document.serialize(YamlEmitOptions{});
}

std::string serializeDocument(const YamlDocument& document, std::string_view fileName) {
  return document.serialize(emitOptionsForFile(fileName));
}

std::unique_ptr<YamlNode> toEventNode(const YamlDocument& document, const ordered_json& event,
                                      std::string_view engineType) {
  // A project whose engine is not known is written as VX Ace, as before.
  const rpg::Engine engine = rpg::engineFromName(engineType).value_or(rpg::Engine::VxAce);
  auto node = fromPlain(event);
  // Anything but a mapping is handed back as converted, with no defaults and no class tags.
  if (!node->isMapping()) return node;
  const YamlNode* replaced = replacedEvent(document, event);
  // Only a new event is completed. One that replaces an existing event keeps its fields as given,
  // so a field it lacks is not filled in here.
  if (!replaced) rpg::completeFromShape(*node, rpg::defaultShape(engine, rpg::ShapeKind::Event), false);
  const rpg::EventView old(replaced);
  if (rpg::MutableEventView view(node.get()); YamlNode* pages = view.pages()) {
    for (size_t i = 0; i < pages->size(); ++i) {
      YamlNode* page = pages->item(i);
      if (!page->isMapping()) continue;
      // Pages are matched by position: if the old event had 2 pages and this one has 3, only the
      // page at index 2 is completed as new. For a new event the old view is built on null, and
      // its pages count as new too.
      if (!old.page(i).node()) completeNewPage(*page, engine);
      fixGraphic(*page, engine);
    }
  }
  // Runs last, so the parts added by the completion above are already in the tree when the tags
  // are applied.
  rpg::applyClassTags(*node, replaced, {}, rpg::kEventClass, engine);
  return node;
}

namespace {

// A whole number from a plain value, or `fallback` when it is not a number.
int64_t wholeNumber(const ordered_json& v, int64_t fallback) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_unsigned()) return static_cast<int64_t>(std::min<uint64_t>(v.get<uint64_t>(), INT64_MAX));
  if (v.is_number_float()) {
    double d = v.get<double>();
    // d == d rejects NaN, and the bounds stay just inside the int64 range, because casting a
    // double outside it is undefined. The fraction is cut towards zero: 2.7 gives 2 and -2.7 gives
    // -2.
    if (d == d && d > -9.2e18 && d < 9.2e18) return static_cast<int64_t>(d);
  }
  return fallback;
}

}  // namespace

Status upsertMapInfoField(YamlDocument& mapInfos, const ordered_json& plainInfos, int64_t mapId,
                          std::string_view key, const ordered_json& value) {
  // A document without a root starts as an empty mapping, so the first map info can be added to
  // it.
  if (!mapInfos.root()) mapInfos.setRoot(YamlNode::makeMapping());
  YamlNode* root = mapInfos.root();
  if (!root->isMapping()) return fail("MapInfos.yaml does not hold a mapping of map ids");
  // An existing entry has just the one field set. The rest of the function builds a full entry for
  // a map that has none, or whose value is not a mapping.
  if (YamlNode* entry = root->getId(mapId); entry && entry->isMapping()) {
    entry->set(key, fromPlain(value));
    return {};
  }
  ordered_json old = ordered_json::object();
  if (plainInfos.is_object()) {
    // JSON object keys are strings, so map 7 is looked up as "7".
    auto it = plainInfos.find(std::to_string(mapId));
    if (it != plainInfos.end() && it->is_object()) old = *it;
  }
  // Returns references into `old`, or to a static null for a missing field, which then fails the
  // type checks below and falls back to the default.
  auto field = [&](const char* name) -> const ordered_json& {
    static const ordered_json none;
    auto it = old.find(name);
    return it == old.end() ? none : *it;
  };
  char defaultName[32];
  // Pads to at least three digits: map 7 becomes "Map007", map 1234 becomes "Map1234".
  std::snprintf(defaultName, sizeof defaultName, "Map%03lld", static_cast<long long>(mapId));
  ordered_json info = ordered_json::object();
  // Expanded unless the old value is exactly false; a missing or non-boolean value counts as true.
  info["expanded"] = !(field("expanded").is_boolean() && !field("expanded").get<bool>());
  info["name"] = field("name").is_string() ? field("name") : ordered_json(defaultName);
  info["order"] = wholeNumber(field("order"), mapId);
  info["parent_id"] = wholeNumber(field("parent_id"), 0);
  info["scroll_x"] = wholeNumber(field("scroll_x"), 0);
  info["scroll_y"] = wholeNumber(field("scroll_y"), 0);
  // Comes after the defaults so that the caller's value wins over the one just filled in for the
  // same key.
  info[std::string(key)] = value;
  auto entry = fromPlain(info);
  // The tag names the Ruby class the entry is loaded as; fromPlain works from plain data, so it is
  // set here by hand.
  entry->setTag("!ruby/object:RPG::MapInfo");
  root->setId(mapId, std::move(entry));
  return {};
}

Status renameSwitch(model::ProjectDocuments& docs, int64_t id, const std::string& name) {
  return withPrefix("Failed to rename switch in System.yaml:", renameIn(docs, "switches", id, name));
}

Status renameVariable(model::ProjectDocuments& docs, int64_t id, const std::string& name) {
  return withPrefix("Failed to rename variable in System.yaml:", renameIn(docs, "variables", id, name));
}

Status setSwitchCount(model::ProjectDocuments& docs, int64_t count) {
  return withPrefix("Failed to update switches count in System.yaml:", countIn(docs, "switches", count));
}

Status setVariableCount(model::ProjectDocuments& docs, int64_t count) {
  return withPrefix("Failed to update variables count in System.yaml:", countIn(docs, "variables", count));
}

Status renameCommonEvent(model::ProjectDocuments& docs, int64_t id, const std::string& name) {
  // Wrapped in a lambda so that every return inside, early or not, passes through the one
  // withPrefix call below.
  auto run = [&]() -> Status {
    if (id < 1) return {};
    return editAndSave(
        docs, kCommonEventsFile, [&](const YamlDocument& doc) -> Result<std::optional<model::Edit>> {
          const YamlNode* root = doc.root();
          // Unlike the System.yaml lists, a root of the wrong type is not an error here: there is
          // nothing to rename, so the call succeeds without an edit.
          if (!root || !root->isSequence()) return std::optional<model::Edit>();
          // By id first, else by position.
          std::optional<size_t> at;
          for (size_t i = 0; i < root->size() && !at; ++i)
            if (root->item(i)->isMapping() && idEquals(*root->item(i), id)) at = i;
          // The cast to unsigned relies on id being at least 1, checked above. If no entry has id
          // 4, the mapping at index 4 is taken, provided the list is that long.
          if (!at && static_cast<uint64_t>(id) < root->size() &&
              root->item(static_cast<size_t>(id))->isMapping())
            at = static_cast<size_t>(id);
          if (!at) return std::optional<model::Edit>();
          const YamlNode* entry = root->item(*at);
          const YamlNode* old = entry->get("name");
          auto fresh = YamlNode::makeString(name);
          // Renaming to the current name makes no edit, so it leaves no step in the history.
          if (old && old->equals(*fresh)) return std::optional<model::Edit>();
          model::Edit edit;
          if (old) {
            edit.changes.push_back(model::Change::replace(
                kCommonEventsFile, {model::PathStep::at(*at), model::PathStep::byKey("name")},
                std::move(fresh)));
          } else {
            edit.changes.push_back(model::Change::insertEntry(kCommonEventsFile, {model::PathStep::at(*at)},
                                                              entry->size(), YamlNode::makeString("name"),
                                                              std::move(fresh)));
          }
          return std::optional<model::Edit>(std::move(edit));
        });
  };
  return withPrefix("Failed to rename common event in CommonEvents.yaml:", run());
}

Status renameSwitch(ProjectFiles& files, int64_t id, const std::string& name) {
  // These documents live for this one call, so the file is opened, changed and saved within it,
  // and the history goes away with them. Callers that have the file open in a view should use the
  // ProjectDocuments overload.
  model::ProjectDocuments docs(&files, emitOptionsForFile);
  return renameSwitch(docs, id, name);
}

Status renameVariable(ProjectFiles& files, int64_t id, const std::string& name) {
  model::ProjectDocuments docs(&files, emitOptionsForFile);
  return renameVariable(docs, id, name);
}

Status setSwitchCount(ProjectFiles& files, int64_t count) {
  model::ProjectDocuments docs(&files, emitOptionsForFile);
  return setSwitchCount(docs, count);
}

Status setVariableCount(ProjectFiles& files, int64_t count) {
  model::ProjectDocuments docs(&files, emitOptionsForFile);
  return setVariableCount(docs, count);
}

Status renameCommonEvent(ProjectFiles& files, int64_t id, const std::string& name) {
  // For CommonEvents.yaml, as for System.yaml, emitOptionsForFile returns the default options,
  // since neither name starts with "Map".
  model::ProjectDocuments docs(&files, emitOptionsForFile);
  return renameCommonEvent(docs, id, name);
}

}  // namespace tavrel::ui
