/*
 * Prepares event JSON for editing and answers small questions about it. editorCopy and
 * completeGraphics bring loosely formed data into a fixed shape, one on the way into the editor
 * and one for the pages' graphics; the other functions read values and change nothing.
 */
#include "ui/events/model/event_pages.h"

#include <algorithm>

#include "ui/maps/model/map_events.h"
#include "ui/maps/model/wide_events.h"

namespace tavrel::ui::events {

Json defaultPage(rpg::Engine engine) {
  return maps::defaultPage(engine);
}

Json editorCopy(const Json& event) {
  Json copy = event.is_object() ? event : Json::object();
  copy.erase("common_event_id");
  const bool hasSize = copy.contains("width") && copy["width"].is_number_integer() &&
                       copy.contains("height") && copy["height"].is_number_integer();
  maps::WideSize size;
  if (hasSize) {
    // Clamped as 64-bit before the cast, so a very large number in the data ends at the limit
    // instead of being cut to an arbitrary int.
    size.width = static_cast<int>(std::clamp<int64_t>(copy["width"].get<int64_t>(), 1, maps::kWideLimit));
    size.height = static_cast<int>(std::clamp<int64_t>(copy["height"].get<int64_t>(), 1, maps::kWideLimit));
  } else {
    // Also reached when just one of the two sizes is an integer; that one is then replaced too.
    size = maps::wideSize(copy).value_or(maps::WideSize{});
  }
  copy["width"] = size.width;
  copy["height"] = size.height;
  if (!copy.contains("pages") || !copy["pages"].is_array()) copy["pages"] = Json::array();
  return copy;
}

int initialPage(const Json& event, int asked) {
  auto pages = event.find("pages");
  const int count = pages != event.end() && pages->is_array() ? static_cast<int>(pages->size()) : 0;
  return asked >= 0 && asked < count ? asked : 0;
}

// With page 2 shown, deleting page 0 gives 1, deleting 2 gives 1 and deleting 3 leaves 2.
int shownAfterDelete(int shown, int removed) {
  if (shown == removed) return std::max(0, removed - 1);
  return shown > removed ? shown - 1 : shown;
}

void completeGraphics(Json& event, rpg::Engine engine) {
  auto pages = event.find("pages");
  if (pages == event.end() || !pages->is_array()) return;
  const bool hasIndex =
      rpg::defaultShape(engine, rpg::ShapeKind::Graphic).field("character_index") != nullptr;
  for (Json& page : *pages) {
    if (!page.is_object()) continue;
    // The [] operator adds a null "graphic" when the key is missing; the next line turns that, or
    // any other non-object, into an empty object.
    Json& graphic = page["graphic"];
    if (!graphic.is_object()) graphic = Json::object();
    auto fill = [&graphic](const char* key, Json value) {
      // A null counts as missing, while a present value of any other type is kept.
      if (!graphic.contains(key) || graphic[key].is_null()) graphic[key] = std::move(value);
    };
    fill("tile_id", 0);
    fill("character_name", "");
    if (hasIndex) fill("character_index", 0);
    fill("direction", 2);
    fill("pattern", 0);
  }
}

int activeConditions(const Json& condition) {
  if (!condition.is_object()) return 0;
  int count = 0;
  // The length test asks for at least one character before "_valid", and flags stored as numbers
  // are not counted.
  for (const auto& [key, value] : condition.items())
    if (key.size() > 6 && key.compare(key.size() - 6, 6, "_valid") == 0 && value.is_boolean() &&
        value.get<bool>())
      ++count;
  return count;
}

std::string templateNameFor(const Json& event, int64_t mapId) {
  if (auto name = event.find("name");
      name != event.end() && name->is_string() && !name->get_ref<const std::string&>().empty())
    return name->get<std::string>();
  // An event without an id counts as 0: on map 3 the name becomes "Map3_EV0".
  const std::string id = std::to_string(event.value("id", int64_t(0)));
  return mapId > 0 ? "Map" + std::to_string(mapId) + "_EV" + id : "EV" + id;
}

}  // namespace tavrel::ui::events
