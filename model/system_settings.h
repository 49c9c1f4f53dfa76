#pragma once
// The fields of System.yaml a form edits, per engine (only the keys that
// engine reads), and the edits that set them: a value written back keeps the
// tag of the node it replaces; a new audio value takes the engine's class.

#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "model/edit.h"
#include "rpg/schema.h"
#include "yaml/document.h"

namespace tavrel::model {

struct SystemField {
  enum class Kind : uint8_t { Text, Int, Bool, Audio, Image };
  std::string_view key;
  Kind kind;
  // Audio: "bgm", "me" or "se"; Image: the asset type ("title", "windowskin", ...).
  std::string_view assetType = {};
};

// The fields the engine's System has, in the order its editor shows them.
std::span<const SystemField> systemFields(rpg::Engine engine);
const SystemField* systemField(rpg::Engine engine, std::string_view key);

// The edit that sets `key` to `value`: a string, number or bool for a plain
// field; for audio an object with any of "name", "volume", "pitch" (the
// parts not given keep their values). None when nothing changes; an error for
// a key the engine does not read, a value of the wrong kind, or a System that
// is not a mapping.
Result<std::optional<Edit>> systemFieldEdit(const yaml::YamlDocument& document, const std::string& file,
                                            std::string_view key, const nlohmann::ordered_json& value,
                                            rpg::Engine engine);

}  // namespace tavrel::model
