/*
 * Turns an event command's code and parameter array into an editable Qt form, and turns the edited
 * form back into parameters. formSpec describes the fields for a code and engine as data; build
 * walks that description, and buildFields makes one widget per field, with a function that reads
 * its value and a copy of what it first showed. parameters starts from current_ and writes just
 * the fields whose value differs from that copy, so stored values the widgets cannot show exactly
 * survive an untouched form. Choosing another variant or another case of a dependent field
 * rewrites current_ first and then rebuilds the affected widgets from it. Shop goods follow their
 * own path: the first row goes into the parameters and the rest leave through options.
 * CommandEditDialog wraps the form and emits both results when OK is pressed.
 */
#include "ui/events/command_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "rpg/command_catalogue.h"
#include "ui/events/event_texts.h"
#include "ui/events/move_route_editor.h"
#include "ui/events/picker_field.h"
#include "ui/shell/i18n.h"

namespace tavrel::ui {

using events::PickerKind;
using rpg::Engine;
using rpg::Json;

namespace {

// Decides how buildFields builds and reads a field. Goods and Depends are handed to their own
// builders before the switch, Audio adds its own form row, and the others share the code after the
// switch that names the widget, adds the row and records the shown value.
enum class Kind {
  Int,
  Combo,
  Check,
  Line,
  Picker,
  Audio,
  Route,
  Choices,
  Cancel,
  Goods,
  Tone,
  Color,
  Depends
};

// The value is JSON rather than an int because some parameters are text, such as a self switch's
// "A" or VX Ace's "rain". Matching is by JSON equality, so a stored false does not match an option
// whose value is 0.
struct Option {
  Json value;
  const char* label;  // catalogue key under commandForm.
};

// Describes one field without any widget. Members that a kind does not use keep their defaults, so
// the helper functions below set only what their kind needs.
struct Spec {
  Kind kind = Kind::Int;
  // Position in the command's parameter array. It also gives the widget its default object name,
  // so index 3 becomes "param3".
  size_t index = 0;
  const char* label = "";
  // Both ends are inclusive and only Int fields read them.
  int min = 0;
  int max = 0;
  std::vector<Option> options = {};
  PickerKind picker = PickerKind::Switch;
  // Depends: the field shown for parameter `index` follows the value of
  // parameter `on` (an actor condition's name, class or skill); `keys`
  // holds, per case, that value and the parameter a command switched to the
  // case starts with.
  size_t on = 0;
  std::vector<std::pair<Json, Json>> keys = {};
  // Runs parallel to keys: cases[i] is the field built when the controlling value equals
  // keys[i].first.
  std::vector<Spec> cases = {};
};

// The fields shown for one value of the selector parameter.
struct Variant {
  // Compared with the selector parameter to find the variant, and also appended to the label key
  // of the variant's entry in the selector.
  Json value;
  // Written out from index 0, though a switch copies only the entries from the selector on. With
  // the selector at 3, the leading 1, 1, 0 of Control Variables' defaults are never copied.
  Json defaults;  // the parameters a command switched to this variant starts with
  std::vector<Spec> fields;
};

// The layout runs top to bottom: fields, then the selector with the chosen variant's fields, then
// after. Only the variant part is rebuilt when the selector changes.
struct FormSpec {
  std::vector<Spec> fields = {};
  // A parameter that decides which other fields there are.
  std::optional<size_t> selector = std::nullopt;
  // Serves twice: as the catalogue key of the selector's row label and as the prefix of its
  // entries, so "conditionType" also needs "conditionType_0", "conditionType_1" and so on. It must
  // be set whenever selector is.
  const char* selectorLabel = nullptr;
  std::vector<Variant> variants = {};
  // Whether a command switched to another variant has exactly its defaults'
  // length (its other parameters mean nothing then).
  bool exact = false;
  // Placed below the variant area and kept across a switch, so what the user set here is not lost
  // when the selector changes.
  std::vector<Spec> after = {};
};

Spec intField(size_t index, const char* label, int min, int max) {
  return {Kind::Int, index, label, min, max};
}
Spec picker(size_t index, const char* label, PickerKind kind) {
  Spec s{Kind::Picker, index, label};
  s.picker = kind;
  return s;
}
Spec combo(size_t index, const char* label, std::vector<Option> options) {
  Spec s{Kind::Combo, index, label};
  s.options = std::move(options);
  return s;
}
Spec check(size_t index, const char* label) {
  return {Kind::Check, index, label};
}
Spec line(size_t index, const char* label) {
  return {Kind::Line, index, label};
}
Spec audio(size_t index) {
  return {Kind::Audio, index, "audio"};
}
// One alternative of a dependent field: the controlling value that selects it, the value the
// parameter gets when the user switches to it, and the field to show.
struct Case {
  Json key;
  Json initial;
  Spec field;
};
// Splits the cases into two vectors that must keep the same length and order. The field at `on`
// has to be listed before the dependent one, because the dependent looks its controller up among
// the fields already built.
Spec depends(size_t index, size_t on, std::vector<Case> cases) {
  Spec s{Kind::Depends, index, ""};
  s.on = on;
  for (Case& c : cases) {
    s.keys.emplace_back(std::move(c.key), std::move(c.initial));
    s.cases.push_back(std::move(c.field));
  }
  return s;
}

const std::vector<Option>& onOff() {
  static const std::vector<Option> o{{0, "on"}, {1, "off"}};
  return o;
}
const std::vector<Option>& incDec() {
  static const std::vector<Option> o{{0, "increase"}, {1, "decrease"}};
  return o;
}
const std::vector<Option>& constVar() {
  static const std::vector<Option> o{{0, "constant"}, {1, "variable"}};
  return o;
}
const std::vector<Option>& selfSwitches() {
  static const std::vector<Option> o{{"A", "switchA"}, {"B", "switchB"}, {"C", "switchC"}, {"D", "switchD"}};
  return o;
}
// Here 0 is the negative choice, while in onOff 0 is the positive one, so the two lists cannot
// stand in for each other.
const std::vector<Option>& enableDisable() {
  static const std::vector<Option> o{{0, "disable"}, {1, "enable"}};
  return o;
}

// Change Items / Weapons / Armors: what, up or down, by a constant or a
// variable's value; weapons and armors may count equipped ones on VX and VX Ace.
FormSpec gainForm(PickerKind kind, bool equipment) {
  FormSpec f{{picker(0, "entry", kind), combo(1, "operation", incDec()), combo(2, "operand", constVar()),
              intField(3, "amount", 0, 9999999)}};
  if (equipment) f.fields.push_back(check(4, "includeEquipment"));
  return f;
}

// What Control Variables reads of an actor, an enemy, a character or the
// game, in each engine's order.
std::vector<Option> actorData(Engine engine) {
  // The number is a position in the engine's own list, so it cannot be carried between engines: 8
  // is paramAgi on XP, paramSpi on VX and paramMat on VX Ace.
  if (engine == Engine::Xp)
    return {{0, "paramLevel"}, {1, "paramExp"},   {2, "paramHp"},    {3, "paramSp"},  {4, "paramMhp"},
            {5, "paramMsp"},   {6, "paramStr"},   {7, "paramDex"},   {8, "paramAgi"}, {9, "paramInt"},
            {10, "paramAtk"},  {11, "paramPdef"}, {12, "paramMdef"}, {13, "paramEva"}};
  if (engine == Engine::Vx)
    return {{0, "paramLevel"}, {1, "paramExp"}, {2, "paramHp"},  {3, "paramMp"},  {4, "paramMhp"},
            {5, "paramMmp"},   {6, "paramAtk"}, {7, "paramDef"}, {8, "paramSpi"}, {9, "paramAgi"}};
  return {{0, "paramLevel"}, {1, "paramExp"}, {2, "paramHp"},   {3, "paramMp"},
          {4, "paramMhp"},   {5, "paramMmp"}, {6, "paramAtk"},  {7, "paramDef"},
          {8, "paramMat"},   {9, "paramMdf"}, {10, "paramAgi"}, {11, "paramLuk"}};
}
std::vector<Option> enemyData(Engine engine) {
  // Each list is the engine's actor list without level and experience, so each number is two
  // lower: paramHp is 2 for an actor and 0 for an enemy.
  if (engine == Engine::Xp)
    return {{0, "paramHp"},  {1, "paramSp"},   {2, "paramMhp"},   {3, "paramMsp"},
            {4, "paramStr"}, {5, "paramDex"},  {6, "paramAgi"},   {7, "paramInt"},
            {8, "paramAtk"}, {9, "paramPdef"}, {10, "paramMdef"}, {11, "paramEva"}};
  if (engine == Engine::Vx)
    return {{0, "paramHp"},  {1, "paramMp"},  {2, "paramMhp"}, {3, "paramMmp"},
            {4, "paramAtk"}, {5, "paramDef"}, {6, "paramSpi"}, {7, "paramAgi"}};
  return {{0, "paramHp"},  {1, "paramMp"},  {2, "paramMhp"}, {3, "paramMmp"}, {4, "paramAtk"},
          {5, "paramDef"}, {6, "paramMat"}, {7, "paramMdf"}, {8, "paramAgi"}, {9, "paramLuk"}};
}
std::vector<Option> characterData(Engine engine) {
  std::vector<Option> o{{0, "dataX"}, {1, "dataY"}, {2, "direction"}, {3, "dataScreenX"}, {4, "dataScreenY"}};
  if (engine == Engine::Xp) o.push_back({5, "dataTerrain"});
  return o;
}
std::vector<Option> otherData(Engine engine) {
  std::vector<Option> o{{0, "otherMapId"},    {1, "otherPartySize"}, {2, "gold"},          {3, "otherSteps"},
                        {4, "otherPlayTime"}, {5, "timer"},          {6, "otherSaveCount"}};
  if (engine == Engine::VxAce) o.push_back({7, "otherBattleCount"});
  return o;
}
// The battler positions are stored from 0 but labelled from 1; the negative values are the two
// choices that name no fixed position.
const std::vector<Option>& targets() {
  static const std::vector<Option> o{{-2, "targetLast"},  {-1, "targetRandom"}, {0, "targetIndex1"},
                                     {1, "targetIndex2"}, {2, "targetIndex3"},  {3, "targetIndex4"},
                                     {4, "targetIndex5"}, {5, "targetIndex6"},  {6, "targetIndex7"},
                                     {7, "targetIndex8"}};
  return o;
}

// Conditional Branch on an actor: what is asked (in the party, the name, a
// class on VX Ace, a skill, a weapon, an armor, a state) and its value.
Variant actorCondition(Engine engine) {
  const bool ace = engine == Engine::VxAce;
  std::vector<Option> asks{{0, "inParty"}, {1, "name"}};
  // Being in the party (0) has no case, so the field for parameter 3 stays hidden for it. The name
  // starts as empty text because parameter 3 holds a string there and an id in the other cases.
  std::vector<Case> cases{{1, "", line(3, "name")}};
  // Numbers the remaining questions in order, so VX Ace's extra class question moves the later
  // ones up by one: a skill is 3 there and 2 on XP and VX, and a state is 6 instead of 5.
  int64_t next = 2;
  if (ace) {
    asks.push_back({next, "class"});
    cases.push_back({next++, 1, picker(3, "class", PickerKind::Class)});
  }
  for (const auto& [label, kind] :
       {std::pair{"skill", PickerKind::Skill}, std::pair{"goodWeapon", PickerKind::Weapon},
        std::pair{"goodArmor", PickerKind::Armor}, std::pair{"stateEntry", PickerKind::State}}) {
    asks.push_back({next, label});
    // The increment comes after the matching push to asks, so the option and its case share one
    // number. If they drifted apart, the combo would open the wrong picker.
    cases.push_back({next++, 1, picker(3, label, kind)});
  }
  return {4,
          Json::array({4, 1, 0, 0}),
          {picker(1, "actor", PickerKind::Actor), combo(2, "actorCondition", std::move(asks)),
           depends(3, 2, std::move(cases))}};
}

// Control Variables on VX Ace: the game data operand names its kind, then
// the entry and what of it is read.
Variant aceGameData() {
  // Two dependent fields hang on parameter 4. Kinds 0 to 2, 6 and 7 have no case for parameter 6,
  // so the second field is hidden for them while the first still shows an entry, a slot or a value
  // to read.
  const Engine ace = Engine::VxAce;
  return {3,
          Json::array({1, 1, 0, 3, 0, 1, 0}),
          {combo(4, "dataKind",
                 {{0, "goodItem"},
                  {1, "goodWeapon"},
                  {2, "goodArmor"},
                  {3, "actor"},
                  {4, "enemy"},
                  {5, "characterKind"},
                  {6, "partyMember"},
                  {7, "otherKind"}}),
           depends(5, 4,
                   {{0, 1, picker(5, "entry", PickerKind::Item)},
                    {1, 1, picker(5, "entry", PickerKind::Weapon)},
                    {2, 1, picker(5, "entry", PickerKind::Armor)},
                    {3, 1, picker(5, "actor", PickerKind::Actor)},
                    {4, 0, intField(5, "enemySlot", 0, 7)},
                    {5, -1, intField(5, "character", -1, 999)},
                    {6, 0, intField(5, "partySlot", 0, 7)},
                    {7, 0, combo(5, "dataOf", otherData(ace))}}),
           depends(6, 4,
                   {{3, 0, combo(6, "dataOf", actorData(ace))},
                    {4, 0, combo(6, "dataOf", enemyData(ace))},
                    {5, 0, combo(6, "dataOf", characterData(ace))}})}};
}

// Builds the description afresh on each call and returns nullopt where there is no form. The
// engine matters as much as the code, since the same number can stand for different commands; a
// new case needs its parameter indexes checked for each engine.
std::optional<FormSpec> formSpec(int64_t code, Engine engine) {
  const bool xp = engine == Engine::Xp;
  const bool ace = engine == Engine::VxAce;
  switch (code) {
    case 101:
      if (xp) return FormSpec{{line(0, "text")}};
      return FormSpec{
          {line(0, "faceName"), intField(1, "faceIndex", 0, 7),
           combo(2, "background", {{0, "windowNormal"}, {1, "windowDim"}, {2, "windowTransparent"}}),
           combo(3, "position", {{0, "top"}, {1, "middle"}, {2, "bottom"}})}};
    case 401:
    case 405:
    case 408:
    case 655:
      return FormSpec{{line(0, "text")}};
    case 102:
      // The cancel value depends on how many choices parameter 0 holds, so parameters writes it
      // after the other fields.
      return FormSpec{{{Kind::Choices, 0, "choices"}, {Kind::Cancel, 1, "cancel"}}};
    case 103:
      return FormSpec{{picker(0, "variable", PickerKind::Variable), intField(1, "digits", 1, 8)}};
    case 104:
      // The numbering differs by engine: the variable picker is 104 on VX and VX Ace but 105 on
      // XP, where 104 sets the window's position and visibility instead.
      if (xp)
        return FormSpec{{combo(0, "position", {{0, "top"}, {1, "middle"}, {2, "bottom"}}),
                         combo(1, "window", {{0, "windowShow"}, {1, "windowHide"}})}};
      return FormSpec{{picker(0, "variable", PickerKind::Variable)}};
    case 105:
      if (xp) return FormSpec{{picker(0, "variable", PickerKind::Variable)}};
      return FormSpec{{intField(0, "speed", 1, 8), check(1, "noFast")}};
    case 106:
      return FormSpec{{intField(0, "frames", 1, 999)}};
    case 230:
      // Returning nullopt makes build show the parameters as read-only text, and parameters then
      // gives them back unchanged.
      if (xp) return std::nullopt;
      return FormSpec{{intField(0, "frames", 1, 999)}};
    case 108:
      return FormSpec{{line(0, "comment")}};
    case 111: {
      FormSpec f;
      f.selector = 0;
      f.selectorLabel = "conditionType";
      // Conditions differ in length, so a switch must drop the old tail. Going from [1, 5, 0, 10,
      // 2] to the switch condition gives [0, 1, 0]; without this the trailing 10 and 2 would stay
      // behind.
      f.exact = true;
      const std::vector<Option> compare{{0, "equal"},   {1, "atLeast"}, {2, "atMost"},
                                        {3, "greater"}, {4, "less"},    {5, "notEqual"}};
      f.variants = {
          {0, Json::array({0, 1, 0}), {picker(1, "switch", PickerKind::Switch), combo(2, "state", onOff())}},
          {1,
           Json::array({1, 1, 0, 0, 0}),
           {picker(1, "variable", PickerKind::Variable), combo(2, "operand", constVar()),
            intField(3, "value", -99999999, 99999999), combo(4, "comparison", compare)}},
          {2, Json::array({2, "A", 0}), {combo(1, "selfSwitch", selfSwitches()), combo(2, "state", onOff())}},
          {3,
           Json::array({3, 60, 0}),
           {intField(1, "seconds", 0, 5999), combo(2, "comparison", {{0, "atLeast"}, {1, "atMost"}})}},
          actorCondition(engine),
          {5,
           Json::array({5, 0, 0, 1}),
           {intField(1, "enemySlot", 0, 7),
            combo(2, "enemyCondition", {{0, "appeared"}, {1, "stateInflicted"}}),
            depends(3, 2, {{1, 1, picker(3, "stateEntry", PickerKind::State)}})}},
          {7,
           Json::array({7, 0, 0}),
           {intField(1, "gold", 0, 9999999),
            combo(2, "comparison",
                  ace ? std::vector<Option>{{0, "atLeast"}, {1, "atMost"}, {2, "less"}}
                      : std::vector<Option>{{0, "atLeast"}, {1, "atMost"}})}},
          {6,
           Json::array({6, -1, 2}),
           {intField(1, "character", -1, 999),
            combo(2, "direction", {{2, "down"}, {4, "left"}, {6, "right"}, {8, "up"}})}},
          {8, Json::array({8, 1}), {picker(1, "entry", PickerKind::Item)}},
          // VX and VX Ace may count the party's equipped weapons and armors.
          {9,
           xp ? Json::array({9, 1}) : Json::array({9, 1, false}),
           {picker(1, "entry", PickerKind::Weapon)}},
          {10,
           xp ? Json::array({10, 1}) : Json::array({10, 1, false}),
           {picker(1, "entry", PickerKind::Armor)}},
          {11,
           Json::array({11, 11}),
           {combo(1, "button",
                  {{2, "down"},
                   {4, "left"},
                   {6, "right"},
                   {8, "up"},
                   {11, "buttonA"},
                   {12, "buttonB"},
                   {13, "buttonC"},
                   {14, "buttonX"},
                   {15, "buttonY"},
                   {16, "buttonZ"},
                   {17, "buttonL"},
                   {18, "buttonR"}})}},
          {12, Json::array({12, ""}), {line(1, "script")}},
      };
      // Adds the check box for the third parameter that the defaults above have on VX and VX Ace
      // but not on XP. The default there is false, not 0, so the box writes a boolean.
      if (!xp)
        for (Variant& variant : f.variants)
          if (variant.value == 9 || variant.value == 10)
            variant.fields.push_back(check(2, "includeEquipment"));
      // Vehicles are VX's and VX Ace's.
      if (!xp)
        f.variants.push_back(
            {13, Json::array({13, 0}), {combo(1, "vehicle", {{0, "boat"}, {1, "ship"}, {2, "airship"}})}});
      // The selector lists variants in vector order, and gold (7) is written before the character
      // (6) above. Sorting by value puts them in numeric order.
      std::stable_sort(f.variants.begin(), f.variants.end(),
                       [](const Variant& a, const Variant& b) { return a.value < b.value; });
      return f;
    }
    case 117:
      return FormSpec{{picker(0, "commonEvent", PickerKind::CommonEvent)}};
    case 118:
    case 119:
      return FormSpec{{line(0, "label")}};
    case 121:
      return FormSpec{{picker(0, "from", PickerKind::Switch), picker(1, "to", PickerKind::Switch),
                       combo(2, "state", onOff())}};
    case 122: {
      FormSpec f{
          {picker(0, "from", PickerKind::Variable), picker(1, "to", PickerKind::Variable),
           combo(2, "operation", {{0, "set"}, {1, "add"}, {2, "sub"}, {3, "mul"}, {4, "div"}, {5, "mod"}})}};
      // Parameters 0 to 2 are ordinary fields before the selector and survive a switch: [5, 5, 1,
      // 0, 10] changed to operand 2 becomes [5, 5, 1, 2, 0, 0].
      f.selector = 3;
      f.selectorLabel = "operand";
      f.exact = true;
      f.variants = {
          {0, Json::array({1, 1, 0, 0, 0}), {intField(4, "value", -99999999, 99999999)}},
          {1, Json::array({1, 1, 0, 1, 1}), {picker(4, "variable", PickerKind::Variable)}},
          {2,
           Json::array({1, 1, 0, 2, 0, 0}),
           {intField(4, "minimum", -99999999, 99999999), intField(5, "maximum", -99999999, 99999999)}},
      };
      if (ace) {
        // VX Ace gathers the game's data under one operand and adds a script.
        f.selectorLabel = "operandAce";
        f.variants.push_back(aceGameData());
        f.variants.push_back({4, Json::array({1, 1, 0, 4, ""}), {line(4, "script")}});
        // Must return before the pushes below, because 3 and 4 already mean game data and the
        // script here, while on the other engines they mean an item and an actor.
        return f;
      }
      // From here on each kind of data is an operand of its own, so what VX Ace stores as operand
      // 3 with a kind at parameter 4 is stored here directly as operands 3 to 7.
      f.variants.push_back({3, Json::array({1, 1, 0, 3, 1, 0}), {picker(4, "entry", PickerKind::Item)}});
      f.variants.push_back({4,
                            Json::array({1, 1, 0, 4, 1, 0}),
                            {picker(4, "actor", PickerKind::Actor), combo(5, "dataOf", actorData(engine))}});
      f.variants.push_back({5,
                            Json::array({1, 1, 0, 5, 0, 0}),
                            {intField(4, "enemySlot", 0, 7), combo(5, "dataOf", enemyData(engine))}});
      f.variants.push_back({6,
                            Json::array({1, 1, 0, 6, -1, 0}),
                            {intField(4, "character", -1, 999), combo(5, "dataOf", characterData(engine))}});
      f.variants.push_back({7, Json::array({1, 1, 0, 7, 0, 0}), {combo(4, "dataOf", otherData(engine))}});
      return f;
    }
    case 123:
      return FormSpec{{combo(0, "selfSwitch", selfSwitches()), combo(1, "state", onOff())}};
    case 124:
      return FormSpec{
          {combo(0, "timer", {{0, "timerStart"}, {1, "timerStop"}}), intField(1, "seconds", 1, 5999)}};
    case 125:
      return FormSpec{{combo(0, "operation", incDec()), combo(1, "operand", constVar()),
                       intField(2, "amount", 0, 9999999)}};
    case 126:
      return gainForm(PickerKind::Item, false);
    case 127:
      return gainForm(PickerKind::Weapon, !xp);
    case 128:
      return gainForm(PickerKind::Armor, !xp);
    case 129:
      return FormSpec{{picker(0, "actor", PickerKind::Actor), combo(1, "member", {{0, "add"}, {1, "remove"}}),
                       check(2, "initialize")}};
    case 132:
    case 133:
      return FormSpec{{audio(0)}};
    case 134:
    case 135:
    case 136:
      return FormSpec{{combo(0, "access", enableDisable())}};
    case 201: {
      FormSpec f;
      f.selector = 0;
      f.selectorLabel = "designation";
      // exact stays false because the direction and fade at 4 and 5 are shared by both variants.
      // Switching [0, 3, 10, 12, 2, 0] to variables gives [1, 1, 2, 3, 2, 0], with the last two
      // kept.
      f.variants = {
          {0,
           Json::array({0, 1, 0, 0}),
           {picker(1, "map", PickerKind::Map), intField(2, "x", 0, 999), intField(3, "y", 0, 999)}},
          {1,
           Json::array({1, 1, 2, 3}),
           {picker(1, "mapVariable", PickerKind::Variable), picker(2, "xVariable", PickerKind::Variable),
            picker(3, "yVariable", PickerKind::Variable)}},
      };
      f.after = {combo(4, "direction", {{0, "retain"}, {2, "down"}, {4, "left"}, {6, "right"}, {8, "up"}}),
                 xp ? combo(5, "fade", {{0, "fadeYes"}, {1, "fadeNo"}})
                    : combo(5, "fade", {{0, "fadeBlack"}, {1, "fadeWhite"}, {2, "fadeNone"}})};
      return f;
    }
    case 205:
      // XP's 205 changes the fog's tone.
      if (xp) return FormSpec{{{Kind::Tone, 0, "tone"}, intField(1, "frames", 1, 999)}};
      [[fallthrough]];
    case 209:
      // The route form serves 209 on XP and 205 on VX and VX Ace. XP's own 205 has already
      // returned above, so just 209 needs to be refused here for the other engines.
      if (code == 209 && !xp) return std::nullopt;
      return FormSpec{{intField(0, "character", -1, 999), {Kind::Route, 1, "route"}}};
    case 241:
    case 245:
    case 249:
    case 250:
      return FormSpec{{audio(0)}};
    case 242:
    case 246:
      return FormSpec{{intField(0, "seconds", 1, 60)}};
    case 301: {
      // XP has no leading designation, so its troop is parameter 0 and the two check boxes are 1
      // and 2; elsewhere each sits one place later.
      const size_t base = xp ? 0 : 1;
      FormSpec f;
      if (!xp)
        f.fields.push_back(
            combo(0, "designation", {{0, "direct"}, {1, "byVariable"}, {2, "randomEncounter"}}));
      f.fields.push_back(picker(base, "troop", PickerKind::Troop));
      f.fields.push_back(check(base + 1, "canEscape"));
      f.fields.push_back(check(base + 2, "canLose"));
      return f;
    }
    case 202:
    case 203: {
      // XP's 202 and everyone's 203 place an event; VX's and VX Ace's 202 a vehicle.
      const std::vector<Option> place{{0, "direct"}, {1, "byVariable"}, {2, "exchange"}};
      // The last three are plain numbers whose meaning follows the designation. Changing the
      // designation neither converts nor resets them, unlike a dependent field.
      if (code == 202 && !xp)
        return FormSpec{{combo(0, "vehicle", {{0, "boat"}, {1, "ship"}, {2, "airship"}}),
                         combo(1, "designation", {{0, "direct"}, {1, "byVariable"}}),
                         intField(2, "mapOrVariable", 0, 9999), intField(3, "xOrVariable", 0, 9999),
                         intField(4, "yOrVariable", 0, 9999)}};
      // On XP this code has the direction, distance and speed fields that 204 has on VX and VX
      // Ace, so the check must come before the shared event form below.
      if (code == 203 && xp)
        return FormSpec{{combo(0, "direction", {{2, "down"}, {4, "left"}, {6, "right"}, {8, "up"}}),
                         intField(1, "distance", 1, 100), intField(2, "speed", 1, 6)}};
      return FormSpec{
          {intField(0, "character", 0, 999), combo(1, "designation", place),
           intField(2, "xOrVariable", 0, 9999), intField(3, "yOrVariable", 0, 9999),
           combo(4, "direction", {{0, "retain"}, {2, "down"}, {4, "left"}, {6, "right"}, {8, "up"}})}};
    }
    case 204:
      if (xp) {
        // XP's Change Map Settings: the panorama, the fog or the battleback.
        FormSpec f;
        f.selector = 0;
        f.selectorLabel = "mapSetting";
        // The three settings have 3, 8 and 2 parameters. Switching from the longest to another one
        // must cut the surplus, or the command would keep values that belong to the old setting.
        f.exact = true;
        f.variants = {
            {0, Json::array({0, "", 0}), {line(1, "graphic"), intField(2, "hue", 0, 360)}},
            {1,
             Json::array({1, "", 0, 64, 0, 100, 0, 0}),
             {line(1, "graphic"), intField(2, "hue", 0, 360), intField(3, "opacity", 0, 255),
              combo(4, "blend", {{0, "blendNormal"}, {1, "blendAdd"}, {2, "blendSub"}}),
              intField(5, "zoomX", 100, 800), intField(6, "scrollX", -256, 256),
              intField(7, "scrollY", -256, 256)}},
            {2, Json::array({2, ""}), {line(1, "graphic")}},
        };
        return f;
      }
      return FormSpec{{combo(0, "direction", {{2, "down"}, {4, "left"}, {6, "right"}, {8, "up"}}),
                       intField(1, "distance", 1, 100), intField(2, "speed", 1, 6)}};
    case 207:
      if (!xp) return std::nullopt;
      return FormSpec{{intField(0, "character", -1, 999), picker(1, "animation", PickerKind::Animation)}};
    case 208:
      if (!xp) return std::nullopt;
      return FormSpec{{combo(0, "transparency", {{0, "on"}, {1, "off"}})}};
    case 211:
      if (xp) return std::nullopt;
      return FormSpec{{combo(0, "transparency", {{0, "on"}, {1, "off"}})}};
    case 212:
    case 213: {
      if (xp) return std::nullopt;
      FormSpec f{{intField(0, "character", -1, 999), code == 212
                                                         ? picker(1, "animation", PickerKind::Animation)
                                                         : intField(1, "balloon", 1, 10)}};
      if (ace) f.fields.push_back(check(2, "wait"));
      return f;
    }
    case 225: {
      FormSpec f{{intField(0, "power", 1, 9), intField(1, "speed", 1, 9), intField(2, "frames", 1, 999)}};
      if (!xp) f.fields.push_back(check(3, "wait"));
      return f;
    }
    case 223: {
      FormSpec f{{{Kind::Tone, 0, "tone"}, intField(1, "frames", 1, 999)}};
      if (!xp) f.fields.push_back(check(2, "wait"));
      return f;
    }
    case 224: {
      FormSpec f{{{Kind::Color, 0, "color"}, intField(1, "frames", 1, 999)}};
      if (!xp) f.fields.push_back(check(2, "wait"));
      return f;
    }
    case 234: {
      FormSpec f{{intField(0, "picture", 1, ace ? 100 : 50),
                  {Kind::Tone, 1, "tone"},
                  intField(2, "frames", 1, 999)}};
      if (!xp) f.fields.push_back(check(3, "wait"));
      return f;
    }
    case 231:
    case 232: {
      // Show Picture names its graphic; Move Picture keeps that place (XP
      // puts the duration there, VX Ace at the end with Wait).
      const int pictures = ace ? 100 : 50;
      // Indexes 2 to 9 are common to both commands and to the three engines; the branches differ
      // just in what parameter 1 is and in whether a duration and Wait follow at 10 and 11.
      FormSpec f{{intField(0, "picture", 1, pictures)}};
      if (code == 231)
        f.fields.push_back(line(1, "pictureName"));
      else if (xp)
        f.fields.push_back(intField(1, "frames", 1, 999));
      f.fields.push_back(combo(2, "origin", {{0, "upperLeft"}, {1, "center"}}));
      f.fields.push_back(combo(3, "designation", {{0, "direct"}, {1, "byVariable"}}));
      f.fields.push_back(intField(4, "x", -9999, 9999));
      f.fields.push_back(intField(5, "y", -9999, 9999));
      f.fields.push_back(intField(6, "zoomX", 0, 2000));
      f.fields.push_back(intField(7, "zoomY", 0, 2000));
      f.fields.push_back(intField(8, "opacity", 0, 255));
      f.fields.push_back(combo(9, "blend", {{0, "blendNormal"}, {1, "blendAdd"}, {2, "blendSub"}}));
      if (code == 232 && !xp) {
        f.fields.push_back(intField(10, "frames", 1, 999));
        f.fields.push_back(check(11, "wait"));
      }
      return f;
    }
    case 311:
    case 312: {
      // VX Ace: designation and actor first; the others: the actor (0 the party).
      FormSpec f;
      // Counts the next free index, so the extra designation on VX Ace moves the rest up by one.
      // The amount is 4 there and 3 elsewhere, and allowDeath is 5 instead of 4. A field added in
      // the middle must keep the increment.
      size_t at = 0;
      if (ace) f.fields.push_back(combo(at++, "designation", {{0, "direct"}, {1, "byVariable"}}));
      f.fields.push_back(intField(at++, "actorOrParty", 0, 9999));
      f.fields.push_back(combo(at++, "operation", incDec()));
      f.fields.push_back(combo(at++, "operand", constVar()));
      f.fields.push_back(intField(at++, "amount", 0, 9999));
      if (code == 311) f.fields.push_back(check(at, "allowDeath"));
      return f;
    }
    case 315:
    case 316: {
      FormSpec f;
      size_t at = 0;
      if (ace) f.fields.push_back(combo(at++, "designation", {{0, "direct"}, {1, "byVariable"}}));
      f.fields.push_back(intField(at++, "actorOrParty", 0, 9999));
      f.fields.push_back(combo(at++, "operation", incDec()));
      f.fields.push_back(combo(at++, "operand", constVar()));
      // The two commands share a layout and differ only in this limit: 9999999 for 315 and 99 for
      // 316.
      f.fields.push_back(intField(at++, "amount", 0, code == 315 ? 9999999 : 99));
      if (!xp) f.fields.push_back(check(at, "showLevelUp"));
      return f;
    }
    case 233:
      return FormSpec{{intField(0, "picture", 1, ace ? 100 : 50), intField(1, "rotation", -90, 90)}};
    case 235:
      return FormSpec{{intField(0, "picture", 1, ace ? 100 : 50)}};
    case 236: {
      FormSpec f;
      // VX Ace stores the weather as text and the others as a number. An option with the wrong
      // type would match no stored value and the combo would show the raw JSON instead.
      if (ace)
        f.fields.push_back(combo(0, "weather",
                                 {{"none", "weatherNone"},
                                  {"rain", "weatherRain"},
                                  {"storm", "weatherStorm"},
                                  {"snow", "weatherSnow"}}));
      else
        f.fields.push_back(combo(
            0, "weather", {{0, "weatherNone"}, {1, "weatherRain"}, {2, "weatherStorm"}, {3, "weatherSnow"}}));
      f.fields.push_back(intField(1, "power", 0, 9));
      f.fields.push_back(intField(2, "frames", 0, 999));
      if (ace) f.fields.push_back(check(3, "wait"));
      return f;
    }
    case 313:
      // VX Ace names the actor through a designation first; 0 is the whole party.
      if (ace)
        return FormSpec{{combo(0, "designation", {{0, "direct"}, {1, "byVariable"}}),
                         intField(1, "actorOrParty", 0, 9999),
                         combo(2, "operation", {{0, "add"}, {1, "remove"}}),
                         picker(3, "stateEntry", PickerKind::State)}};
      return FormSpec{{intField(0, "actorOrParty", 0, 9999),
                       combo(1, "operation", {{0, "add"}, {1, "remove"}}),
                       picker(2, "stateEntry", PickerKind::State)}};
    case 314:
      if (ace)
        return FormSpec{{combo(0, "designation", {{0, "direct"}, {1, "byVariable"}}),
                         intField(1, "actorOrParty", 0, 9999)}};
      return FormSpec{{intField(0, "actorOrParty", 0, 9999)}};
    case 317: {
      // The parameters each engine has, in its order.
      const std::vector<Option> params =
          ace  ? std::vector<Option>{{0, "paramMhp"}, {1, "paramMmp"}, {2, "paramAtk"}, {3, "paramDef"},
                                     {4, "paramMat"}, {5, "paramMdf"}, {6, "paramAgi"}, {7, "paramLuk"}}
          : xp ? std::vector<Option>{{0, "paramMhp"}, {1, "paramMsp"}, {2, "paramStr"},
                                     {3, "paramDex"}, {4, "paramAgi"}, {5, "paramInt"}}
               : std::vector<Option>{{0, "paramMhp"}, {1, "paramMmp"}, {2, "paramAtk"},
                                     {3, "paramDef"}, {4, "paramSpi"}, {5, "paramAgi"}};
      FormSpec f;
      size_t at = 0;
      if (ace) f.fields.push_back(combo(at++, "designation", {{0, "direct"}, {1, "byVariable"}}));
      // The index is counted as in the other actor commands, so the parameter choice is 2 on VX
      // Ace and 1 elsewhere. The option numbers come from the engine's own list above.
      f.fields.push_back(intField(at++, "actorOrParty", 0, 9999));
      f.fields.push_back(combo(at++, "parameter", params));
      f.fields.push_back(combo(at++, "operation", incDec()));
      f.fields.push_back(combo(at++, "operand", constVar()));
      f.fields.push_back(intField(at, "amount", 0, 9999));
      return f;
    }
    case 318: {
      FormSpec f;
      size_t at = 0;
      if (ace) f.fields.push_back(combo(at++, "designation", {{0, "direct"}, {1, "byVariable"}}));
      f.fields.push_back(intField(at++, "actorOrParty", 0, 9999));
      f.fields.push_back(combo(at++, "operation", {{0, "learn"}, {1, "forget"}}));
      f.fields.push_back(picker(at, "skill", PickerKind::Skill));
      return f;
    }
    case 319:
      return FormSpec{{picker(0, "actor", PickerKind::Actor),
                       combo(1, "slot",
                             {{0, "slotWeapon"},
                              {1, "slotShield"},
                              {2, "slotHead"},
                              {3, "slotBody"},
                              {4, "slotAccessory"}}),
                       intField(2, "equipmentId", 0, 9999)}};
    case 322:
      if (xp)
        return FormSpec{{picker(0, "actor", PickerKind::Actor), line(1, "characterName"),
                         intField(2, "hue", 0, 360), line(3, "battlerName"), intField(4, "hue", 0, 360)}};
      return FormSpec{{picker(0, "actor", PickerKind::Actor), line(1, "characterName"),
                       intField(2, "characterIndex", 0, 7), line(3, "faceName"),
                       intField(4, "faceIndex", 0, 7)}};
    case 331:
    case 332: {
      FormSpec f{{intField(0, "enemyIndex", -1, 7), combo(1, "operation", incDec()),
                  combo(2, "operand", constVar()), intField(3, "amount", 0, 9999)}};
      if (code == 331) f.fields.push_back(check(4, "allowDeath"));
      return f;
    }
    case 333:
      return FormSpec{{intField(0, "enemyIndex", -1, 7), combo(1, "operation", {{0, "add"}, {1, "remove"}}),
                       picker(2, "stateEntry", PickerKind::State)}};
    case 336:
      return FormSpec{{intField(0, "enemyIndex", 0, 7), picker(1, "newEnemy", PickerKind::Enemy)}};
    case 321:
      return FormSpec{{picker(0, "actor", PickerKind::Actor), picker(1, "class", PickerKind::Class)}};
    case 131:
      if (!xp) return std::nullopt;
      return FormSpec{{line(0, "windowskin")}};
    case 206:
      if (!xp) return std::nullopt;
      return FormSpec{{intField(0, "opacity", 0, 255), intField(1, "frames", 0, 999)}};
    case 222:
      if (!xp) return std::nullopt;
      return FormSpec{{line(0, "transition")}};
    case 337:
      if (xp)
        return FormSpec{{combo(0, "battlerKind", {{0, "enemy"}, {1, "actor"}}),
                         intField(1, "battlerIndex", -1, 999),
                         picker(2, "animation", PickerKind::Animation)}};
      return FormSpec{{intField(0, "enemyIndex", -1, 7), picker(1, "animation", PickerKind::Animation)}};
    case 338:
      return FormSpec{{combo(0, "battlerKind", {{0, "enemy"}, {1, "actor"}}),
                       intField(1, "battlerIndex", -1, 999), combo(2, "operand", constVar()),
                       intField(3, "amount", 0, 9999)}};
    case 339:
      // VX Ace forces a skill; the others name a basic action or a skill
      // first, and XP says whether it happens at once.
      if (ace)
        return FormSpec{{combo(0, "battlerKind", {{0, "enemy"}, {1, "actor"}}),
                         intField(1, "battlerIndex", 0, 999), picker(2, "skill", PickerKind::Skill),
                         combo(3, "target", targets())}};
      {
        // Parameter 3 is a basic action's number or a skill's id, depending on parameter 2. That
        // extra parameter puts the target at 4 here and at 3 on VX Ace.
        FormSpec f{
            {combo(0, "battlerKind", {{0, "enemy"}, {1, "actor"}}), intField(1, "battlerIndex", -1, 999),
             combo(2, "actionKind", {{0, "actionBasic"}, {1, "skill"}}),
             depends(
                 3, 2,
                 {{0, 0,
                   combo(3, "basicAction",
                         {{0, "basicAttack"}, {1, "basicGuard"}, {2, "basicEscape"}, {3, "basicNothing"}})},
                  {1, 1, picker(3, "skill", PickerKind::Skill)}}),
             combo(4, "target", targets())}};
        if (xp) f.fields.push_back(check(5, "actNow"));
        return f;
      }
    case 334:
    case 335:
      return FormSpec{{intField(0, "enemyIndex", -1, 7)}};
    case 302: {
      FormSpec f{{{Kind::Goods, 0, "goods"}}};
      // The first good fills parameters 0 to 3 on VX Ace, so this flag comes after them. Writing
      // the goods back touches only those four and leaves the flag alone.
      if (ace) f.fields.push_back(check(4, "purchaseOnly"));
      return f;
    }
    case 303:
      return FormSpec{{picker(0, "actor", PickerKind::Actor), intField(1, "maxCharacters", 1, 16)}};
    case 320:
      return FormSpec{{picker(0, "actor", PickerKind::Actor), line(1, "name")}};
    case 355:
      return FormSpec{{line(0, "script")}};
    default:
      return std::nullopt;
  }
}

// The joined key is a temporary that lives until the end of this expression, which is long enough
// for the call that receives its pointer.
QString formText(const char* key) {
  return ui::tr((std::string("commandForm.") + key).c_str());
}

// Accepts what a stored parameter may be: fractions are cut toward zero (2.9 becomes 2), booleans
// become 0 or 1, and text, null, arrays and objects give the fallback.
int64_t asInt(const Json& value, int64_t fallback) {
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_number_float()) return static_cast<int64_t>(value.get<double>());
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  return fallback;
}

// Gives a shared null for an index past the end or for parameters that are not an array, so
// callers can read without checking. The reference otherwise points into `parameters` and is valid
// only until that array changes.
const Json& at(const Json& parameters, size_t index) {
  static const Json none;
  return parameters.is_array() && index < parameters.size() ? parameters[index] : none;
}

// Sets parameter `index`, filling any gap before it with zeros.
void setAt(Json& parameters, size_t index, Json value) {
  // A value that is not an array is replaced by an empty one first. Setting index 3 of [5] to 1
  // gives [5, 0, 0, 1].
  if (!parameters.is_array()) parameters = Json::array();
  while (parameters.size() <= index) parameters.push_back(0);
  parameters[index] = std::move(value);
}

// Anything but a string shows as empty text. A number in a text field therefore looks blank, yet
// it stays stored unless the user types something.
QString text(const Json& value) {
  return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

}  // namespace

// True means that the code and engine have a description. A particular command can still open
// read-only if its selector holds a value that no variant has.
bool hasCommandForm(int64_t code, Engine engine) {
  return formSpec(code, engine).has_value();
}

std::vector<int64_t> commandFormCodes(Engine engine) {
  std::vector<int64_t> codes;
  // Builds a description for each number from 0 to 999 and discards it, so the result is in
  // ascending order and codes outside that range are never listed.
  for (int64_t code = 0; code < 1000; ++code)
    if (hasCommandForm(code, engine)) codes.push_back(code);
  return codes;
}

// One field: its widgets, what they showed when the form opened, and how
// their value goes back into the parameters.
struct CommandForm::Field {
  Spec spec;
  // The control that field() returns. For audio it is the name's line edit, not the row that
  // contains it, and for choices, tones and colours it is the container.
  QWidget* widget = nullptr;
  QSpinBox* volume = nullptr;
  QSpinBox* pitch = nullptr;
  // The line edits in order, hidden ones included; filled for choices only.
  std::vector<QLineEdit*> choices;
  // Reads the widgets at the moment of the call. It holds plain widget pointers, so a field has to
  // leave fields_ before its widgets are deleted.
  std::function<Json()> value;
  // The result of value() right after the widgets were filled. Comparing against this rather than
  // the stored parameter keeps a clamped or reformatted display from counting as an edit.
  Json shown;
  bool variant = false;    // belongs to the selected variant
  QWidget* box = nullptr;  // the dependent field's place it is shown in
};

// Parameters that are not an array open as an empty one. current_ is copied from opened_, and C++
// initialises members in declaration order, so opened_ has to stay declared before it. opened_
// then keeps the command as it came in, while current_ is the base that variant and case switches
// rewrite.
CommandForm::CommandForm(int64_t code, Json parameters, rpg::CommandContext context, PickerServices services,
                         bool isNew, QWidget* parent, std::vector<Json> continuation)
    : QWidget(parent),
      code_(code),
      opened_(parameters.is_array() ? parameters : Json::array()),
      current_(opened_),
      context_(std::move(context)),
      services_(std::move(services)),
      isNew_(isNew),
      continuation_(std::move(continuation)) {
  // Runs last because it reads the code, the context, the services and the continuation set above.
  build();
}

// Defined here because fields_ owns Field objects through unique_ptr, and destroying those needs
// the complete type, which exists only in this source file.
CommandForm::~CommandForm() = default;

// Adds the parts in the order in which they appear: plain fields, the selector with its variant
// area, the trailing fields and the else box. The order also matters to dependents, which look for
// their controlling field among those already built.
void CommandForm::build() {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  // Local to this call. Field and buildDependent copy what they keep, and the variant switcher
  // below takes its own copy, since its signal handler runs long after this has gone.
  const std::optional<FormSpec> spec = formSpec(code_, context_.engine);
  // While this is false, parameters returns the opened command untouched, whatever the widgets
  // hold.
  hasForm_ = spec.has_value();
  if (!spec) {
    auto* note = new QLabel(formText("noForm"), this);
    note->setWordWrap(true);
    v->addWidget(note);
    raw_ = new QPlainTextEdit(this);
    raw_->setObjectName(QStringLiteral("parametersView"));
    raw_->setReadOnly(true);
    // The replace handler swaps invalid UTF-8 for a replacement character; the default handler
    // would throw on it. This changes only the displayed text, as opened_ is what gets returned.
    raw_->setPlainText(QString::fromStdString(opened_.dump(2, ' ', false, Json::error_handler_t::replace)));
    v->addWidget(raw_);
    return;
  }
  // The pointers are untyped because Spec lives in an unnamed namespace here and the class
  // declaration cannot name it. buildFields casts them back, so nothing but Spec pointers may go
  // in.
  std::vector<const void*> top;
  for (const Spec& s : spec->fields) top.push_back(&s);
  buildFields(v, top);
  if (spec->selector) {
    // The selector is a combo of the variants; an unknown value stays
    // read-only as it is.
    const size_t index = *spec->selector;
    auto* row = new QFormLayout;
    auto* selector = new QComboBox(this);
    selector->setObjectName(QStringLiteral("variantSelector"));
    int selected = -1;
    for (size_t i = 0; i < spec->variants.size(); ++i) {
      const Variant& variant = spec->variants[i];
      // The label key is built from the value, for example "commandForm.conditionType_0", so a new
      // variant needs its catalogue entry. The item's data is the position in the variants, not
      // the selector value itself.
      selector->addItem(formText((std::string(spec->selectorLabel) + "_" + variant.value.dump()).c_str()),
                        static_cast<int>(i));
      if (variant.value == at(opened_, index)) selected = static_cast<int>(i);
    }
    // A value that no variant has must not be turned into one by merely opening the form. The
    // selector is locked on the raw value and hasForm_ goes false, so the command is returned
    // whole. A missing selector, or one in a new command, falls to the first variant instead.
    if (selected < 0 && !isNew_ && !at(opened_, index).is_null()) {
      hasForm_ = false;
      selector->setEnabled(false);
      selector->addItem(QString::fromStdString(at(opened_, index).dump()), -1);
      selected = selector->count() - 1;
    }
    // Set before the signal is connected, so this does not count as a switch by the user and
    // overwrite the parameters with defaults.
    selector->setCurrentIndex(std::max(selected, 0));
    row->addRow(formText(spec->selectorLabel), selector);
    v->addLayout(row);
    variantArea_ = new QWidget(this);
    variantArea_->setLayout(new QVBoxLayout);
    variantArea_->layout()->setContentsMargins(0, 0, 0, 0);
    v->addWidget(variantArea_);
    // Rebuilds the fields that belong to the chosen variant. `switched` says whether current_ must
    // be rewritten first; on opening it normally already holds the right values. The description
    // is captured by value because the handler outlives build.
    auto showVariant = [this, selector, spec = *spec, index](bool switched) {
      const int chosen = selector->currentData().toInt();
      // Drop the old variant's fields.
      fields_.erase(std::remove_if(fields_.begin(), fields_.end(), [](const auto& f) { return f->variant; }),
                    fields_.end());
      // Deleting a layout leaves its widgets alive, so they are deleted separately below. The old
      // layout has to go first, because Qt does not install a new one on a widget that still has
      // one.
      delete variantArea_->layout();
      // Only direct children are listed, since deleting them takes their own children along. A
      // recursive list would go on to pointers that had just been deleted.
      for (QWidget* child : variantArea_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
      auto* layout = new QVBoxLayout(variantArea_);
      layout->setContentsMargins(0, 0, 0, 0);
      // The entry for an unknown value carries -1, which must not be used as an index into the
      // variants.
      if (chosen < 0) {
        current_ = opened_;
        return;
      }
      const Variant& variant = spec.variants[static_cast<size_t>(chosen)];
      if (switched) {
        // The opened command's own values when it is back on its variant,
        // else the variant's defaults from the selector on.
        if (variant.value == at(opened_, index)) {
          current_ = opened_;
        } else {
          // Starts from the opened command rather than current_, so trying several variants in a
          // row leaves no traces of those in between. Edits outside the variant are not lost,
          // because they live in their widgets and parameters applies them again.
          Json next = opened_;
          if (spec.exact)
            next.erase(next.begin() + static_cast<std::ptrdiff_t>(std::min(index, next.size())), next.end());
          // Starts at the selector, which writes its new value too. Entries past the end of the
          // defaults stay as they were unless the exact cut above removed them.
          for (size_t i = index; i < variant.defaults.size(); ++i) setAt(next, i, variant.defaults[i]);
          current_ = std::move(next);
        }
      }
      std::vector<const void*> specs;
      for (const Spec& s : variant.fields) specs.push_back(&s);
      const size_t before = fields_.size();
      buildFields(layout, specs);
      for (size_t i = before; i < fields_.size(); ++i) fields_[i]->variant = true;
      Q_EMIT changed();
    };
    // A new command without a recognised selector gets the first variant's defaults straight away:
    // an empty condition becomes [0, 1, 0]. Otherwise the opened values are shown as they are,
    // even if they are incomplete.
    showVariant(isNew_ && selected < 0);
    connect(selector, &QComboBox::currentIndexChanged, this, [showVariant] { showVariant(true); });
  }
  std::vector<const void*> after;
  for (const Spec& s : spec->after) after.push_back(&s);
  buildFields(v, after);
  // Only a new condition gets the box here. For one already in the list, the caller says through
  // offerElse whether the branch exists.
  if (code_ == 111 && isNew_) {
    else_ = new QCheckBox(formText("elseBranch"), this);
    else_->setObjectName(QStringLiteral("elseBranch"));
    v->addWidget(else_);
  }
  // Has to remain the last item of the outer layout, because offerElse inserts its box just before
  // it.
  v->addStretch(1);
}

// For each description, reads the parameter from current_, makes and fills the widget, sets the
// function that reads it back and records the shown value. It appends to fields_ and leaves
// earlier fields in place, so callers can find the new ones by the size before the call.
void CommandForm::buildFields(QVBoxLayout* layout, const std::vector<const void*>& specs) {
  auto* form = new QFormLayout;
  layout->addLayout(form);
  // Widgets are parented to the widget that owns the layout, so clearing the variant area or a
  // dependent's box removes them. The form itself is the parent for a layout that has no widget
  // yet.
  QWidget* owner = layout->parentWidget() ? layout->parentWidget() : this;
  for (const void* raw : specs) {
    const Spec& spec = *static_cast<const Spec*>(raw);
    auto field = std::make_unique<Field>();
    field->spec = spec;
    // Refers into current_, which later switches replace. The functions stored below therefore
    // copy what they need instead of keeping this reference.
    const Json& value = at(current_, spec.index);
    // Goods and dependents register their own widgets, so the field begun above is dropped rather
    // than added.
    if (spec.kind == Kind::Goods) {
      buildGoods(layout);
      continue;
    }
    if (spec.kind == Kind::Depends) {
      buildDependent(form, owner, &spec);
      continue;
    }
    switch (spec.kind) {
      case Kind::Int: {
        auto* box = new QSpinBox(owner);
        box->setRange(spec.min, spec.max);
        // Only the display is clamped. A stored 1200 in a range of 1 to 999 shows as 999 and is
        // recorded as shown 999, so without an edit parameters still returns 1200.
        box->setValue(static_cast<int>(std::clamp<int64_t>(asInt(value, 0), spec.min, spec.max)));
        connect(box, &QSpinBox::valueChanged, this, &CommandForm::changed);
        field->widget = box;
        field->value = [box] { return Json(box->value()); };
        break;
      }
      case Kind::Combo: {
        auto* box = new QComboBox(owner);
        int selected = -1;
        for (size_t i = 0; i < spec.options.size(); ++i) {
          box->addItem(formText(spec.options[i].label), static_cast<int>(i));
          if (spec.options[i].value == value) selected = static_cast<int>(i);
        }
        // No option matched, perhaps because the parameter is missing. The raw JSON is added as an
        // extra entry marked -1, so the user sees it and choosing something else is a deliberate
        // change.
        if (selected < 0) {
          // A value the engine's editor does not offer stays as it is.
          box->addItem(QString::fromStdString(value.dump()), -1);
          selected = box->count() - 1;
        }
        box->setCurrentIndex(selected);
        connect(box, &QComboBox::currentIndexChanged, this, &CommandForm::changed);
        field->widget = box;
        // Copied because the description may be gone when the function below runs.
        const std::vector<Option> options = spec.options;
        const Json original = value;
        field->value = [box, options, original] {
          // -1 marks the extra entry, for which the value is given back exactly as stored, with
          // its type.
          const int i = box->currentData().toInt();
          return i < 0 ? original : options[static_cast<size_t>(i)].value;
        };
        break;
      }
      case Kind::Check: {
        auto* box = new QCheckBox(formText(spec.label), owner);
        box->setChecked(asInt(value, 0) != 0);
        connect(box, &QCheckBox::toggled, this, &CommandForm::changed);
        field->widget = box;
        // Keeps the stored type: clearing a stored 1 writes 0, while clearing a stored true writes
        // false. A missing parameter is treated as a boolean.
        const bool integer = value.is_number_integer();
        field->value = [box, integer] {
          return integer ? Json(box->isChecked() ? 1 : 0) : Json(box->isChecked());
        };
        break;
      }
      case Kind::Line: {
        auto* edit = new QLineEdit(text(value), owner);
        connect(edit, &QLineEdit::textChanged, this, &CommandForm::changed);
        field->widget = edit;
        field->value = [edit] { return Json(edit->text().toStdString()); };
        break;
      }
      case Kind::Picker: {
        // A missing id opens as 1, whereas plain number fields fall back to 0.
        auto* picker = new PickerField(spec.picker, asInt(value, 1), context_, services_, owner);
        connect(picker, &PickerField::changed, this, &CommandForm::changed);
        field->widget = picker;
        field->value = [picker] { return Json(picker->value()); };
        break;
      }
      case Kind::Audio: {
        auto* row = new QWidget(owner);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        // The object checks here and below are needed because nlohmann's value() throws on
        // anything that is not an object. A missing sound opens with an empty name and both
        // numbers at 100.
        auto* name = new QLineEdit(text(value.is_object() ? value.value("name", Json()) : Json()), row);
        name->setObjectName(QStringLiteral("audioName"));
        auto* volume = new QSpinBox(row);
        volume->setRange(0, 100);
        volume->setPrefix(formText("volume") + QStringLiteral(" "));
        auto* pitch = new QSpinBox(row);
        pitch->setRange(50, 150);
        pitch->setPrefix(formText("pitch") + QStringLiteral(" "));
        volume->setValue(
            static_cast<int>(asInt(value.is_object() ? value.value("volume", Json(100)) : Json(100), 100)));
        pitch->setValue(
            static_cast<int>(asInt(value.is_object() ? value.value("pitch", Json(100)) : Json(100), 100)));
        h->addWidget(name, 1);
        h->addWidget(volume);
        h->addWidget(pitch);
        for (QSpinBox* box : {volume, pitch})
          connect(box, &QSpinBox::valueChanged, this, &CommandForm::changed);
        connect(name, &QLineEdit::textChanged, this, &CommandForm::changed);
        field->widget = name;
        field->volume = volume;
        field->pitch = pitch;
        const Json original = value;
        // Read back from the widgets, not from the sound, so it holds the values after the spin
        // boxes have limited them to their ranges.
        const Json shownTriple = Json::array({name->text().toStdString(), volume->value(), pitch->value()});
        field->value = [name, volume, pitch, original, shownTriple] {
          const Json triple = Json::array({name->text().toStdString(), volume->value(), pitch->value()});
          // With nothing edited the sound returns as stored. If its volume was 120 the box shows
          // 100; changing only the pitch then writes the pitch and leaves the 120, because the
          // shown volume has not moved.
          if (triple == shownTriple) return original;
          // Only what changed is set; the sound's other fields stay.
          Json sound = original.is_object() ? original : Json::object();
          if (triple[0] != shownTriple[0] || !sound.contains("name")) sound["name"] = triple[0];
          if (triple[1] != shownTriple[1] || !sound.contains("volume")) sound["volume"] = triple[1];
          if (triple[2] != shownTriple[2] || !sound.contains("pitch")) sound["pitch"] = triple[2];
          return sound;
        };
        // Audio adds its row itself because field->widget is the name edit, while the whole row
        // has to go into the form. It must also do what the code after the switch does for the
        // others: record the shown value and store the field.
        form->addRow(formText("audio"), row);
        field->shown = field->value();
        fields_.push_back(std::move(field));
        continue;
      }
      case Kind::Route: {
        auto* button = new QPushButton(formText("editRoute"), owner);
        button->setObjectName(QStringLiteral("editRoute"));
        // Shared between the button's handler, which replaces the route, and the value function,
        // which reads it; both run after this function has returned.
        auto route = std::make_shared<Json>(value);
        connect(button, &QPushButton::clicked, this, [this, route, button] {
          MoveRouteRequest request{*route, true, formText("routeTarget"), context_, services_};
          auto* editor = new MoveRouteEditor(std::move(request), this);
          editor->setAttribute(Qt::WA_DeleteOnClose);
          connect(editor, &MoveRouteEditor::routeChosen, this, [this, route](const Json& chosen) {
            *route = chosen;
            Q_EMIT changed();
          });
          // Returns at once without waiting for the dialog. The chosen route arrives later through
          // routeChosen, and closing without choosing leaves the old one.
          editor->open();
          button->setProperty("editor", QVariant::fromValue(static_cast<QObject*>(editor)));
        });
        field->widget = button;
        field->value = [route] { return *route; };
        break;
      }
      case Kind::Choices: {
        auto* box = new QWidget(owner);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        const size_t count = value.is_array() ? value.size() : 0;
        // The engines' editors offer four choices.
        const size_t lines = std::max<size_t>(count, 4);
        // Stays null for a new command, and the value function uses that to tell the two ways of
        // counting apart.
        QSpinBox* number = nullptr;
        if (!isNew_) {
          // A command in the list changes its number of choices here; the
          // list then adds or removes their branches.
          number = new QSpinBox(box);
          number->setObjectName(QStringLiteral("choiceCount"));
          number->setRange(1, static_cast<int>(lines));
          number->setValue(static_cast<int>(std::max<size_t>(count, 1)));
          number->setPrefix(formText("choiceCount") + QStringLiteral(" "));
          column->addWidget(number);
        }
        for (size_t i = 0; i < lines; ++i) {
          auto* edit = new QLineEdit(i < count ? text(value[i]) : QString(), box);
          edit->setPlaceholderText(
              ui::tr("commandForm.choice", {{QStringLiteral("number"), static_cast<qulonglong>(i + 1)}}));
          connect(edit, &QLineEdit::textChanged, this, &CommandForm::changed);
          column->addWidget(edit);
          field->choices.push_back(edit);
          // Lines beyond the count are hidden, not cleared, so lowering the number and raising it
          // again brings their text back.
          if (number) edit->setVisible(i < static_cast<size_t>(number->value()));
        }
        field->widget = box;
        const auto edits = field->choices;
        if (number)
          connect(number, &QSpinBox::valueChanged, this, [this, edits](int shown) {
            for (size_t i = 0; i < edits.size(); ++i) edits[i]->setVisible(i < static_cast<size_t>(shown));
            Q_EMIT changed();
          });
        // A new command takes the lines filled in; one in the list its number.
        field->value = [edits, number] {
          Json texts = Json::array();
          for (size_t i = 0; i < edits.size(); ++i) {
            const QString t = edits[i]->text();
            // For a new command blank lines drop out wherever they are, so "Yes", "", "No" becomes
            // two choices. For one in the list the first `number` lines count even if blank, which
            // keeps each text at the position of its branch.
            if (number ? i < static_cast<size_t>(number->value()) : !t.isEmpty())
              texts.push_back(t.toStdString());
          }
          // The result always has at least one choice, even if its text is empty.
          if (texts.empty()) texts.push_back("");
          return texts;
        };
        break;
      }
      // Handled before the switch; listed here so that the switch names each kind.
      case Kind::Goods:
      case Kind::Depends:
        break;
      case Kind::Tone:
      case Kind::Color: {
        // Red, green and blue, then gray (a tone) or alpha (a colour), under
        // the keys the value already has (long or short), else the long ones.
        const bool tone = spec.kind == Kind::Tone;
        const std::pair<const char*, const char*> keys[] = {
            {"red", "r"}, {"green", "g"}, {"blue", "b"}, {tone ? "gray" : "alpha", "a"}};
        auto* row = new QWidget(owner);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        std::vector<std::pair<std::string, QSpinBox*>> parts;
        for (const auto& [longKey, shortKey] : keys) {
          // The short key is used only when the long one is absent and the short one present. The
          // key is remembered with its spin box, so an edit goes back to the name the value
          // already used.
          const std::string key = value.is_object() && !value.contains(longKey) && value.contains(shortKey)
                                      ? std::string(shortKey)
                                      : std::string(longKey);
          auto* box = new QSpinBox(row);
          // The first three parts are the colour channels. In a tone they run from -255 to 255;
          // gray, alpha and the channels of a plain colour start at 0.
          const bool channel = parts.size() < 3;
          box->setRange(channel && tone ? -255 : 0, 255);
          box->setPrefix(formText(longKey) + QStringLiteral(" "));
          box->setValue(static_cast<int>(asInt(value.is_object() ? value.value(key, Json(0)) : Json(0), 0)));
          h->addWidget(box);
          connect(box, &QSpinBox::valueChanged, this, &CommandForm::changed);
          parts.emplace_back(key, box);
        }
        field->widget = row;
        const Json original = value;
        auto read = [parts] {
          Json v = Json::array();
          for (const auto& part : parts) v.push_back(part.second->value());
          return v;
        };
        const Json shownParts = read();
        field->value = [parts, original, shownParts, read] {
          const Json now = read();
          if (now == shownParts) return original;
          // Only the channels changed are set; the value keeps its other fields.
          Json out = original.is_object() ? original : Json::object();
          // Keys that are missing are filled in along with the edit, so changing only red in an
          // empty value writes four channels. A channel that was limited for display but not
          // touched keeps its stored number.
          for (size_t i = 0; i < parts.size(); ++i)
            if (now[i] != shownParts[i] || !out.contains(parts[i].first)) out[parts[i].first] = now[i];
          return out;
        };
        break;
      }
      case Kind::Cancel: {
        // Disallowed, one of the choices, or a branch of its own: VX Ace
        // numbers that branch after the choices, the others as 5.
        auto* box = new QComboBox(owner);
        const Json& choices = at(current_, 0);
        const int64_t count = choices.is_array() ? static_cast<int64_t>(choices.size()) : 0;
        // With three choices the branch is 4 on VX Ace and 5 on the other engines.
        const int64_t branch = context_.engine == Engine::VxAce ? count + 1 : 5;
        const int64_t shownValue = asInt(value, 0);
        box->addItem(formText("cancelDisallow"), 0);
        // Offers at least four because the form has at least four lines, and a new command's lines
        // may be filled in after this combo is built.
        for (int64_t i = 1; i <= std::max<int64_t>(count, 4); ++i)
          box->addItem(ui::tr("commandForm.choice", {{QStringLiteral("number"), static_cast<qlonglong>(i)}}),
                       static_cast<int>(i));
        box->addItem(formText("cancelBranch"), -1);
        // The branch has to be tested before the list is searched. On VX Ace with three choices a
        // stored 4 means the branch, yet the combo also has an entry for a fourth choice that
        // findData would return.
        int selected = shownValue == branch ? box->count() - 1 : box->findData(static_cast<int>(shownValue));
        box->setCurrentIndex(std::max(selected, 0));
        connect(box, &QComboBox::currentIndexChanged, this, &CommandForm::changed);
        field->widget = box;
        // Gives -1 for the branch instead of its number, which parameters works out from the final
        // choices. An unknown stored value shows as disallowed but stays stored unless the combo
        // or the choices change.
        field->value = [box] { return Json(box->currentData().toInt()); };
        // The branch's number follows the choices: worked out when written.
        break;
      }
    }
    field->widget->setObjectName(field->widget->objectName().isEmpty()
                                     ? QStringLiteral("param%1").arg(spec.index)
                                     : field->widget->objectName());
    // A check box carries its own label, so its row gets an empty one.
    if (spec.kind != Kind::Check)
      form->addRow(formText(spec.label), field->widget);
    else
      form->addRow(QString(), field->widget);
    // Taken only once the widget is completely filled, so it is what value() returns as long as
    // the user has changed nothing.
    field->shown = field->value();
    fields_.push_back(std::move(field));
  }
}

// Reserves a box in the form and fills it with the case that matches the controlling field's
// value. It listens to changed, so the case follows the controller, and it does nothing while the
// case stays the same.
void CommandForm::buildDependent(QFormLayout* form, QWidget* owner, const void* raw) {
  // Copied because the handler below needs it after build's own description has gone.
  const Spec spec = *static_cast<const Spec*>(raw);
  auto* box = new QWidget(owner);
  box->setObjectName(QStringLiteral("dependent%1").arg(spec.index));
  form->addRow(box);
  // Looked up again on each call, since rebuilding replaces Field objects and a stored pointer
  // would go stale. Fields inside a dependent's box are skipped, so one dependent field cannot
  // control another.
  const auto controlling = [this, on = spec.on]() -> const Field* {
    for (auto it = fields_.rbegin(); it != fields_.rend(); ++it)
      if ((*it)->spec.index == on && !(*it)->box) return it->get();
    return nullptr;
  };
  const Field* owning = controlling();
  const bool inVariant = owning && owning->variant;
  // What the command held when the field first showed: a case it comes
  // back to shows that again.
  const Json firstKey = owning ? owning->value() : Json();
  // Read from current_, so after a variant switch this is the variant's default and not the value
  // the command was opened with.
  const Json firstValue = at(current_, spec.index);
  const size_t firstSize = current_.is_array() ? current_.size() : 0;
  // -2 means that nothing has been shown yet and -1 that no case matches. It is shared because the
  // handler keeps its own copy of the lambda, and both copies must see the same state.
  auto shownCase = std::make_shared<int>(-2);
  const auto show = [this, box, spec, controlling, inVariant, firstKey, firstValue, firstSize,
                     shownCase](bool initial) {
    const Field* control = controlling();
    const Json key = control ? control->value() : Json();
    int which = -1;
    // A key that is found nowhere, including the null used when there is no controller, leaves -1
    // and the box stays hidden.
    for (size_t i = 0; i < spec.keys.size(); ++i)
      if (spec.keys[i].first == key) which = static_cast<int>(i);
    // Edits to the dependent field itself also emit changed. Without this return each key typed
    // would delete and rebuild the very widget being typed in.
    if (!initial && which == *shownCase) return;
    *shownCase = which;
    // Fields go before their widgets are deleted below, because their value functions hold
    // pointers to those widgets.
    fields_.erase(
        std::remove_if(fields_.begin(), fields_.end(), [box](const auto& f) { return f->box == box; }),
        fields_.end());
    delete box->layout();
    for (QWidget* child : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!initial) {
      // current_ is updated before the widgets are built, so the new field reads its value from
      // there. It then counts as unedited, and parameters still returns it because it starts from
      // current_.
      if (key == firstKey) {
        // If the parameter was missing at first, the entry added by another case is removed again.
        // [4, 1, 0] switched to a skill becomes [4, 1, 3, 1] on VX Ace with the skill chosen, and
        // going back leaves the original three entries. The size checks keep a longer array from
        // being cut.
        if (!firstValue.is_null())
          setAt(current_, spec.index, firstValue);
        else if (current_.is_array() && current_.size() == spec.index + 1 && firstSize <= spec.index)
          current_.erase(current_.size() - 1);
      } else if (which >= 0) {
        // A case the command was not on starts from its own value.
        setAt(current_, spec.index, spec.keys[static_cast<size_t>(which)].second);
      }
    }
    box->setVisible(which >= 0);
    if (which < 0) return;
    const size_t before = fields_.size();
    // The layout belongs to the box, so buildFields parents the new widget to it and the next case
    // change can delete it.
    buildFields(layout, {&spec.cases[static_cast<size_t>(which)]});
    for (size_t i = before; i < fields_.size(); ++i) {
      fields_[i]->box = box;
      fields_[i]->variant = inVariant;
    }
  };
  // Builds the first case without touching current_, so opening a command changes nothing.
  show(true);
  // The box is the context object, so Qt drops this connection when the box is deleted together
  // with its variant.
  connect(this, &CommandForm::changed, box, [show] { show(false); });
}

Json CommandForm::parameters() const {
  // Covers both commands without a description and those with an unknown selector value, where the
  // fields on screen do not describe the command reliably.
  if (!hasForm_) return opened_;
  // Starts from current_, which already has a switched variant's or case's values, and lays the
  // edited fields over it. Parameters without a field pass through unchanged.
  Json out = current_;
  const Field* cancel = nullptr;
  for (const auto& field : fields_) {
    // Put off until the other fields are written, because the branch's number depends on the final
    // count of choices.
    if (field->spec.kind == Kind::Cancel) {
      cancel = field.get();
      continue;
    }
    const Json value = field->value();
    if (value != field->shown) setAt(out, field->spec.index, value);
  }
  // Replaces only the entries a good has, two or four of them, so later parameters such as VX
  // Ace's purchaseOnly remain. Untouched goods are skipped, which keeps ids the table could only
  // show limited to its range.
  if (goods_ && goodsEdited_) {
    const std::vector<Json> all = goods();
    if (!all.empty())
      for (size_t i = 0; i < all.front().size(); ++i) setAt(out, i, all.front()[i]);
  }
  if (cancel) {
    const Json value = cancel->value();
    const Json& choices = at(out, 0);
    const int64_t count = choices.is_array() ? static_cast<int64_t>(choices.size()) : 0;
    const int64_t branch = context_.engine == Engine::VxAce ? count + 1 : 5;
    // A changed list of choices forces a rewrite even if the combo was not touched. On VX Ace two
    // choices put the branch at 3; adding a third must move it to 4, or the stored 3 would then
    // mean the third choice.
    const bool choicesChanged = at(out, 0) != at(current_, 0);
    if (value != cancel->shown || choicesChanged) {
      int64_t chosen = value.get<int64_t>();
      if (chosen < 0) chosen = branch;
      // A choice that no longer exists falls back to the last one: cancelling with choice 4
      // becomes 2 when two choices are left. The branch's own number is exempt, as it lies beyond
      // the count by design.
      if (chosen > count && chosen != branch) chosen = count;
      setAt(out, cancel->spec.index, chosen);
    }
  }
  return out;
}

rpg::NewCommandOptions CommandForm::options() const {
  rpg::NewCommandOptions options;
  options.elseBranch = else_ && else_->isChecked();
  if (goods_) {
    // Unedited rows are returned exactly as they came in. After an edit they are read from the
    // table, without the first row, which parameters has already put in the command itself.
    if (!goodsEdited_) {
      options.continuation = continuation_;
    } else {
      const std::vector<Json> all = goods();
      options.continuation.assign(all.begin() + (all.empty() ? 0 : 1), all.end());
    }
  }
  return options;
}

namespace {

// The columns of a good: its kind and id, and on VX Ace how it is priced.
enum GoodColumn { GoodKind, GoodId, GoodPriceType, GoodPrice };

}  // namespace

// Builds the table with one row for the command and one per continuation entry. The columns are in
// the order of a good's parameters, so goods can read a row from left to right.
void CommandForm::buildGoods(QVBoxLayout* layout) {
  const bool ace = context_.engine == Engine::VxAce;
  goods_ = new QTableWidget(0, ace ? 4 : 2, this);
  goods_->setObjectName(QStringLiteral("goodsTable"));
  QStringList headings{formText("goodKind"), formText("goodId")};
  if (ace) headings << formText("priceType") << formText("price");
  goods_->setHorizontalHeaderLabels(headings);
  layout->addWidget(new QLabel(formText("goods"), this));
  layout->addWidget(goods_);
  // The first good is the command's own; the rest are its rows.
  addGoodRow(opened_);
  // The first row was filled from the command's own parameters. Later rows keep the continuation's
  // order, which options preserves when it hands them back.
  for (const Json& good : continuation_) addGoodRow(good);
  auto* buttons = new QHBoxLayout;
  auto* add = new QPushButton(formText("addGood"), this);
  auto* remove = new QPushButton(formText("removeGood"), this);
  add->setObjectName(QStringLiteral("addGood"));
  remove->setObjectName(QStringLiteral("removeGood"));
  buttons->addWidget(add);
  buttons->addWidget(remove);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  connect(add, &QPushButton::clicked, this, &CommandForm::addGood);
  // currentRow is -1 when no cell is current; removeGood ignores that.
  connect(remove, &QPushButton::clicked, this, [this] { removeGood(goods_->currentRow()); });
  // Filling the table is not an edit. From here on the flag is set by a change in a cell and by
  // adding or removing a row.
  goodsEdited_ = false;
}

void CommandForm::addGoodRow(const Json& good) {
  const bool ace = context_.engine == Engine::VxAce;
  const int row = goods_->rowCount();
  goods_->insertRow(row);
  auto* kind = new QComboBox;
  kind->addItem(formText("goodItem"), 0);
  kind->addItem(formText("goodWeapon"), 1);
  kind->addItem(formText("goodArmor"), 2);
  // Values outside the offered range are limited for display. They stay stored until the first
  // edit in the table, after which goods reads all rows from their widgets.
  kind->setCurrentIndex(static_cast<int>(std::clamp<int64_t>(asInt(at(good, 0), 0), 0, 2)));
  auto* id = new QSpinBox;
  id->setRange(1, 9999);
  id->setValue(static_cast<int>(std::clamp<int64_t>(asInt(at(good, 1), 1), 1, 9999)));
  // The table takes ownership of a cell widget, which is why these are created without a parent
  // and removeRow is enough to get rid of them.
  goods_->setCellWidget(row, GoodKind, kind);
  goods_->setCellWidget(row, GoodId, id);
  const auto edited = [this] {
    goodsEdited_ = true;
    Q_EMIT changed();
  };
  // Connected after the initial values are set, so filling a row neither marks the goods as edited
  // nor emits changed.
  connect(kind, &QComboBox::currentIndexChanged, this, edited);
  connect(id, &QSpinBox::valueChanged, this, edited);
  if (ace) {
    auto* priceType = new QComboBox;
    priceType->addItem(formText("priceStandard"), 0);
    priceType->addItem(formText("priceSpecify"), 1);
    // Anything other than 1 shows as the standard price.
    priceType->setCurrentIndex(asInt(at(good, 2), 0) == 1 ? 1 : 0);
    auto* price = new QSpinBox;
    price->setRange(0, 9999999);
    price->setValue(static_cast<int>(std::clamp<int64_t>(asInt(at(good, 3), 0), 0, 9999999)));
    goods_->setCellWidget(row, GoodPriceType, priceType);
    goods_->setCellWidget(row, GoodPrice, price);
    connect(priceType, &QComboBox::currentIndexChanged, this, edited);
    connect(price, &QSpinBox::valueChanged, this, edited);
  }
}

void CommandForm::addGood() {
  if (!goods_) return;
  addGoodRow(context_.engine == Engine::VxAce ? Json::array({0, 1, 0, 0}) : Json::array({0, 1}));
  // addGoodRow is silent, so the edit has to be marked and announced here.
  goodsEdited_ = true;
  Q_EMIT changed();
}

// Later rows move up when one is removed, so removing row 0 makes the next good the one stored in
// the command's own parameters.
void CommandForm::removeGood(int row) {
  // A shop sells at least one thing.
  if (!goods_ || row < 0 || row >= goods_->rowCount() || goods_->rowCount() == 1) return;
  goods_->removeRow(row);
  goodsEdited_ = true;
  Q_EMIT changed();
}

// Needs the table to exist; both callers check goods_ first. The casts rely on addGoodRow having
// put exactly these widget types in the columns.
std::vector<Json> CommandForm::goods() const {
  std::vector<Json> out;
  const bool ace = context_.engine == Engine::VxAce;
  for (int row = 0; row < goods_->rowCount(); ++row) {
    Json good = Json::array();
    good.push_back(qobject_cast<QComboBox*>(goods_->cellWidget(row, GoodKind))->currentData().toInt());
    good.push_back(qobject_cast<QSpinBox*>(goods_->cellWidget(row, GoodId))->value());
    if (ace) {
      good.push_back(qobject_cast<QComboBox*>(goods_->cellWidget(row, GoodPriceType))->currentData().toInt());
      good.push_back(qobject_cast<QSpinBox*>(goods_->cellWidget(row, GoodPrice))->value());
    }
    out.push_back(std::move(good));
  }
  return out;
}

// Does nothing for other codes, for a form that already has the box (a new condition gets it in
// build) or for a read-only one, so a second call cannot add a second box.
void CommandForm::offerElse(bool present) {
  if (code_ != 111 || else_ || !hasForm_) return;
  else_ = new QCheckBox(formText("elseBranch"), this);
  else_->setObjectName(QStringLiteral("elseBranch"));
  else_->setChecked(present);
  // Connected after setChecked, so showing the present state does not look like an edit.
  connect(else_, &QCheckBox::toggled, this, &CommandForm::changed);
  // The cast holds because build installs a QVBoxLayout on the form before it does anything else.
  auto* v = static_cast<QVBoxLayout*>(layout());
  // Above the stretch that ends the form.
  v->insertWidget(v->count() - 1, else_);
}

// Gives the first match in build order, or null if the parameter has no field at present. The
// pointer can go stale when a variant or case is rebuilt, so it should not be kept across such a
// change. Goods are not found here, because they never enter fields_.
QWidget* CommandForm::field(size_t index) const {
  for (const auto& f : fields_)
    if (f->spec.index == index) return f->widget;
  return nullptr;
}

// Part 0 is the volume and any other number the pitch; the name comes from field(). Null if the
// parameter is not a sound.
QWidget* CommandForm::audioPart(size_t index, int part) const {
  for (const auto& f : fields_)
    if (f->spec.index == index && f->spec.kind == Kind::Audio) return part == 0 ? f->volume : f->pitch;
  return nullptr;
}

CommandEditDialog::CommandEditDialog(int64_t code, Json parameters, rpg::CommandContext context,
                                     PickerServices services, bool isNew, QWidget* parent,
                                     std::vector<Json> continuation)
    : ShellDialog(parent) {
  setObjectName(QStringLiteral("commandEditDialog"));
  resize(520, 420);
  auto* v = new QVBoxLayout(this);
  // Reads the engine before the context is moved into the form below; after that move the local
  // context must not be used.
  const rpg::CommandInfo info = rpg::commandInfo(code, context.engine);
  auto* title = new QLabel(QString::fromStdString(rpg::commandName(info, commandTextLookup())), this);
  title->setObjectName(QStringLiteral("dialogTitle"));
  v->addWidget(title);
  form_ = new CommandForm(code, std::move(parameters), std::move(context), std::move(services), isNew, this,
                          std::move(continuation));
  v->addWidget(form_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(ui::tr("common.cancel"), this);
  ok_ = new QPushButton(ui::tr("common.ok"), this);
  ok_->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(ok_);
  v->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Emits before accepting, so listeners get the results while the dialog is still open. Cancel
  // goes straight to reject and emits no applied signal.
  connect(ok_, &QPushButton::clicked, this, [this] {
    Q_EMIT applied(form_->parameters(), form_->options());
    accept();
  });
}

}  // namespace tavrel::ui
