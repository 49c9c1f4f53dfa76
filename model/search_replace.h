#pragma once
// Replacing what a search found: commands by another command, asset names by
// another name, message and choice texts by another text. Each builds one
// edit over every file it changes (one step of the project's history), from
// the project model's documents as they stand, so the replacement undoes in
// one step and every view hears of it.
//
// A place is found again by the way down to it (event, page, list, line; or
// common event; or troop page) and changed only when it still holds what the
// search found there: the whole command (code, indent and parameters) for a
// line, the value itself for an asset name or a text. Places that changed
// since are skipped and not counted.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/edit.h"
#include "model/search_query.h"
#include "rpg/schema.h"
#include "yaml/document.h"

namespace tavrel::model {

// A parameter row of the replacement command: its index and the value as typed.
struct ReplacementRow {
  int index = 0;
  std::string value;
};

// The value typed in a replacement row: blank → "", true/false → booleans,
// null → null, a number (optional minus, digits, optional fraction) → that
// number, a JSON record or list → parsed (the text itself when it is none),
// anything else → the text as typed.
SearchJson replacementValue(std::string_view typed);
// The parameter list of the rows: sorted by index, as long as the highest
// index + 1, the gaps filled with 0.
SearchJson replacementParameters(std::vector<ReplacementRow> rows);

// The value of an asset place after the replacement: with `exact`, `newName`
// when the whole value equals `query` ignoring case; otherwise every
// occurrence of `query` (ignoring case, taken literally) replaced, the scan
// going on after each replacement (so npc → npc2 ends). Unchanged when
// nothing matched; a blank query changes nothing.
std::string replacedName(std::string_view value, std::string_view query, std::string_view newName,
                         bool exact);
// The same for a text: every occurrence of the query's text, with its case
// and whole-word rules.
std::string replacedText(std::string_view value, const TextQuery& query, std::string_view newText);

// The open document of a file, or an error (unreadable, unparsable).
using DocumentFor = std::function<Result<const yaml::YamlDocument*>(const std::string& file)>;

struct Replacement {
  Edit edit;                          // empty when nothing changed
  size_t changed = 0;                 // places changed
  std::vector<std::string> files;     // files the edit changes, in order
  std::vector<std::string> failures;  // "file: reason" per file that could not be changed
};

// The files the results live in, in the order they are processed (map files
// in order of first appearance, then CommonEvents.yaml, then Troops.yaml).
std::vector<std::string> replacementFiles(const std::vector<SearchResult>& results);

// Every `command` result (with a line) becomes `code` with `parameters`; the
// new command takes the engine's classes where the old one's do not fit.
Replacement replaceCommands(const std::vector<SearchResult>& results, int64_t code,
                            const SearchJson& parameters, rpg::Engine engine, const DocumentFor& document,
                            std::string label);
// Every `asset` result's name, by replacedName.
Replacement replaceAssets(const std::vector<SearchResult>& results, std::string_view query,
                          std::string_view newName, bool exact, const DocumentFor& document,
                          std::string label);
// Every `text` result in a message (101 on XP, 401), scrolling text (405) or
// choice (102, 402), by replacedText. Other texts are not replaced.
Replacement replaceTexts(const std::vector<SearchResult>& results, const TextQuery& query,
                         std::string_view newText, const DocumentFor& document, std::string label);

}  // namespace tavrel::model
