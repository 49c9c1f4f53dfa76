// The shape of the project: files that cannot be read, command blocks without
// their closing rows, jumps to labels that are not there, the scripts
// manifest against the script files, map files against the map list, event
// ids and map tilesets.

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "model/checks/check_families.h"
#include "model/checks/map_digest.h"
#include "rpg/command_catalogue.h"
#include "yaml/plain.h"

namespace tavrel::model::checks {
namespace {

// Looks for breaks in how the project hangs together and adds a finding for each. checkStructure
// goes from unreadable files to the command lists, then to the findings stored in map digests, and
// last compares the scripts manifest and the map list with the files present. A command list
// passes through checkCommandList, which pairs block rows by means of a stack and then jumps with
// labels. The comparisons with files work on sets and run both ways: listed without a file, and a
// file that is not listed. A missing manifest or map list switches its own comparison off.
struct Row {
  int64_t indent = 0;
  int64_t code = 0;
};

// Takes the short keys i and c before indent and code. A row that is not an object reads as code 0
// at indent 0, so checkBlocks sees a plain row that ends the blocks open around it.
Row rowOf(const Json& command) {
  Row row;
  if (!command.is_object()) return row;
  row.indent = command.contains("i") ? intField(command, "i") : intField(command, "indent");
  row.code = command.contains("c") ? intField(command, "c") : intField(command, "code");
  return row;
}

// A block's opening code, the rows that continue it at its own indent, and
// the row that closes it.
struct BlockRule {
  int64_t open;
  std::vector<int64_t> middle;
  int64_t close;
};

// Built once and not changed afterwards, so the pointers ruleFor hands out stay valid.
const std::vector<BlockRule>& blockRules() {
  static const std::vector<BlockRule> rules = {
      {111, {411}, 412},       // Conditional Branch … Else … Branch End
      {102, {402, 403}, 404},  // Show Choices … When … When Cancel … Branch End
      {112, {}, 413},          // Loop … Repeat Above
      {601, {602, 603}, 604},  // If Win … If Escape … If Lose … Branch End
  };
  return rules;
}

// Null for a command that opens no block, which includes the middle and closing rows.
const BlockRule* ruleFor(int64_t code) {
  for (const BlockRule& rule : blockRules())
    if (rule.open == code) return &rule;
  return nullptr;
}

// Keeps the open blocks on a stack whose indents grow strictly from bottom to top, since a block
// at the same or a deeper indent is closed or reported before a new one is pushed. That is why
// looking at the top alone is enough. Only openings are reported; a closing row that finds no open
// block is passed over.
void checkBlocks(rpg::Engine engine, const Location& base, const Json& list, FindingSink& sink) {
  auto commandKey = [engine](int64_t code) { return rpg::commandInfo(code, engine).nameKey; };
  struct Open {
    const BlockRule* rule;
    int64_t indent;
    size_t index;
  };
  std::vector<Open> open;
  auto unclosed = [&](const Open& block) {
    Location at = base;
    at.line = static_cast<int64_t>(block.index) + 1;
    sink.add("structure.block", at, "problems.message.blockUnclosed",
             {{"commandKey", commandKey(block.rule->open)}, {"closingKey", commandKey(block.rule->close)}});
  };
  for (size_t i = 0; i < list.size(); ++i) {
    const Row row = rowOf(list[i]);
    // A row further left ends the deeper blocks, as their closing row has to stand at their own
    // indent. A Loop at indent 1 followed by a row at indent 0 is reported here.
    while (!open.empty() && open.back().indent > row.indent) {
      unclosed(open.back());
      open.pop_back();
    }
    // Deeper rows are the block's body and skip this part; at its own indent only a middle or
    // closing row may follow.
    if (!open.empty() && open.back().indent == row.indent) {
      const BlockRule& rule = *open.back().rule;
      if (row.code == rule.close) {
        open.pop_back();
        continue;
      }
      if (std::find(rule.middle.begin(), rule.middle.end(), row.code) != rule.middle.end()) continue;
      // The row is not part of the block but may open one itself, so it goes on to ruleFor: a Loop
      // after an unclosed Conditional Branch at the same indent is pushed once the branch is
      // reported and removed.
      unclosed(open.back());
      open.pop_back();
    }
    if (const BlockRule* rule = ruleFor(row.code)) open.push_back({rule, row.indent, i});
  }
  // What is still open at the end of the list, innermost block first.
  for (auto it = open.rbegin(); it != open.rend(); ++it) unclosed(*it);
}

// Gathers the whole list before judging, since a jump may lead forward to a label further down.
// Names are matched within this one list.
void checkLabels(const Location& base, const Json& list, FindingSink& sink) {
  std::set<std::string> labels;
  std::vector<std::pair<size_t, std::string>> jumps;
  for (size_t i = 0; i < list.size(); ++i) {
    const Row row = rowOf(list[i]);
    if (row.code != 118 && row.code != 119) continue;
    const Json* p = list[i].contains("p")            ? &list[i]["p"]
                    : list[i].contains("parameters") ? &list[i]["parameters"]
                                                     : nullptr;
    std::string name;
    if (p && p->is_array() && !p->empty() && (*p)[0].is_string()) name = (*p)[0].get<std::string>();
    if (row.code == 118)
      labels.insert(name);
    else
      jumps.emplace_back(i, name);
  }
  for (const auto& [index, name] : jumps) {
    if (labels.count(name)) continue;
    Location at = base;
    at.line = static_cast<int64_t>(index) + 1;
    sink.add("structure.label", at, "problems.message.labelMissing", {{"label", name}});
  }
}

void checkScripts(const ProjectSnapshot& snapshot, FindingSink& sink) {
  const Json* manifest = snapshot.file("YAML/Scripts.yaml");
  // Without the manifest every script file would look unlisted, so nothing is compared.
  if (!manifest || !manifest->is_array()) return;
  const std::set<std::string> files(snapshot.scriptFiles.begin(), snapshot.scriptFiles.end());
  std::set<std::string> named;
  Location at;
  at.kind = Location::Kind::File;
  at.file = "YAML/Scripts.yaml";
  for (const Json& entry : *manifest) {
    const std::string file = stringField(entry, "filename");
    // An entry that names no file cannot be missing one.
    if (file.empty()) continue;
    named.insert(file);
    if (!files.count(file))
      sink.add("structure.script-missing", at, "problems.message.scriptMissing",
               {{"file", file}, {"name", stringField(entry, "name")}});
  }
  for (const std::string& file : snapshot.scriptFiles) {
    if (named.count(file)) continue;
    Location fileAt;
    fileAt.kind = Location::Kind::File;
    // Placed at the script file itself, as the manifest has no entry for it.
    fileAt.file = "Scripts/" + file;
    sink.add("structure.script-unlisted", fileAt, "problems.message.scriptUnlisted", {{"file", file}});
  }
}

// Pads to three digits and lets longer ids grow: 7 gives YAML/Map007.yaml and 1234 gives
// YAML/Map1234.yaml. The longest 64-bit id needs 34 bytes with the closing zero, so the buffer
// holds any.
std::string mapFileName(int64_t id) {
  char name[40];
  std::snprintf(name, sizeof name, "YAML/Map%03lld.yaml", static_cast<long long>(id));
  return name;
}

void checkMaps(const ProjectSnapshot& snapshot, FindingSink& sink) {
  const auto files = mapFilesOf(snapshot);
  std::set<int64_t> withFile;
  for (const auto& [id, path] : files) withFile.insert(id);
  const Json* infos = snapshot.file("YAML/MapInfos.yaml");
  std::set<int64_t> listed;
  if (infos && infos->is_object()) {
    for (auto it = infos->begin(); it != infos->end(); ++it) {
      int64_t id = 0;
      if (!yaml::isIntegerKey(it.key(), &id)) continue;
      listed.insert(id);
      if (withFile.count(id)) continue;
      Location at;
      at.kind = Location::Kind::File;
      at.file = "YAML/MapInfos.yaml";
      sink.add("structure.map-missing", at, "problems.message.mapFileMissing",
               {{"id", std::to_string(id)}, {"file", mapFileName(id)}});
    }
  }
  // An empty list still counts as known and makes every map file unlisted; an absent one does not.
  const bool listKnown = infos && infos->is_object();

  // Tilesets, where the engine has a list of them.
  const Json* tilesets = snapshot.engine == rpg::Engine::Vx ? nullptr : snapshot.file("YAML/Tilesets.yaml");
  for (const auto& [id, path] : files) {
    Location at;
    at.kind = Location::Kind::Map;
    at.file = path;
    at.map = id;
    if (listKnown && !listed.count(id))
      sink.add("structure.map-unlisted", at, "problems.message.mapUnlisted", {{"id", std::to_string(id)}});
    const Json* map = snapshot.file(path);
    if (!map || !map->is_object()) continue;
    if (tilesets && tilesets->is_array() && map->contains("tileset_id")) {
      const int64_t tileset = intField(*map, "tileset_id");
      const int64_t count = tilesets->empty() ? 0 : static_cast<int64_t>(tilesets->size()) - 1;
      // The range is tested first, so that a wrong id never indexes the array. With [null, a,
      // null] the count is 2: id 1 passes, 2 is an empty entry and 3 is past the end.
      if (tileset < 1 || tileset > count || (*tilesets)[static_cast<size_t>(tileset)].is_null()) {
        // A copy, so that the key does not carry over to the event findings below.
        Location tat = at;
        tat.key = "tileset_id";
        sink.add("structure.tileset", tat, "problems.message.tilesetMissing",
                 {{"id", std::to_string(tileset)}, {"count", std::to_string(count)}});
      }
    }
    // Each event under the key of its own id, once.
    auto events = map->find("events");
    if (events == map->end() || !events->is_object()) continue;
    for (auto it = events->begin(); it != events->end(); ++it) {
      int64_t key = 0;
      if (!yaml::isIntegerKey(it.key(), &key) || !it->is_object() || !it->contains("id")) continue;
      // INT64_MIN stands for an id that gives no integer; it is shown as a question mark.
      const int64_t own = intField(*it, "id", INT64_MIN);
      if (own == key) continue;
      Location eat = at;
      eat.kind = Location::Kind::MapEvent;
      eat.event = key;
      sink.add("structure.event-id", eat, "problems.message.eventIdMismatch",
               {{"key", std::to_string(key)}, {"id", own == INT64_MIN ? "?" : std::to_string(own)}});
    }
  }
}

}  // namespace

// Both checks walk the list by index, so anything but an array stops here. They set the line on
// copies of the location.
void checkCommandList(rpg::Engine engine, const Location& at, const Json& list, FindingSink& sink) {
  if (!list.is_array()) return;
  checkBlocks(engine, at, list, sink);
  checkLabels(at, list, sink);
}

void checkStructure(const ProjectSnapshot& snapshot, FindingSink& sink) {
  for (const auto& [file, why] : snapshot.unreadable) {
    Location at;
    at.kind = Location::Kind::File;
    at.file = file;
    sink.add("structure.unreadable", at, "problems.message.unreadable", {{"error", why}});
  }
  forEachCommandList(snapshot, [&](const Location& at, const Json& list) {
    checkCommandList(snapshot.engine, at, list, sink);
  });
  // The loop above does not visit maps that have a digest; their findings are stored in it and
  // handed on as they are.
  for (const auto& [path, digest] : snapshot.digests)
    for (const Finding& f : digest->findings) sink.add(f.check, f.location, f.messageKey, f.variables);
  checkScripts(snapshot, sink);
  checkMaps(snapshot, sink);
}

}  // namespace tavrel::model::checks
