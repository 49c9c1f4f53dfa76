#pragma once
// What the database view shows for an entry, without Qt: the cards and fields
// of each section for each engine, their ranges and defaults, the keys no
// "Other Properties" field offers, the list's filter and row lines, and the
// values the structured fields (troop members, tileset sheets) send back.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "rpg/schema.h"

namespace tavrel::ui::database {

using Json = nlohmann::ordered_json;

enum class FieldKind : uint8_t { Integer, Choice, Check, Text, Asset };
enum class ChoiceList : uint8_t {
  None,
  AutoRemoval,  // VX Ace states
  EquipType,    // VX Ace armors
  Scope,
  Occasion,
  Growth,
  PartyPosition,
  ArmorType,
  Restriction,
  AnimationPosition,
  FogBlend,
  TilesetMode,
  HitType,
  ItemType,
};

// One field of a section's card, resolved for an engine: the key it reads and
// writes, and catalogue keys for its texts.
struct FormField {
  std::string_view card;     // catalogue key of the card's title
  std::string_view heading;  // catalogue key of a sub-heading shown before it ("" none)
  std::string_view label;    // catalogue key
  std::string_view key;
  FieldKind kind = FieldKind::Integer;
  int64_t min = 0;
  int64_t max = 0;
  int64_t defaultValue = 0;
  std::string_view unit;  // "%", "°" or ""
  ChoiceList choices = ChoiceList::None;
  std::string_view assetType;    // asset fields: "character", "battler", ...
  std::string_view placeholder;  // text fields: catalogue key ("" none)
};

struct Choice {
  int64_t value;
  std::string_view label;  // catalogue key
};

// The engine's class of the entries of a section's list ("RPG::Item"); empty
// for a name that is no database section.
std::string_view sectionClass(std::string_view section, rpg::Engine engine);

// The cards' fields of `section` for `engine`, in display order: only those
// whose key the engine's class has.
std::vector<FormField> formFields(std::string_view section, rpg::Engine engine);
std::vector<Choice> choices(ChoiceList list, rpg::Engine engine);

// A number typed into an integer field: base 10, blanks around allowed; none
// for anything else, a number beyond 64 bits included.
std::optional<int64_t> parseInteger(std::string_view text);
// What an integer field stores for `text`: the number, or the field's default.
inline int64_t integerOr(std::string_view text, int64_t fallback) {
  return parseInteger(text).value_or(fallback);
}

// An object's integer or boolean under `key`; `fallback` when it is absent or
// of another kind (a hand-written file may hold anything).
int64_t intAt(const Json& object, std::string_view key, int64_t fallback);
bool boolAt(const Json& object, std::string_view key, bool fallback = false);

// The field's default for this entry ("Total Frames" counts the frames).
int64_t fieldDefault(const FormField& field, const Json& entry);
// The integer the field shows: the entry's value, else its default.
int64_t integerValue(const FormField& field, const Json& entry);

// Keys a card edits or that hold structured data: never "Other Properties".
bool isKnownKey(std::string_view section, std::string_view key);

struct OtherProperty {
  std::string key;
  std::string label;  // the key with every "_" a blank
  FieldKind kind;     // Check, Integer or Text
};
// The entry's strings, numbers and booleans under keys not known, in its order.
std::vector<OtherProperty> otherProperties(std::string_view section, const Json& entry);

// The list's filter: the lower-case name contains the lower-case text, or the
// decimal id contains it.
bool matchesFilter(const Json& entry, std::string_view text);
std::vector<size_t> filterEntries(const std::vector<Json>& entries, std::string_view text);
// "#007": the id padded with zeros to three digits.
std::string paddedId(int64_t id);

// The header's graphic: what it shows and which keys its picker stores.
struct HeaderGraphic {
  enum class Kind : uint8_t { IconName, IconIndex, Character, Battler, Animation, Symbol };
  Kind kind = Kind::Symbol;
  std::string_view nameKey;  // IconName, Character, Battler, Animation
  std::string_view hueKey;   // Battler, Animation ("" none)
  std::string_view assetType;
  std::string_view title;  // catalogue key of the picker's title
};
HeaderGraphic headerGraphic(std::string_view section, rpg::Engine engine, const Json& entry);

// Troops: the member "Add Enemy Member" appends, and the list after it.
Json newTroopMember(size_t countBefore);
Json withMemberAdded(const Json& members);
Json withMemberRemoved(const Json& members, size_t index);
Json withMemberField(const Json& members, size_t index, std::string_view key, Json value);
// Commands of a battle page whose code is not 0 (short key `c` or long `code`).
size_t pageCommandCount(const Json& page);

// Animations: the frames shown, and one line per timing.
int64_t animationFrameCount(const Json& entry);
struct TimingLine {
  int64_t frame = 0;
  enum class Kind : uint8_t { Se, Flash, Plain } kind = Kind::Plain;
  std::string seName;
  int64_t flashDuration = 0;
};
std::vector<TimingLine> timingLines(const Json& entry);

// Tilesets: VX Ace's mode (absent or unparsable: 1), the sheet choices, and a
// list of names with one slot set (copied, padded to `size`, trimmed).
int64_t tilesetMode(const Json& entry);
std::vector<std::string> sheetChoices(const std::vector<std::string>& tilesetFiles,
                                      const std::vector<std::string>& systemFiles, const Json& currentNames);
Json withSlot(const Json& names, size_t size, size_t index, std::string_view name);
inline constexpr size_t kVxAceSheetSlots = 9;
inline constexpr size_t kXpAutotileSlots = 7;

}  // namespace tavrel::ui::database
