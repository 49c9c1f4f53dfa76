/*
 * Builds a tagged YAML value tree in memory and emits it as one string, so the benchmarks need no
 * map file on disk. Small helpers wrap scalars and tagged objects, commands and events are nested
 * from them, and mapText joins the events to a generated tile table before emitting the whole.
 * Nothing is random, so equal arguments build the same tree.
 */
#pragma once
// Map files as unpack writes them, made up for benchmarks: a town of events
// with dialogue, pages, graphics and move routes over a tile table.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "yaml/emitter.h"
#include "yaml/value.h"

namespace tavrel::bench {

namespace cy = tavrel::yaml;
using cy::YamlValue;

inline YamlValue str(std::string s) {
  return YamlValue::string(std::move(s));
}
inline YamlValue num(int64_t v) {
  return YamlValue::integer(v);
}

// Takes the pairs by value so that each value can be moved into the mapping; the fields are
// appended in the order given.
inline YamlValue object(const char* cls, std::vector<std::pair<const char*, YamlValue>> ivars) {
  cy::Mapping m;
  for (auto& [k, v] : ivars) m.append(str(k), std::move(v));
  return YamlValue::tagged(std::string("!ruby/object:") + cls, YamlValue::mapping(std::move(m)));
}

inline YamlValue command(int code, int indent, cy::Sequence params) {
  return object("RPG::EventCommand",
                {{"c", num(code)}, {"i", num(indent)}, {"p", YamlValue::sequence(std::move(params))}});
}

// The id alone decides what varies. Id 250 gets the name EV250, character index 250 % 8 = 2 and
// the position x 50, y 2, so no two ids share a cell.
inline YamlValue event(int id) {
  cy::Sequence list;
  for (int i = 0; i < 12; ++i) {
    list.push_back(command(101, 0, {str("Actor1"), num(0), num(0), num(2)}));
    list.push_back(command(
        401, 0,
        {str("Line " + std::to_string(i) + " of what the villager " + std::to_string(id) + " says.")}));
  }
  // Closes the list with a code 0 command, which makes 12 * 2 + 1 = 25 commands for the first
  // page.
  list.push_back(command(0, 0, {}));
  cy::Sequence pages;
  for (int p = 0; p < 2; ++p) {
    pages.push_back(object(
        "RPG::Event::Page",
        {{"condition", object("RPG::Event::Page::Condition", {{"switch1_valid", YamlValue::boolean(false)},
                                                              {"switch1_id", num(1)},
                                                              {"variable_value", num(0)}})},
         {"graphic", object("RPG::Event::Page::Graphic", {{"tile_id", num(0)},
                                                          {"character_name", str("People1")},
                                                          {"character_index", num(id % 8)},
                                                          {"direction", num(2)},
                                                          {"pattern", num(0)}})},
         {"move_type", num(0)},
         {"move_route", object("RPG::MoveRoute",
                               {{"repeat", YamlValue::boolean(true)},
                                {"skippable", YamlValue::boolean(false)},
                                {"wait", YamlValue::boolean(false)},
                                {"list", YamlValue::sequence({object(
                                             "RPG::MoveCommand",
                                             {{"code", num(0)}, {"parameters", YamlValue::sequence()}})})}})},
         {"trigger", num(0)},
         {"list", YamlValue::sequence(std::move(list))}}));
    // The list was moved into the page just built, so it is filled anew here; the second page
    // holds only the closing command.
    list = {command(0, 0, {})};
  }
  return object("RPG::Event", {{"id", num(id)},
                               {"name", str("EV" + std::to_string(id))},
                               {"x", num(id % 100)},
                               {"y", num(id / 100)},
                               {"pages", YamlValue::sequence(std::move(pages))}});
}

// A map of `side` x `side` cells with `events` events, as unpack writes it;
// with `layers` 4 its table has VX Ace's shadow and region layer.
inline std::string mapText(int side, int events, int layers = 3) {
  cy::Sequence rows;
  // Rows run layer by layer, so row y of layer z is at index z * side + y.
  for (int z = 0; z < layers; ++z)
    for (int y = 0; y < side; ++y) {
      std::string row;
      for (int x = 0; x < side; ++x) {
        // Both formulas stay within 0xffff, so four digits and the terminator fit. Cell x 1, y 2
        // gives 0021 on layer 0 and 0300 on layer 3.
        char cell[6];
        std::snprintf(cell, sizeof cell, "%04x",
                      z == 3 ? ((x + y) % 64) << 8 : (x * 7 + y * 13 + z) & 0xffff);
        // Fixed-width cells with one space between put the second cell five characters after the
        // first, an offset merge_bench.cpp relies on.
        if (x) row += ' ';
        row += cell;
      }
      rows.push_back(str(std::move(row)));
    }
  cy::Mapping ev;
  for (int i = 1; i <= events; ++i) ev.append(num(i), event(i));
  // The events stay last because event_templates_bench.cpp adds further events by appending text
  // to the end.
  YamlValue map = object(
      "RPG::Map",
      {{"display_name", str("Big town")},
       {"tileset_id", num(1)},
       {"width", num(side)},
       {"height", num(side)},
       {"bgm", object("RPG::BGM", {{"name", str("Town1")}, {"pitch", num(100)}, {"volume", num(100)}})},
       {"data", object("Table", {{"x", num(side)},
                                 {"y", num(side)},
                                 {"z", num(layers)},
                                 {"data", YamlValue::sequence(std::move(rows))}})},
       {"events", YamlValue::mapping(std::move(ev))}});
  return *cy::emitYaml(map);
}

// About 5 MB: a 400 x 400 map (~2.4 MB of tiles) and 520 events (~2.6 MB).
inline const std::string& bigMap() {
  // Built on the first call and kept, so later calls cost no generation and the reference stays
  // valid.
  static const std::string text = mapText(400, 520);
  return text;
}

}  // namespace tavrel::bench
