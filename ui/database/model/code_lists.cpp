/*
 * Describes, edits and copies the feature and effect lists of database entries. Two constant
 * tables say for each code which kind of data its id names and how its values are shown; reading,
 * naming, grouping and the clipboard check work from them. An element travels as JSON through
 * readItem into a CodeItem, and goes back through newItem or withItem. Names come from the
 * project's YAML documents, loaded once into a DatabaseNames that the caller passes along, with
 * translated texts as a fallback. List edits return changed copies, and row indices refer to
 * positions in the list as it was passed in.
 */
#include "ui/database/model/code_lists.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tavrel::ui::database {

namespace {

using SV = std::string_view;
using D = DataKind;
using V = ValueKind;

// These are catalogue keys, and also the identity of a group: codeGroups and groupedRows compare
// them as text. Both tables use kParam and kOther.
constexpr SV kRate = "databaseFeatures.group.rate";
constexpr SV kParam = "databaseFeatures.group.param";
constexpr SV kAttack = "databaseFeatures.group.attack";
constexpr SV kSkill = "databaseFeatures.group.skill";
constexpr SV kEquip = "databaseFeatures.group.equip";
constexpr SV kOther = "databaseFeatures.group.other";
constexpr SV kRecover = "databaseFeatures.group.recover";
constexpr SV kStateGroup = "databaseFeatures.group.state";

// RPG Maker VX Ace's feature codes (Game_BattlerBase's FEATURE_* constants),
// in the order of its editor's tabs.
const std::vector<CodeInfo> kFeatures = {
    {11, kRate, "databaseFeatures.code.11", D::Element, V::Rate, V::None, 1.0, 0, 1},
    {12, kRate, "databaseFeatures.code.12", D::Param, V::Rate, V::None, 1.0, 0, 0},
    {13, kRate, "databaseFeatures.code.13", D::State, V::Rate, V::None, 1.0, 0, 1},
    {14, kRate, "databaseFeatures.code.14", D::State, V::None, V::None, 0, 0, 1},
    {21, kParam, "databaseFeatures.code.21", D::Param, V::Rate, V::None, 1.0, 0, 0},
    {22, kParam, "databaseFeatures.code.22", D::ExParam, V::Percent, V::None, 0, 0, 0},
    {23, kParam, "databaseFeatures.code.23", D::SpParam, V::Rate, V::None, 1.0, 0, 0},
    {31, kAttack, "databaseFeatures.code.31", D::Element, V::None, V::None, 0, 0, 1},
    {32, kAttack, "databaseFeatures.code.32", D::State, V::Percent, V::None, 1.0, 0, 1},
    {33, kAttack, "databaseFeatures.code.33", D::None, V::Number, V::None, 0, 0, 0},
    {34, kAttack, "databaseFeatures.code.34", D::None, V::Number, V::None, 1.0, 0, 0},
    {41, kSkill, "databaseFeatures.code.41", D::SkillType, V::None, V::None, 0, 0, 1},
    {42, kSkill, "databaseFeatures.code.42", D::SkillType, V::None, V::None, 0, 0, 1},
    {43, kSkill, "databaseFeatures.code.43", D::Skill, V::None, V::None, 0, 0, 1},
    {44, kSkill, "databaseFeatures.code.44", D::Skill, V::None, V::None, 0, 0, 1},
    {51, kEquip, "databaseFeatures.code.51", D::WeaponType, V::None, V::None, 0, 0, 1},
    {52, kEquip, "databaseFeatures.code.52", D::ArmorType, V::None, V::None, 0, 0, 1},
    {53, kEquip, "databaseFeatures.code.53", D::EquipType, V::None, V::None, 0, 0, 0},
    {54, kEquip, "databaseFeatures.code.54", D::EquipType, V::None, V::None, 0, 0, 0},
    {55, kEquip, "databaseFeatures.code.55", D::SlotType, V::None, V::None, 0, 0, 1},
    {61, kOther, "databaseFeatures.code.61", D::None, V::Percent, V::None, 1.0, 0, 0},
    {62, kOther, "databaseFeatures.code.62", D::SpecialFlag, V::None, V::None, 0, 0, 0},
    {63, kOther, "databaseFeatures.code.63", D::Collapse, V::None, V::None, 0, 0, 1},
    {64, kOther, "databaseFeatures.code.64", D::PartyAbility, V::None, V::None, 0, 0, 0},
};

// Game_Battler's EFFECT_* codes.
const std::vector<CodeInfo> kEffects = {
    {11, kRecover, "databaseEffects.code.11", D::None, V::Percent, V::Number, 0, 0, 0},
    {12, kRecover, "databaseEffects.code.12", D::None, V::Percent, V::Number, 0, 0, 0},
    {13, kRecover, "databaseEffects.code.13", D::None, V::Number, V::None, 0, 0, 0},
    {21, kStateGroup, "databaseEffects.code.21", D::StateOrAttack, V::Percent, V::None, 1.0, 0, 1},
    {22, kStateGroup, "databaseEffects.code.22", D::State, V::Percent, V::None, 1.0, 0, 1},
    {31, kParam, "databaseEffects.code.31", D::Param, V::Turns, V::None, 5, 0, 0},
    {32, kParam, "databaseEffects.code.32", D::Param, V::Turns, V::None, 5, 0, 0},
    {33, kParam, "databaseEffects.code.33", D::Param, V::None, V::None, 0, 0, 0},
    {34, kParam, "databaseEffects.code.34", D::Param, V::None, V::None, 0, 0, 0},
    {41, kOther, "databaseEffects.code.41", D::SpecialEffect, V::None, V::None, 0, 0, 0},
    {42, kOther, "databaseEffects.code.42", D::Param, V::Number, V::None, 1, 0, 0},
    {43, kOther, "databaseEffects.code.43", D::Skill, V::None, V::None, 0, 0, 1},
    {44, kOther, "databaseEffects.code.44", D::CommonEvent, V::None, V::None, 0, 0, 1},
};

// Fixed names: the catalogue key prefix and the count of ids from 0.
struct FixedNames {
  SV prefix;
  int64_t first, count;
};
// Kinds whose names come from the translation catalogue alone, as prefix plus id: slot type 1 is
// "databaseFeatures.slot.1". No result means that the caller has to look in the project's own
// lists. A count raised here needs matching catalogue texts.
std::optional<FixedNames> fixedNames(DataKind kind) {
  switch (kind) {
    case D::ExParam:
      return FixedNames{"databaseFeatures.xparam.", 0, 10};
    case D::SpParam:
      return FixedNames{"databaseFeatures.sparam.", 0, 10};
    case D::SlotType:
      return FixedNames{"databaseFeatures.slot.", 0, 2};
    case D::SpecialFlag:
      return FixedNames{"databaseFeatures.flag.", 0, 4};
    case D::Collapse:
      return FixedNames{"databaseFeatures.collapse.", 0, 4};
    case D::PartyAbility:
      return FixedNames{"databaseFeatures.ability.", 0, 6};
    case D::SpecialEffect:
      return FixedNames{"databaseEffects.special.", 0, 1};
    default:
      return std::nullopt;
  }
}

std::string idText(int64_t id) {
  return "#" + std::to_string(id);
}

// The tolerance hides the noise of scaling by 100: 0.07 * 100 is slightly more than 7 in binary,
// yet prints as "7". 1.5 is first "1.50", then trimmed to "1.5".
std::string numberText(double v) {
  char buf[64];
  // Whole numbers without a fraction, others with what they carry (at most 2 places).
  if (std::isfinite(v) && std::fabs(v - std::round(v)) < 1e-9)
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(std::llround(v)));
  else
    std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string s = buf;
  // Trims only behind a decimal point, so the zeros of "100" stay. A value such as 12.999 rounds
  // to "13.00" and loses the point as well.
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

std::optional<double> numberOf(const Json& v) {
  if (v.is_number()) return v.get<double>();
  return std::nullopt;
}

// Fractional types are refused here, even 11.0: a code or id must be stored as an integer, or
// readItem takes it as 0.
std::optional<int64_t> integerOf(const Json& v) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_unsigned() && v.get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX))
    return static_cast<int64_t>(v.get<uint64_t>());
  return std::nullopt;
}

// The pointer leads into the names passed in and is valid only as long as they are. StateOrAttack
// shares the state list; its id 0 is no state and is handled by the callers.
const std::vector<rpg::NamedEntry>* entriesOf(DataKind kind, const DatabaseNames& n) {
  switch (kind) {
    case D::State:
    case D::StateOrAttack:
      return &n.entries.states;
    case D::Skill:
      return &n.entries.skills;
    case D::CommonEvent:
      return &n.entries.commonEvents;
    default:
      return nullptr;
  }
}

// Lists in which the position is the id. Like entriesOf, it returns a borrowed pointer, or null
// for kinds named elsewhere.
const std::vector<std::string>* slotsOf(DataKind kind, const DatabaseNames& n) {
  switch (kind) {
    case D::Element:
      return &n.elements;
    case D::SkillType:
      return &n.skillTypes;
    case D::WeaponType:
      return &n.weaponTypes;
    case D::ArmorType:
      return &n.armorTypes;
    default:
      return nullptr;
  }
}

// ---- reading the names from the documents

std::string scalarText(const yaml::YamlNode* node) {
  // Missing, null and nested nodes all read as empty text, which the naming code treats as "no
  // name".
  if (!node || !node->isScalar() || node->isNull()) return {};
  return node->text();
}

// Keeps one string per item, empty ones included, because the position is the id; dropping a blank
// would rename everything after it.
std::vector<std::string> texts(const yaml::YamlNode* list) {
  std::vector<std::string> out;
  if (!list || !list->isSequence()) return out;
  out.reserve(list->size());
  for (size_t i = 0; i < list->size(); ++i) out.push_back(scalarText(list->item(i)));
  return out;
}

// The id is the position in the document, and position 0 is skipped. Entries without a name are
// left out, so ids can have gaps, but they rise steadily: dataChoices relies on the last one being
// the highest.
std::vector<rpg::NamedEntry> named(const yaml::YamlDocument* doc) {
  std::vector<rpg::NamedEntry> out;
  const yaml::YamlNode* root = doc ? doc->root() : nullptr;
  if (!root || !root->isSequence()) return out;
  for (size_t i = 1; i < root->size(); ++i) {
    const yaml::YamlNode* e = root->item(i);
    if (!e || !e->isMapping()) continue;
    std::string name = scalarText(e->get("name"));
    if (!name.empty()) out.push_back({static_cast<int64_t>(i), std::move(name)});
  }
  return out;
}

}  // namespace

const std::vector<CodeInfo>& codeInfos(CodeListKind kind) {
  return kind == CodeListKind::Features ? kFeatures : kEffects;
}

// The kind matters, since the same number occurs in both tables: 11 is an element rate among
// features and a recovery among effects. The pointer leads into a constant table and stays valid;
// null means an unknown code.
const CodeInfo* codeInfo(CodeListKind kind, int64_t code) {
  for (const CodeInfo& c : codeInfos(kind))
    if (c.code == code) return &c;
  return nullptr;
}

// Groups come in the order of their first code in the table, so moving table rows can reorder the
// groups shown.
std::vector<std::string_view> codeGroups(CodeListKind kind) {
  std::vector<std::string_view> out;
  for (const CodeInfo& c : codeInfos(kind))
    if (std::find(out.begin(), out.end(), c.group) == out.end()) out.push_back(c.group);
  return out;
}

// These paths have to match the ones loadDatabaseNames asks for; a file read there but not listed
// here would be unknown to a caller that goes by this list.
std::vector<std::string> namesFiles() {
  return {"YAML/System.yaml", "YAML/Skills.yaml", "YAML/States.yaml", "YAML/CommonEvents.yaml"};
}

// A document that cannot be found, or whose root has another shape, leaves its lists empty rather
// than failing; dataName then falls back to built-in names or to the number.
DatabaseNames loadDatabaseNames(const FindDocument& find) {
  DatabaseNames n;
  if (!find) return n;
  if (const yaml::YamlDocument* system = find("YAML/System.yaml"); system && system->root()) {
    const yaml::YamlNode* root = system->root();
    if (root->isMapping()) {
      n.elements = texts(root->get("elements"));
      n.skillTypes = texts(root->get("skill_types"));
      n.weaponTypes = texts(root->get("weapon_types"));
      n.armorTypes = texts(root->get("armor_types"));
      if (const yaml::YamlNode* terms = root->get("terms"); terms && terms->isMapping()) {
        n.params = texts(terms->get("params"));
        n.equipTypes = texts(terms->get("etypes"));
      }
    }
  }
  n.entries.skills = named(find("YAML/Skills.yaml"));
  n.entries.states = named(find("YAML/States.yaml"));
  n.entries.commonEvents = named(find("YAML/CommonEvents.yaml"));
  return n;
}

// Tries the sources in turn: the normal attack, fixed catalogue names, the project's terms, slot
// lists, then named entries. An id without a name shows as its number, such as "#12"; a kind that
// has no data, such as None, gives empty text.
std::string dataName(DataKind kind, int64_t id, const DatabaseNames& names, const rpg::TextLookup& tr) {
  if (kind == D::StateOrAttack && id == 0) return tr("databaseEffects.normalAttack", {});
  if (auto fixed = fixedNames(kind)) {
    if (id >= fixed->first && id < fixed->first + fixed->count)
      return tr(std::string(fixed->prefix) + std::to_string(id), {});
    return idText(id);
  }
  if (kind == D::Param || kind == D::EquipType) {
    const auto& list = kind == D::Param ? names.params : names.equipTypes;
    // The sign is tested before the cast, since a negative id would turn into a huge unsigned
    // index.
    if (id >= 0 && static_cast<uint64_t>(id) < list.size() && !list[static_cast<size_t>(id)].empty())
      return list[static_cast<size_t>(id)];
    // The engine's own names when the project's terms hold none.
    const int64_t count = kind == D::Param ? 8 : 5;
    // Covers blank terms as well as missing ones, as long as the id is one of the engine's own.
    if (id >= 0 && id < count)
      return tr(std::string(kind == D::Param ? "databaseFeatures.param." : "databaseFeatures.etype.") +
                    std::to_string(id),
                {});
    return idText(id);
  }
  if (const auto* slots = slotsOf(kind, names)) {
    std::string_view name = rpg::slotName(*slots, id);
    return name.empty() ? idText(id) : std::string(name);
  }
  if (const auto* entries = entriesOf(kind, names)) {
    std::string_view name = rpg::entryName(*entries, id);
    return name.empty() ? idText(id) : std::string(name);
  }
  return {};
}

// Offers a closed run of ids for the kind, each named by dataName, so an unnamed id is still
// offered as "#id". A kind without data gives an empty list.
std::vector<DataChoice> dataChoices(DataKind kind, const DatabaseNames& names, const rpg::TextLookup& tr) {
  std::vector<DataChoice> out;
  auto add = [&](int64_t from, int64_t to) {
    for (int64_t id = from; id <= to; ++id) out.push_back({id, dataName(kind, id, names, tr)});
  };
  if (auto fixed = fixedNames(kind)) {
    add(fixed->first, fixed->first + fixed->count - 1);
  } else if (kind == D::Param) {
    add(0, 7);
  } else if (kind == D::EquipType) {
    // At least ids 0 to 4 are offered, and more when the project names more: seven equipment types
    // give 0 to 6.
    add(0, std::max<int64_t>(4, static_cast<int64_t>(names.equipTypes.size()) - 1));
  } else if (const auto* slots = slotsOf(kind, names)) {
    // Position 0 of these lists is not offered, so eleven elements give ids 1 to 10. With an empty
    // list id 1 is still offered, so the choice is never empty.
    add(1, std::max<int64_t>(1, static_cast<int64_t>(slots->size()) - 1));
  } else if (const auto* entries = entriesOf(kind, names)) {
    if (kind == D::StateOrAttack) add(0, 0);
    // Every id up to the last named one: unnamed entries are still entries.
    add(1, std::max<int64_t>(1, entries->empty() ? 1 : entries->back().id));
  }
  return out;
}

// A missing or unusable field reads as 0. Code 0 is in neither table, so a broken element shows up
// as an unknown code instead of passing for a real one.
CodeItem readItem(CodeListKind kind, const Json& element) {
  CodeItem item;
  if (!element.is_object()) return item;
  if (auto it = element.find("code"); it != element.end()) item.code = integerOf(*it).value_or(0);
  if (auto it = element.find("data_id"); it != element.end()) item.dataId = integerOf(*it).value_or(0);
  // Features hold a single number under "value", effects two under "value1" and "value2"; for
  // features value2 keeps its default.
  const char* first = kind == CodeListKind::Features ? "value" : "value1";
  if (auto it = element.find(first); it != element.end()) item.value1 = numberOf(*it).value_or(0);
  if (kind == CodeListKind::Effects)
    if (auto it = element.find("value2"); it != element.end()) item.value2 = numberOf(*it).value_or(0);
  return item;
}

// Rates and percentages are stored as fractions and shown in hundredths: 0.25 shows as 25.
// storedValue is the inverse, so a new scaled kind has to be added to both.
double shownValue(ValueKind kind, double stored) {
  return kind == V::Rate || kind == V::Percent ? stored * 100.0 : stored;
}

double storedValue(ValueKind kind, double shown) {
  return kind == V::Rate || kind == V::Percent ? shown / 100.0 : shown;
}

// Builds "label: data value", leaving out the parts the code does not use, and the colon too when
// neither is left. An unknown code gets a text with its number, so its row can still be shown.
std::string describe(CodeListKind kind, const CodeItem& item, const DatabaseNames& names,
                     const rpg::TextLookup& tr) {
  const CodeInfo* info = codeInfo(kind, item.code);
  if (!info) return tr("databaseFeatures.unknownCode", {{"code", std::to_string(item.code)}});
  std::string text = tr(info->label, {});
  std::string detail;
  if (info->data != D::None) detail = dataName(info->data, item.dataId, names, tr);
  auto valueText = [&](ValueKind v, double stored) -> std::string {
    const std::string n = numberText(shownValue(v, stored));
    switch (v) {
      case V::Rate:
        return tr("databaseFeatures.value.rate", {{"value", n}});
      case V::Percent:
        // A signed amount: "+ 10 %", "- 10 %".
        return tr(
            "databaseFeatures.value.percent",
            {{"sign", stored < 0 ? "-" : "+"}, {"value", numberText(std::fabs(shownValue(v, stored)))}});
      case V::Number:
        return tr("databaseFeatures.value.number", {{"value", n}});
      case V::Turns:
        return tr("databaseFeatures.value.turns", {{"value", n}});
      case V::None:
        break;
    }
    return {};
  };
  // These two codes use both numbers, which the single value shown by the general path below could
  // not express.
  if (kind == CodeListKind::Effects && (item.code == 11 || item.code == 12)) {
    // Recovery: the rate and the flat amount, whichever is set.
    std::string parts;
    // The rate is also shown when both numbers are 0, so that something follows the colon. With
    // 0.5 and 100 both parts appear, with 0 and 100 only the amount.
    if (item.value1 != 0 || item.value2 == 0)
      parts = tr("databaseEffects.value.recoverRate", {{"value", numberText(item.value1 * 100)}});
    if (item.value2 != 0) {
      if (!parts.empty()) parts += " ";
      parts += tr("databaseEffects.value.recoverAmount", {{"value", numberText(item.value2)}});
    }
    return text + ": " + parts;
  }
  std::string value = valueText(info->value1, item.value1);
  if (!detail.empty() && !value.empty()) detail += " ";
  detail += value;
  return detail.empty() ? text : text + ": " + detail;
}

// Sorts rows by group but keeps the list's order within each group, and each row carries its index
// in the original list for later edits. Feature codes 41, 11, 999 come out as indices 1, 0, 2:
// rate group, skill group, then the unknown one.
std::vector<ListRow> groupedRows(CodeListKind kind, const Json& list) {
  std::vector<ListRow> rows;
  if (!list.is_array()) return rows;
  const auto groups = codeGroups(kind);
  // One bucket more than there are groups: the last takes the unknown codes.
  std::vector<std::vector<size_t>> byGroup(groups.size() + 1);
  for (size_t i = 0; i < list.size(); ++i) {
    const CodeInfo* info = codeInfo(kind, readItem(kind, list[i]).code);
    size_t g = groups.size();  // unknown codes last, under "Other"
    // The search cannot miss, because the groups were gathered from the same table that the info
    // comes from.
    if (info) g = static_cast<size_t>(std::find(groups.begin(), groups.end(), info->group) - groups.begin());
    byGroup[g].push_back(i);
  }
  for (size_t g = 0; g < byGroup.size(); ++g)
    for (size_t i : byGroup[g]) rows.push_back({g < groups.size() ? groups[g] : kOther, i});
  return rows;
}

// The one place that sets the shape of a fresh element, used for added, replaced, copied and
// pasted items alike. Key order is kept by the ordered JSON type, so the order of these lines is
// the order written out.
Json newItem(CodeListKind kind, const CodeItem& item) {
  Json e = Json::object();
  e["code"] = item.code;
  e["data_id"] = item.dataId;
  if (kind == CodeListKind::Features) {
    e["value"] = item.value1;
  } else {
    e["value1"] = item.value1;
    e["value2"] = item.value2;
  }
  return e;
}

// Changes the element in place, so keys that a CodeItem does not carry survive, as does the key
// order. An index past the end returns the list unchanged, and an element that is no object is
// replaced whole.
Json withItem(CodeListKind kind, const Json& list, size_t index, const CodeItem& item) {
  Json out = list.is_array() ? list : Json::array();
  if (index >= out.size()) return out;
  Json& e = out[index];
  if (!e.is_object()) {
    e = newItem(kind, item);
    return out;
  }
  // Read before the first write, since the setters below compare the new item with what the
  // element held.
  const CodeItem was = readItem(kind, e);
  auto setInt = [&](const char* key, int64_t now, int64_t before) {
    // A field whose value did not change is not written again, which keeps an edit from touching
    // more of the document than it has to.
    if (!e.contains(key) || now != before) e[key] = now;
  };
  auto setNumber = [&](const char* key, double now, double before) {
    // The key test must come first, because e[key] would add a missing key. Skipping equal values
    // also keeps a number's stored form: an integer 1 equals 1.0 here and stays an integer.
    if (!e.contains(key) || now != before || !e[key].is_number()) e[key] = now;
  };
  setInt("code", item.code, was.code);
  setInt("data_id", item.dataId, was.dataId);
  if (kind == CodeListKind::Features) {
    setNumber("value", item.value1, was.value1);
  } else {
    setNumber("value1", item.value1, was.value1);
    setNumber("value2", item.value2, was.value2);
  }
  return out;
}

Json withItemAdded(CodeListKind kind, const Json& list, const CodeItem& item) {
  Json out = list.is_array() ? list : Json::array();
  out.push_back(newItem(kind, item));
  return out;
}

// Works in one pass over the original positions, so removals do not shift one another, and the
// order or repetition of indices makes no difference.
Json withItemsRemoved(const Json& list, const std::vector<size_t>& indices) {
  Json out = Json::array();
  if (!list.is_array()) return out;
  for (size_t i = 0; i < list.size(); ++i)
    if (std::find(indices.begin(), indices.end(), i) == indices.end()) out.push_back(list[i]);
  return out;
}

// A position past the end appends. Without an array of items the list comes back as it was.
Json withItemsInserted(const Json& list, size_t at, const Json& items) {
  Json out = list.is_array() ? list : Json::array();
  at = std::min(at, out.size());
  if (!items.is_array()) return out;
  out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), items.begin(), items.end());
  return out;
}

namespace {
// Written by clipboardText and demanded by parseClipboard, so features cannot be pasted into an
// effects list, where the same codes mean other things.
constexpr SV kFeaturesMark = "tavrel.features";
constexpr SV kEffectsMark = "tavrel.effects";
// Both limits apply to pasted items only; the value limit holds for the magnitude, so negative
// values down to -1e7 pass.
constexpr double kValueLimit = 1e7;
constexpr int64_t kDataIdLimit = 9999;
}  // namespace

// Copies rows in the order of the indices and skips those past the end. Each element is rebuilt
// from its known fields, so additional keys do not travel. With nothing to copy, the text is still
// a complete document with an empty item list.
std::string clipboardText(CodeListKind kind, const Json& list, const std::vector<size_t>& indices) {
  Json items = Json::array();
  if (list.is_array())
    for (size_t i : indices)
      if (i < list.size()) items.push_back(newItem(kind, readItem(kind, list[i])));
  Json doc = Json::object();
  doc["kind"] = kind == CodeListKind::Features ? kFeaturesMark : kEffectsMark;
  doc["items"] = std::move(items);
  return doc.dump();
}

// Accepts the whole list or nothing: the first item that fails ends the call with its reason, so a
// caller never gets part of a paste. The text may come from any program, hence the checks on
// shape, code and ranges before anything is taken over.
Result<Json> parseClipboard(CodeListKind kind, std::string_view text) {
  // The length is tested before parsing, so an oversized text costs no parsing work.
  if (text.size() > kMaxClipboardBytes) return fail("too long");
  // The last argument turns exceptions off; malformed text gives a discarded value, which the next
  // line catches.
  Json doc = Json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return fail("not a copied list");
  const SV mark = kind == CodeListKind::Features ? kFeaturesMark : kEffectsMark;
  auto k = doc.find("kind");
  // The order of the tests matters: get_ref throws when the value is not a string, so the type has
  // to be known first.
  if (k == doc.end() || !k->is_string() || k->get_ref<const std::string&>() != mark)
    return fail("not a copied list of this kind");
  auto items = doc.find("items");
  if (items == doc.end() || !items->is_array()) return fail("no items");
  if (items->size() > kMaxClipboardItems) return fail("too many items");
  Json out = Json::array();
  for (const Json& e : *items) {
    if (!e.is_object()) return fail("an item is no object");
    auto code = e.find("code");
    auto data = e.find("data_id");
    if (code == e.end() || data == e.end()) return fail("an item lacks its code or data id");
    auto c = integerOf(*code);
    auto d = integerOf(*data);
    if (!c || !codeInfo(kind, *c)) return fail("unknown code");
    if (!d || *d < 0 || *d > kDataIdLimit) return fail("data id out of range");
    // Both numbers start at 0, and a value key that is absent below simply leaves it so; code and
    // data id, by contrast, are required.
    CodeItem item{*c, *d, 0, 0};
    for (const char* key : kind == CodeListKind::Features ? std::vector<const char*>{"value"}
                                                          : std::vector<const char*>{"value1", "value2"}) {
      auto v = e.find(key);
      if (v == e.end()) continue;
      // The type test comes first because reading a string as a double would throw.
      if (!v->is_number() || !std::isfinite(v->get<double>()) || std::fabs(v->get<double>()) > kValueLimit)
        return fail("value out of range");
      (std::string_view(key) == "value2" ? item.value2 : item.value1) = v->get<double>();
    }
    // Rebuilt from the checked fields alone, so additional keys in the pasted text do not reach
    // the list.
    out.push_back(newItem(kind, item));
  }
  return out;
}

}  // namespace tavrel::ui::database
