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

// The pieces the System's record edits share.
// A scalar node of a string, integer or bool.
std::unique_ptr<yaml::YamlNode> scalarNode(const nlohmann::ordered_json& value);
// Whether `node` is a scalar holding `value` already.
bool sameScalar(const yaml::YamlNode* node, const nlohmann::ordered_json& value);
// Whether `value` is an object of "name" (text), "volume" and "pitch" (integers).
bool isAudioValue(const nlohmann::ordered_json& value);
// Whether `node` is an audio value written as a bare name (a text, not a record).
bool isBareAudioName(const yaml::YamlNode* node);
// A new audio value of `className` (untagged when empty): the parts `value`
// gives, else an empty name, `defaultVolume` and pitch 100.
std::unique_ptr<yaml::YamlNode> newAudioNode(const nlohmann::ordered_json& value, std::string_view className,
                                             int64_t defaultVolume);
// Appends to `edit` the changes that set the audio value under `key` of the
// mapping `parent` (at `parentPath`): a mapping there keeps its tag and gets
// only the parts that differ; a bare name stays a bare name; a missing or null
// value becomes a new value of `className`.
void appendAudioChanges(Edit& edit, const std::string& file, const NodePath& parentPath,
                        const yaml::YamlNode& parent, const std::string& key,
                        const nlohmann::ordered_json& value, std::string_view className,
                        int64_t defaultVolume);

}  // namespace tavrel::model
