#pragma once
// What the project doctor reports: one finding per problem, each with the id
// of the check that found it, a severity, the place it is at and its message
// as a catalogue key with the values of its placeholders (the window reads it
// in the user's language, the command line in English).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rpg/text_lookup.h"

namespace tavrel::model::checks {

enum class Severity : uint8_t { Error, Warning };

// "error" or "warning".
std::string_view severityName(Severity severity);

// Where a finding is. `kind` says which of the fields apply; every number is
// as the user sees it (pages and lines count from 1, 0 means none).
struct Location {
  enum class Kind : uint8_t {
    Project,        // the project as a whole
    File,           // a file of the project: `file`
    Map,            // a map's own fields: `map`, `key`
    MapEvent,       // `map`, `event`, `page`, `line`, `key`
    CommonEvent,    // `commonEvent`, `line`, `key`
    TroopPage,      // `troop`, `page`, `line`
    DatabaseEntry,  // `file` (a list file), `entry`, `key`
    System,         // `key`
  };
  Kind kind = Kind::Project;
  std::string file;  // the project file it is read from ("YAML/Map001.yaml")
  int64_t map = 0;
  int64_t event = 0;
  int64_t page = 0;
  int64_t line = 0;
  int64_t commonEvent = 0;
  int64_t troop = 0;
  int64_t entry = 0;
  std::string key;  // a field ("title_bgm", "character_name")

  bool operator==(const Location&) const = default;
};

struct Finding {
  std::string check;  // the id of the check, "refs.switch"
  Severity severity = Severity::Error;
  Location location;
  std::string messageKey;  // "problems.message.refsSwitch"
  rpg::TextVariables variables;
};

// One kind of check: its stable id, its family (the id's first part) and the
// catalogue key of its name.
struct CheckKind {
  std::string_view id;
  Severity severity;
  std::string_view nameKey;
};

// Every check there is, grouped by family in the order they are listed.
const std::vector<CheckKind>& checkKinds();
const CheckKind* findCheckKind(std::string_view id);
// Whether `selector` names the check: its id, or its family ("refs" for
// "refs.switch").
bool selects(std::string_view selector, std::string_view checkId);
// Whether some check answers to `selector`.
bool knownSelector(std::string_view selector);

// The location in words ("Map 1, Event 3, Page 1, Line 4").
std::string locationText(const Location& location, const rpg::TextLookup& text);
// The message in words.
std::string messageText(const Finding& finding, const rpg::TextLookup& text);

// Findings in the order of the places they are at, errors before warnings at
// one place; the same input gives the same order every time.
void sortFindings(std::vector<Finding>& findings);

}  // namespace tavrel::model::checks
