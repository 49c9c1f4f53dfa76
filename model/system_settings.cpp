/*
 * Turns a form's new value for one System.yaml key into an Edit, and leaves the document itself
 * untouched. A table per engine says which keys exist and what kind of value each takes;
 * systemFieldEdit looks the key up there, checks the value against the kind, then compares it with
 * the node in the file. Plain values become one replace or insert, while audio objects go through
 * appendAudioChanges, which picks the smallest change that fits the form already in the file. A
 * value the file already holds yields no edit.
 */
#include "model/system_settings.h"

#include <array>

#include "rpg/class_tags.h"

namespace tavrel::model {

using Kind = SystemField::Kind;
using nlohmann::ordered_json;
using yaml::YamlDocument;
using yaml::YamlNode;

namespace {

// Each row gives the key, the kind its value must have and, for images and audio, the asset type.
// The "se" asset type also decides the default volume in systemFieldEdit.
constexpr SystemField kXpFields[] = {
    {"windowskin_name", Kind::Image, "windowskin"},
    {"title_name", Kind::Image, "title"},
    {"gameover_name", Kind::Image, "gameover"},
    {"battle_transition", Kind::Image, "transition"},
    {"battleback_name", Kind::Image, "battleback"},
    {"battler_name", Kind::Image, "battler"},
    {"battler_hue", Kind::Int},
    {"title_bgm", Kind::Audio, "bgm"},
    {"battle_bgm", Kind::Audio, "bgm"},
    {"battle_end_me", Kind::Audio, "me"},
    {"gameover_me", Kind::Audio, "me"},
    {"cursor_se", Kind::Audio, "se"},
    {"decision_se", Kind::Audio, "se"},
    {"cancel_se", Kind::Audio, "se"},
    {"buzzer_se", Kind::Audio, "se"},
    {"equip_se", Kind::Audio, "se"},
    {"shop_se", Kind::Audio, "se"},
    {"save_se", Kind::Audio, "se"},
    {"load_se", Kind::Audio, "se"},
    {"battle_start_se", Kind::Audio, "se"},
    {"escape_se", Kind::Audio, "se"},
    {"actor_collapse_se", Kind::Audio, "se"},
    {"enemy_collapse_se", Kind::Audio, "se"},
    {"start_map_id", Kind::Int},
    {"start_x", Kind::Int},
    {"start_y", Kind::Int},
    {"test_troop_id", Kind::Int},
};

// Sound effects have no rows here because this engine keeps them in the `sounds` list, which
// soundEdit handles.
constexpr SystemField kVxFields[] = {
    {"game_title", Kind::Text},
    {"battler_name", Kind::Image, "battler"},
    {"battler_hue", Kind::Int},
    {"title_bgm", Kind::Audio, "bgm"},
    {"battle_bgm", Kind::Audio, "bgm"},
    {"battle_end_me", Kind::Audio, "me"},
    {"gameover_me", Kind::Audio, "me"},
    {"start_map_id", Kind::Int},
    {"start_x", Kind::Int},
    {"start_y", Kind::Int},
    {"test_troop_id", Kind::Int},
};

// Title and battleback each come as two images, and both halves draw on the same asset type.
constexpr SystemField kVxAceFields[] = {
    {"game_title", Kind::Text},
    {"currency_unit", Kind::Text},
    {"title1_name", Kind::Image, "title"},
    {"title2_name", Kind::Image, "title"},
    {"battleback1_name", Kind::Image, "battleback"},
    {"battleback2_name", Kind::Image, "battleback"},
    {"battler_name", Kind::Image, "battler"},
    {"battler_hue", Kind::Int},
    {"opt_draw_title", Kind::Bool},
    {"opt_use_midi", Kind::Bool},
    {"opt_transparent", Kind::Bool},
    {"opt_followers", Kind::Bool},
    {"opt_slip_death", Kind::Bool},
    {"opt_floor_death", Kind::Bool},
    {"opt_display_tp", Kind::Bool},
    {"opt_extra_exp", Kind::Bool},
    {"title_bgm", Kind::Audio, "bgm"},
    {"battle_bgm", Kind::Audio, "bgm"},
    {"battle_end_me", Kind::Audio, "me"},
    {"gameover_me", Kind::Audio, "me"},
    {"start_map_id", Kind::Int},
    {"start_x", Kind::Int},
    {"start_y", Kind::Int},
    {"test_troop_id", Kind::Int},
};

// Guards the typed reads further on: scalarNode and newAudioNode call nlohmann getters that throw
// when the JSON type is wrong.
bool kindFits(Kind kind, const ordered_json& v) {
  switch (kind) {
    case Kind::Text:
    case Kind::Image:
      return v.is_string();
    case Kind::Int:
      return v.is_number_integer();
    case Kind::Bool:
      return v.is_boolean();
    case Kind::Audio:
      if (!v.is_object()) return false;
      // Any key besides name, volume and pitch rejects the whole object, so {"name": "a",
      // "volume": 80} fits but a volume of 80.5 does not. Keys may be left out, and even an empty
      // object fits.
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (it.key() == "name"
                ? !it.value().is_string()
                : (it.key() != "volume" && it.key() != "pitch") || !it.value().is_number_integer())
          return false;
      }
      return true;
  }
  return false;
}

}  // namespace

// Expects a boolean, integer or string; anything else reaches the string read and throws.
std::unique_ptr<YamlNode> scalarNode(const ordered_json& v) {
  if (v.is_boolean()) return YamlNode::makeBool(v.get<bool>());
  if (v.is_number_integer()) return YamlNode::makeInt(v.get<int64_t>());
  return YamlNode::makeString(v.get<std::string>());
}

bool sameScalar(const YamlNode* node, const ordered_json& v) {
  // A null in the file never counts as equal, so setting a value over it still produces a change.
  if (!node || !node->isScalar() || node->isNull()) return false;
  if (v.is_boolean()) return node->asBool() == v.get<bool>();
  if (v.is_number_integer()) return node->asInt() == v.get<int64_t>();
  // The type must match too: a number 12 in the file differs from the text "12" and is replaced by
  // a string.
  return node->scalarType() == yaml::YamlScalarType::String && node->text() == v.get<std::string>();
}

// Adds nothing to `edit` when the file already agrees, which systemFieldEdit relies on to report
// that there is no edit. `className` and `defaultVolume` matter only when a new audio value is
// built.
void appendAudioChanges(Edit& edit, const std::string& file, const NodePath& parentPath,
                        const YamlNode& parent, const std::string& key, const ordered_json& value,
                        std::string_view className, int64_t defaultVolume) {
  const YamlNode* current = parent.get(key);
  NodePath path = parentPath;
  path.push_back(PathStep::byKey(key));
  if (current && current->isMapping()) {
    // Only the parts that change: the value keeps its tag and its other keys.
    for (auto it = value.begin(); it != value.end(); ++it) {
      const YamlNode* part = current->get(it.key());
      // Parts missing from `value` are not visited, so sending only a volume leaves the name and
      // pitch in the file alone.
      if (sameScalar(part, it.value())) continue;
      NodePath partPath = path;
      partPath.push_back(PathStep::byKey(it.key()));
      if (part)
        edit.changes.push_back(Change::replace(file, std::move(partPath), scalarNode(it.value())));
      else
        edit.changes.push_back(Change::insertEntry(file, path, current->size(),
                                                   YamlNode::makeString(it.key()), scalarNode(it.value())));
    }
    return;
  }
  // A hand-written bare name keeps its form: only the name changes.
  if (isBareAudioName(current)) {
    // A bare name has no place for volume or pitch, so those parts of `value` are dropped here.
    if (!value.contains("name") || sameScalar(current, value["name"])) return;
    edit.changes.push_back(Change::replace(file, std::move(path), scalarNode(value["name"])));
    return;
  }
  // No audio value yet (or a null): a new one of the engine's class.
  auto node = newAudioNode(value, className, defaultVolume);
  // A null, or any other node that is neither mapping nor string, is replaced whole; an absent key
  // is added at the end of the parent.
  if (current)
    edit.changes.push_back(Change::replace(file, std::move(path), std::move(node)));
  else
    edit.changes.push_back(
        Change::insertEntry(file, parentPath, parent.size(), YamlNode::makeString(key), std::move(node)));
}

bool isBareAudioName(const YamlNode* node) {
  return node && node->isScalar() && !node->isNull() && node->scalarType() == yaml::YamlScalarType::String;
}

// Parts missing from `value` get defaults: an empty name, `defaultVolume` and pitch 100. An empty
// class name gives a mapping without a tag.
std::unique_ptr<YamlNode> newAudioNode(const ordered_json& value, std::string_view className,
                                       int64_t defaultVolume) {
  auto node = YamlNode::makeMapping(className.empty() ? std::string() : rpg::objectTag(className));
  node->set("name", YamlNode::makeString(value.value("name", std::string())));
  node->set("volume", YamlNode::makeInt(value.value("volume", defaultVolume)));
  node->set("pitch", YamlNode::makeInt(value.value("pitch", int64_t{100})));
  return node;
}

bool isAudioValue(const ordered_json& v) {
  return kindFits(Kind::Audio, v);
}

std::span<const SystemField> systemFields(rpg::Engine engine) {
  switch (engine) {
    case rpg::Engine::Xp:
      return kXpFields;
    case rpg::Engine::Vx:
      return kVxFields;
    case rpg::Engine::VxAce:
      return kVxAceFields;
  }
  return {};
}

// The returned pointer refers to a static table, so it stays valid for the whole run; null means
// the engine lacks the key.
const SystemField* systemField(rpg::Engine engine, std::string_view key) {
  for (const SystemField& f : systemFields(engine))
    if (f.key == key) return &f;
  return nullptr;
}

// Fails on an unknown key, a value of the wrong kind or a root that is not a mapping, all before
// any change is built. An empty optional means success with nothing to change.
Result<std::optional<Edit>> systemFieldEdit(const YamlDocument& document, const std::string& file,
                                            std::string_view key, const ordered_json& value,
                                            rpg::Engine engine) {
  const SystemField* field = systemField(engine, key);
  if (!field) return fail("the engine has no System field " + std::string(key));
  if (!kindFits(field->kind, value)) return fail("a value of the wrong kind for " + std::string(key));
  const YamlNode* root = document.root();
  if (!root || !root->isMapping()) return fail("System.yaml does not hold a mapping");
  const std::string k(key);
  const YamlNode* current = root->get(k);
  Edit edit;
  if (field->kind != Kind::Audio) {
    if (sameScalar(current, value)) return std::optional<Edit>();
    if (current)
      edit.changes.push_back(Change::replace(file, {PathStep::byKey(k)}, scalarNode(value)));
    else
      edit.changes.push_back(
          Change::insertEntry(file, {}, root->size(), YamlNode::makeString(k), scalarNode(value)));
    // Text fields get a key of file and field, such as "System.yaml#game_title"; other kinds leave
    // it empty.
    edit.mergeKey = field->kind == Kind::Text ? file + "#" + k : std::string();
    return std::optional<Edit>(std::move(edit));
  }
  const std::string_view cls = rpg::schemaClassAt(engine, {"RPG::System", key, false});
  // A new sound effect without a volume starts at 80, music at 100.
  appendAudioChanges(edit, file, {}, *root, k, value, cls, field->assetType == "se" ? 80 : 100);
  if (edit.changes.empty()) return std::optional<Edit>();
  return std::optional<Edit>(std::move(edit));
}

}  // namespace tavrel::model
