#pragma once
// The one rule by which every writer gives objects their class tags, over both
// value trees: the converter's (yaml::YamlValue) and the format-preserving
// document's (yaml::YamlNode).
//
// A mapping that already carries a tag keeps it. An untagged one gets the tag
// of the node it replaces, else the tag its siblings share, else the class the
// schema gives its place for the engine. The rule then goes down into the
// object: its members, the elements of its lists, an event command's
// parameters by code.

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "rpg/schema.h"
#include "yaml/document.h"
#include "yaml/value.h"

namespace tavrel::rpg {

// The tag an untagged object gets: `replacedTag`, else `siblingsTag`, else the
// tag of `schemaClass`; empty when all three are empty.
std::string chooseTag(std::string_view replacedTag, std::string_view siblingsTag,
                      std::string_view schemaClass);

// The tag every tagged mapping among `items` carries, when they agree; empty
// when none is tagged or two differ.
std::string_view sharedTag(std::span<const yaml::YamlNode* const> items);

// An event command's parameter the code table says nothing about is a colour
// when it has red, green and blue (or r, g, b): a Tone with gray, a Color with
// alpha or a; nothing otherwise. `has` answers whether the mapping has a key.
template <typename Has>
std::string_view colourClassByKeys(const Has& has) {
  const bool rgb = (has("red") || has("r")) && (has("green") || has("g")) && (has("blue") || has("b"));
  if (!rgb) return {};
  if (has("gray")) return kToneClass;
  if (has("alpha") || has("a")) return kColorClass;
  return {};
}

// Where a value sits: under `key` of an object of class `owner`, as the value
// itself or as one element of the list (or mapping) there.
struct Position {
  std::string_view owner;
  std::string_view key;
  bool element = false;
};
std::string_view schemaClassAt(Engine engine, const Position& position);

// Converter side: tags `value`, an object of class `schemaClass` (empty:
// unknown place), and everything the schema knows below it. An untagged
// mapping is wrapped in its tag; other kinds are left alone.
void applyClassTags(yaml::YamlValue& value, std::string_view schemaClass, Engine engine);

// Front-end side: tags `fresh`, written in place of `replaced` (null when it is
// new) among `siblings` (the other elements of its list, empty when it is no
// element), and everything below it. Below, each node is matched with the node
// of the replaced tree at the same key or index (list elements that are event
// or move commands only when their codes agree), and list elements with their
// siblings.
void applyClassTags(yaml::YamlNode& fresh, const yaml::YamlNode* replaced,
                    std::span<const yaml::YamlNode* const> siblings, std::string_view schemaClass,
                    Engine engine);
void applyClassTags(yaml::YamlNode& fresh, const yaml::YamlNode* replaced,
                    std::span<const yaml::YamlNode* const> siblings, const Position& position, Engine engine);

// New objects from the engine's default shapes, tagged throughout.
yaml::YamlValue defaultValue(const Shape& shape);
std::unique_ptr<yaml::YamlNode> defaultNode(const Shape& shape);

// Gives a mapping the fields of `shape` it lacks (appended in the shape's
// order, with their defaults); with `replaceNull`, a null field gets its
// default too. Fields it has keep their place and value. Returns whether it
// changed anything.
bool completeFromShape(yaml::YamlNode& mapping, const Shape& shape, bool replaceNull);

}  // namespace tavrel::rpg
