#pragma once
// The words of the game (System.yaml's XP `words`, VX and VX Ace `terms`)
// a form edits, per engine, and the edit that sets one.

#include <string>
#include <vector>

#include "base/result.h"
#include "model/edit.h"
#include "rpg/schema.h"
#include "yaml/document.h"

namespace tavrel::model {

struct TermField {
  std::string group;  // "words" (XP), "basic", "params", "etypes", "commands" (VX Ace), "terms" (VX)
  std::string key;    // the record's key (XP, VX)
  int index = -1;     // the element (VX Ace lists)
  // The catalogue key of the field's label.
  std::string labelKey() const;
};

// The engine's terms in its editor's order: XP's words, VX's named terms,
// VX Ace's basic, params, etypes and commands lists.
std::vector<TermField> termFields(rpg::Engine engine);
// The same with VX Ace's equipment types as many as the document holds (at
// least the engine's five).
std::vector<TermField> termFields(rpg::Engine engine, const yaml::YamlDocument& document);
// Which of the four cards a term sits in: 0 basic status (and currency), 1
// parameters, 2 equipment, 3 commands.
int termCard(rpg::Engine engine, const TermField& field);
// The record the engine keeps them in: "words" on XP, "terms" otherwise.
const char* termsRecordKey(rpg::Engine engine);

// The text a term has in the document ("" when not there).
std::string termValue(const yaml::YamlDocument& document, const TermField& field, rpg::Engine engine);

// The edit that sets the term to `text`: the record and its lists keep their
// tags. None when the text stays; an error when the System has no terms
// record, the field is not the engine's, or a VX Ace list is shorter than
// the index.
Result<std::optional<Edit>> termEdit(const yaml::YamlDocument& document, const std::string& file,
                                     const TermField& field, const std::string& text, rpg::Engine engine);

// VX Ace's equipment types: the edit that appends an empty one, and the one
// that removes type `index`; the engine's first five (weapon, shield, head,
// body, accessory) stay.
inline constexpr int kFixedEquipmentTypes = 5;
Result<Edit> equipmentTypeAddEdit(const yaml::YamlDocument& document, const std::string& file,
                                  rpg::Engine engine);
Result<Edit> equipmentTypeRemoveEdit(const yaml::YamlDocument& document, const std::string& file, int index,
                                     rpg::Engine engine);

}  // namespace tavrel::model
