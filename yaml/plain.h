#pragma once
// The plain view of a YAML document: nlohmann::ordered_json values (mapping keys
// as strings, no tags, no comments), and nodes built back from plain values.

#include <memory>

#include <nlohmann/json.hpp>

#include "yaml/document.h"

namespace tavrel::yaml {

// Aliases read as a copy of what their anchor holds, within a budget of a few
// times the document's text: past it, the remaining aliases read as null and
// `tooLarge` (when given) is set, so a caller can refuse the document instead of
// building gigabytes of copies. A document without a root is null.
nlohmann::ordered_json toPlain(const YamlNode& node, const YamlDocument* document = nullptr,
                               bool* tooLarge = nullptr);
nlohmann::ordered_json toPlain(const YamlDocument& document, bool* tooLarge = nullptr);

// Mapping keys that are decimal integers ("12", "-3") become integer keys: the
// data files key events and map infos by integer. Strings are written in the
// style the emitter picks; numbers keep their kind (1 stays an integer, 1.0 a float).
std::unique_ptr<YamlNode> fromPlain(const nlohmann::ordered_json& value);

// True when the text is the canonical decimal form of an int64 ("7", "-12"; not "07", "+1").
bool isIntegerKey(std::string_view key, int64_t* out = nullptr);

}  // namespace tavrel::yaml
