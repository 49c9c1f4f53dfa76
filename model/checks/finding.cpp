/*
 * Keeps the fixed table of checks and turns findings into text and a steady order. The table is
 * the one source for severities and for what a selector may name, so a new check has to be entered
 * here to be found by id or family. The text functions hold no wording of their own: they pass
 * catalogue keys and values to the lookup they are given. Sorting works on the finished list and
 * compares places first, then severity, check and variables.
 */
#include "model/checks/finding.h"

#include <algorithm>
#include <functional>
#include <tuple>

namespace tavrel::model::checks {

std::string_view severityName(Severity severity) {
  return severity == Severity::Error ? "error" : "warning";
}

// The table is built on the first call, which the language makes safe when threads arrive
// together, and it is never changed afterwards. Pointers to its entries therefore stay valid, and
// its string views refer to literals.
const std::vector<CheckKind>& checkKinds() {
  using S = Severity;
  static const std::vector<CheckKind> kinds = {
      {"files.missing", S::Warning, "problems.check.filesMissing"},
      {"files.case", S::Error, "problems.check.filesCase"},
      {"refs.switch", S::Error, "problems.check.refsSwitch"},
      {"refs.variable", S::Error, "problems.check.refsVariable"},
      {"refs.self-switch", S::Error, "problems.check.refsSelfSwitch"},
      {"refs.common-event", S::Error, "problems.check.refsCommonEvent"},
      {"refs.map", S::Error, "problems.check.refsMap"},
      {"refs.position", S::Error, "problems.check.refsPosition"},
      {"refs.event-position", S::Error, "problems.check.refsEventPosition"},
      {"refs.item", S::Error, "problems.check.refsItem"},
      {"refs.weapon", S::Error, "problems.check.refsWeapon"},
      {"refs.armor", S::Error, "problems.check.refsArmor"},
      {"refs.skill", S::Error, "problems.check.refsSkill"},
      {"refs.state", S::Error, "problems.check.refsState"},
      {"refs.actor", S::Error, "problems.check.refsActor"},
      {"refs.class", S::Error, "problems.check.refsClass"},
      {"refs.enemy", S::Error, "problems.check.refsEnemy"},
      {"refs.troop", S::Error, "problems.check.refsTroop"},
      {"refs.animation", S::Error, "problems.check.refsAnimation"},
      {"refs.tileset", S::Error, "problems.check.refsTileset"},
      {"structure.unreadable", S::Error, "problems.check.structureUnreadable"},
      {"structure.block", S::Error, "problems.check.structureBlock"},
      {"structure.label", S::Error, "problems.check.structureLabel"},
      {"structure.script-missing", S::Error, "problems.check.structureScriptMissing"},
      {"structure.script-unlisted", S::Warning, "problems.check.structureScriptUnlisted"},
      {"structure.map-unlisted", S::Warning, "problems.check.structureMapUnlisted"},
      {"structure.map-missing", S::Error, "problems.check.structureMapMissing"},
      {"structure.event-id", S::Error, "problems.check.structureEventId"},
      {"structure.tileset", S::Error, "problems.check.structureTileset"},
      {"warnings.unnamed-switch", S::Warning, "problems.check.warningsUnnamedSwitch"},
      {"warnings.unnamed-variable", S::Warning, "problems.check.warningsUnnamedVariable"},
      {"warnings.unused-switch", S::Warning, "problems.check.warningsUnusedSwitch"},
      {"warnings.unused-variable", S::Warning, "problems.check.warningsUnusedVariable"},
      {"warnings.autorun-switch", S::Warning, "problems.check.warningsAutorunSwitch"},
  };
  return kinds;
}

// Matches whole ids only: a family such as "refs" gives null, as does an unknown id.
const CheckKind* findCheckKind(std::string_view id) {
  for (const CheckKind& kind : checkKinds())
    if (kind.id == id) return &kind;
  return nullptr;
}

// A family matches only up to a dot. "refs" selects "refs.switch" because the character at index 4
// is the dot, while "ref" does not, since index 3 holds an "s". The size test keeps that index
// inside the id. An empty selector selects nothing in the table, as no id begins with a dot.
bool selects(std::string_view selector, std::string_view checkId) {
  if (selector == checkId) return true;
  return checkId.size() > selector.size() && checkId.substr(0, selector.size()) == selector &&
         checkId[selector.size()] == '.';
}

bool knownSelector(std::string_view selector) {
  return std::any_of(checkKinds().begin(), checkKinds().end(),
                     [&](const CheckKind& kind) { return selects(selector, kind.id); });
}

namespace {

std::string number(int64_t n) {
  return std::to_string(n);
}

// "YAML/Items.yaml" → "Items".
std::string listName(std::string_view file) {
  const size_t slash = file.rfind('/');
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  const size_t dot = file.rfind('.');
  // A dot at the very start is kept, so a name like ".yaml" does not become empty.
  if (dot != std::string_view::npos && dot > 0) file = file.substr(0, dot);
  return std::string(file);
}

// Skips empty parts, so the text never has a leading or doubled comma.
void appendPart(std::string& out, const std::string& part) {
  if (part.empty()) return;
  if (!out.empty()) out += ", ";
  out += part;
}

}  // namespace

std::string locationText(const Location& at, const rpg::TextLookup& text) {
  std::string out;
  auto part = [&](std::string_view key, std::string_view name, int64_t value) {
    if (value > 0) appendPart(out, text(key, {{std::string(name), number(value)}}));
  };
  switch (at.kind) {
    case Location::Kind::Project:
      appendPart(out, text("problems.location.project", {}));
      break;
    case Location::Kind::File:
      appendPart(out, at.file);
      break;
    // Both kinds share the same steps, because a map's own location has zero for event, page and
    // line and those parts drop out.
    case Location::Kind::Map:
    case Location::Kind::MapEvent:
      part("problems.location.map", "map", at.map);
      part("problems.location.event", "event", at.event);
      part("problems.location.page", "page", at.page);
      part("problems.location.line", "line", at.line);
      break;
    case Location::Kind::CommonEvent:
      part("problems.location.commonEvent", "id", at.commonEvent);
      part("problems.location.line", "line", at.line);
      break;
    case Location::Kind::TroopPage:
      part("problems.location.troop", "id", at.troop);
      part("problems.location.page", "page", at.page);
      part("problems.location.line", "line", at.line);
      break;
    case Location::Kind::DatabaseEntry:
      appendPart(out,
                 text("problems.location.entry", {{"list", listName(at.file)}, {"id", number(at.entry)}}));
      break;
    case Location::Kind::System:
      appendPart(out, text("problems.location.system", {}));
      break;
  }
  // A field name is added only when there is no line; with a line, the command is already pinned
  // down.
  if (!at.key.empty() && at.line == 0) appendPart(out, at.key);
  return out;
}

std::string messageText(const Finding& finding, const rpg::TextLookup& text) {
  // A value under a name ending in "Key" is a catalogue key itself: its text
  // fills the placeholder named without the ending.
  rpg::TextVariables variables;
  for (const auto& [name, value] : finding.variables) {
    // The size test leaves a variable named just "Key" alone, as its placeholder would have no
    // name. For example "entityKey" fills "entity" with the text looked up for its value.
    if (name.size() > 3 && name.compare(name.size() - 3, 3, "Key") == 0)
      variables[name.substr(0, name.size() - 3)] = text(value, {});
    else
      variables[name] = value;
  }
  return text(finding.messageKey, variables);
}

void sortFindings(std::vector<Finding>& findings) {
  // Maps by number (Map1000 after Map999), then common events, troops, the
  // database, the System, and files last.
  auto group = [](Location::Kind kind) {
    // These numbers set the order explicitly, so reordering the enum does not change the report.
    switch (kind) {
      case Location::Kind::Project:
        return 0;
      case Location::Kind::Map:
      case Location::Kind::MapEvent:
        return 1;
      case Location::Kind::CommonEvent:
        return 2;
      case Location::Kind::TroopPage:
        return 3;
      case Location::Kind::DatabaseEntry:
        return 4;
      case Location::Kind::System:
        return 5;
      case Location::Kind::File:
        return 6;
    }
    // Reached only by a value outside the enum, which then sorts last.
    return 7;
  };
  // Fields that do not apply to a kind hold their defaults and compare equal, so one tuple serves
  // all kinds. The file comes before the entry, which keeps a database list together: entry 9 of
  // "YAML/Armors.yaml" precedes entry 1 of "YAML/Items.yaml". The strings are taken by reference
  // to spare copies, so findings must not move while the sort runs.
  auto rank = [&](const Finding& f) {
    const Location& l = f.location;
    return std::make_tuple(group(l.kind), l.map, std::cref(l.file), l.event, l.commonEvent, l.troop, l.entry,
                           l.page, l.line, std::cref(l.key));
  };
  // Sorted by index, then moved into place once: a finding is dear to move.
  std::vector<size_t> order(findings.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Being stable, the sort leaves findings that tie on every compared field in their incoming
  // order.
  std::stable_sort(order.begin(), order.end(), [&](size_t ia, size_t ib) {
    const Finding& a = findings[ia];
    const Finding& b = findings[ib];
    const auto ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb;
    // Error is declared before Warning in the enum, so the smaller value puts errors first.
    if (a.severity != b.severity) return a.severity < b.severity;
    if (a.check != b.check) return a.check < b.check;
    return a.variables < b.variables;
  });
  std::vector<Finding> sorted;
  sorted.reserve(findings.size());
  // Each index occurs once in the order, so no finding is moved from twice.
  for (size_t i : order) sorted.push_back(std::move(findings[i]));
  findings = std::move(sorted);
}

}  // namespace tavrel::model::checks
