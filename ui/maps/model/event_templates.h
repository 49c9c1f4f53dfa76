#pragma once
// Event templates: reusable events kept per project in templates/events.json,
// outside the game data, and the instances placed from them. An instance is
// linked by a comment "@template: M,E" first on its page 1 and by its name
// "Ref<M>,<E>"; its pages are replaced by the template's at every save of its
// map. The store is a hand-editable file and is read as hostile input: a file
// that does not parse is never overwritten, and entries that are no template
// are kept as they are.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tavrel::ui::maps {

using Json = nlohmann::ordered_json;

inline constexpr std::string_view kTemplatesFile = "templates/events.json";

struct EventTemplate {
  std::string id;  // tpl_map<mapId>_ev<eventId>
  std::string name;
  int64_t mapId = 0;
  int64_t eventId = 0;
  int64_t createdAt = 0;  // milliseconds since the epoch
  int64_t updatedAt = 0;
  Json pages = Json::array();
};

std::string templateId(int64_t mapId, int64_t eventId);

// What the file holds: the templates by id, and the entries that are no
// template (kept and written back untouched).
struct TemplateStore {
  std::map<std::string, EventTemplate> templates;
  Json skipped = Json::object();
};

// The store from the file's text: a missing or blank file is an empty store;
// text that is no JSON object is refused (the caller must not write over it).
Result<TemplateStore> parseTemplateStore(std::string_view text);
// The file's text: an object from id to template, two-space indented, the
// skipped entries after the templates.
std::string templateStoreText(const TemplateStore& store);

// The template of an event on map `mapId`: a deep copy of its pages.
EventTemplate makeTemplate(const Json& event, int64_t mapId, const std::string& name, int64_t now);
// Sets `tpl` in the store (createdAt kept from an entry of the same id,
// updatedAt = now).
void putTemplate(TemplateStore& store, EventTemplate tpl, int64_t now);
// Removes every template whose source is (mapId, eventId); whether any went.
bool removeTemplatesOf(TemplateStore& store, int64_t mapId, int64_t eventId);

struct TemplateLink {
  int64_t mapId = 0;
  int64_t eventId = 0;
  friend bool operator==(const TemplateLink&, const TemplateLink&) = default;
};
// The template an event is linked to: page 1's "@template: M,E" comment, else
// a name "Ref<M>,<E>" (spaces allowed, any case).
std::optional<TemplateLink> templateLinkOf(const Json& event);
// The link comment command {"i": 0, "c": 108, "p": ["@template: M,E"]}.
Json linkComment(int64_t mapId, int64_t eventId);

// An instance's pages: a deep copy of the template's (a default page when it
// has none) with the link comment put first in page 1.
Json instancePages(const EventTemplate& tpl, const Json& defaultPage);
// A new instance of `tpl` with id `id` at (x, y), named Ref<M>,<E>.
Json placeInstance(const EventTemplate& tpl, int64_t id, int x, int y, const Json& defaultPage);
// The events of a map with each instance of a template held in `store` (with
// at least one page) given that template's pages; which keys changed.
std::vector<std::string> refreshInstances(Json& events, const TemplateStore& store);
// An instance made independent: a Ref… name becomes EV<id, three digits>,
// and page 1 loses every comment holding an "@template:" link.
void detachInstance(Json& event, int64_t id);

// Whether a map file's text may hold an instance of (mapId, eventId): it
// holds "@template:" and the two numbers (any case, spaces around the
// numbers and comma, the event id ending at a word boundary). A map whose
// instances are linked only by name is caught by the name's "Ref" text.
bool mayHoldInstances(std::string_view text, int64_t mapId, int64_t eventId);
// The keys of the events of `events` linked to (mapId, eventId).
std::vector<std::string> instancesIn(const Json& events, int64_t mapId, int64_t eventId);

// What the template picker lists for `query`: templates whose lower-cased
// name or id holds the lower-cased query, or whose map or event id holds it,
// newest first (createdAt descending, then id).
std::vector<const EventTemplate*> matchingTemplates(const TemplateStore& store, std::string_view query);

}  // namespace tavrel::ui::maps
