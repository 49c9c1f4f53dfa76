/*
 * Makes the JSON of a troop's battle pages and changed copies of a page list. The with… functions
 * never alter the list they are given: one that is not an array counts as empty, and an index past
 * the end brings the list back as it was, so a caller can store the result without testing first.
 * newTroopPage and pageConditionFields must agree on the condition's keys and on which engine
 * lacks turn_ending, because the form reads and writes a page by those keys.
 */
#include "ui/database/model/troop_pages.h"

namespace tavrel::ui::database {

using rpg::Engine;

Json newTroopPage(Engine engine) {
  Json condition = Json::object();
  // XP has no "at the end of the turn".
  if (engine != Engine::Xp) condition["turn_ending"] = false;
  for (const char* k : {"turn_valid", "enemy_valid", "actor_valid", "switch_valid"}) condition[k] = false;
  condition["turn_a"] = 0;
  condition["turn_b"] = 0;
  condition["enemy_index"] = 0;
  condition["enemy_hp"] = 50;
  condition["actor_id"] = 1;
  condition["actor_hp"] = 50;
  condition["switch_id"] = 1;
  const Json end{{"i", 0}, {"c", 0}, {"p", Json::array()}};
  return Json{{"condition", condition}, {"span", 0}, {"list", Json::array({end})}};
}

std::vector<PageConditionField> pageConditionFields(Engine engine) {
  using K = FieldKind;
  std::vector<PageConditionField> out;
  if (engine != Engine::Xp) out.push_back({"turn_ending", "databaseLists.page.turnEnding", K::Check, 0, 1});
  out.push_back({"turn_valid", "databaseLists.page.turn", K::Check, 0, 1});
  out.push_back({"turn_a", "databaseLists.page.turnA", K::Integer, 0, 999});
  out.push_back({"turn_b", "databaseLists.page.turnB", K::Integer, 0, 999});
  out.push_back({"enemy_valid", "databaseLists.page.enemy", K::Check, 0, 1});
  // Counted from 0, so 0 to 7 covers eight places in the troop.
  out.push_back({"enemy_index", "databaseLists.page.enemyIndex", K::Integer, 0, 7});
  out.push_back({"enemy_hp", "databaseLists.page.enemyHp", K::Integer, 0, 100});
  out.push_back({"actor_valid", "databaseLists.page.actor", K::Check, 0, 1});
  out.push_back({"actor_id", "databaseLists.page.actorId", K::Integer, 1, 9999});
  out.push_back({"actor_hp", "databaseLists.page.actorHp", K::Integer, 0, 100});
  out.push_back({"switch_valid", "databaseLists.page.switch", K::Check, 0, 1});
  out.push_back({"switch_id", "databaseLists.page.switchId", K::Integer, 1, 9999});
  return out;
}

Json withPageAdded(const Json& pages, Engine engine) {
  Json out = pages.is_array() ? pages : Json::array();
  out.push_back(newTroopPage(engine));
  return out;
}

Json withPageRemoved(const Json& pages, size_t index) {
  Json out = pages.is_array() ? pages : Json::array();
  // A single page stays whatever the index. Of three pages, index 1 takes out the middle one and
  // the old page 2 becomes page 1.
  if (out.size() > 1 && index < out.size()) out.erase(out.begin() + static_cast<std::ptrdiff_t>(index));
  return out;
}

Json withPageCondition(const Json& pages, size_t index, std::string_view key, Json value) {
  Json out = pages.is_array() ? pages : Json::array();
  if (index >= out.size() || !out[index].is_object()) return out;
  Json& page = out[index];
  // Indexing a number or an array by a string key throws, so a malformed condition is replaced by
  // an empty object before the write.
  if (!page.contains("condition") || !page["condition"].is_object()) page["condition"] = Json::object();
  page["condition"][std::string(key)] = std::move(value);
  return out;
}

Json withPageSpan(const Json& pages, size_t index, int64_t span) {
  Json out = pages.is_array() ? pages : Json::array();
  if (index < out.size() && out[index].is_object()) out[index]["span"] = span;
  return out;
}

}  // namespace tavrel::ui::database
