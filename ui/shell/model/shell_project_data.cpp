/*
 * Derives counts, map file names and an engine type from data the caller has already loaded. The
 * text overloads parse and then hand over to the document overloads, so both follow the same
 * counting rules. YAML that does not parse or has the wrong top level is returned as a failure,
 * while unsuitable script JSON simply counts as 0.
 */
#include "ui/shell/model/shell_project_data.h"

#include <algorithm>

#include "yaml/document.h"

namespace tavrel::ui::shell {

Result<int> listEntryCount(std::string_view text) {
  auto doc = yaml::YamlDocument::parse(std::string(text));
  if (!doc) return fail(doc.error());
  return listEntryCount(*doc);
}

Result<int> listEntryCount(const yaml::YamlDocument& document) {
  const yaml::YamlNode* root = document.root();
  if (!root || !root->isSequence()) return fail("not a list of entries");
  int count = 0;
  for (size_t i = 0; i < root->size(); ++i)
    if (!root->item(i)->isNull()) ++count;
  return count;
}

Result<SwitchVariableCounts> countSwitchesAndVariables(std::string_view systemYaml) {
  auto doc = yaml::YamlDocument::parse(std::string(systemYaml));
  if (!doc) return fail(doc.error());
  return countSwitchesAndVariables(*doc);
}

Result<SwitchVariableCounts> countSwitchesAndVariables(const yaml::YamlDocument& system) {
  const yaml::YamlNode* root = system.root();
  if (!root || !root->isMapping()) return fail("System.yaml is not a mapping");
  auto countNames = [&](const char* key) {
    int n = 0;
    const yaml::YamlNode* names = root->get(key);
    // A missing or non-sequence list counts as 0 instead of failing, so one absent key does not
    // lose the other count.
    if (!names || !names->isSequence()) return 0;
    for (size_t i = 0; i < names->size(); ++i) {
      const yaml::YamlNode* name = names->item(i);
      // The conditional covers the whole test: a string scalar counts when it has text, anything
      // else when it is not null. The list ["", "Door", null, 5] therefore gives 2.
      if (name->isScalar() && name->scalarType() == yaml::YamlScalarType::String ? !name->text().empty()
                                                                                 : !name->isNull())
        ++n;
    }
    return n;
  };
  return SwitchVariableCounts{countNames("switches"), countNames("variables")};
}

std::vector<std::string> mapFilesFrom(const std::vector<std::string>& yamlFiles) {
  std::vector<std::string> out;
  // rfind with position 0 can only match at the start, so it is a prefix test that does not scan
  // the rest of the name.
  for (const auto& name : yamlFiles)
    if (name.rfind("Map", 0) == 0 && name != "MapInfos.yaml") out.push_back(name);
  return out;
}

int nonEmptyScripts(const Json& scriptList) {
  int n = 0;
  if (!scriptList.is_array()) return 0;
  for (const auto& s : scriptList) {
    if (!s.is_object()) continue;
    auto it = s.find("is_empty");
    // An entry whose flag is missing or not a boolean is left out of the count, not taken as a
    // script with content.
    if (it != s.end() && it->is_boolean() && !it->get<bool>()) ++n;
  }
  return n;
}

std::string detectEngineFromYaml(const std::vector<std::string>& yamlFiles,
                                 const std::optional<std::string>& systemYaml) {
  auto listed = [&](std::string_view name) {
    return std::find(yamlFiles.begin(), yamlFiles.end(), name) != yamlFiles.end();
  };
  const bool tilesets = listed("Tilesets.yaml");
  if (listed("System.yaml")) {
    if (!systemYaml) return "vx";  // the read failed
    const std::string& text = *systemYaml;
    // The markers are searched in the raw text, without parsing. This test comes first, so text
    // holding "words:" gives "xp" even when Tilesets.yaml is listed.
    if (text.find("words:") != std::string::npos || text.find("magic_number:") != std::string::npos)
      return "xp";
    if (text.find("terms:") != std::string::npos || tilesets) return "vxace";
    return "vx";
  }
  return tilesets ? "vxace" : "vx";
}

SectionCounts mergeCounts(const SectionCounts& old, SectionCounts fresh) {
  // Counts that come from elsewhere than the project data: the script list,
  // and the project doctor's findings.
  for (const char* kept : {"Scripts", "Problems"}) {
    auto it = old.find(kept);
    // A fresh value wins even when it is 0. Old {Scripts: 12, Maps: 5} with fresh {Maps: 6} gives
    // {Maps: 6, Scripts: 12}.
    if (it != old.end() && !fresh.count(kept)) fresh[kept] = it->second;
  }
  return fresh;
}

}  // namespace tavrel::ui::shell
