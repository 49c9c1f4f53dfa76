/*
 * Turns search results into a list of document changes, without touching the documents themselves.
 * Each replace function passes a callback to `run`, which opens every affected file once and hands
 * the callback each result belonging to it. The callback walks from the root to the place the
 * result names, building a `NodePath` on the way, and checks that the place still holds what the
 * search saw. Only then does it add a change for that path and count a place. Results that have
 * gone stale are passed over silently, while a file that cannot be opened is reported in
 * `failures`.
 */
#include "model/search_replace.h"

#include <algorithm>
#include <map>
#include <optional>

#include "rpg/class_tags.h"
#include "yaml/plain.h"

namespace tavrel::model {

namespace {

using Json = SearchJson;
using yaml::YamlNode;

constexpr const char* kCommonEvents = "YAML/CommonEvents.yaml";
constexpr const char* kTroops = "YAML/Troops.yaml";

std::string trimmed(std::string_view s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return {};
  const size_t b = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(a, b - a + 1));
}

// Accepts an optional minus, digits, and optionally a point followed by digits: "-5" and "0.25"
// pass, while "-", "1.", ".5", "+1" and "1e5" do not and so stay text in `replacementValue`.
bool isNumberText(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  const size_t digits = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  if (i == digits) return false;
  if (i < s.size() && s[i] == '.') {
    const size_t fraction = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == fraction) return false;
  }
  return i == s.size();
}

std::string baseNameOf(const std::string& file) {
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? file : file.substr(slash + 1);
}

std::string fileOf(const SearchResult& r) {
  switch (r.target) {
    case SearchTarget::Map:
      return r.mapFile;
    case SearchTarget::CommonEvent:
      return kCommonEvents;
    case SearchTarget::Troop:
      return kTroops;
    case SearchTarget::Database:
      return r.databaseFile;
  }
  return {};
}

// The entry of a list file with `id`, else the one at position `id`.
std::optional<size_t> entryIndex(const YamlNode* root, int64_t id) {
  if (!root || !root->isSequence()) return std::nullopt;
  for (size_t i = 0; i < root->size(); ++i) {
    const YamlNode* e = root->item(i);
    if (!e || !e->isMapping()) continue;
    const YamlNode* v = e->get("id");
    if (v && v->isScalar() && v->asInt() == id) return i;
  }
  // Reached only when no entry carries the id in its own "id" field. With eight entries and none
  // marked 5, id 5 means index 5, provided a mapping stands there.
  if (id >= 0 && static_cast<size_t>(id) < root->size() && root->item(static_cast<size_t>(id))->isMapping())
    return static_cast<size_t>(id);
  return std::nullopt;
}

// Steps down from `node` by `step`, adding it to `path`; null when it leads nowhere.
const YamlNode* down(const YamlNode* node, NodePath& path, std::string_view key) {
  // A null node is accepted here and in `at`, so calls can be nested and the result checked once
  // at the end. The path is shared by reference and an inner call finishes before the outer one
  // adds its step, which keeps the steps in order from the root. After a failure the path is left
  // half built and must not be used.
  if (!node || !node->isMapping()) return nullptr;
  const int i = node->find(key);
  if (i < 0) return nullptr;
  path.push_back(PathStep::byKey(node->key(static_cast<size_t>(i))->text()));
  return node->value(static_cast<size_t>(i));
}

const YamlNode* at(const YamlNode* node, NodePath& path, int64_t index) {
  if (!node || !node->isSequence() || index < 0 || static_cast<size_t>(index) >= node->size()) return nullptr;
  path.push_back(PathStep::at(static_cast<size_t>(index)));
  return node->item(static_cast<size_t>(index));
}

// The page (map event page or troop page) of a result.
const YamlNode* pageOf(const yaml::YamlDocument& doc, const SearchResult& r, NodePath& path) {
  const YamlNode* root = doc.root();
  if (r.target == SearchTarget::Map) {
    const YamlNode* events = down(root, path, "events");
    if (!events || !events->isMapping()) return nullptr;
    // Map events are a mapping looked up by event id, so the step is a key, taken as the text
    // written in the file; troops below are a sequence and step by index.
    const int i = events->findId(r.eventId);
    if (i < 0) return nullptr;
    path.push_back(PathStep::byKey(events->key(static_cast<size_t>(i))->text()));
    return at(down(events->value(static_cast<size_t>(i)), path, "pages"), path, r.pageIndex);
  }
  if (r.target == SearchTarget::Troop) {
    auto entry = entryIndex(root, r.troopId);
    if (!entry) return nullptr;
    return at(down(at(root, path, static_cast<int64_t>(*entry)), path, "pages"), path, r.pageIndex);
  }
  return nullptr;
}

// The command line of a result, found again.
const YamlNode* lineOf(const yaml::YamlDocument& doc, const SearchResult& r, NodePath& path) {
  // Results without a command line, such as page conditions or event names, have -1 here.
  if (r.lineIndex < 0) return nullptr;
  const YamlNode* owner = nullptr;
  if (r.target == SearchTarget::CommonEvent) {
    auto entry = entryIndex(doc.root(), r.commonEventId);
    if (!entry) return nullptr;
    owner = at(doc.root(), path, static_cast<int64_t>(*entry));
  } else {
    owner = pageOf(doc, r, path);
  }
  const YamlNode* line = at(down(owner, path, "list"), path, r.lineIndex);
  return line && line->isMapping() ? line : nullptr;
}

const YamlNode* member(const YamlNode* command, std::string_view shortKey, std::string_view longKey) {
  if (!command || !command->isMapping()) return nullptr;
  if (const YamlNode* v = command->get(shortKey)) return v;
  return command->get(longKey);
}

// Whether the line still holds the command the search found there.
bool sameCommand(const yaml::YamlDocument& doc, const YamlNode* line, const SearchResult& r) {
  auto integer = [](const YamlNode* v) -> int64_t { return v && v->isScalar() ? v->asInt().value_or(0) : 0; };
  // A missing code or indent reads as 0 and missing parameters as an empty array, so a sparsely
  // written line can still compare equal. When the result carries no command, the code alone
  // decides.
  if (integer(member(line, "c", "code")) != r.commandCode) return false;
  if (!r.command) return true;
  if (integer(member(line, "i", "indent")) != r.command->indent) return false;
  const YamlNode* p = member(line, "p", "parameters");
  const Json params = p && p->isSequence() ? yaml::toPlain(*p, &doc) : Json::array();
  return params == r.command->parameters;
}

// Collects one file's changes; the edit gets them when the file is done.
struct FileChanges {
  std::vector<Change> changes;
  // Counted apart from `changes`, because one choices line can need several changes and still be
  // one place for the user.
  size_t places = 0;
};

// The callback sees each document as const and its changes are only collected, so several results
// on one line are all checked against the line as it was loaded, not against each other's
// replacements.
template <typename Each>
Replacement run(const std::vector<SearchResult>& results, const DocumentFor& document, std::string label,
                Each each) {
  Replacement out;
  out.edit.label = std::move(label);
  for (const std::string& file : replacementFiles(results)) {
    auto doc = document(file);
    if (!doc) {
      out.failures.push_back(baseNameOf(file) + ": " + doc.error());
      continue;
    }
    FileChanges changes;
    for (const SearchResult& r : results)
      if (fileOf(r) == file) each(**doc, file, r, changes);
    // The place count decides whether a file takes part at all: a callback that adds a change
    // without counting a place would have it dropped here.
    if (changes.places == 0) continue;
    out.changed += changes.places;
    out.files.push_back(file);
    for (Change& c : changes.changes) out.edit.changes.push_back(std::move(c));
  }
  return out;
}

}  // namespace

Json replacementValue(std::string_view typed) {
  // Keywords, numbers and JSON are recognised on the trimmed text, so " 12 " becomes the number
  // 12. Plain text is returned at the end as typed, with its spaces.
  const std::string t = trimmed(typed);
  if (t.empty()) return "";
  if (t == "true") return true;
  if (t == "false") return false;
  if (t == "null") return nullptr;
  if (isNumberText(t)) {
    // At most 18 characters, sign included, always fit in 64 bits, so `stoll` cannot overflow.
    // Longer digit strings and those with a point become doubles.
    if (t.find('.') == std::string::npos && t.size() < 19) return std::stoll(t);
    return std::stod(t);
  }
  if ((t.front() == '{' && t.back() == '}') || (t.front() == '[' && t.back() == ']')) {
    // With exceptions turned off, bad JSON comes back as a discarded value, so "[oops]" falls
    // through and is kept as text.
    Json parsed = Json::parse(t, nullptr, false);
    if (!parsed.is_discarded()) return parsed;
  }
  return std::string(typed);
}

Json replacementParameters(std::vector<ReplacementRow> rows) {
  // The stable sort keeps rows with the same index in the order given, so the last of them wins
  // when the values are written below.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const ReplacementRow& a, const ReplacementRow& b) { return a.index < b.index; });
  Json out = Json::array();
  if (rows.empty()) return out;
  const int highest = std::max(0, rows.back().index);
  // Gaps are filled with 0: a single row for index 2 gives [0, 0, value]. Rows with a negative
  // index are ignored, though a list holding nothing else still gives [0].
  for (int i = 0; i <= highest; ++i) out.push_back(0);
  for (const ReplacementRow& r : rows)
    if (r.index >= 0) out[static_cast<size_t>(r.index)] = replacementValue(r.value);
  return out;
}

std::string replacedName(std::string_view value, std::string_view rawQuery, std::string_view newName,
                         bool exact) {
  const std::string query = trimmed(rawQuery);
  if (query.empty()) return std::string(value);
  // In exact mode the whole value must equal the query, ignoring case, and the new name then
  // replaces all of it.
  if (exact) return foldCase(value) == foldCase(query) ? std::string(newName) : std::string(value);
  const std::string folded = foldCase(value), needle = foldCase(query);
  std::string out;
  size_t from = 0;
  // Matches are found in the folded copy but cut from the original. That works because folding
  // changes ASCII letters only and keeps every byte offset. Replacing "hero" by "Al" in
  // "Hero_hero" matches at 0 and 5 and gives "Al_Al". The search resumes after each match, so
  // inserted text is never searched again.
  for (size_t at = folded.find(needle); at != std::string::npos; at = folded.find(needle, from)) {
    out.append(value.substr(from, at - from));
    out.append(newName);
    from = at + needle.size();
  }
  out.append(value.substr(from));
  return out;
}

std::string replacedText(std::string_view value, const TextQuery& query, std::string_view newText) {
  if (query.text.empty()) return std::string(value);
  const std::string h = query.matchCase ? std::string(value) : foldCase(value);
  const std::string n = query.matchCase ? query.text : foldCase(query.text);
  auto word = [](unsigned char c) {
    // Bytes from 0x80 up count as word characters, so a UTF-8 letter next to a match blocks it
    // just as an ASCII letter does.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c >= 0x80;
  };
  auto boundary = [&](size_t at) {
    // An edge of the match needs a boundary only if the query has a word character there, so "!"
    // is found as a whole word inside "hi!there". Needs a non-empty query, which the first line of
    // the function ensures.
    const bool startOk = at == 0 || !word(h[at - 1]) || !word(n.front());
    const size_t end = at + n.size();
    const bool endOk = end == h.size() || !word(h[end]) || !word(n.back());
    return startOk && endOk;
  };
  std::string out;
  size_t from = 0;
  // After a match that fails the word test the search moves on by one byte; after a replaced one
  // it skips the whole match. For the whole word "cat" in "concat cat", position 3 is rejected
  // because "n" precedes it, and position 7 is replaced.
  for (size_t at = h.find(n); at != std::string::npos; at = h.find(n, std::max(at + 1, from))) {
    if (at < from || (query.wholeWord && !boundary(at))) continue;
    out.append(value.substr(from, at - from));
    out.append(newText);
    from = at + n.size();
  }
  out.append(value.substr(from));
  return out;
}

// Maps come in the order of their first result, then the common events, then the troops. Database
// results add no file, so `run` does not open one on their account.
std::vector<std::string> replacementFiles(const std::vector<SearchResult>& results) {
  std::vector<std::string> maps;
  bool common = false, troops = false;
  for (const SearchResult& r : results) {
    if (r.target == SearchTarget::Map && std::find(maps.begin(), maps.end(), r.mapFile) == maps.end())
      maps.push_back(r.mapFile);
    common |= r.target == SearchTarget::CommonEvent;
    troops |= r.target == SearchTarget::Troop;
  }
  if (common) maps.push_back(kCommonEvents);
  if (troops) maps.push_back(kTroops);
  return maps;
}

Replacement replaceCommands(const std::vector<SearchResult>& results, int64_t code, const Json& parameters,
                            rpg::Engine engine, const DocumentFor& document, std::string label) {
  return run(
      results, document, std::move(label),
      [&](const yaml::YamlDocument& doc, const std::string& file, const SearchResult& r, FileChanges& out) {
        if (r.match != SearchMatch::Command || r.lineIndex < 0) return;
        NodePath path;
        const YamlNode* line = lineOf(doc, r, path);
        // The line may have moved or been edited since the search; replacing it by position alone
        // could overwrite a different command.
        if (!line || !sameCommand(doc, line, r)) return;
        // The line keeps its key style and its indent; the rest is the new command.
        const bool longKeys = line->find("c") < 0 && line->find("code") >= 0;
        // The indent comes from the existing line because it places the command inside its
        // surrounding branches and loops.
        const YamlNode* indent = member(line, "i", "indent");
        Json plain = Json::object();
        const int64_t i = indent && indent->isScalar() ? indent->asInt().value_or(0) : 0;
        plain[longKeys ? "indent" : "i"] = i;
        plain[longKeys ? "code" : "c"] = code;
        plain[longKeys ? "parameters" : "p"] = parameters.is_array() ? parameters : Json::array();
        auto fresh = yaml::fromPlain(plain);
        rpg::applyClassTags(*fresh, line, {}, rpg::kEventCommandClass, engine);
        // A line or parameters written in flow style stay so.
        fresh->setFlowStyle(line->isFlow());
        // Looked up under either spelling, since the old line may not use the same key for its
        // parameters as the new one.
        const YamlNode* oldParams = member(line, "p", "parameters");
        if (oldParams && oldParams->isFlow())
          if (YamlNode* p = fresh->get(longKeys ? "parameters" : "p")) p->setFlowStyle(true);
        out.changes.push_back(Change::replace(file, path, std::move(fresh)));
        ++out.places;
      });
}

Replacement replaceAssets(const std::vector<SearchResult>& results, std::string_view query,
                          std::string_view newName, bool exact, const DocumentFor& document,
                          std::string label) {
  if (trimmed(query).empty()) return {};
  return run(
      results, document, std::move(label),
      [&](const yaml::YamlDocument& doc, const std::string& file, const SearchResult& r, FileChanges& out) {
        if (r.match != SearchMatch::Asset) return;
        const AssetPlace& a = r.asset;
        NodePath path;
        const YamlNode* value = nullptr;
        // A map property is either a plain name or a mapping that holds it under "name"; both end
        // at the scalar to be replaced.
        if (!a.mapProperty.empty()) {
          value = down(doc.root(), path, a.mapProperty);
          if (value && value->isMapping()) value = down(value, path, "name");
        } else if (r.lineIndex >= 0) {
          const YamlNode* line = lineOf(doc, r, path);
          if (!line || !sameCommand(doc, line, r)) return;
          // Picks the key the line really has, because the path must name it as written.
          const YamlNode* params = down(line, path, line->find("p") >= 0 ? "p" : "parameters");
          value = at(params, path, a.parameterIndex);
          // For a route command the parameter is the move route itself, and the name is the first
          // parameter of one of its steps. Otherwise the parameter is the name, or a mapping with
          // a "name" entry.
          if (a.moveRouteIndex >= 0) {
            value = at(down(value, path, "list"), path, a.moveRouteIndex);
            value = at(down(value, path, "parameters"), path, 0);
          } else if (value && value->isMapping()) {
            value = down(value, path, "name");
          }
        } else {
          const YamlNode* page = pageOf(doc, r, path);
          if (a.moveRouteIndex >= 0) {
            value = at(down(down(page, path, "move_route"), path, "list"), path, a.moveRouteIndex);
            value = at(down(value, path, "parameters"), path, 0);
          } else {
            value = down(down(page, path, "graphic"), path, "character_name");
          }
        }
        // Page graphics, page routes and map properties have no command to compare, so this match
        // with the value found is their only check against later edits.
        if (!value || !value->isScalar() || value->isNull() || value->text() != a.currentName) return;
        const std::string replaced = replacedName(value->text(), query, newName, exact);
        if (replaced == value->text()) return;
        out.changes.push_back(Change::replace(file, path, YamlNode::makeString(replaced)));
        ++out.places;
      });
}

Replacement replaceTexts(const std::vector<SearchResult>& results, const TextQuery& query,
                         std::string_view newText, const DocumentFor& document, std::string label) {
  if (query.text.empty()) return {};
  return run(
      results, document, std::move(label),
      [&](const yaml::YamlDocument& doc, const std::string& file, const SearchResult& r, FileChanges& out) {
        // Only texts in command lists are replaced; matches in names or in the database have no
        // line and are left alone.
        if (r.match != SearchMatch::Text || r.lineIndex < 0) return;
        NodePath path;
        const YamlNode* line = lineOf(doc, r, path);
        if (!line || !sameCommand(doc, line, r)) return;
        const YamlNode* params = down(line, path, line->find("p") >= 0 ? "p" : "parameters");
        int index = -1;
        // Picks the parameter holding the text. A code not listed keeps the index at -1 and the
        // line stays unchanged, as does a 101 whose parameter count is not exactly one.
        switch (r.commandCode) {
          case 101:
            if (params && params->isSequence() && params->size() == 1) index = 0;
            break;
          case 401:
          case 405:
            index = 0;
            break;
          case 402:
            index = 1;
            break;
          case 102: {
            // Every choice holding the text.
            const YamlNode* choices = at(params, path, 0);
            if (!choices || !choices->isSequence()) return;
            bool any = false;
            for (size_t k = 0; k < choices->size(); ++k) {
              const YamlNode* c = choices->item(k);
              if (!c->isScalar() || c->isNull() || !textMatches(c->text(), query)) continue;
              // Each choice gets its own copy, since `path` is the shared prefix up to the choices
              // array.
              NodePath choicePath = path;
              choicePath.push_back(PathStep::at(k));
              out.changes.push_back(Change::replace(
                  file, choicePath, YamlNode::makeString(replacedText(c->text(), query, newText))));
              any = true;
            }
            // Adds one if at least one choice matched, however many changes were made.
            out.places += any;
            return;
          }
        }
        const YamlNode* value = index >= 0 ? at(params, path, index) : nullptr;
        if (!value || !value->isScalar() || value->isNull() || !textMatches(value->text(), query)) return;
        const std::string replaced = replacedText(value->text(), query, newText);
        if (replaced == value->text()) return;
        out.changes.push_back(Change::replace(file, path, YamlNode::makeString(replaced)));
        ++out.places;
      });
}

}  // namespace tavrel::model
