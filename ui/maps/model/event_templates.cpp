/*
 * Keeps event templates and finds, builds and refreshes the map events made from them. A store is
 * parsed from JSON text, changed through putTemplate and removeTemplatesOf, and turned back into
 * text. An instance names its template by a map number and an event number, in a comment on its
 * first page or at the start of its name, and linkAt reads both forms. templateId makes the
 * store's key from that pair, which is how refreshInstances finds the pages to copy in.
 */
#include "ui/maps/model/event_templates.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "ui/maps/model/map_events.h"

namespace tavrel::ui::maps {

namespace {

char lower(char c) {
  // The cast matters: tolower is undefined for a negative char, which bytes of UTF-8 text can be.
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool isWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// At `at` in `text`: `word` (any case), spaces, M, spaces, a comma, spaces,
// E, and no word character after E. Numbers of at most 18 digits.
std::optional<TemplateLink> linkAt(std::string_view text, size_t at, std::string_view word) {
  // The caller must keep `at` within the text, or this subtraction wraps around. `word` has to be
  // lower case, since only the text's side is lowered. "Ref003, 12" with the word "ref" gives map
  // 3, event 12.
  if (text.size() - at < word.size()) return std::nullopt;
  for (size_t i = 0; i < word.size(); ++i)
    if (lower(text[at + i]) != word[i]) return std::nullopt;
  size_t i = at + word.size();
  auto spaces = [&] {
    while (i < text.size() && text[i] == ' ') ++i;
  };
  auto number = [&]() -> std::optional<int64_t> {
    const size_t start = i;
    int64_t v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // 18 digits fit into int64_t. A 19th makes the whole link fail instead of cutting the number
      // short.
      if (i - start == 18) return std::nullopt;
      v = v * 10 + (text[i++] - '0');
    }
    if (i == start) return std::nullopt;
    return v;
  };
  spaces();
  auto m = number();
  if (!m) return std::nullopt;
  spaces();
  if (i >= text.size() || text[i] != ',') return std::nullopt;
  ++i;
  spaces();
  auto e = number();
  if (!e) return std::nullopt;
  // "ref3,12b" is no link, while "ref3,12 chest" still gives 3 and 12.
  if (i < text.size() && isWordChar(text[i])) return std::nullopt;
  return TemplateLink{*m, *e};
}

// A missing key, a value that is no integer (3.0 included) or an `object` that is no JSON object
// gives the fallback. Nothing is converted.
int64_t intOf(const Json& object, const char* key, int64_t fallback) {
  auto it = object.find(key);
  if (it == object.end()) return fallback;
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_number_unsigned())
    return static_cast<int64_t>(std::min<uint64_t>(it->get<uint64_t>(), INT64_MAX));
  return fallback;
}

// Reads commands with the short keys c and p as well as code and parameters, testing for each key
// separately. The pointer leads into `command` and is good only while that stays unchanged.
const std::string* commentText(const Json& command) {
  if (!command.is_object()) return nullptr;
  const int64_t code = intOf(command, command.contains("c") ? "c" : "code", -1);
  if (code != 108) return nullptr;
  auto p = command.find(command.contains("p") ? "p" : "parameters");
  if (p == command.end() || !p->is_array() || p->empty() || !(*p)[0].is_string()) return nullptr;
  return &(*p)[0].get_ref<const std::string&>();
}

bool holdsLink(const std::string& text) {
  for (size_t at = 0; at < text.size(); ++at)
    if (linkAt(text, at, "@template:")) return true;
  return false;
}

// A template entry of the file; none for anything else.
std::optional<EventTemplate> templateFrom(const std::string& id, const Json& entry) {
  // The pages and both numbers are required; a missing name or time is filled with a default. The
  // id comes from the entry's key in the file, not from its "id" field.
  if (!entry.is_object()) return std::nullopt;
  auto pages = entry.find("pages");
  auto map = entry.find("mapId");
  auto event = entry.find("eventId");
  if (pages == entry.end() || !pages->is_array() || map == entry.end() || !map->is_number_integer() ||
      event == entry.end() || !event->is_number_integer())
    return std::nullopt;
  EventTemplate t;
  t.id = id;
  if (auto n = entry.find("name"); n != entry.end() && n->is_string()) t.name = n->get<std::string>();
  t.mapId = map->get<int64_t>();
  t.eventId = event->get<int64_t>();
  t.createdAt = intOf(entry, "createdAt", 0);
  t.updatedAt = intOf(entry, "updatedAt", 0);
  t.pages = *pages;
  return t;
}

// The counterpart of templateFrom: a field added to one has to be added to the other, or it is
// lost on saving.
Json entryOf(const EventTemplate& t) {
  return Json{{"id", t.id},           {"name", t.name},           {"mapId", t.mapId},
              {"eventId", t.eventId}, {"createdAt", t.createdAt}, {"updatedAt", t.updatedAt},
              {"pages", t.pages}};
}

}  // namespace

std::string templateId(int64_t mapId, int64_t eventId) {
  // Map 3 and event 12 give "tpl_map3_ev12". Stored files use this as their key, so another format
  // would cut existing instances off from their templates.
  return "tpl_map" + std::to_string(mapId) + "_ev" + std::to_string(eventId);
}

Result<TemplateStore> parseTemplateStore(std::string_view text) {
  TemplateStore store;
  // An empty or blank file is a valid, empty store, not a JSON error.
  if (std::all_of(text.begin(), text.end(),
                  [](char c) { return std::isspace(static_cast<unsigned char>(c)); }))
    return store;
  Json parsed = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return fail("the template store is no JSON");
  if (!parsed.is_object()) return fail("the template store is no JSON object");
  // Entries that do not read as templates are put aside in skipped, and templateStoreText writes
  // them back, so loading and saving does not drop them.
  for (auto& [id, entry] : parsed.items()) {
    if (auto t = templateFrom(id, entry))
      store.templates[id] = std::move(*t);
    else
      store.skipped[id] = entry;
  }
  return store;
}

std::string templateStoreText(const TemplateStore& store) {
  Json out = Json::object();
  // Templates go in first, so one of them wins over a skipped entry with the same id.
  for (const auto& [id, t] : store.templates) out[id] = entryOf(t);
  for (const auto& [id, entry] : store.skipped.items())
    if (!out.contains(id)) out[id] = entry;
  // Invalid UTF-8 from a hostile map is written as replacement characters, never refused half-way.
  return out.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

EventTemplate makeTemplate(const Json& event, int64_t mapId, const std::string& name, int64_t now) {
  EventTemplate t;
  // An event without an integer id counts as 0, which gives an id such as "tpl_map3_ev0".
  t.eventId = intOf(event, "id", 0);
  t.mapId = mapId;
  t.id = templateId(mapId, t.eventId);
  t.name = name;
  t.createdAt = now;
  t.updatedAt = now;
  if (auto p = event.find("pages"); p != event.end() && p->is_array()) t.pages = *p;
  return t;
}

void putTemplate(TemplateStore& store, EventTemplate tpl, int64_t now) {
  // Has to happen before the old entry is overwritten below. A template created at 100 and stored
  // again at 500 keeps createdAt 100 and gets updatedAt 500.
  if (auto it = store.templates.find(tpl.id); it != store.templates.end() && it->second.createdAt > 0)
    tpl.createdAt = it->second.createdAt;
  tpl.updatedAt = now;
  store.skipped.erase(tpl.id);
  store.templates[tpl.id] = std::move(tpl);
}

bool removeTemplatesOf(TemplateStore& store, int64_t mapId, int64_t eventId) {
  // Compares the numbers inside the template instead of the key, so an entry stored under another
  // id goes too.
  return std::erase_if(store.templates, [&](const auto& entry) {
           return entry.second.mapId == mapId && entry.second.eventId == eventId;
         }) > 0;
}

// The first link in a comment on the first page wins; later pages are not searched. The name is
// the fallback and counts only if it begins with the link.
std::optional<TemplateLink> templateLinkOf(const Json& event) {
  if (!event.is_object()) return std::nullopt;
  auto pages = event.find("pages");
  if (pages != event.end() && pages->is_array() && !pages->empty() && (*pages)[0].is_object()) {
    const Json& page = (*pages)[0];
    if (auto list = page.find("list"); list != page.end() && list->is_array())
      for (const Json& command : *list)
        if (const std::string* text = commentText(command))
          for (size_t at = 0; at < text->size(); ++at)
            if (auto link = linkAt(*text, at, "@template:")) return link;
  }
  if (auto name = event.find("name"); name != event.end() && name->is_string())
    return linkAt(name->get_ref<const std::string&>(), 0, "ref");
  return std::nullopt;
}

Json linkComment(int64_t mapId, int64_t eventId) {
  return Json{{"i", 0},
              {"c", 108},
              {"p", Json::array({"@template: " + std::to_string(mapId) + "," + std::to_string(eventId)})}};
}

Json instancePages(const EventTemplate& tpl, const Json& defaultPage) {
  // Works on a copy, so the template keeps its own pages. Without pages the instance gets the
  // default page alone.
  Json pages = tpl.pages.is_array() && !tpl.pages.empty() ? tpl.pages : Json::array({defaultPage});
  Json& first = pages[0];
  if (!first.is_object()) first = defaultPage;
  Json list = Json::array({linkComment(tpl.mapId, tpl.eventId)});
  if (auto old = first.find("list"); old != first.end() && old->is_array())
    for (const Json& command : *old) {
      // A template made from an instance carries a link of its own: one link only.
      const std::string* text = commentText(command);
      // A comment that holds a link is dropped whole, with whatever other text it has.
      if (!text || !holdsLink(*text)) list.push_back(command);
    }
  first["list"] = std::move(list);
  return pages;
}

Json placeInstance(const EventTemplate& tpl, int64_t id, int x, int y, const Json& defaultPage) {
  // The event carries its link twice, in the name ("Ref3,12") and in the first page's comment, so
  // renaming it does not break the link.
  return Json{{"id", id},
              {"name", "Ref" + std::to_string(tpl.mapId) + "," + std::to_string(tpl.eventId)},
              {"x", x},
              {"y", y},
              {"pages", instancePages(tpl, defaultPage)}};
}

std::vector<std::string> refreshInstances(Json& events, const TemplateStore& store) {
  std::vector<std::string> changed;
  if (!events.is_object()) return changed;
  for (auto& [key, event] : events.items()) {
    auto link = templateLinkOf(event);
    if (!link) continue;
    auto it = store.templates.find(templateId(link->mapId, link->eventId));
    // A template without pages is passed over, so it cannot wipe the instance's own pages.
    if (it == store.templates.end() || !it->second.pages.is_array() || it->second.pages.empty()) continue;
    Json pages = instancePages(it->second, Json::object());
    // Only instances that differ are written and reported. Their name and position stay, but
    // changes made to their pages by hand are replaced.
    if (event["pages"] != pages) {
      event["pages"] = std::move(pages);
      changed.push_back(key);
    }
  }
  return changed;
}

void detachInstance(Json& event, int64_t id) {
  if (!event.is_object()) return;
  // Both links have to go: with the comment removed but the name kept, templateLinkOf would still
  // find the template. The copied commands remain.
  if (auto name = event.find("name");
      name != event.end() && name->is_string() && linkAt(name->get_ref<const std::string&>(), 0, "ref"))
    *name = defaultEventName(id);
  auto pages = event.find("pages");
  if (pages == event.end() || !pages->is_array() || pages->empty() || !(*pages)[0].is_object()) return;
  Json& page = (*pages)[0];
  auto list = page.find("list");
  if (list == page.end() || !list->is_array()) return;
  Json kept = Json::array();
  for (const Json& command : *list) {
    const std::string* text = commentText(command);
    if (text && holdsLink(*text)) continue;
    kept.push_back(command);
  }
  *list = std::move(kept);
}

// A quick test on raw text, without parsing it. A yes means only that the link's text occurs
// somewhere; instancesIn looks at the events themselves.
bool mayHoldInstances(std::string_view text, int64_t mapId, int64_t eventId) {
  const TemplateLink wanted{mapId, eventId};
  for (size_t at = text.find_first_of("@rR"); at != std::string_view::npos;
       at = text.find_first_of("@rR", at + 1)) {
    // "ref" must not continue a word, so "xref3,12" is passed over.
    const bool word = text[at] == '@' || at == 0 || !isWordChar(text[at - 1]);
    if (!word) continue;
    if (auto link = linkAt(text, at, text[at] == '@' ? "@template:" : "ref"); link && *link == wanted)
      return true;
  }
  return false;
}

std::vector<std::string> instancesIn(const Json& events, int64_t mapId, int64_t eventId) {
  std::vector<std::string> keys;
  if (!events.is_object()) return keys;
  for (const auto& [key, event] : events.items())
    if (auto link = templateLinkOf(event); link && *link == TemplateLink{mapId, eventId}) keys.push_back(key);
  sortEventKeys(keys);
  return keys;
}

// The result points into the store, so it is good only until the store changes. An empty query
// matches every template.
std::vector<const EventTemplate*> matchingTemplates(const TemplateStore& store, std::string_view query) {
  std::string q(query);
  std::transform(q.begin(), q.end(), q.begin(), lower);
  auto holds = [&q](std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), lower);
    return text.find(q) != std::string::npos;
  };
  std::vector<const EventTemplate*> out;
  for (const auto& [id, t] : store.templates)
    if (q.empty() || holds(t.name) || holds(t.id) || holds(std::to_string(t.mapId)) ||
        holds(std::to_string(t.eventId)))
      out.push_back(&t);
  // Newest first; templates created at the same time are ordered by id, which keeps the list
  // steady.
  std::stable_sort(out.begin(), out.end(), [](const EventTemplate* a, const EventTemplate* b) {
    return a->createdAt != b->createdAt ? a->createdAt > b->createdAt : a->id < b->id;
  });
  return out;
}

}  // namespace tavrel::ui::maps
