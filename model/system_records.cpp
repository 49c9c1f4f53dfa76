/*
 * Reads the vehicles, sounds, window tone, type lists, starting party and battle test members of
 * System.yaml, and builds the edits that change them. The readers accept missing or malformed data
 * and answer with null, zero or an empty list, while the edit builders check their arguments first
 * and return an error. A builder leaves the document as it is: it compares the wanted value with
 * the current nodes and returns changes addressed by path, or an empty optional where the value is
 * already there. Changes within one edit rely on being applied in order, since an insert may use
 * an index that an earlier insert has filled.
 */
#include "model/system_records.h"

#include <algorithm>
#include <cmath>

#include "model/system_settings.h"
#include "rpg/class_tags.h"

namespace tavrel::model {

using nlohmann::ordered_json;
using yaml::YamlDocument;
using yaml::YamlNode;

namespace {

constexpr std::string_view kVehicleClass = "RPG::System::Vehicle";
constexpr std::string_view kTestBattlerClass = "RPG::System::TestBattler";
// In the order of the places in a tone stored as a list, so one channel number serves for both the
// list form and the form with names.
constexpr std::string_view kToneChannels[] = {"red", "green", "blue", "gray"};

// The engines' sound slots, as their Sound modules number them.
constexpr std::string_view kXpSlots[] = {
    "systemCards.sound.cursor", "systemCards.sound.decision",      "systemCards.sound.cancel",
    "systemCards.sound.buzzer", "systemCards.sound.equip",         "systemCards.sound.shop",
    "systemCards.sound.save",   "systemCards.sound.load",          "systemCards.sound.battleStart",
    "systemCards.sound.escape", "systemCards.sound.actorCollapse", "systemCards.sound.enemyCollapse"};
// Runs parallel to kXpSlots: the entry at a slot's index is the System.yaml key of that slot, as
// this engine keeps each sound under a key of its own. Both tables must keep the same length and
// order.
constexpr std::string_view kXpSoundKeys[] = {
    "cursor_se", "decision_se", "cancel_se",       "buzzer_se", "equip_se",          "shop_se",
    "save_se",   "load_se",     "battle_start_se", "escape_se", "actor_collapse_se", "enemy_collapse_se"};
constexpr std::string_view kVxSlots[] = {
    "systemCards.sound.cursor",      "systemCards.sound.decision",      "systemCards.sound.cancel",
    "systemCards.sound.buzzer",      "systemCards.sound.equip",         "systemCards.sound.save",
    "systemCards.sound.load",        "systemCards.sound.battleStart",   "systemCards.sound.escape",
    "systemCards.sound.enemyAttack", "systemCards.sound.enemyDamage",   "systemCards.sound.enemyCollapse",
    "systemCards.sound.actorDamage", "systemCards.sound.actorCollapse", "systemCards.sound.recovery",
    "systemCards.sound.miss",        "systemCards.sound.evasion",       "systemCards.sound.shop",
    "systemCards.sound.useItem",     "systemCards.sound.useSkill"};
// The position is the index into the file's `sounds` list, so the order must not change. It is not
// interchangeable with the VX table: the shop sound is slot 17 there and slot 21 here.
constexpr std::string_view kVxAceSlots[] = {
    "systemCards.sound.cursor",        "systemCards.sound.decision",      "systemCards.sound.cancel",
    "systemCards.sound.buzzer",        "systemCards.sound.equip",         "systemCards.sound.save",
    "systemCards.sound.load",          "systemCards.sound.battleStart",   "systemCards.sound.escape",
    "systemCards.sound.enemyAttack",   "systemCards.sound.enemyDamage",   "systemCards.sound.enemyCollapse",
    "systemCards.sound.bossCollapse1", "systemCards.sound.bossCollapse2", "systemCards.sound.actorDamage",
    "systemCards.sound.actorCollapse", "systemCards.sound.recovery",      "systemCards.sound.miss",
    "systemCards.sound.evasion",       "systemCards.sound.magicEvasion",  "systemCards.sound.magicReflection",
    "systemCards.sound.shop",          "systemCards.sound.useItem",       "systemCards.sound.useSkill"};

constexpr std::string_view kElementsOnly[] = {"elements"};
constexpr std::string_view kAceTypes[] = {"elements", "skill_types", "weapon_types", "armor_types"};

// The first two must stay actor_id and level: newTestBattler sets those to 1 itself and fills the
// keys after them with 0.
constexpr std::string_view kOlderBattlerKeys[] = {"actor_id",  "level",     "weapon_id", "armor1_id",
                                                  "armor2_id", "armor3_id", "armor4_id"};
constexpr std::string_view kAceBattlerKeys[] = {"actor_id", "level", "equips"};
// Both the length of the `equips` list written for a member and the bound for the slot in
// testBattlerEdit.
constexpr size_t kAceEquipSlots = 5;

// Null for a document without a root as well as for a root of another kind, so callers need a
// single test.
const YamlNode* rootMapping(const YamlDocument& document) {
  const YamlNode* root = document.root();
  return root && root->isMapping() ? root : nullptr;
}

// Gives 0 for a missing node, a list or mapping, and text that is no number. A value that reads
// only as a double is rounded to the nearest integer, halves away from zero: 2.5 would give 3.
int64_t intOf(const YamlNode* node) {
  if (!node || !node->isScalar()) return 0;
  if (auto i = node->asInt()) return *i;
  if (auto d = node->asDouble()) return static_cast<int64_t>(std::llround(*d));
  return 0;
}

// A missing node, a null and anything that is not a scalar count as blank too. Empty text does as
// well, since all_of holds over no characters.
bool blank(const YamlNode* node) {
  if (!node || !node->isScalar() || node->isNull()) return true;
  const std::string& t = node->text();
  return std::all_of(t.begin(), t.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// Sets the scalar under `key` of the mapping at `path` (`parent` is that
// mapping): replaced when there, appended when not. Nothing when it holds it.
void setScalar(Edit& edit, const std::string& file, const NodePath& path, const YamlNode& parent,
               const std::string& key, const ordered_json& value) {
  const YamlNode* current = parent.get(key);
  if (sameScalar(current, value)) return;
  NodePath at = path;
  at.push_back(PathStep::byKey(key));
  // The append position is the mapping's size in the document, before any change of this edit.
  // That holds because callers add at most one key per edit this way.
  if (current)
    edit.changes.push_back(Change::replace(file, std::move(at), scalarNode(value)));
  else
    edit.changes.push_back(
        Change::insertEntry(file, path, parent.size(), YamlNode::makeString(key), scalarNode(value)));
}

// Keeps an edit without changes from reaching the caller, who can then tell "already so" from
// "something to apply" by the optional alone.
std::optional<Edit> nonEmpty(Edit edit) {
  if (edit.changes.empty()) return std::nullopt;
  return std::optional<Edit>(std::move(edit));
}

// A new record of the engine's class in the engines' default shape.
std::unique_ptr<YamlNode> newVehicle(rpg::Engine engine) {
  auto v = YamlNode::makeMapping(rpg::objectTag(kVehicleClass));
  v->set("character_name", YamlNode::makeString(""));
  v->set("character_index", YamlNode::makeInt(0));
  // An empty audio value still gives the record a `bgm` node, so a vehicle created by setting its
  // position, for example, is complete.
  v->set("bgm", newAudioNode(ordered_json::object(),
                             rpg::schemaClassAt(engine, {kVehicleClass, "bgm", false}), 100));
  v->set("start_map_id", YamlNode::makeInt(0));
  v->set("start_x", YamlNode::makeInt(0));
  v->set("start_y", YamlNode::makeInt(0));
  return v;
}

// The actor id and level start at 1, the lowest values testBattlerEdit accepts, and the equipment
// starts at 0. Where the equipment goes depends on the engine: one `equips` list for VX Ace,
// separate keys for the others.
std::unique_ptr<YamlNode> newTestBattler(rpg::Engine engine) {
  auto b = YamlNode::makeMapping(rpg::objectTag(kTestBattlerClass));
  b->set("actor_id", YamlNode::makeInt(1));
  b->set("level", YamlNode::makeInt(1));
  if (engine == rpg::Engine::VxAce) {
    auto equips = YamlNode::makeSequence();
    for (size_t i = 0; i < kAceEquipSlots; ++i) equips->append(YamlNode::makeInt(0));
    b->set("equips", std::move(equips));
  } else {
    // Skips the two keys set above, which leaves weapon_id and armor1_id to armor4_id.
    for (std::string_view k : std::span(kOlderBattlerKeys).subspan(2)) b->set(k, YamlNode::makeInt(0));
  }
  return b;
}

// A whole list of texts, untagged as the engines keep it.
std::unique_ptr<YamlNode> textList(const std::vector<std::string>& items) {
  auto list = YamlNode::makeSequence();
  for (const std::string& s : items) list->append(YamlNode::makeString(s));
  return list;
}

// Puts `node` at top-level `key`: replacing what is there, or appending the key.
void setTopLevel(Edit& edit, const std::string& file, const YamlNode& root, const std::string& key,
                 std::unique_ptr<YamlNode> node) {
  // Asks only whether the key is there, not what it holds. A value of the wrong kind is therefore
  // replaced, where appending would give the mapping the same key twice.
  if (root.get(key))
    edit.changes.push_back(Change::replace(file, {PathStep::byKey(key)}, std::move(node)));
  else
    edit.changes.push_back(
        Change::insertEntry(file, {}, root.size(), YamlNode::makeString(key), std::move(node)));
}

}  // namespace

// --- Vehicles ----------------------------------------------------------------------

bool hasVehicles(rpg::Engine engine) {
  return engine != rpg::Engine::Xp;
}

// Sets one member of one vehicle. All arguments are checked before the document is looked at;
// after that a missing vehicle is created as a whole record holding the new value, and an existing
// one is changed at that member alone.
Result<std::optional<Edit>> vehicleEdit(const YamlDocument& document, const std::string& file,
                                        std::string_view vehicle, std::string_view key,
                                        const ordered_json& value, rpg::Engine engine) {
  if (!hasVehicles(engine)) return fail("the engine has no vehicles");
  if (std::find(std::begin(kVehicleKeys), std::end(kVehicleKeys), vehicle) == std::end(kVehicleKeys))
    return fail("no vehicle " + std::string(vehicle));
  const bool audio = key == "bgm";
  const bool text = key == "character_name";
  const bool number =
      key == "character_index" || key == "start_map_id" || key == "start_x" || key == "start_y";
  if (!audio && !text && !number) return fail("a vehicle has no " + std::string(key));
  // Must come before the sign test below, because reading an int64_t out of a JSON string would
  // throw. Numbers have to be JSON integers, so 3.0 is refused.
  if (audio ? !isAudioValue(value) : text ? !value.is_string() : !value.is_number_integer())
    return fail("a value of the wrong kind for " + std::string(key));
  if (number && value.get<int64_t>() < 0) return fail(std::string(key) + " cannot be negative");
  const YamlNode* root = rootMapping(document);
  if (!root) return fail("System.yaml does not hold a mapping");
  const std::string v(vehicle), k(key);
  const YamlNode* current = root->get(v);
  Edit edit;
  // A vehicle key that holds something other than a mapping is treated like a missing one, and the
  // new record takes its place.
  if (!current || !current->isMapping()) {
    // Made whole: the engine reads every member of a vehicle.
    auto fresh = newVehicle(engine);
    if (audio) {
      auto bgm = newAudioNode(value, rpg::schemaClassAt(engine, {kVehicleClass, "bgm", false}), 100);
      fresh->set("bgm", std::move(bgm));
    } else {
      fresh->set(k, scalarNode(value));
    }
    setTopLevel(edit, file, *root, v, std::move(fresh));
    return std::optional<Edit>(std::move(edit));
  }
  const NodePath path{PathStep::byKey(v)};
  if (audio)
    appendAudioChanges(edit, file, path, *current, k, value,
                       rpg::schemaClassAt(engine, {kVehicleClass, "bgm", false}), 100);
  else
    setScalar(edit, file, path, *current, k, value);
  return nonEmpty(std::move(edit));
}

// --- Sound effect slots ------------------------------------------------------------

std::span<const std::string_view> soundSlotLabels(rpg::Engine engine) {
  // The span's length is also the number of slots soundEdit accepts. The tables are static, so the
  // span stays valid; an engine value outside the three gets an empty span and so has no slots.
  switch (engine) {
    case rpg::Engine::Xp:
      return kXpSlots;
    case rpg::Engine::Vx:
      return kVxSlots;
    case rpg::Engine::VxAce:
      return kVxAceSlots;
  }
  return {};
}

// Empty from slot 12 on, which soundNode turns into null.
std::optional<std::string_view> xpSoundKey(size_t slot) {
  if (slot >= std::size(kXpSoundKeys)) return std::nullopt;
  return kXpSoundKeys[slot];
}

// The node belongs to `document`, so the pointer must not be used after the document is gone.
const YamlNode* soundNode(const YamlDocument& document, size_t slot, rpg::Engine engine) {
  const YamlNode* root = rootMapping(document);
  if (!root) return nullptr;
  if (engine == rpg::Engine::Xp) {
    const auto key = xpSoundKey(slot);
    return key ? root->get(*key) : nullptr;
  }
  const YamlNode* sounds = root->get("sounds");
  return sounds && sounds->isSequence() && slot < sounds->size() ? sounds->item(slot) : nullptr;
}

// Works through the shapes the sound may have in the file, in this order: a field of its own on
// XP, no list, a list too short, a bare name, another node that is no mapping, and last a full
// record. Each branch returns, so the later ones can count on what the earlier ones ruled out.
Result<std::optional<Edit>> soundEdit(const YamlDocument& document, const std::string& file, size_t slot,
                                      const ordered_json& value, rpg::Engine engine) {
  // This also limits how many fillers can be added below, and it makes the dereference on the XP
  // path valid, since the label and key tables for XP are equally long.
  if (slot >= soundSlotLabels(engine).size()) return fail("no sound slot " + std::to_string(slot));
  if (engine == rpg::Engine::Xp) return systemFieldEdit(document, file, *xpSoundKey(slot), value, engine);
  if (!isAudioValue(value)) return fail("a value of the wrong kind for a sound");
  const YamlNode* root = rootMapping(document);
  if (!root) return fail("System.yaml does not hold a mapping");
  const std::string_view cls = rpg::schemaClassAt(engine, {"RPG::System", "sounds", true});
  const YamlNode* sounds = root->get("sounds");
  Edit edit;
  if (!sounds || !sounds->isSequence()) {
    auto list = YamlNode::makeSequence();
    // A sound's position is its slot number, so the slots in front must exist: for slot 3, three
    // empty sounds go in first.
    for (size_t i = 0; i < slot; ++i) list->append(newAudioNode(ordered_json::object(), cls, 80));
    list->append(newAudioNode(value, cls, 80));
    setTopLevel(edit, file, *root, "sounds", std::move(list));
    return std::optional<Edit>(std::move(edit));
  }
  const NodePath path{PathStep::byKey("sounds")};
  // Each insert lands at the end that the previous one left. For a list of 2 and slot 4, fillers
  // go to 2 and 3, and the chosen sound then goes to 4.
  for (size_t i = sounds->size(); i < slot; ++i)
    edit.changes.push_back(Change::insert(file, path, i, newAudioNode(ordered_json::object(), cls, 80)));
  // The document has not changed yet, so `sounds` still has its old size here, even after the loop
  // has queued fillers.
  if (slot >= sounds->size()) {
    edit.changes.push_back(Change::insert(file, path, slot, newAudioNode(value, cls, 80)));
    return std::optional<Edit>(std::move(edit));
  }
  const YamlNode* current = sounds->item(slot);
  NodePath at = path;
  at.push_back(PathStep::at(slot));
  // A bare name stays one while the choice brings nothing but a name.
  if (isBareAudioName(current) && !value.contains("volume") && !value.contains("pitch")) {
    // With no name in the value either, there is nothing to set.
    if (!value.contains("name") || sameScalar(current, value["name"])) return std::optional<Edit>();
    edit.changes.push_back(Change::replace(file, std::move(at), scalarNode(value["name"])));
    return std::optional<Edit>(std::move(edit));
  }
  // Also takes a bare name whose new value brings a volume or pitch: a scalar has no place for
  // those, so a whole audio node replaces it.
  if (!current->isMapping()) {
    edit.changes.push_back(Change::replace(file, std::move(at), newAudioNode(value, cls, 80)));
    return std::optional<Edit>(std::move(edit));
  }
  // Only the members present in `value` are compared and written, so a value with just a volume
  // leaves the name and pitch as the file has them.
  for (auto it = value.begin(); it != value.end(); ++it) {
    const YamlNode* part = current->get(it.key());
    if (sameScalar(part, it.value())) continue;
    NodePath partPath = at;
    partPath.push_back(PathStep::byKey(it.key()));
    if (part)
      edit.changes.push_back(Change::replace(file, std::move(partPath), scalarNode(it.value())));
    else
      edit.changes.push_back(Change::insertEntry(file, at, current->size(), YamlNode::makeString(it.key()),
                                                 scalarNode(it.value())));
  }
  return nonEmpty(std::move(edit));
}

// --- Window tone -------------------------------------------------------------------

bool hasWindowTone(rpg::Engine engine) {
  return engine == rpg::Engine::VxAce;
}

// Accepts both forms of a tone, a list read by place and a mapping read by channel name. A channel
// the file lacks keeps the initial value of WindowTone, and a scalar that is no number gives 0.
WindowTone windowTone(const YamlDocument& document) {
  WindowTone tone;
  const YamlNode* root = rootMapping(document);
  const YamlNode* node = root ? root->get("window_tone") : nullptr;
  // Pointers in the order of kToneChannels, so that the index `i` means the same channel in the
  // result, the list and the names.
  double* channels[] = {&tone.red, &tone.green, &tone.blue, &tone.gray};
  for (size_t i = 0; node && i < 4; ++i) {
    const YamlNode* v = node->isSequence()  ? (i < node->size() ? node->item(i) : nullptr)
                        : node->isMapping() ? node->get(kToneChannels[i])
                                            : nullptr;
    if (v && v->isScalar()) *channels[i] = v->asDouble().value_or(0);
  }
  return tone;
}

// Changes one channel and leaves the tone in the form the file uses, list or mapping. Only when it
// is neither is a new mapping built.
Result<std::optional<Edit>> windowToneEdit(const YamlDocument& document, const std::string& file, int channel,
                                           int64_t value, rpg::Engine engine) {
  if (!hasWindowTone(engine)) return fail("the engine has no window tone");
  if (channel < 0 || channel > 3) return fail("no tone channel " + std::to_string(channel));
  // Gray has no negative side: -1 is refused for channel 3 but accepted for the three colours.
  const int64_t low = channel == 3 ? 0 : -255;
  if (value < low || value > 255)
    return fail(std::string(kToneChannels[channel]) + " must be between " + std::to_string(low) + " and 255");
  const YamlNode* root = rootMapping(document);
  if (!root) return fail("System.yaml does not hold a mapping");
  const YamlNode* node = root->get("window_tone");
  const std::string key(kToneChannels[channel]);
  // The engine's tone holds floats; a value keeps the kind the file gave it.
  auto number = [](const YamlNode* old, int64_t v) {
    // Setting 12 over an integer 5 writes the integer 12; over 5.0, or where nothing was, it
    // writes a float.
    const bool integral = old && old->isScalar() && old->scalarType() == yaml::YamlScalarType::Int;
    return integral ? YamlNode::makeInt(v) : YamlNode::makeFloat(static_cast<double>(v));
  };
  // Compares numbers and not their spelling, so a 5.0 in the file and a new value of 5 count as
  // the same and no change is made.
  auto same = [&](const YamlNode* old) {
    return old && old->isScalar() && old->asDouble() == static_cast<double>(value);
  };
  Edit edit;
  if (node && node->isSequence()) {
    // A list of four: red, green, blue, gray; missing places become 0.
    const NodePath path{PathStep::byKey("window_tone")};
    // The places added below take the number kind of the first entry; an empty list has none, so
    // they become floats.
    const YamlNode* first = node->size() > 0 ? node->item(0) : nullptr;
    // For a list of 2 with gray (channel 3) set to 40, this inserts 0 at index 2 and 40 at index
    // 3. The chosen channel gets its value here when it lies past the old end.
    for (size_t i = node->size(); i < 4; ++i)
      edit.changes.push_back(
          Change::insert(file, path, i, number(first, static_cast<int>(i) == channel ? value : 0)));
    const size_t at = static_cast<size_t>(channel);
    // Only for a place the list already had; one added by the loop above carries its value from
    // the start. Both can happen in one edit, when red is changed in a list of 2.
    if (at < node->size() && !same(node->item(at)))
      edit.changes.push_back(Change::replace(file, {PathStep::byKey("window_tone"), PathStep::at(at)},
                                             number(node->item(at), value)));
    return nonEmpty(std::move(edit));
  }
  if (node && node->isMapping()) {
    const YamlNode* old = node->get(key);
    if (same(old)) return std::optional<Edit>();
    const NodePath path{PathStep::byKey("window_tone")};
    if (old)
      edit.changes.push_back(
          Change::replace(file, {PathStep::byKey("window_tone"), PathStep::byKey(key)}, number(old, value)));
    else
      edit.changes.push_back(
          Change::insertEntry(file, path, node->size(), YamlNode::makeString(key), number(nullptr, value)));
    return std::optional<Edit>(std::move(edit));
  }
  // With no usable tone to keep, the three channels not chosen become 0.0.
  auto tone = YamlNode::makeMapping(rpg::objectTag(rpg::kToneClass));
  for (int i = 0; i < 4; ++i)
    tone->set(kToneChannels[i], YamlNode::makeFloat(i == channel ? static_cast<double>(value) : 0.0));
  setTopLevel(edit, file, *root, "window_tone", std::move(tone));
  return std::optional<Edit>(std::move(edit));
}

// Gives the colour that shows a tone: the tone is added to a fixed base colour, then gray pulls
// the result towards its own brightness. A tone of zeros returns the base itself, 30, 38, 56.
Rgb toneSwatch(const WindowTone& tone) {
  auto clamp = [](double v) { return std::clamp(v, 0.0, 255.0); };
  // Clamped before gray is mixed in, so the brightness is taken from a colour that can be shown:
  // red 255 makes 285, which becomes 255.
  double r = clamp(30 + tone.red), g = clamp(38 + tone.green), b = clamp(56 + tone.blue);
  if (tone.gray > 0) {
    // The weights add up to 1, so the brightness and every mix with it stay between 0 and 255 and
    // need no second clamp. For the base colour it is 8.97 + 22.306 + 6.384 = 37.66, so a gray of
    // 255 turns all three channels into 38.
    const double l = 0.299 * r + 0.587 * g + 0.114 * b;
    const double a = std::clamp(tone.gray / 255.0, 0.0, 1.0);
    r = r * (1 - a) + l * a;
    g = g * (1 - a) + l * a;
    b = b * (1 - a) + l * a;
  }
  // Halves go up.
  auto round = [](double v) { return static_cast<int>(std::floor(v + 0.5)); };
  return {round(r), round(g), round(b)};
}

// --- Type lists --------------------------------------------------------------------

std::span<const std::string_view> typeListKeys(rpg::Engine engine) {
  // checkTypeList uses this list too, so a key missing here can be neither resized nor renamed for
  // that engine.
  if (engine == rpg::Engine::VxAce) return kAceTypes;
  return kElementsOnly;
}

std::vector<std::string> typeNames(const YamlDocument& document, std::string_view key) {
  std::vector<std::string> names;
  const YamlNode* root = rootMapping(document);
  const YamlNode* list = root ? root->get(key) : nullptr;
  if (!list || !list->isSequence()) return names;
  // Index 0 is the placeholder, so the first name returned belongs to type 1. An entry that is
  // null or not a scalar becomes an empty name; leaving it out would shift the number of every
  // type after it.
  for (size_t i = 1; i < list->size(); ++i) {
    const YamlNode* n = list->item(i);
    names.push_back(n->isScalar() && !n->isNull() ? n->text() : std::string());
  }
  return names;
}

// Tells how many filled names typeCountEdit would cut off at this count. With five types and a
// count of 3 it looks at entries 4 and 5; if 5 is blank, the answer is 1.
int64_t namedTypesBeyond(const YamlDocument& document, std::string_view key, int64_t count) {
  const YamlNode* root = rootMapping(document);
  const YamlNode* list = root ? root->get(key) : nullptr;
  if (!list || !list->isSequence() || count < 0) return 0;
  int64_t n = 0;
  for (size_t i = static_cast<size_t>(count) + 1; i < list->size(); ++i) n += !blank(list->item(i));
  return n;
}

namespace {

// Keeps a caller's key from reaching other parts of System.yaml, since the edits below use it
// directly as the path.
Status checkTypeList(std::string_view key, rpg::Engine engine) {
  const auto keys = typeListKeys(engine);
  if (std::find(keys.begin(), keys.end(), key) == keys.end())
    return fail("the engine has no type list " + std::string(key));
  return {};
}

}  // namespace

Result<std::optional<Edit>> typeCountEdit(const YamlDocument& document, const std::string& file,
                                          std::string_view key, int64_t count, rpg::Engine engine) {
  if (auto ok = checkTypeList(key, engine); !ok) return fail(ok.error());
  if (count < 1 || count > kMaxTypes)
    return fail("the count must be between 1 and " + std::to_string(kMaxTypes));
  const YamlNode* root = rootMapping(document);
  if (!root) return fail("System.yaml does not hold a mapping");
  const std::string k(key);
  const YamlNode* list = root->get(k);
  Edit edit;
  // An empty list is treated like a missing one because it lacks the placeholder at index 0 as
  // well.
  if (!list || !list->isSequence() || list->size() == 0) {
    // The placeholder first, as the engines keep it.
    setTopLevel(edit, file, *root, k, textList(std::vector<std::string>(static_cast<size_t>(count) + 1)));
    return std::optional<Edit>(std::move(edit));
  }
  // One more than the count, for the placeholder: 4 types need a list of 5.
  const size_t want = static_cast<size_t>(count) + 1;
  if (list->size() == want) return std::optional<Edit>();
  const NodePath path{PathStep::byKey(k)};
  // Only one of these two loops runs. From size 3 to 5, names are inserted at 3 and then at 4,
  // each at the end of the list as it stands by then.
  for (size_t i = list->size(); i < want; ++i)
    edit.changes.push_back(Change::insert(file, path, i, YamlNode::makeString("")));
  // Removes from the end, so no removal shifts an index still to come: from size 6 to 4, index 5
  // goes first and then 4.
  for (size_t i = list->size(); i > want; --i) edit.changes.push_back(Change::remove(file, path, i - 1));
  return std::optional<Edit>(std::move(edit));
}

Result<std::optional<Edit>> typeNameEdit(const YamlDocument& document, const std::string& file,
                                         std::string_view key, int64_t index, const std::string& name,
                                         rpg::Engine engine) {
  if (auto ok = checkTypeList(key, engine); !ok) return fail(ok.error());
  const YamlNode* root = rootMapping(document);
  if (!root) return fail("System.yaml does not hold a mapping");
  const std::string k(key);
  const YamlNode* list = root->get(k);
  const size_t size = list && list->isSequence() ? list->size() : 0;
  // A missing or malformed list counts as size 0, which refuses every index, so `list` is known to
  // be a sequence further down. The placeholder at 0 cannot be renamed. Testing for less than 1
  // first keeps a negative index out of the cast.
  if (index < 1 || static_cast<size_t>(index) >= std::max<size_t>(size, 1))
    return fail("the list " + k + " has no entry " + std::to_string(index));
  const YamlNode* old = list->item(static_cast<size_t>(index));
  if (sameScalar(old, name)) return std::optional<Edit>();
  Edit edit;
  // Names the file, the list and the entry, so edits of two different entries carry different
  // keys.
  edit.mergeKey = file + "#" + k + "/" + std::to_string(index);
  edit.changes.push_back(Change::replace(file, {PathStep::byKey(k), PathStep::at(static_cast<size_t>(index))},
                                         scalarNode(name)));
  return std::optional<Edit>(std::move(edit));
}

// --- Starting party ----------------------------------------------------------------

std::vector<int64_t> partyMembers(const YamlDocument& document) {
  std::vector<int64_t> out;
  const YamlNode* root = rootMapping(document);
  const YamlNode* list = root ? root->get("party_members") : nullptr;
  // An entry that is no number stays in the result as 0, which keeps the positions equal to those
  // in the file.
  for (size_t i = 0; list && list->isSequence() && i < list->size(); ++i) out.push_back(intOf(list->item(i)));
  return out;
}

Result<std::optional<Edit>> partyMembersEdit(const YamlDocument& document, const std::string& file,
                                             const std::vector<int64_t>& members) {
  const YamlNode* root = rootMapping(document);
  if (!root) return fail("System.yaml does not hold a mapping");
  // An empty party passes this test, since any_of finds nothing in it.
  if (std::any_of(members.begin(), members.end(), [](int64_t id) { return id < 1; }))
    return fail("a party member's actor id must be 1 or more");
  // Comparing the members is not enough: a missing or malformed list also reads as empty. Without
  // the test of the node, asking for an empty party would then report no change and leave the file
  // without a proper list.
  if (partyMembers(document) == members && root->get("party_members") &&
      root->get("party_members")->isSequence())
    return std::optional<Edit>();
  auto list = YamlNode::makeSequence();
  for (int64_t id : members) list->append(YamlNode::makeInt(id));
  Edit edit;
  setTopLevel(edit, file, *root, "party_members", std::move(list));
  return std::optional<Edit>(std::move(edit));
}

// --- Battle test members -----------------------------------------------------------

std::span<const std::string_view> testBattlerKeys(rpg::Engine engine) {
  if (engine == rpg::Engine::VxAce) return kAceBattlerKeys;
  return kOlderBattlerKeys;
}

namespace {

// Null covers a missing key as well as one holding another kind of value. The readers take that as
// no members, and testBattlerAddEdit as the sign to start a new list.
const YamlNode* testBattlers(const YamlDocument& document) {
  const YamlNode* root = rootMapping(document);
  const YamlNode* list = root ? root->get("test_battlers") : nullptr;
  return list && list->isSequence() ? list : nullptr;
}

}  // namespace

size_t testBattlerCount(const YamlDocument& document) {
  const YamlNode* list = testBattlers(document);
  return list ? list->size() : 0;
}

// `slot` matters only for `equips` and is ignored for other keys. A missing member, key or slot
// reads as 0, the same as an empty slot, so use testBattlerCount to learn whether the member
// exists.
int64_t testBattlerValue(const YamlDocument& document, size_t index, std::string_view key, size_t slot) {
  const YamlNode* list = testBattlers(document);
  const YamlNode* b = list && index < list->size() ? list->item(index) : nullptr;
  const YamlNode* v = b && b->isMapping() ? b->get(key) : nullptr;
  // Needs its own branch because intOf returns 0 for a list.
  if (key == "equips") return v && v->isSequence() && slot < v->size() ? intOf(v->item(slot)) : 0;
  return intOf(v);
}

// Sets one number of one member. Members are never created here, so an index past the list is an
// error; testBattlerAddEdit has to come first.
Result<std::optional<Edit>> testBattlerEdit(const YamlDocument& document, const std::string& file,
                                            size_t index, std::string_view key, size_t slot, int64_t value,
                                            rpg::Engine engine) {
  // The keys depend on the engine: VX Ace refuses weapon_id, and the others refuse equips.
  const auto keys = testBattlerKeys(engine);
  if (std::find(keys.begin(), keys.end(), key) == keys.end())
    return fail("a battle test member has no " + std::string(key));
  if (key == "actor_id" && value < 1) return fail("the actor id must be 1 or more");
  if (key == "level" && (value < 1 || value > 99)) return fail("the level must be between 1 and 99");
  // Left for the equipment keys, where 0 is allowed.
  if (value < 0) return fail(std::string(key) + " cannot be negative");
  if (key == "equips" && slot >= kAceEquipSlots) return fail("no equipment slot " + std::to_string(slot));
  const YamlNode* list = testBattlers(document);
  // Messages count members from 1 while the index starts at 0, so index 2 is reported as member 3.
  if (!list || index >= list->size()) return fail("no battle test member " + std::to_string(index + 1));
  const YamlNode* b = list->item(index);
  if (!b->isMapping()) return fail("battle test member " + std::to_string(index + 1) + " is not a record");
  const NodePath path{PathStep::byKey("test_battlers"), PathStep::at(index)};
  const std::string k(key);
  Edit edit;
  if (key != "equips") {
    setScalar(edit, file, path, *b, k, value);
    return nonEmpty(std::move(edit));
  }
  const YamlNode* equips = b->get("equips");
  if (equips && equips->isSequence() && slot < equips->size()) {
    if (sameScalar(equips->item(slot), value)) return std::optional<Edit>();
    NodePath at = path;
    at.push_back(PathStep::byKey("equips"));
    at.push_back(PathStep::at(slot));
    edit.changes.push_back(Change::replace(file, std::move(at), YamlNode::makeInt(value)));
    return std::optional<Edit>(std::move(edit));
  }
  // A short or missing list is rebuilt whole: the engine reads all five slots.
  auto fresh = YamlNode::makeSequence();
  // `slot` was checked to be below 5, so the list always gets five entries. A file's [3, 7] with
  // slot 3 set to 9 becomes [3, 7, 0, 9, 0].
  for (size_t i = 0; i < std::max(kAceEquipSlots, slot + 1); ++i) {
    const YamlNode* old = equips && equips->isSequence() && i < equips->size() ? equips->item(i) : nullptr;
    fresh->append(YamlNode::makeInt(i == slot ? value : intOf(old)));
  }
  NodePath at = path;
  // An `equips` that is short or of another kind is replaced at its key; only a member without the
  // key gets a new entry at its end.
  if (equips) {
    at.push_back(PathStep::byKey("equips"));
    edit.changes.push_back(Change::replace(file, std::move(at), std::move(fresh)));
  } else {
    edit.changes.push_back(
        Change::insertEntry(file, path, b->size(), YamlNode::makeString("equips"), std::move(fresh)));
  }
  return std::optional<Edit>(std::move(edit));
}

Result<Edit> testBattlerAddEdit(const YamlDocument& document, const std::string& file, rpg::Engine engine) {
  const YamlNode* root = rootMapping(document);
  if (!root) return fail("System.yaml does not hold a mapping");
  const YamlNode* list = testBattlers(document);
  // The limit is tested only against an existing list; a new one starts with a single member.
  if (list && list->size() >= kMaxTestBattlers)
    return fail("the battle test takes at most " + std::to_string(kMaxTestBattlers) + " members");
  Edit edit;
  if (list) {
    edit.changes.push_back(
        Change::insert(file, {PathStep::byKey("test_battlers")}, list->size(), newTestBattler(engine)));
  } else {
    auto fresh = YamlNode::makeSequence();
    fresh->append(newTestBattler(engine));
    // Also replaces a `test_battlers` value that is not a list.
    setTopLevel(edit, file, *root, "test_battlers", std::move(fresh));
  }
  return edit;
}

// Once applied, the members after this one move down by one, so an index kept for them has to be
// lowered. Removing the last member leaves an empty list and keeps the key.
Result<Edit> testBattlerRemoveEdit(const YamlDocument& document, const std::string& file, size_t index) {
  const YamlNode* list = testBattlers(document);
  if (!list || index >= list->size()) return fail("no battle test member " + std::to_string(index + 1));
  Edit edit;
  edit.changes.push_back(Change::remove(file, {PathStep::byKey("test_battlers")}, index));
  return edit;
}

}  // namespace tavrel::model
