#pragma once
// YAML values to Marshal values, with the tag repairs for map, map-info and
// common-event files.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "convert/marshal/document.h"
#include "rpg/schema.h"
#include "yaml/value.h"

namespace tavrel::convert {

// Repairs missing class tags in place, chosen by the file's base name, with
// the classes of the engine the project is made with. Never fails.
void normalise(yaml::YamlValue& value, std::string_view baseName, rpg::Engine engine);
// Whether normalise() may change anything in a file of this base name.
bool normaliseTouches(std::string_view baseName);

// Appends the converted value to the document and returns its node index. Never fails.
// Recursive: the depth is that of the YAML tree (the parser refuses more than 128 levels).
uint32_t packValue(const yaml::YamlValue& value, marshal::MarshalDocument& document);

// parseYaml and packValue in one pass over a text of the block layout, the
// root set, without a tree of the whole file: only the few mappings whose
// packing needs all their entries are built as trees. For files that need no
// normalise(). False when the text leaves the block layout or is not one
// whole value: the document is then unusable and the caller goes the tree way
// (which reads any YAML and names the error).
bool packBlockText(std::string_view text, marshal::MarshalDocument& document);

// parseYaml of a map's text in the block layout, with each Table in the form
// unpack writes read straight into the user-defined dump it packs to (so that
// normalise and packValue give the same nodes, and its rows are never held).
// None when the text or a Table is in any other form: the caller reads it the
// general way.
std::optional<yaml::YamlValue> parseMapText(std::string_view text);

// parseMapText, normalise and packValue of a map's text, the root set. The
// events of a map in the form unpack writes go straight into Marshal nodes
// as each ends, without a tree of them (EventsStraight); other events go
// through the tree (Yes). No when the text or a part of it is in any other
// form: the document is then unusable and the caller reads the text the
// general way. `textRead`, when given, is called once the text is no longer
// needed, before the rest of the map is packed.
enum class MapPacked { No, Yes, EventsStraight };
MapPacked packMapText(std::string_view text, rpg::Engine engine, marshal::MarshalDocument& document,
                      const std::function<void()>& textRead = {});

}  // namespace tavrel::convert
