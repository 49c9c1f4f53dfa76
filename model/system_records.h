#pragma once
// The records and lists inside System.yaml that a form edits piece by piece,
// per engine: vehicles, the sound effect slots, the window tone, the type
// lists, the starting party and the battle test members. Every edit keeps the
// tag of what it replaces; a new record takes the engine's class and shape.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "model/edit.h"
#include "rpg/schema.h"
#include "yaml/document.h"

namespace tavrel::model {

// --- Vehicles (VX, VX Ace) -------------------------------------------------------

inline constexpr std::string_view kVehicleKeys[] = {"boat", "ship", "airship"};
bool hasVehicles(rpg::Engine engine);
// Sets `key` of vehicle `vehicle`: "character_name" (text), "character_index",
// "start_map_id", "start_x", "start_y" (integers) or "bgm" (audio object). A
// missing vehicle is made whole, of the engine's class.
Result<std::optional<Edit>> vehicleEdit(const yaml::YamlDocument& document, const std::string& file,
                                        std::string_view vehicle, std::string_view key,
                                        const nlohmann::ordered_json& value, rpg::Engine engine);

// --- Sound effect slots ------------------------------------------------------------

// The catalogue keys of the engine's slot labels, in slot order (XP 12, VX 20,
// VX Ace 24).
std::span<const std::string_view> soundSlotLabels(rpg::Engine engine);
// XP keeps each sound under a key of its own ("cursor_se", ...); none elsewhere.
std::optional<std::string_view> xpSoundKey(size_t slot);
// The audio value of slot `slot` (null when there is none).
const yaml::YamlNode* soundNode(const yaml::YamlDocument& document, size_t slot, rpg::Engine engine);
// Sets slot `slot` to the audio object `value`. VX and VX Ace: a short
// `sounds` list is padded with empty sounds of the engine's class; XP: the
// slot's own key.
Result<std::optional<Edit>> soundEdit(const yaml::YamlDocument& document, const std::string& file,
                                      size_t slot, const nlohmann::ordered_json& value, rpg::Engine engine);

// --- Window tone (VX Ace) ----------------------------------------------------------

struct WindowTone {
  double red = 0, green = 0, blue = 0, gray = 0;
};
bool hasWindowTone(rpg::Engine engine);
// The tone as the file holds it, in either form (list [r, g, b, gray] or
// mapping); zeros for what is missing.
WindowTone windowTone(const yaml::YamlDocument& document);
// Sets channel 0..3 (red, green, blue, gray): red, green and blue in
// -255..255, gray in 0..255. The form the file has is kept (a list stays a
// list of four, a mapping gets the one key set, a float stays a float); a
// missing tone is made as the engine's Tone.
Result<std::optional<Edit>> windowToneEdit(const yaml::YamlDocument& document, const std::string& file,
                                           int channel, int64_t value, rpg::Engine engine);
struct Rgb {
  int r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
// The colour of a window under the tone: the default window blue shifted by
// the tone, then greyed towards its luminance by gray / 255.
Rgb toneSwatch(const WindowTone& tone);

// --- Type lists --------------------------------------------------------------------

// "elements" on every engine; VX Ace also "skill_types", "weapon_types", "armor_types".
std::span<const std::string_view> typeListKeys(rpg::Engine engine);
inline constexpr int64_t kMaxTypes = 999;
// The names 1..n of the list (entry 0 is the engines' placeholder).
std::vector<std::string> typeNames(const yaml::YamlDocument& document, std::string_view key);
// How many named entries past `count` a cut to `count` would drop.
int64_t namedTypesBeyond(const yaml::YamlDocument& document, std::string_view key, int64_t count);
// Makes the list hold `count` entries after the placeholder (1..kMaxTypes):
// padded with empty names or cut from the end.
Result<std::optional<Edit>> typeCountEdit(const yaml::YamlDocument& document, const std::string& file,
                                          std::string_view key, int64_t count, rpg::Engine engine);
// Renames entry `index` (1..count).
Result<std::optional<Edit>> typeNameEdit(const yaml::YamlDocument& document, const std::string& file,
                                         std::string_view key, int64_t index, const std::string& name,
                                         rpg::Engine engine);

// --- Starting party ----------------------------------------------------------------

std::vector<int64_t> partyMembers(const yaml::YamlDocument& document);
// Writes the whole list; every id must be 1 or more.
Result<std::optional<Edit>> partyMembersEdit(const yaml::YamlDocument& document, const std::string& file,
                                             const std::vector<int64_t>& members);

// --- Battle test members -----------------------------------------------------------

// The engines' battle test takes up to four members.
inline constexpr size_t kMaxTestBattlers = 4;
// The keys a member has: XP and VX "actor_id", "level", "weapon_id",
// "armor1_id".."armor4_id"; VX Ace "actor_id", "level", "equips" (five ids).
std::span<const std::string_view> testBattlerKeys(rpg::Engine engine);
// The integer a member holds under `key` (for "equips", element `slot`); 0 when absent.
int64_t testBattlerValue(const yaml::YamlDocument& document, size_t index, std::string_view key, size_t slot);
size_t testBattlerCount(const yaml::YamlDocument& document);
// Sets `key` (and for "equips" its element `slot`, 0..4) of member `index`:
// "actor_id" 1 or more, "level" 1..99, equipment ids 0 or more.
Result<std::optional<Edit>> testBattlerEdit(const yaml::YamlDocument& document, const std::string& file,
                                            size_t index, std::string_view key, size_t slot, int64_t value,
                                            rpg::Engine engine);
// Appends actor 1 at level 1 with nothing equipped, of the engine's class.
Result<Edit> testBattlerAddEdit(const yaml::YamlDocument& document, const std::string& file,
                                rpg::Engine engine);
Result<Edit> testBattlerRemoveEdit(const yaml::YamlDocument& document, const std::string& file, size_t index);

}  // namespace tavrel::model
