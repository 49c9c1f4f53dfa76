/*
 * Builds per-engine lists of editable System terms and turns a new text or a change to the
 * equipment type list into an Edit, leaving the document itself unmodified. The static tables feed
 * termFields, whose document overload widens the VX Ace list, and termEdit accepts just the fields
 * that overload returns. Reading and editing share termNode, so both resolve a field the same way.
 * The functions keep no state between calls, so an index taken from an older document has to be
 * looked up again after the list changes.
 */
#include "model/system_terms.h"

#include <algorithm>

namespace tavrel::model {

using yaml::YamlDocument;
using yaml::YamlNode;

namespace {

const char* const kXpWords[] = {"gold",   "hp",     "sp",    "str",    "dex",    "agi",    "int",
                                "atk",    "pdef",   "mdef",  "weapon", "armor1", "armor2", "armor3",
                                "armor4", "attack", "skill", "guard",  "item",   "equip"};
// Table order is the order of the form, not of the cards: gold comes last here, yet termCard puts
// it on card 0.
const char* const kVxTerms[] = {
    "level",    "level_a",  "hp",       "hp_a",     "mp",     "mp_a",   "atk",      "def",     "spi",
    "agi",      "weapon",   "armor1",   "armor2",   "armor3", "armor4", "weapon1",  "weapon2", "attack",
    "skill",    "guard",    "item",     "equip",    "status", "save",   "game_end", "fight",   "escape",
    "new_game", "continue", "shutdown", "to_title", "cancel", "gold"};
struct AceList {
  const char* key;
  int size;
};
// The etypes size must equal kFixedEquipmentTypes, because the document overload of termFields
// continues from that constant; a different number would repeat or skip indexes. Commands must
// follow etypes, as the extra types are inserted before the first command.
const AceList kAceLists[] = {{"basic", 8}, {"params", 8}, {"etypes", 5}, {"commands", 23}};

// List fields have an empty key and keyed fields have index -1, so all three parts are needed to
// tell terms apart.
bool sameField(const TermField& a, const TermField& b) {
  return a.group == b.group && a.key == b.key && a.index == b.index;
}

// Null means the path does not lead to a node. A node that is found may still be a YAML null or no
// scalar at all, so callers check that themselves.
const YamlNode* termNode(const YamlDocument& document, const TermField& field, rpg::Engine engine) {
  const YamlNode* root = document.root();
  const YamlNode* record = root && root->isMapping() ? root->get(termsRecordKey(engine)) : nullptr;
  if (!record || !record->isMapping()) return nullptr;
  if (field.index < 0) return record->get(field.key);
  const YamlNode* list = record->get(field.group);
  if (!list || !list->isSequence() || static_cast<size_t>(field.index) >= list->size()) return nullptr;
  return list->item(static_cast<size_t>(field.index));
}

}  // namespace

// Gives "terms.words.gold" for a keyed XP term and "terms.etypes.5" for a list element. termEdit
// builds its merge key from the same string, so it must stay unique per term.
std::string TermField::labelKey() const {
  return index < 0 ? "terms." + group + "." + key : "terms." + group + "." + std::to_string(index);
}

const char* termsRecordKey(rpg::Engine engine) {
  return engine == rpg::Engine::Xp ? "words" : "terms";
}

std::vector<TermField> termFields(rpg::Engine engine) {
  std::vector<TermField> out;
  if (engine == rpg::Engine::Xp) {
    for (const char* k : kXpWords) out.push_back({"words", k, -1});
  } else if (engine == rpg::Engine::Vx) {
    for (const char* k : kVxTerms) out.push_back({"terms", k, -1});
  } else {
    // Yields 8 + 8 + 5 + 23 = 44 fields, whatever the document holds.
    for (const AceList& l : kAceLists)
      for (int i = 0; i < l.size; ++i) out.push_back({l.key, {}, i});
  }
  return out;
}

std::vector<TermField> termFields(rpg::Engine engine, const YamlDocument& document) {
  std::vector<TermField> out = termFields(engine);
  if (engine != rpg::Engine::VxAce) return out;
  const YamlNode* root = document.root();
  const YamlNode* record = root && root->isMapping() ? root->get("terms") : nullptr;
  const YamlNode* etypes = record && record->isMapping() ? record->get("etypes") : nullptr;
  if (!etypes || !etypes->isSequence()) return out;
  // The extra types go after the fixed five, before the commands.
  auto at = std::find_if(out.begin(), out.end(), [](const TermField& f) { return f.group == "commands"; });
  // With seven types in the document, indexes 5 and 6 are collected here and land at positions 21
  // and 22 of the result, after 8 + 8 + 5 fixed fields. A list shorter than five adds nothing and
  // removes nothing.
  std::vector<TermField> extra;
  for (size_t i = kFixedEquipmentTypes; i < etypes->size(); ++i) extra.push_back({"etypes", {}, int(i)});
  out.insert(at, extra.begin(), extra.end());
  return out;
}

int termCard(rpg::Engine engine, const TermField& field) {
  if (engine == rpg::Engine::VxAce) {
    if (field.group == "basic") return 0;
    if (field.group == "params") return 1;
    if (field.group == "etypes") return 2;
    return 3;
  }
  // Only the first three cards are listed; a key found in none of them, such as "attack" or
  // "save", falls through to card 3.
  static const std::vector<std::string> xp[3] = {{"gold", "hp", "sp"},
                                                 {"str", "dex", "agi", "int", "atk", "pdef", "mdef"},
                                                 {"weapon", "armor1", "armor2", "armor3", "armor4"}};
  static const std::vector<std::string> vx[3] = {
      {"level", "level_a", "hp", "hp_a", "mp", "mp_a", "gold"},
      {"atk", "def", "spi", "agi"},
      {"weapon", "armor1", "armor2", "armor3", "armor4", "weapon1", "weapon2"}};
  const auto& cards = engine == rpg::Engine::Xp ? xp : vx;
  for (int c = 0; c < 3; ++c)
    if (std::find(cards[c].begin(), cards[c].end(), field.key) != cards[c].end()) return c;
  return 3;
}

// A missing node, a YAML null, a list or mapping, and an empty text all come back as "", so the
// result cannot tell them apart.
std::string termValue(const YamlDocument& document, const TermField& field, rpg::Engine engine) {
  const YamlNode* n = termNode(document, field, engine);
  return n && n->isScalar() && !n->isNull() ? n->text() : std::string();
}

Result<std::optional<Edit>> termEdit(const YamlDocument& document, const std::string& file,
                                     const TermField& field, const std::string& text, rpg::Engine engine) {
  // Checked against the document's own list, so equipment types past the fifth pass as well.
  const auto fields = termFields(engine, document);
  if (std::none_of(fields.begin(), fields.end(), [&](const TermField& f) { return sameField(f, field); }))
    return fail("the engine has no term " + field.labelKey());
  const YamlNode* root = document.root();
  const char* recordKey = termsRecordKey(engine);
  const YamlNode* record = root && root->isMapping() ? root->get(recordKey) : nullptr;
  if (!record || !record->isMapping()) return fail(std::string("System.yaml has no ") + recordKey);
  const YamlNode* current = termNode(document, field, engine);
  // A YAML null does not count as equal to "", so setting an empty text over it still produces a
  // replacement.
  if (current && current->isScalar() && !current->isNull() && current->text() == text)
    return std::optional<Edit>();
  Edit edit;
  edit.mergeKey = file + "#" + field.labelKey();
  if (field.index < 0) {
    // A keyed term absent from the record is appended at its end, while an existing one is
    // replaced in place and keeps its position.
    if (current)
      edit.changes.push_back(Change::replace(file, {PathStep::byKey(recordKey), PathStep::byKey(field.key)},
                                             YamlNode::makeString(text)));
    else
      edit.changes.push_back(Change::insertEntry(file, {PathStep::byKey(recordKey)}, record->size(),
                                                 YamlNode::makeString(field.key),
                                                 YamlNode::makeString(text)));
  } else {
    // List entries are replaced, not created: a params list of six refuses index 6 although the
    // field itself is valid.
    if (!current) return fail("the " + field.group + " list has no entry " + std::to_string(field.index));
    edit.changes.push_back(Change::replace(
        file, {PathStep::byKey(recordKey), PathStep::byKey(field.group), PathStep::at(size_t(field.index))},
        YamlNode::makeString(text)));
  }
  return std::optional<Edit>(std::move(edit));
}

namespace {

// Common precondition of the add and remove edits; the node it returns belongs to the document.
Result<const YamlNode*> equipmentTypes(const YamlDocument& document, rpg::Engine engine) {
  if (engine != rpg::Engine::VxAce) return fail("only VX Ace keeps a list of equipment types");
  const YamlNode* root = document.root();
  const YamlNode* record = root && root->isMapping() ? root->get("terms") : nullptr;
  const YamlNode* etypes = record && record->isMapping() ? record->get("etypes") : nullptr;
  if (!etypes || !etypes->isSequence()) return fail("System.yaml has no list of equipment types");
  return etypes;
}

}  // namespace

Result<Edit> equipmentTypeAddEdit(const YamlDocument& document, const std::string& file, rpg::Engine engine) {
  auto etypes = equipmentTypes(document, engine);
  if (!etypes) return fail(etypes.error());
  Edit edit;
  // Inserting at the current size appends, so the existing types keep their indexes.
  edit.changes.push_back(Change::insert(file, {PathStep::byKey("terms"), PathStep::byKey("etypes")},
                                        (*etypes)->size(), YamlNode::makeString("")));
  return edit;
}

Result<Edit> equipmentTypeRemoveEdit(const YamlDocument& document, const std::string& file, int index,
                                     rpg::Engine engine) {
  auto etypes = equipmentTypes(document, engine);
  if (!etypes) return fail(etypes.error());
  // This also turns away negative indexes, which makes the cast to size_t below sound. With six
  // types, 4 fails here, 5 is removed and 6 fails the next check.
  if (index < kFixedEquipmentTypes) return fail("the engine's first five equipment types stay");
  if (static_cast<size_t>(index) >= (*etypes)->size())
    return fail("no equipment type " + std::to_string(index));
  Edit edit;
  edit.changes.push_back(Change::remove(file, {PathStep::byKey("terms"), PathStep::byKey("etypes")},
                                        static_cast<size_t>(index)));
  return edit;
}

}  // namespace tavrel::model
