// The three-way merge of project YAML on the fixtures' own files, edited on
// both sides by the test: each result reads back, packs, and Ruby's Marshal
// finds both sides' changes in the packed file; each conflict is reported
// and leaves ours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "convert/converter.h"
#include "model/document_layout.h"
#include "model/merge/yaml_merge.h"
#include "tests/support/ruby_marshal.h"
#include "tests/support/temp_files.h"
#include "yaml/document.h"

namespace tavrel::model::merge {
namespace {

namespace fs = std::filesystem;
using test_support::slurp;
using test_support::spit;
using yaml::YamlDocument;
using yaml::YamlNode;

// Loads the packed file with every class made up on first sight; instance
// variables read as methods; a Table answers its cells.
constexpr const char* kRubyPrelude = R"RUBY(
class Ivars
  def method_missing(name, *args)
    ivar = "@#{name}"
    instance_variable_defined?(ivar) ? instance_variable_get(ivar) : super
  end
  def respond_to_missing?(name, all = false) = instance_variable_defined?("@#{name}") || super
end
def define(name)
  name.split('::').inject(Object) do |mod, part|
    mod.const_defined?(part, false) ? mod.const_get(part, false) : mod.const_set(part, Class.new(Ivars))
  end
end
class Table
  def self._load(bytes) = allocate.tap { |t| t.instance_variable_set(:@bytes, bytes) }
  def cell(x, y, z)
    _, xs, ys = @bytes.unpack('l<3')
    @bytes[20 + 2 * (x + xs * (y + ys * z)), 2].unpack1('s<')
  end
end
%w[Tone Color Rect].each { |n| Object.const_set(n, Class.new { def self._load(s) = allocate }) }
data = begin
  Marshal.load(File.binread(ARGV[0]))
rescue ArgumentError => e
  raise unless e.message =~ /undefined class\/module (\S+)/
  define($1)
  retry
end
)RUBY";

// The prelude runs first and leaves the loaded file in `data`, so a case's script only has to
// print what it wants to compare.
std::string runRuby(const fs::path& dir, const std::string& script, const fs::path& data) {
  return test_support::runRubyWithPrelude(dir, kRubyPrelude, script, data);
}

using Edit = std::function<void(YamlNode& root)>;

// A wrong id is reported with its number before the null pointer is dereferenced. The test process
// would still crash after that, so the ids in the cases must exist in the fixtures.
YamlNode& event(YamlNode& root, int64_t id) {
  YamlNode* found = root.get("events")->getId(id);
  EXPECT_NE(found, nullptr) << "no event " << id;
  return *found;
}

void setName(YamlNode& node, const std::string& name) {
  node.set("name", YamlNode::makeString(name));
}

// A cell of the map's tile table: its row's text rewritten.
void setCell(YamlNode& root, int x, int y, int z, const std::string& hex) {
  // "data" occurs twice: the map's data is the table record, and that record has its own data, a
  // list of text rows.
  YamlNode* table = root.get("data");
  const int64_t height = *table->get("y")->asInt();
  YamlNode* rows = table->get("data");
  // The rows of all layers are stacked in one list, layer by layer, so z counts whole heights.
  // With a height of 15, for example, cell (16, 12, 2) is in row 2 * 15 + 12 = 42.
  const size_t r = size_t(z * height + y);
  std::string text = rows->item(r)->text();
  // A cell is four hex digits followed by one separator, so column x starts at x * 5: x = 3 at
  // character 15. Only the four digits are replaced, so hex must be exactly four characters long
  // or the later columns would shift.
  text.replace(size_t(x) * 5, 4, hex);
  rows->setItem(r, YamlNode::makeString(text));
}

// Returns a clone because the document that owns the parsed nodes is destroyed at the end of this
// function.
std::unique_ptr<YamlNode> parsed(const std::string& text) {
  auto doc = YamlDocument::parse(text);
  EXPECT_TRUE(doc.ok()) << doc.error();
  return doc->root()->clone();
}

// A copy of event `from` as a new event `id` named `name` at (x, 0), whose
// first page starts with `command` (pointing at `id` itself).
void addEvent(YamlNode& root, int64_t from, int64_t id, const std::string& name, int x, int code) {
  // Cloning a real event gives the new one every field the packer needs. The id is then written in
  // two places that must agree, the field inside the event and the key in the map of events.
  auto copy = event(root, from).clone();
  copy->set("id", YamlNode::makeInt(id));
  copy->set("x", YamlNode::makeInt(x));
  copy->set("y", YamlNode::makeInt(0));
  setName(*copy, name);
  // The command is put first so that the Ruby scripts can find it at list[0]. Its first parameter
  // is the event's own id, which shows whether references follow when the merge gives the event
  // another number.
  copy->get("pages")->item(0)->get("list")->insert(
      0, parsed("!ruby/object:RPG::EventCommand\ni: 0\nc: " + std::to_string(code) + "\np:\n- " +
                std::to_string(id) + "\n- 1\n- false\n"));
  root.get("events")->setId(id, std::move(copy));
}

// One merge and everything expected of it. Both edits start from the same base text, and the Ruby
// script then reads the packed result, so a case checks the meaning of the merge and not only its
// text.
struct MergeCase {
  const char* name;
  const char* project;  // fixture
  const char* file;     // under YAML/
  Edit ours, theirs;
  // Compared as a list, so both the number of conflicts and their order count. Empty means that
  // the merge must be free of conflicts.
  std::vector<std::string> conflicts;  // the conflicting values' paths
  // Only the new ids are listed; the ids they had before are covered by the hand-written test
  // further down.
  std::vector<int64_t> renumbered;     // theirs' new ids
  const char* ruby;                    // prints what the packed file holds
  const char* expected;
};

// The projects are unpacked once and shared by all cases, so whoever changes a file in the
// temporary directory must put it back before the next case.
class YamlMergeOnFixtures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test_support::TempDir;
    for (const char* project : {"vx-examplius", "vxace-srpg", "xp-pancake"}) {
      const fs::path root = dir_->path() / project;
      // Works on a copy, since unpacking and packing write into the project directory and the
      // fixtures must stay as they are.
      fs::copy(fs::path(TAVREL_FIXTURES_DIR) / project, root, fs::copy_options::recursive);
      auto unpacked = convert::unpackProject(root);
      ASSERT_TRUE(unpacked.ok()) << unpacked.error();
    }
  }
  // Deleting the TempDir here, once the last test has run, ends the life of the shared copies; the
  // pointer is reset so that nothing can use it afterwards.
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // Both sides go through the same parse and serialize as the real files, with the layout chosen
  // by the file name. The differences the merge sees are then those the edit made and not
  // differences of format.
  static std::string edited(const std::string& text, const Edit& edit, const std::string& file) {
    auto doc = YamlDocument::parse(text);
    EXPECT_TRUE(doc.ok()) << doc.error();
    edit(*doc->root());
    return serializeDocument(*doc, file);
  }

  static test_support::TempDir* dir_;
};
test_support::TempDir* YamlMergeOnFixtures::dir_ = nullptr;

const Edit kNothing = [](YamlNode&) {};

TEST_F(YamlMergeOnFixtures, MergesBothSidesAndReportsWhatConflicts) {
  // Each case ends by loading the packed file in Ruby, so without an interpreter the whole test is
  // skipped and not passed in part.
  if (std::system("ruby -e 'exit 0' >/dev/null 2>&1") != 0) GTEST_SKIP() << "ruby not installed";
  const MergeCase cases[] = {
      {"different events of one map",
       "vxace-srpg",
       "Map001.yaml",
       [](YamlNode& r) { setName(event(r, 3), "Ours"); },
       [](YamlNode& r) { setName(event(r, 16), "Theirs"); },
       {},
       {},
       "puts data.events[3].name, data.events[16].name",
       "Ours\nTheirs\n"},
      {"the same event's different pages",
       "vxace-srpg",
       "Map001.yaml",
       [](YamlNode& r) { event(r, 4).get("pages")->item(0)->set("trigger", YamlNode::makeInt(2)); },
       [](YamlNode& r) { event(r, 4).get("pages")->item(1)->set("move_speed", YamlNode::makeInt(5)); },
       {},
       {},
       "p data.events[4].pages[0].trigger, data.events[4].pages[1].move_speed",
       "2\n5\n"},
      {"the same value changed alike is taken once",
       "vxace-srpg",
       "Map001.yaml",
       [](YamlNode& r) { setName(event(r, 5), "Same"); },
       [](YamlNode& r) {
         // Both sides give event 5 the same name, which must count as agreement and not as a
         // conflict. Event 6 is changed on this side alone, so the result also differs from ours.
         setName(event(r, 5), "Same");
         setName(event(r, 6), "Theirs");
       },
       {},
       {},
       "puts data.events[5].name, data.events[6].name",
       "Same\nTheirs\n"},
      {"the same key of one page",
       "vxace-srpg",
       "Map001.yaml",
       [](YamlNode& r) { event(r, 4).get("pages")->item(0)->set("trigger", YamlNode::makeInt(2)); },
       [](YamlNode& r) { event(r, 4).get("pages")->item(0)->set("trigger", YamlNode::makeInt(3)); },
       {"events/4/pages[0]/trigger"},
       {},
       "p data.events[4].pages[0].trigger",
       "2\n"},
      {"different cells of the tile table",
       "vx-examplius",
       "Map001.yaml",
       [](YamlNode& r) { setCell(r, 0, 0, 0, "0801"); },
       [](YamlNode& r) {
         // This is in the same row as the cell ours changes, so the text of that row differs on
         // both sides. Only a merge that goes cell by cell can keep both: 0801 and 0802 read back
         // as 2049 and 2050.
         setCell(r, 1, 0, 0, "0802");
         // A cell in another column, row and layer checks the arithmetic of all three coordinates;
         // hex 0010 reads back as 16.
         setCell(r, 16, 12, 2, "0010");
       },
       {},
       {},
       "p data.data.cell(0, 0, 0), data.data.cell(1, 0, 0), data.data.cell(16, 12, 2)",
       "2049\n2050\n16\n"},
      {"the same cell",
       "vx-examplius",
       "Map001.yaml",
       [](YamlNode& r) { setCell(r, 3, 2, 1, "0801"); },
       [](YamlNode& r) {
         // Clashes with ours at the same cell, so ours stays: 2049, not 2050.
         setCell(r, 3, 2, 1, "0802");
         // The neighbour in the same row is changed only here and must still arrive, as 0803 or
         // 2051. A conflict in one cell does not hold back the rest of the row.
         setCell(r, 4, 2, 1, "0803");
       },
       {"data(x=3, y=2, z=1)"},
       {},
       "p data.data.cell(3, 2, 1), data.data.cell(4, 2, 1)",
       "2049\n2051\n"},
      {"two events added under one id (VX)",
       "vx-examplius",
       "Map001.yaml",
       [](YamlNode& r) { addEvent(r, 5, 20, "Ours new", 1, 212); },
       [](YamlNode& r) {
         // Both sides add an event 20 with different contents. Neither may be lost, so ours keeps
         // 20 and this one becomes 21, in its key, its id field and the command that points at
         // itself.
         addEvent(r, 5, 20, "Theirs new", 2, 212);
         // Theirs' own event pointing at the new one follows it.
         event(r, 11).get("pages")->item(0)->get("list")->insert(
             0, parsed("!ruby/object:RPG::EventCommand\ni: 0\nc: 213\np:\n- 20\n- 1\n- false\n"));
       },
       {},
       {21},
       "e = data.events\n"
       "puts e[20].name, e[20].id, e[20].pages[0].list[0].parameters[0]\n"
       "puts e[21].name, e[21].id, e[21].pages[0].list[0].parameters[0], "
       "e[11].pages[0].list[0].parameters[0]\n",
       "Ours new\n20\n20\nTheirs new\n21\n21\n21\n"},
      {"two events added under one id (XP)",
       "xp-pancake",
       "Map001.yaml",
       [](YamlNode& r) { addEvent(r, 1, 2, "Ours new", 1, 207); },
       [](YamlNode& r) { addEvent(r, 1, 2, "Theirs new", 2, 207); },
       {},
       {3},
       "e = data.events\nputs e[2].name, e[3].name, e[3].id, e[3].pages[0].list[0].parameters[0]\n",
       "Ours new\nTheirs new\n3\n3\n"},
      {"entries of Actors.yaml side by side",
       "vx-examplius",
       "Actors.yaml",
       [](YamlNode& r) { setName(*r.item(1), "Ours"); },
       [](YamlNode& r) { setName(*r.item(2), "Theirs"); },
       {},
       {},
       "puts data[1].name, data[2].name, data.size",
       "Ours\nTheirs\n16\n"},
      {"an actor added on one side, another changed on the other",
       "vxace-srpg",
       "Actors.yaml",
       [](YamlNode& r) { setName(*r.item(1), "Ours"); },
       [](YamlNode& r) {
         auto actor = r.item(r.size() - 1)->clone();
         // Entries are addressed by index, so the new id is the size of the list before the
         // append, which is the index the entry is about to get. The script checks this from the
         // other end, as last.id == size - 1.
         actor->set("id", YamlNode::makeInt(int64_t(r.size())));
         setName(*actor, "Added");
         r.append(std::move(actor));
       },
       {},
       {},
       "puts data[1].name, data.last.name, data.last.id == data.size - 1",
       "Ours\nAdded\ntrue\n"},
      {"one side deletes the event the other changed",
       "vxace-srpg",
       "Map001.yaml",
       [](YamlNode& r) {
         // Theirs renames this event, so deleting it is a conflict. Ours is kept, and here that
         // means the event stays deleted.
         r.get("events")->removeId(7);
         // Theirs did not touch event 8, so its deletion is a change on one side only and goes
         // through without a conflict.
         r.get("events")->removeId(8);
       },
       [](YamlNode& r) {
         setName(event(r, 7), "Changed");
         // A change away from the conflict, to show that theirs is still merged in everywhere
         // else.
         setName(event(r, 9), "Theirs");
       },
       {"events/7"},
       {},
       "p data.events.key?(7), data.events.key?(8)\nputs data.events[9].name",
       "false\nfalse\nTheirs\n"},
      {"one side deletes an event the other left",
       "vxace-srpg",
       "Map001.yaml",
       [](YamlNode& r) { setName(event(r, 3), "Ours"); },
       [](YamlNode& r) { r.get("events")->removeId(10); },
       {},
       {},
       "p data.events.key?(10)\nputs data.events[3].name",
       "false\nOurs\n"},
      {"map tree moves",
       "xp-pancake",
       "MapInfos.yaml",
       [](YamlNode& r) { r.getId(2)->set("parent_id", YamlNode::makeInt(1)); },
       [](YamlNode& r) {
         // Ours moves map 2 and theirs map 3, so the two parent_id changes belong to different
         // entries and both are taken.
         r.getId(3)->set("parent_id", YamlNode::makeInt(1));
         r.getId(3)->set("order", YamlNode::makeInt(9));
       },
       {},
       {},
       "p data[2].parent_id, data[3].parent_id, data[3].order",
       "1\n1\n9\n"},
      {"one map moved to two places",
       "xp-pancake",
       "MapInfos.yaml",
       [](YamlNode& r) { r.getId(3)->set("parent_id", YamlNode::makeInt(1)); },
       [](YamlNode& r) { r.getId(3)->set("parent_id", YamlNode::makeInt(2)); },
       {"3/parent_id"},
       {},
       "p data[3].parent_id",
       "1\n"},
      {"switch renames",
       "vxace-srpg",
       "System.yaml",
       [](YamlNode& r) { r.get("switches")->setItem(1, YamlNode::makeString("Ours")); },
       [](YamlNode& r) {
         r.get("switches")->setItem(2, YamlNode::makeString("Theirs"));
         // Switches and variables are separate lists, so item 1 here has nothing to do with the
         // switch 1 that ours renames.
         r.get("variables")->setItem(1, YamlNode::makeString("Count"));
       },
       {},
       {},
       "puts data.switches[1], data.switches[2], data.variables[1]",
       "Ours\nTheirs\nCount\n"},
      {"one switch renamed twice",
       "vxace-srpg",
       "System.yaml",
       [](YamlNode& r) { r.get("switches")->setItem(3, YamlNode::makeString("Ours")); },
       [](YamlNode& r) { r.get("switches")->setItem(3, YamlNode::makeString("Theirs")); },
       {"switches[3]"},
       {},
       "puts data.switches[3]",
       "Ours\n"},
      {"common events by id",
       "vxace-srpg",
       "CommonEvents.yaml",
       [](YamlNode& r) { setName(*r.item(1), "Ours"); },
       [](YamlNode& r) { setName(*r.item(2), "Theirs"); },
       {},
       {},
       "puts data[1].name, data[2].name",
       "Ours\nTheirs\n"},
      {"the scripts manifest: a rename and a move",
       "vxace-srpg",
       "Scripts.yaml",
       [](YamlNode& r) { setName(*r.item(1), "Ours"); },
       [](YamlNode& r) {
         // The third script moves to the end.
         auto moved = r.item(2)->clone();
         // The clone must be taken before this line, as removing the item ends its place in the
         // list. The later scripts move up one, so "Sound" is found at index 2 while "Vocab" is
         // last.
         r.removeAt(2);
         r.append(std::move(moved));
       },
       {},
       {},
       "puts data[1][1], data[2][1], data.last[1]",
       "Ours\nSound\nVocab\n"},
      {"the scripts manifest moved on both sides",
       "vxace-srpg",
       "Scripts.yaml",
       [](YamlNode& r) { r.insert(0, r.removeAt(3)); },
       [](YamlNode& r) { r.append(r.removeAt(2)); },
       {"(order)"},
       {},
       "puts data[0][1]",
       "Sound\n"},
      {"a side that changed nothing",
       "vx-examplius",
       "Troops.yaml",
       [](YamlNode& r) { setName(*r.item(1), "Ours"); },
       kNothing,
       {},
       {},
       "puts data[1].name",
       "Ours\n"},
  };
  // The order is tied to the index computed from the project name below: VX, VX Ace, XP. A new
  // fixture needs its place in both.
  const char* extension[] = {"rvdata", "rvdata2", "rxdata"};
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = dir_->path() / c.project;
    const fs::path yamlPath = root / "YAML" / c.file;
    // Read afresh for each case, so it depends on the case before having put the file back.
    const std::string base = slurp(yamlPath);
    const std::string ours = edited(base, c.ours, c.file), theirs = edited(base, c.theirs, c.file);
    auto merged = mergeYaml(base, ours, theirs, c.file);
    ASSERT_TRUE(merged.ok()) << merged.error();
    std::vector<std::string> paths;
    for (const auto& conflict : merged->conflicts) paths.push_back(conflict.path);
    // On a mismatch the full report is printed, which shows the three values behind each path and
    // not just the paths.
    EXPECT_EQ(paths, c.conflicts) << conflictReport(c.file, *merged);
    std::vector<int64_t> renumbered;
    for (const auto& r : merged->renumbered) renumbered.push_back(r.to);
    EXPECT_EQ(renumbered, c.renumbered);
    ASSERT_TRUE(YamlDocument::parse(merged->text).ok());

    // The merged text takes the place of the project's own file, so that it is packed by the same
    // route as any other YAML file.
    spit(yamlPath, merged->text);
    const std::string name = fs::path(c.file).stem().string();
    auto packed = convert::packProject(root, name);
    ASSERT_TRUE(packed.ok()) << packed.error();
    // The layout unpack writes: unpacking the packed file gives the merged
    // text back (the scripts manifest names its files anew by position).
    if (name != "Scripts") {
      // Unpacking writes the YAML anew from the packed file. Equality here is byte for byte, so
      // the merge must produce not only the right values but also the layout that unpacking
      // writes.
      auto unpacked = convert::unpackProject(root);
      ASSERT_TRUE(unpacked.ok()) << unpacked.error();
      EXPECT_EQ(slurp(yamlPath), merged->text);
    }
    const std::string project = c.project;
    // The packed file's extension depends on the engine, for example Map001.rvdata for VX and
    // Map001.rxdata for XP.
    const char* ext = extension[project == "vx-examplius" ? 0 : project == "vxace-srpg" ? 1 : 2];
    EXPECT_EQ(runRuby(dir_->path(), c.ruby, root / "Data" / (name + "." + ext)), c.expected);
    // The next case starts from the fixture's own data again.
    spit(yamlPath, base);
    // The packed file has to go back as well as the text. A later case on this project unpacks it
    // again, and a stale packed file would bring the merged values of this case back into the
    // YAML.
    ASSERT_TRUE(convert::packProject(root, name).ok());
  }
}

// What a conflict report says: the path, then ours, theirs and base.
TEST(YamlMerge, ConflictReportNamesEachValueWithAllThreeSides) {
  // The two sides clash over name, while only theirs changes note. The merged record therefore
  // mixes both: our name, with their note x, inside one entry.
  const std::string base = "- \n- !ruby/object:RPG::Actor\n  id: 1\n  name: Base\n  note: ''\n";
  const std::string ours = "- \n- !ruby/object:RPG::Actor\n  id: 1\n  name: Ours\n  note: ''\n";
  const std::string theirs = "- \n- !ruby/object:RPG::Actor\n  id: 1\n  name: Theirs\n  note: x\n";
  auto merged = mergeYaml(base, ours, theirs, "Actors.yaml");
  ASSERT_TRUE(merged.ok());
  EXPECT_EQ(merged->text, "- \n- !ruby/object:RPG::Actor\n  id: 1\n  name: Ours\n  note: x\n");
  // The path names the entry by its id, [id=1], and not by its place in the list. The note was
  // merged and so does not appear in the report.
  EXPECT_EQ(conflictReport("YAML/Actors.yaml", *merged),
            "# Conflicts merging YAML/Actors.yaml: our value was kept for each of these.\n"
            "\n[id=1]/name\n  ours:   \"Ours\"\n  theirs: \"Theirs\"\n  base:   \"Base\"\n");
}

TEST(YamlMerge, SidesThatAgreeKeepTheirBytesAndBadYamlIsRefused) {
  // The odd spacing and the comment would not survive being parsed and written out again, so they
  // show that the text is passed through untouched.
  const std::string base = "a: 1\n", changed = "a:   2   # kept as written\n";
  // The three calls cover a change on their side only, on ours only, and the same on both. In each
  // there is just one text that can be the answer, so no node needs to be merged.
  EXPECT_EQ(mergeYaml(base, base, changed, "X.yaml")->text, changed);
  EXPECT_EQ(mergeYaml(base, changed, base, "X.yaml")->text, changed);
  EXPECT_EQ(mergeYaml(base, changed, changed, "X.yaml")->text, changed);
  // A file both sides added (git's base is empty) is one value: ours stays.
  auto added = mergeYaml("", "a: 1\n", "a: 2\n", "X.yaml");
  ASSERT_TRUE(added.ok()) << added.error();
  EXPECT_EQ(added->text, "a: 1\n");
  // With an empty base there is nothing to tell which side changed what, so the file is treated as
  // a single value: one conflict, not one for each key.
  ASSERT_EQ(added->conflicts.size(), 1u);
  EXPECT_EQ(added->conflicts[0].path, "(the whole file)");
  EXPECT_EQ(added->conflicts[0].base, "(none)");
  // The list is never closed, so theirs cannot be parsed. The error must say which of the three
  // texts it was, and no partial result is returned.
  auto bad = mergeYaml(base, "a: 3\n", "a: [\n", "X.yaml");
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().find("their version"), std::string::npos) << bad.error();
}

// Lists of plain values by index, resized on one side; a mapping key added on
// both sides differently; a value holding a shared reference is not copied.
TEST(YamlMerge, ListsResizeOnOneSideAndSharedReferencesStayOut) {
  // In a plain list the index is an item's only identity. Cutting an item the other side left
  // alone is taken, as in the second row; cutting one the other side changed is a conflict, as in
  // the third. When both sides append, equal items are shared, so b against b and c gives both
  // with no conflict, while b against c keeps our b. Anchored values are refused whole: in the
  // last two rows both y and its partner count, which makes two conflicts each.
  const struct {
    const char* base;
    const char* ours;
    const char* theirs;
    const char* merged;
    size_t conflicts;
  } cases[] = {
      {"s:\n- a\n- b\n", "s:\n- A\n- b\n", "s:\n- a\n- b\n- c\n", "s:\n- A\n- b\n- c\n", 0},
      {"s:\n- a\n- b\n- c\n", "s:\n- a\n- B\n- c\n", "s:\n- a\n- b\n", "s:\n- a\n- B\n", 0},
      {"s:\n- a\n- b\n- c\n", "s:\n- a\n- b\n- C\n", "s:\n- a\n- b\n", "s:\n- a\n- b\n- C\n", 1},
      {"s:\n- a\n", "s:\n- a\n- b\n", "s:\n- a\n- c\n", "s:\n- a\n- b\n", 1},
      {"s:\n- a\n", "s:\n- a\n- b\n", "s:\n- a\n- b\n- c\n", "s:\n- a\n- b\n- c\n", 0},
      {"s:\n- a\n", "s:\n- A\n- b\n- x\n", "s:\n- a\n- c\n", "s:\n- A\n- b\n- x\n", 1},
      {"s:\n- a\n- b\n- c\n", "s:\n- a\n", "s:\n- a\n- b\n", "s:\n- a\n", 1},
      {"m: {}\n", "m:\n  k: 1\n", "m:\n  k: 2\n", "m:\n  k: 1\n", 1},
      {"x: 1\ny: 1\n", "x: 2\ny: 1\n", "x: 1\ny: &a [1]\nz: *a\n", "x: 2\ny: 1\n", 2},
      {"x: &a [1]\ny: *a\nz: 1\n", "x: &a [1]\ny: *a\nz: 2\n", "x: [3]\ny: [1]\nz: 1\n",
       "x: &a [1]\ny: *a\nz: 2\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.theirs);
    auto merged = mergeYaml(c.base, c.ours, c.theirs, "X.yaml");
    ASSERT_TRUE(merged.ok()) << merged.error();
    // Checked for the rows with conflicts as well: the text must then be valid and hold our value,
    // with no conflict markers in it.
    EXPECT_EQ(merged->text, c.merged);
    EXPECT_EQ(merged->conflicts.size(), c.conflicts) << conflictReport("X.yaml", *merged);
  }
}

}  // namespace
}  // namespace tavrel::model::merge

namespace tavrel::model::merge {
namespace {

// A VX map of events written as unpack writes them; `events` are the lines
// under `events:`.
std::string vxMap(const std::string& events) {
  // Without events the map needs an explicit {}, since a bare "events:" would be null in YAML and
  // not an empty mapping. The results are compared as text, so the spacing here must match what
  // the merge writes.
  return "!ruby/object:RPG::Map\nparallax_name: ''\nevents:" +
         (events.empty() ? std::string(" {}\n") : "\n" + events) + "width: 1\n";
}

// The id goes in twice, as the key and as the field, since the two have to agree. The name is
// inserted as it is, so a caller who wants an empty one must pass the quotes. commands must be
// lines built by command(), whose indentation fits under list.
std::string vxEvent(int id, const std::string& name, const std::string& commands) {
  return "  " + std::to_string(id) + ": !ruby/object:RPG::Event\n    id: " + std::to_string(id) +
         "\n    name: " + name + "\n    pages:\n    - !ruby/object:RPG::Event::Page\n      list:\n" +
         commands;
}

// Parameters are raw YAML: "3" becomes a number and "[]" an empty list, while text that needs
// quotes must bring its own. No parameters at all is written as an inline [], the form the
// serializer uses for an empty list.
std::string command(int code, const std::vector<std::string>& parameters) {
  std::string text =
      "      - !ruby/object:RPG::EventCommand\n        i: 0\n        c: " + std::to_string(code) +
      "\n        p:";
  if (parameters.empty()) return text + " []\n";
  for (const std::string& p : parameters) text += "\n        - " + p;
  return text + "\n";
}

// Theirs' new events 3 and 4 (a wide event's ghost) collide with ours': they
// become 5 and 6, and theirs' references follow: the exchange target of Set
// Event Location, Show Animation, the ghost's master. Ours' own are left.
TEST(YamlMerge, TheirsCollidingEventsTakeFreeIdsAndTheirReferencesFollow) {
  // The base has event 1 only, so 3 and 4 are new on both sides. That makes them separate events
  // that happen to share a number, not one event changed twice.
  const std::string base = vxMap(vxEvent(1, "Old", command(0, {})));
  const std::string ours =
      vxMap(vxEvent(1, "Old", command(0, {})) + vxEvent(3, "Mine", command(212, {"3", "1", "false"})) +
            vxEvent(4, "Mine too", command(0, {})));
  // References sit in three kinds of place: in event 1, which keeps its own number, inside the new
  // events themselves, and within the text of a comment command. All of them have to follow the
  // new numbers.
  const std::string theirs =
      vxMap(vxEvent(1, "Old", command(203, {"3", "2", "4", "0", "0"})) +
            vxEvent(3, "Wide", command(212, {"3", "1", "false"}) + command(205, {"4", "[]"})) +
            vxEvent(4, "''", command(108, {"'@wide_ghost: master=3, offset=1,0'"})));
  auto merged = mergeYaml(base, ours, theirs, "Map001.yaml");
  ASSERT_TRUE(merged.ok()) << merged.error();
  EXPECT_TRUE(merged->conflicts.empty()) << conflictReport("Map001.yaml", *merged);
  // Ids up to 4 are in use, so theirs' 3 and 4 become 5 and 6, in the order of their old ids.
  ASSERT_EQ(merged->renumbered.size(), 2u);
  EXPECT_EQ(merged->renumbered[0].from, 3);
  EXPECT_EQ(merged->renumbered[0].to, 5);
  EXPECT_EQ(merged->renumbered[0].name, "Wide");
  EXPECT_EQ(merged->renumbered[1].to, 6);
  // Only numbers that mean an event change. In event 1's command 203 the parameters 3, 2, 4 become
  // 5, 2, 6, with the 2 left alone, and in the comment master=3 becomes master=5 while the offset
  // stays 1,0. Our event 3 still points at 3, since that is its own number.
  EXPECT_EQ(
      merged->text,
      vxMap(vxEvent(1, "Old", command(203, {"5", "2", "6", "0", "0"})) +
            vxEvent(3, "Mine", command(212, {"3", "1", "false"})) + vxEvent(4, "Mine too", command(0, {})) +
            vxEvent(5, "Wide", command(212, {"5", "1", "false"}) + command(205, {"6", "[]"})) +
            vxEvent(6, "''", command(108, {"'@wide_ghost: master=5, offset=1,0'"}))));
}

}  // namespace
}  // namespace tavrel::model::merge
