#pragma once
// The engines' classes: which Ruby class each object of a data file has, keyed
// by engine. The engine reads what pack writes with Ruby's Marshal, and a
// mapping that lost its class tag becomes a Hash the game fails on; every
// writer (pack's tag repair and the front end) asks this one table, so they
// cannot drift apart.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavrel::rpg {

enum class Engine : uint8_t { Xp, Vx, VxAce };

// "xp", "vx", "vxace" (what engine detection answers); none for anything else.
std::optional<Engine> engineFromName(std::string_view name);
// "rxdata", "rvdata", "rvdata2", with or without the dot; none for anything else.
std::optional<Engine> engineFromDataExtension(std::string_view extension);
std::string_view engineName(Engine engine);

// Class tags as the converter writes them: "!ruby/object:" and the class name.
inline constexpr std::string_view kObjectTagPrefix = "!ruby/object:";
std::string objectTag(std::string_view className);
// The class a tag names: the text after "!ruby/object:" (one leading "!" may be
// missing, as pack reads it); empty for any other tag.
std::string_view classOfTag(std::string_view tag);

// Class names the writers handle by name.
inline constexpr std::string_view kEventClass = "RPG::Event";
inline constexpr std::string_view kPageClass = "RPG::Event::Page";
inline constexpr std::string_view kConditionClass = "RPG::Event::Page::Condition";
inline constexpr std::string_view kGraphicClass = "RPG::Event::Page::Graphic";
inline constexpr std::string_view kMoveRouteClass = "RPG::MoveRoute";
inline constexpr std::string_view kMoveCommandClass = "RPG::MoveCommand";
inline constexpr std::string_view kEventCommandClass = "RPG::EventCommand";
inline constexpr std::string_view kMapClass = "RPG::Map";
inline constexpr std::string_view kMapInfoClass = "RPG::MapInfo";
inline constexpr std::string_view kCommonEventClass = "RPG::CommonEvent";
inline constexpr std::string_view kToneClass = "Tone";
inline constexpr std::string_view kColorClass = "Color";

// XP sets a move route with 209 and continues it with 509; VX and VX Ace use
// 205 and 505 (XP's 205 changes the fog's tone).
int64_t setMoveRouteCode(Engine engine);
int64_t moveRouteStepCode(Engine engine);

// Class of an event command's parameter `index` under `code`; empty when that
// parameter is no object (a number, a text, a list) or the code is unknown.
std::string_view commandParameterClass(Engine engine, int64_t code, size_t index);
// The same for a move command's parameters (44 plays a sound effect).
std::string_view moveCommandParameterClass(Engine engine, int64_t code, size_t index);

// Class of the value an object of class `owner` holds under `key` (without
// the "@"); empty when it holds no object there.
std::string_view memberClass(Engine engine, std::string_view owner, std::string_view key);
// Class of the elements of the list (or of the values of the mapping, as a
// map's events) an object of class `owner` holds under `key`; empty when none.
std::string_view elementClass(Engine engine, std::string_view owner, std::string_view key);

// Whether the elements under `key` of `owner` are the values of a mapping (a
// map's events, keyed by id) rather than the items of a list.
bool elementsAreKeyed(std::string_view owner, std::string_view key);

// What a data file holds, by its base name ("Map001", "Actors", ...): the class
// of its root object (maps, System) or of the elements of its root list or
// mapping (Actors, MapInfos, ...). Empty when the file holds no such thing.
std::string_view fileRootClass(Engine engine, std::string_view baseName);
std::string_view fileElementClass(Engine engine, std::string_view baseName);

// The engine's map files: Map001, Map002, ... (not MapInfos, not "Map001 - Copy").
bool isMapFileName(std::string_view baseName);

// The rows of the tables, for checking them against real projects.
struct ParameterRow {
  int64_t code;
  size_t index;
  std::string_view className;
};
struct MemberRow {
  std::string_view owner;
  std::string_view key;
  std::string_view className;
  bool list;  // the class of the elements, not of the value
};
std::span<const ParameterRow> commandParameterRows(Engine engine);
std::span<const MemberRow> memberRows(Engine engine);
// Every row of `owner`, by key: for a caller that looks up many keys of one object.
std::span<const MemberRow> memberRowsOf(Engine engine, std::string_view owner);

// --- Default shapes ------------------------------------------------------------
// New events, pages and their parts as the engine's own editor makes them:
// fields in the engine's order with its default values.

enum class ShapeKind : uint8_t { Event, Page, Condition, Graphic, MoveRoute, MoveCommand, EventCommand };

struct Shape;
struct ShapeField {
  enum class Kind : uint8_t { Bool, Int, String, Object, List };
  std::string_view key;
  Kind kind;
  int64_t number = 0;            // Bool (0/1) and Int
  std::string_view text = {};    // String
  const Shape* shape = nullptr;  // Object; List: one element of it (none: empty list)
};
struct Shape {
  std::string_view className;
  std::span<const ShapeField> fields;
  const ShapeField* field(std::string_view key) const;
};

const Shape& defaultShape(Engine engine, ShapeKind kind);

}  // namespace tavrel::rpg
