// The project doctor's checks on small hand-written projects: each broken one
// shows its finding, the same project mended shows nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "convert/converter.h"
#include "model/checks/project_checks.h"
#include "tests/support/temp_files.h"
#include "yaml/document.h"
#include "yaml/plain.h"

namespace {
using namespace tavrel;
using namespace tavrel::model::checks;

using Files = std::map<std::string, std::string>;

// A VX Ace project with nothing wrong in it: every name has its file, every
// id its entry, every named switch and variable is used (and the name VX Ace
// keeps in a Move Picture, which it never loads, names no file).
Files healthyProject() {
  // The other VX Ace tests edit these texts by searching for exact pieces and replacing a fixed
  // number of characters. Changing a spelling, an indent or the order of lines here can therefore
  // break tests further down.
  Files f;
  // The first entry of each list is empty, so ids start at 1: switch 1 is Door, switch 2 is Lamp
  // and variable 1 is Gold.
  f["YAML/System.yaml"] = R"(!ruby/object:RPG::System
switches:
-
- Door
- Lamp
variables:
-
- Gold
start_map_id: 1
start_x: 1
start_y: 1
title_bgm: !ruby/object:RPG::BGM
  name: Theme
  volume: 100
  pitch: 100
party_members:
- 1
)";
  f["YAML/MapInfos.yaml"] = R"(1: !ruby/object:RPG::MapInfo
  name: Town
  parent_id: 0
  order: 1
)";
  f["YAML/Map001.yaml"] = R"(!ruby/object:RPG::Map
tileset_id: 1
width: 10
height: 8
autoplay_bgm: false
parallax_name: ''
events:
  1: !ruby/object:RPG::Event
    id: 1
    name: Door
    x: 2
    y: 3
    pages:
    - !ruby/object:RPG::Event::Page
      condition: !ruby/object:RPG::Event::Page::Condition
        switch1_valid: true
        switch1_id: 1
        self_switch_valid: true
        self_switch_ch: A
      graphic: !ruby/object:RPG::Event::Page::Graphic
        tile_id: 0
        character_name: Hero
        character_index: 0
      list:
      - {i: 0, c: 122, p: [1, 1, 0, 0, 5]}
      - {i: 0, c: 201, p: [0, 1, 4, 4, 2, 0]}
      - {i: 0, c: 123, p: [B, 0]}
      - {i: 0, c: 126, p: [1, 0, 0, 1]}
      - {i: 0, c: 117, p: [1]}
      - {i: 0, c: 102, p: [[Yes, No], 2]}
      - {i: 0, c: 402, p: [0, Yes]}
      - {i: 1, c: 111, p: [0, 2, 0]}
      - {i: 2, c: 118, p: [Top]}
      - {i: 2, c: 0, p: []}
      - {i: 1, c: 411, p: []}
      - {i: 2, c: 119, p: [Top]}
      - {i: 2, c: 0, p: []}
      - {i: 1, c: 412, p: []}
      - {i: 1, c: 0, p: []}
      - {i: 0, c: 402, p: [1, No]}
      - {i: 1, c: 112, p: []}
      - {i: 2, c: 113, p: []}
      - {i: 2, c: 0, p: []}
      - {i: 1, c: 413, p: []}
      - {i: 1, c: 0, p: []}
      - {i: 0, c: 404, p: []}
      - {i: 0, c: 121, p: [1, 1, 0]}
      - {i: 0, c: 232, p: [1, NeverLoaded, 0, 0, 0, 0, 100, 100, 255, 0, 60, false]}
      - {i: 0, c: 0, p: []}
)";
  // The empty second sheet name must not be looked up as a file.
  f["YAML/Tilesets.yaml"] = R"(-
- !ruby/object:RPG::Tileset
  id: 1
  name: Town
  tileset_names:
  - World
  - ''
)";
  // An animation_id of -1 refers to no entry and must give no finding.
  f["YAML/Items.yaml"] = R"(-
- !ruby/object:RPG::Item
  id: 1
  name: Potion
  animation_id: -1
  effects: []
)";
  // The zeros in `equips` and the empty face name stand for nothing chosen, so neither may be
  // reported.
  f["YAML/Actors.yaml"] = R"(-
- !ruby/object:RPG::Actor
  id: 1
  name: Eric
  class_id: 1
  character_name: Hero
  face_name: ''
  equips: [0, 0, 0, 0, 0]
)";
  f["YAML/Classes.yaml"] = "-\n- !ruby/object:RPG::Class\n  id: 1\n  name: Hero\n  learnings: []\n";
  // With trigger 0 the common event is not autorun, so its switch is not required. One of the
  // breakages below sets trigger 1 and switch 0 together to get the warning.
  f["YAML/CommonEvents.yaml"] = R"(-
- !ruby/object:RPG::CommonEvent
  id: 1
  name: Heal
  trigger: 0
  switch_id: 1
  list:
  - {i: 0, c: 0, p: []}
)";
  // `filename` is relative to the Scripts folder, so the entry and the file added next have to
  // agree.
  f["YAML/Scripts.yaml"] = "- id: 1\n  name: Main\n  filename: 0001_Main.rb\n";
  f["Scripts/0001_Main.rb"] = "rpg_main\n";
  // Empty contents are enough for pictures and sounds, because the checks are satisfied by the
  // names alone.
  f["Graphics/Characters/Hero.png"] = "";
  f["Graphics/Tilesets/World.png"] = "";
  f["Audio/BGM/Theme.ogg"] = "";
  return f;
}

// The project's files as the checks read them.
SnapshotSource sourceOver(const Files& files) {
  // The callbacks hold `files` by reference. The map must outlive the source, and edits made to it
  // later are seen by the next load.
  SnapshotSource source;
  // Names come back without the folder: "YAML/System.yaml" is listed as "System.yaml", the 5 being
  // the length of "YAML/".
  source.listYaml = [&files]() -> Result<std::vector<std::string>> {
    std::vector<std::string> names;
    for (const auto& [path, text] : files)
      if (path.rfind("YAML/", 0) == 0) names.push_back(path.substr(5));
    return names;
  };
  // Unlike the listings, `read` takes the whole path, and a path that is not there is an error
  // rather than an empty text.
  source.read = [&files](const std::string& path) -> Result<std::string> {
    auto it = files.find(path);
    if (it == files.end()) return fail("No such file or directory");
    return it->second;
  };
  // Only direct children are listed. "Graphics/System/TileB.png" gives "TileB.png" for
  // "Graphics/System" and nothing for "Graphics", since another slash follows the prefix. A folder
  // without files gives an empty list, not an error.
  source.list = [&files](const std::string& folder) -> Result<std::vector<std::string>> {
    std::vector<std::string> names;
    const std::string prefix = folder + "/";
    for (const auto& [path, text] : files)
      if (path.rfind(prefix, 0) == 0 && path.find('/', prefix.size()) == std::string::npos)
        names.push_back(path.substr(prefix.size()));
    return names;
  };
  // `listRtp` is left unset here; the test of the RTP folder assigns it itself.
  return source;
}

// Loads the files and runs the checks in one go. A temporary passed as `files` lives until the
// call returns, so the references inside the source stay good for the whole load.
std::vector<Finding> check(const Files& files, rpg::Engine engine = rpg::Engine::VxAce) {
  auto snapshot = loadSnapshot(engine, sourceOver(files), 2);
  EXPECT_TRUE(snapshot.ok()) << snapshot.error();
  // A failed load returns no findings, which alone would look like a healthy project. The
  // expectation above has already failed the test by then.
  return snapshot ? runChecks(*snapshot) : std::vector<Finding>{};
}

// Gives one line per finding, with its check, place and variables, so that a failed count shows
// what was found.
std::string describe(const std::vector<Finding>& findings) {
  std::string out;
  for (const Finding& f : findings) {
    out += f.check + " at " + f.location.file + " line " + std::to_string(f.location.line) + ":";
    for (const auto& [k, v] : f.variables) out += " " + k + "=" + v;
    out += "\n";
  }
  return out;
}

// The tests that start from this project rest on this one: a breakage can only be expected to give
// exactly one finding if the untouched project gives none.
TEST(ProjectChecks, TheHealthyProjectHasNoFinding) {
  const auto findings = check(healthyProject());
  EXPECT_TRUE(findings.empty()) << describe(findings);
}

// One change that breaks the project: `from` replaced by `to` in `file` (a
// new file when `from` is empty; the file removed when `to` is "-").
struct Breakage {
  const char* name;
  // `from` is matched at its first occurrence in the file, so it has to be long enough to hit the
  // intended place.
  std::string file, from, to;
  std::string check;
  int64_t line = 0;  // the line the finding is at, when it is in a list
};

// Works on a fresh copy each time, so the cases cannot influence one another.
Files broken(const Breakage& b) {
  Files files = healthyProject();
  // Removal is tested first because those cases have an empty `from` too. With the order turned
  // round, the file would be kept with "-" as its text.
  if (b.to == "-") {
    // Erasing must remove exactly one file, so a mistyped path fails here instead of testing an
    // unbroken project.
    EXPECT_EQ(files.erase(b.file), 1u) << b.name;
    return files;
  }
  if (b.from.empty()) {
    // This adds a file or overwrites the one that is there: Map002.yaml is new, while Items.yaml
    // loses its old contents.
    files[b.file] = b.to;
    return files;
  }
  // A wrong path would create an empty text here, in which `from` is not found, so the expectation
  // below reports it.
  std::string& text = files[b.file];
  const size_t at = text.find(b.from);
  EXPECT_NE(at, std::string::npos) << b.name << ": " << b.from;
  // The guard matters because replacing at npos throws and would end the test before the other
  // cases run.
  if (at != std::string::npos) text.replace(at, b.from.size(), b.to);
  return files;
}

// Each change is chosen to upset one check only. Pointing the page condition at switch 3 leaves
// Door used by command 121 and the common event, so no unused-switch warning joins the finding.
TEST(ProjectChecks, EachBreakageShowsItsOwnFindingAndNothingElse) {
  const std::string map = "YAML/Map001.yaml";
  const std::vector<Breakage> cases = {
      {"a character sheet that is not there", map, "character_name: Hero", "character_name: Ghost",
       "files.missing"},
      {"a name that leads out of its folder", map, "character_name: Hero",
       "character_name: ../../../etc/passwd", "files.missing"},
      {"a sheet found only under another case", map, "character_name: Hero", "character_name: hero",
       "files.case"},
      {"a tile sheet whose ending differs in case", "Graphics/Tilesets/World.png", "", "-", "files.missing"},
      {"a switch past the System's list", map, "switch1_id: 1", "switch1_id: 3", "refs.switch"},
      {"a variable range past the list", map, "[1, 1, 0, 0, 5]", "[1, 2, 0, 0, 5]", "refs.variable", 1},
      {"a transfer to a map that does not exist", map, "[0, 1, 4, 4, 2, 0]", "[0, 2, 4, 4, 2, 0]", "refs.map",
       2},
      {"a transfer outside the map", map, "[0, 1, 4, 4, 2, 0]", "[0, 1, 10, 4, 2, 0]", "refs.position", 2},
      {"the start outside the map", "YAML/System.yaml", "start_y: 1", "start_y: 8", "refs.position"},
      {"an event outside its map", map, "    y: 3", "    y: 30", "refs.event-position"},
      {"a self switch letter past D", map, "[B, 0]", "[E, 0]", "refs.self-switch", 3},
      {"an item past the list", map, "[1, 0, 0, 1]", "[2, 0, 0, 1]", "refs.item", 4},
      {"an item at an empty entry", "YAML/Items.yaml", "-\n- !ruby", "-\n-\n- !ruby", "refs.item", 4},
      {"a common event past the list", map, "c: 117, p: [1]", "c: 117, p: [7]", "refs.common-event", 5},
      {"an actor's class past the list", "YAML/Actors.yaml", "class_id: 1", "class_id: 4", "refs.class"},
      {"a branch without its end", map, "      - {i: 1, c: 412, p: []}\n", "", "structure.block", 8},
      {"a choice without its end", map, "      - {i: 0, c: 404, p: []}\n", "", "structure.block", 6},
      {"a loop without its end", map, "      - {i: 1, c: 413, p: []}\n", "", "structure.block", 17},
      {"a jump to a label that is not there", map, "c: 119, p: [Top]", "c: 119, p: [End]", "structure.label",
       12},
      {"a script entry without its file", "Scripts/0001_Main.rb", "", "-", "structure.script-missing"},
      {"a script file no entry names", "Scripts/0002_Extra.rb", "", "p 1\n", "structure.script-unlisted"},
      {"a map file the map list lacks", "YAML/Map002.yaml", "", "!ruby/object:RPG::Map\ntileset_id: 1\n",
       "structure.map-unlisted"},
      {"a listed map without its file", "YAML/MapInfos.yaml", "", "1: {name: Town}\n2: {name: Gone}\n",
       "structure.map-missing"},
      {"an event under another id", map, "    id: 1\n", "    id: 2\n", "structure.event-id"},
      {"a tileset that does not exist", map, "tileset_id: 1", "tileset_id: 3", "structure.tileset"},
      {"a file that is no YAML", "YAML/Items.yaml", "", "- [unclosed\n", "structure.unreadable"},
      {"an unnamed switch in use", "YAML/System.yaml", "- Lamp", "- ''", "warnings.unnamed-switch", 8},
      {"a named variable never used", "YAML/System.yaml", "- Gold\n", "- Gold\n- Spare\n",
       "warnings.unused-variable"},
      {"an autorun common event without its switch", "YAML/CommonEvents.yaml", "trigger: 0\n  switch_id: 1",
       "trigger: 1\n  switch_id: 0", "warnings.autorun-switch"},
  };
  for (const Breakage& b : cases) {
    const auto findings = check(broken(b));
    // The count is asserted before `findings[0]` is read. A wrong count ends the whole test, so
    // later cases are not reached.
    ASSERT_EQ(findings.size(), 1u) << b.name << "\n" << describe(findings);
    EXPECT_EQ(findings[0].check, b.check) << b.name;
    // The severity is compared with the registered kind of the check, so the table above need not
    // repeat it. The id has to be a known one, as the result is dereferenced.
    EXPECT_EQ(findings[0].severity, findCheckKind(b.check)->severity) << b.name;
    // A line of 0 means the case makes no claim about the line, not that the line must be 0.
    if (b.line) {
      EXPECT_EQ(findings[0].location.line, b.line) << b.name;
    }
  }
}

// A variable shown in a message, or a switch set from a script, is used even
// though no field names it.
TEST(ProjectChecks, MessagesAndScriptsUseWhatTheyName) {
  Files files = healthyProject();
  // The new entries go in after the existing ones, so no id shifts: Shown becomes variable 2 and,
  // in the next statement, Scripted becomes switch 3.
  files["YAML/System.yaml"].replace(files["YAML/System.yaml"].find("- Gold\n"), 7, "- Gold\n- Shown\n");
  files["YAML/System.yaml"].replace(files["YAML/System.yaml"].find("- Lamp\n"), 7, "- Lamp\n- Scripted\n");
  std::map<std::string, int> byCheck;
  // First without any use, to show that both names really are reported before the message and the
  // script mention them.
  for (const Finding& f : check(files)) byCheck[f.check]++;
  EXPECT_EQ(byCheck,
            (std::map<std::string, int>{{"warnings.unused-switch", 1}, {"warnings.unused-variable", 1}}));
  std::string& map = files["YAML/Map001.yaml"];
  // A replaced length of 0 makes this an insertion before command 121. The single quotes keep the
  // backslash as it is in YAML, so the message holds \V[2].
  map.replace(map.find("      - {i: 0, c: 121,"), 0,
              "      - {i: 0, c: 401, p: ['You have \\V[2] coins']}\n");
  // The script names switch 3 by its number, which is the id Scripted was given above.
  files["Scripts/0001_Main.rb"] = "$game_switches[3] = true\nrpg_main\n";
  const auto findings = check(files);
  EXPECT_TRUE(findings.empty()) << describe(findings);
}

TEST(ProjectChecks, FindingsSayWhereTheyAreAndWhatIsWrong) {
  Files files = healthyProject();
  // Only y changes, from 4 to 9. The map is 8 high, so its rows end at 7, while x = 4 stays inside
  // the width of 10.
  files["YAML/Map001.yaml"].replace(files["YAML/Map001.yaml"].find("[0, 1, 4, 4, 2, 0]"), 18,
                                    "[0, 1, 4, 9, 2, 0]");
  const auto findings = check(files);
  ASSERT_EQ(findings.size(), 1u) << describe(findings);
  const Location& at = findings[0].location;
  EXPECT_EQ(at.kind, Location::Kind::MapEvent);
  EXPECT_EQ(at.file, "YAML/Map001.yaml");
  EXPECT_EQ(at.map, 1);
  EXPECT_EQ(at.event, 1);
  EXPECT_EQ(at.page, 1);
  EXPECT_EQ(at.line, 2);
  // The lookup returns the key followed by its variables instead of a translated sentence, so the
  // expected texts below pin down which message is chosen and what is passed to it, independent of
  // any language.
  const rpg::TextLookup echo = [](std::string_view key, const rpg::TextVariables& vars) {
    std::string out(key);
    for (const auto& [k, v] : vars) out += " " + k + "=" + v;
    return out;
  };
  EXPECT_EQ(locationText(at, echo),
            "problems.location.map map=1, problems.location.event event=1, problems.location.page page=1, "
            "problems.location.line line=2");
  EXPECT_EQ(messageText(findings[0], echo),
            "problems.message.positionOutside height=8 map=1 width=10 x=4 y=9");
}

TEST(ProjectChecks, TheRtpFolderHoldsWhatTheProjectLacks) {
  Files files = healthyProject();
  // Only the map's event is changed to Actor1. The actor in Actors.yaml still uses Hero, whose
  // file exists, so one name is missing.
  files["YAML/Map001.yaml"].replace(files["YAML/Map001.yaml"].find("character_name: Hero"), 20,
                                    "character_name: Actor1");
  auto source = sourceOver(files);
  auto withoutRtp = loadSnapshot(rpg::Engine::VxAce, source, 1);
  ASSERT_TRUE(withoutRtp.ok());
  EXPECT_EQ(runChecks(*withoutRtp).size(), 1u);
  // Like `list`, this answers with bare file names, and only for the characters folder. The same
  // project is then loaded again, so the RTP listing is the only difference between the two
  // results.
  source.listRtp = [](const std::string& folder) -> Result<std::vector<std::string>> {
    if (folder == "Graphics/Characters") return std::vector<std::string>{"Actor1.png"};
    return std::vector<std::string>{};
  };
  auto withRtp = loadSnapshot(rpg::Engine::VxAce, source, 1);
  ASSERT_TRUE(withRtp.ok());
  EXPECT_TRUE(runChecks(*withRtp).empty()) << describe(runChecks(*withRtp));
}

TEST(ProjectChecks, OnlyRunsTheChecksNamedByIdOrFamily) {
  Files files = healthyProject();
  // Switch 9 gives one finding under "refs", and the sheet Nobody, replaced next, gives one under
  // "files".
  files["YAML/Map001.yaml"].replace(files["YAML/Map001.yaml"].find("switch1_id: 1"), 13, "switch1_id: 9");
  files["YAML/Map001.yaml"].replace(files["YAML/Map001.yaml"].find("character_name: Hero"), 20,
                                    "character_name: Nobody");
  auto snapshot = loadSnapshot(rpg::Engine::VxAce, sourceOver(files), 1);
  ASSERT_TRUE(snapshot.ok());
  EXPECT_EQ(runChecks(*snapshot).size(), 2u);
  // A bare family name selects all of its checks, a full id selects one, and several selectors add
  // up.
  EXPECT_EQ(runChecks(*snapshot, {{"refs"}}).size(), 1u);
  EXPECT_EQ(runChecks(*snapshot, {{"refs.switch"}}).size(), 1u);
  EXPECT_EQ(runChecks(*snapshot, {{"files.missing", "refs.switch"}}).size(), 2u);
  // A family that finds nothing gives an empty result even though the project has findings
  // elsewhere.
  EXPECT_TRUE(runChecks(*snapshot, {{"structure"}}).empty());
  EXPECT_TRUE(knownSelector("warnings"));
  // Selectors match whole parts of the name: "ref" is only the beginning of a family, and the next
  // one has a part too many.
  EXPECT_FALSE(knownSelector("ref"));
  EXPECT_FALSE(knownSelector("refs.switch.x"));
}

// Ranges are uses of every slot they cover, found past the list by their
// first id beyond it, and never gone through one by one: a hundred thousand
// rows each over billions of switches stay a hundred thousand uses.
TEST(ProjectChecks, RangesCoverTheirSlotsAndAreCheckedByTheirEnds) {
  Files files = healthyProject();
  std::string& system = files["YAML/System.yaml"];
  // Lamp stays switch 2, Bell becomes switch 3 and the unnamed entry becomes switch 4.
  system.replace(system.find("- Lamp\n"), 7, "- Lamp\n- Bell\n- ''\n");
  std::string& map = files["YAML/Map001.yaml"];
  // The closing bracket in the searched text matters: command 122 also begins with 1, 1, 0 but
  // goes on after it.
  map.replace(map.find("[1, 1, 0]"), 9, "[1, 4, 0]");
  std::map<std::string, int> byCheck;
  for (const Finding& f : check(files)) byCheck[f.check]++;
  // Switch 3 "Bell" is used by the range, switch 4 is used without a name.
  EXPECT_EQ(byCheck, (std::map<std::string, int>{{"warnings.unnamed-switch", 1}}));

  // The range 2 to 7 now runs past a list that ends at 4. It gives one finding for 5, its first id
  // beyond the end, and another for the unnamed switch 4, but none for 6 and 7.
  map.replace(map.find("[1, 4, 0]"), 9, "[2, 7, 0]");
  const auto past = check(files);
  ASSERT_EQ(past.size(), 2u) << describe(past);
  EXPECT_EQ(past[0].check, "refs.switch");
  EXPECT_EQ(past[0].variables.at("id"), "5");

  std::string rows;
  // The upper end of 4000000000 does not fit a signed 32-bit integer, so ids have to be held in
  // something wider.
  for (int i = 0; i < 100000; ++i) rows += "      - {i: 0, c: 121, p: [1, 4000000000, 0]}\n";
  map.replace(map.find("      - {i: 0, c: 121,"), 0, rows);
  const auto wide = check(files);
  byCheck.clear();
  for (const Finding& f : wide) byCheck[f.check]++;
  // One finding for each of the 100000 inserted rows, plus one for the range 2 to 7 that is still
  // there.
  EXPECT_EQ(byCheck["refs.switch"], 100001);
}

TEST(ProjectChecks, HostileValuesAreFindingsNotCrashes) {
  Files files = healthyProject();
  std::string& map = files["YAML/Map001.yaml"];
  // A name that is no UTF-8, a switch range of billions, ids of every kind
  // of wrong type, a list that is no list.
  map.replace(map.find("character_name: Hero"), 20, "character_name: !binary |-\n          /w==");
  // The range starts at Gold, which therefore stays used, and ends far past the list, so the
  // variable check reports it once.
  map.replace(map.find("[1, 1, 0, 0, 5]"), 15, "[1, 4000000000, 0, 0, 5]");
  // Text in place of an id, and a mapping in place of the parameters just below, are passed over
  // without a finding.
  map.replace(map.find("c: 117, p: [1]"), 14, "c: 117, p: [x]");
  map.replace(map.find("c: 126, p: [1, 0, 0, 1]"), 23, "c: 126, p: {a: 1}");
  // The first entry is a number instead of an empty slot, and each field of the second has the
  // wrong type.
  files["YAML/CommonEvents.yaml"] = "- 1\n- {list: 5, trigger: [], switch_id: a}\n";
  const auto findings = check(files);
  std::map<std::string, int> byCheck;
  for (const Finding& f : findings) byCheck[f.check]++;
  EXPECT_EQ(byCheck["files.missing"], 1) << describe(findings);
  EXPECT_EQ(byCheck["refs.variable"], 1) << describe(findings);
  // The two lookups above add their keys if they are missing, so a size of 2 here means that no
  // third check reported anything.
  EXPECT_EQ(byCheck.size(), 2u) << describe(findings);
}

// XP keeps its pictures, sounds and routes in places of its own.
TEST(ProjectChecks, XpNamesAreLookedUpWhereXpKeepsThem) {
  Files f;
  // Switch 1 has no name and nothing uses it, so it gives no warning.
  f["YAML/System.yaml"] =
      "!ruby/object:RPG::System\nswitches: [null, '']\nvariables: [null]\n"
      "windowskin_name: Blue\nstart_map_id: 1\nstart_x: 0\nstart_y: 0\n";
  f["YAML/MapInfos.yaml"] = "1: {name: A}\n";
  f["YAML/Tilesets.yaml"] =
      "- null\n- {id: 1, tileset_name: Town, autotile_names: [Water, ''], panorama_name: '',"
      " fog_name: '', battleback_name: ''}\n";
  // Walker appears only in the move route nested inside command 209, so its file is found missing
  // only if routes are gone through as well.
  f["YAML/Map001.yaml"] = R"(!ruby/object:RPG::Map
tileset_id: 1
width: 5
height: 5
events:
  1:
    id: 1
    x: 0
    y: 0
    pages:
    - graphic: {tile_id: 0, character_name: ''}
      list:
      - {i: 0, c: 209, p: [0, {list: [{code: 41, parameters: [Walker, 0, 2, 0]}, {code: 0, parameters: []}]}]}
      - {i: 0, c: 301, p: [1, false, false]}
      - {i: 0, c: 0, p: []}
)";
  f["YAML/Troops.yaml"] = "- null\n- {id: 1, members: [], pages: []}\n";
  f["Graphics/Windowskins/Blue.png"] = "";
  f["Graphics/Tilesets/Town.png"] = "";
  f["Graphics/Autotiles/Water.png"] = "";
  f["Graphics/Characters/Walker.png"] = "";
  // The untouched XP project comes first, so that the three findings below can be put down to the
  // three changes.
  EXPECT_TRUE(check(f, rpg::Engine::Xp).empty()) << describe(check(f, rpg::Engine::Xp));

  Files broken = f;
  // Taking the file away and adding it with a small w leaves a name that matches except for case,
  // which is another finding than a missing file.
  broken.erase("Graphics/Autotiles/Water.png");
  broken["Graphics/Autotiles/water.png"] = "";
  broken.erase("Graphics/Characters/Walker.png");
  broken["YAML/Map001.yaml"].replace(broken["YAML/Map001.yaml"].find("[1, false, false]"), 17,
                                     "[2, false, false]");
  const auto findings = check(broken, rpg::Engine::Xp);
  ASSERT_EQ(findings.size(), 3u) << describe(findings);
  // The order is checked too: findings from the map's event list come before the one from the
  // tileset.
  EXPECT_EQ(findings[0].check, "files.missing");  // the route's graphic, line 1
  EXPECT_EQ(findings[1].check, "refs.troop");     // the battle, line 2
  EXPECT_EQ(findings[2].check, "files.case");     // the tileset's autotile
}

// VX draws its maps from nine fixed sheets of Graphics/System, names faces
// in Show Text, and puts the actor first in Change HP (VX Ace a designation).
TEST(ProjectChecks, VxAndVxAceReadTheirOwnLayouts) {
  Files f;
  // Hp is used by the Change HP command of the map alone, where it is the operand, so it gives no
  // unused warning.
  f["YAML/System.yaml"] =
      "switches: [null]\nvariables: [null, Hp]\nstart_map_id: 1\nstart_x: 0\nstart_y: 0\n";
  f["YAML/MapInfos.yaml"] = "1: {name: A}\n";
  f["YAML/Actors.yaml"] = "- null\n- {id: 1, name: Ralph, class_id: 0, character_name: '', face_name: ''}\n";
  f["YAML/Map001.yaml"] = R"(width: 5
height: 5
events:
  1:
    id: 1
    x: 0
    y: 0
    pages:
    - list:
      - {i: 0, c: 101, p: [Ralph, 0, 0, 2]}
      - {i: 0, c: 311, p: [1, 0, 1, 1, false]}
      - {i: 0, c: 0, p: []}
)";
  // No Tilesets.yaml is needed in this layout, but each of these sheets has to be there: taking
  // away TileB alone gives a finding below.
  for (const char* sheet :
       {"TileA1", "TileA2", "TileA3", "TileA4", "TileA5", "TileB", "TileC", "TileD", "TileE"})
    f[std::string("Graphics/System/") + sheet + ".png"] = "";
  f["Graphics/Faces/Ralph.png"] = "";
  EXPECT_TRUE(check(f, rpg::Engine::Vx).empty()) << describe(check(f, rpg::Engine::Vx));

  Files broken = f;
  broken.erase("Graphics/System/TileB.png");
  // Actor 2 past the list, variable 1 as the operand: fine in VX's layout.
  broken["YAML/Map001.yaml"].replace(broken["YAML/Map001.yaml"].find("[1, 0, 1, 1, false]"), 19,
                                     "[2, 0, 1, 1, false]");
  std::map<std::string, int> byCheck;
  for (const Finding& finding : check(broken, rpg::Engine::Vx)) byCheck[finding.check]++;
  EXPECT_EQ(byCheck, (std::map<std::string, int>{{"files.missing", 1}, {"refs.actor", 1}}));

  // [1, 5, …]: VX reads actor 1 (there); VX Ace the actor in variable 5 (not there).
  Files both = f;
  // With Hp gone from the list, a reference to any variable is past its end. The command is
  // changed next so that VX no longer reads a variable from it.
  both["YAML/System.yaml"].replace(both["YAML/System.yaml"].find("[null, Hp]"), 10, "[null]");
  both["YAML/Map001.yaml"].replace(both["YAML/Map001.yaml"].find("[1, 0, 1, 1, false]"), 19,
                                   "[1, 5, 0, 0, 0, false]");
  EXPECT_TRUE(check(both, rpg::Engine::Vx).empty()) << describe(check(both, rpg::Engine::Vx));
  // The same files are now read as VX Ace, with an empty tileset list added.
  both["YAML/Tilesets.yaml"] = "- null\n";
  const auto ace = check(both, rpg::Engine::VxAce);
  ASSERT_EQ(ace.size(), 1u) << describe(ace);
  EXPECT_EQ(ace[0].check, "refs.variable");
}

}  // namespace

namespace {

// The plain value of a map as the window's documents read it, its tile table left out.
nlohmann::ordered_json documentPlain(const std::string& text) {
  // This is the reference side of the comparison: it parses the whole text, table included, and
  // only then drops "data".
  auto document = yaml::YamlDocument::parse(text);
  EXPECT_TRUE(document.ok()) << document.error();
  if (!document) return nullptr;
  nlohmann::ordered_json plain = yaml::toPlain(*document);
  // Erasing by key throws on anything that is not an object, hence the test first.
  if (plain.is_object()) plain.erase("data");
  return plain;
}

// Reading a map without its tile table gives what reading all of it gives:
// on every map of every fixture, and on hand-written layouts around the table.
TEST(ProjectChecks, AMapReadWithoutItsTileTableReadsAsTheWholeMap) {
  // The layouts put the table in the middle with a comment and a blank line after it, at the end,
  // and at the start. In the fourth its entries are indented no deeper than the key, which YAML
  // allows for a list, and in the fifth the table is on one line.
  std::vector<std::string> texts = {
      "width: 2\ndata: !ruby/object:Table\n  x: 2\n  data:\n  - 0000 0000\n# a comment\n\nevents: {}\n",
      "events: {}\ndata: !ruby/object:Table\n  x: 1\n  data:\n  - '0000'\n",
      "data: !ruby/object:Table\n  x: 1\nwidth: 3\n",
      "width: 2\ndata: !ruby/object:Table\n- a\n- b\nheight: 5\n",
      "width: 2\ndata: !ruby/object:Table {x: 1}\nheight: 5\n",
  };
  tavrel::test_support::TempDir dir;
  for (const char* fixture : {"xp-pancake", "vx-examplius", "vxace-srpg"}) {
    // Unpacking works on the project folder, so it is done on a copy and the shared fixtures stay
    // as they are.
    const std::filesystem::path copy = dir.path() / fixture;
    std::filesystem::copy(std::filesystem::path(TAVREL_FIXTURES_DIR) / fixture, copy,
                          std::filesystem::copy_options::recursive);
    ASSERT_TRUE(convert::unpackProject(copy).ok()) << fixture;
    for (const auto& entry : std::filesystem::directory_iterator(copy / "YAML"))
      if (isMapFile("YAML/" + entry.path().filename().string()))
        texts.push_back(tavrel::test_support::slurp(entry.path()));
  }
  // Guards against passing on the five hand-written texts alone, should the fixtures yield no
  // maps.
  ASSERT_GT(texts.size(), 50u);
  for (const std::string& text : texts) {
    auto plain = plainForChecks(text);
    ASSERT_TRUE(plain.ok()) << plain.error() << "\n" << text.substr(0, 200);
    EXPECT_EQ(*plain, documentPlain(text)) << text.substr(0, 200);
  }
}

}  // namespace
