#pragma once
// YAML values to Marshal values, with the tag repairs for map, map-info and
// common-event files.

#include <cstdint>
#include <string_view>

#include "convert/marshal/document.h"
#include "rpg/schema.h"
#include "yaml/value.h"

namespace tavrel::convert {

// Repairs missing class tags in place, chosen by the file's base name, with
// the classes of the engine the project is made with. Never fails.
void normalise(yaml::YamlValue& value, std::string_view baseName, rpg::Engine engine);

// Appends the converted value to the document and returns its node index. Never fails.
// Recursive: the depth is that of the YAML tree (the parser refuses more than 128 levels).
uint32_t packValue(const yaml::YamlValue& value, marshal::MarshalDocument& document);

}  // namespace tavrel::convert
