// The structured values of the database (learnings, actions, drops,
// equipment, rank tables, id sets, troop pages), new, copied, cleared and cut
// entries: edited through the model, packed, and read back by Ruby's Marshal
// with the engine's classes.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "convert/converter.h"
#include "model/command_list_edit.h"
#include "model/document_layout.h"
#include "model/list_document.h"
#include "model/project_documents.h"
#include "rpg/class_keys.h"
#include "rpg/event_command.h"
#include "tests/support/ruby_marshal.h"
#include "tests/support/temp_files.h"
#include "ui/database/model/database_edits.h"
#include "ui/database/model/database_lists.h"
#include "ui/database/model/entry_actions.h"
#include "ui/database/model/troop_pages.h"
#include "yaml/plain.h"

namespace {

namespace fs = std::filesystem;
using namespace tavrel;
using namespace tavrel::ui::database;
using rpg::Engine;

// Serves the documents from the unpacked folder by paths relative to root. Saving goes through
// write(), so the packer, which reads the same folder, sees a change only after a save.
class DiskStore : public model::FileStore {
 public:
  explicit DiskStore(fs::path root) : root_(std::move(root)) {}
  Result<std::string> read(const std::string& path) override {
    if (!fs::exists(root_ / path)) return fail("no " + path);
    return test_support::slurp(root_ / path);
  }
  Status write(const std::string& path, std::string_view content) override {
    test_support::spit(root_ / path, content);
    return {};
  }

 private:
  fs::path root_;
};

// A list of numbers as Ruby's inspect prints it.
std::string inspect(const Json& list) {
  // Ruby puts a space after each comma and dump() does not: the ids 2 and 4 give "[2, 4]" here but
  // "[2,4]" there. An empty list gives "[]".
  std::string s = "[";
  for (size_t i = 0; i < list.size(); ++i) s += (i ? ", " : "") + list[i].dump();
  return s + "]";
}

struct Project {
  const char* name;
  Engine engine;
  const char* ext;
};

// A fixture project copied and unpacked, its documents open through the model.
class Unpacked {
 public:
  // EXPECT and not ASSERT, because gtest's fatal checks return from the function and can't be used
  // in a constructor. The documents are created last, once the YAML files exist.
  explicit Unpacked(const Project& p) : project_(p), root_(tmp_.path() / p.name), store_(root_) {
    fs::copy(fs::path(TAVREL_FIXTURES_DIR) / p.name, root_, fs::copy_options::recursive);
    auto unpacked = convert::unpackProject(root_);
    EXPECT_TRUE(unpacked.ok()) << unpacked.error();
    docs_ = std::make_unique<model::ProjectDocuments>(&store_, model::emitOptionsForFile);
  }
  static std::string file(const std::string& section) { return "YAML/" + section + ".yaml"; }

  // The section's document, with at least `count` entries (the XP fixture's
  // database is empty: its entries are made as the Add button makes them).
  const yaml::YamlDocument& open(const std::string& section, int count = 1) {
    auto opened = docs_->open(file(section));
    EXPECT_TRUE(opened.ok()) << opened.error();
    const yaml::YamlDocument* doc = docs_->find(file(section));
    // An empty list becomes one with just the null at index 0, so that the first entry added gets
    // id 1. The document is looked up again after the reload instead of keeping the old pointer.
    if (!doc->root() || doc->root()->size() == 0) {
      EXPECT_TRUE(docs_->reload(file(section), "- null\n").ok());
      doc = docs_->find(file(section));
    }
    EntryActions actions(file(section), section, project_.engine);
    // Adds entries until the highest id reaches count; a longer list is left alone. The break
    // matters: if add() gives nothing, the maximum would not grow and the loop would not end.
    while (entryMaximum(*docs_->find(file(section))) < count) {
      auto add = actions.add(*docs_->find(file(section)));
      EXPECT_TRUE(add);
      if (!add) break;
      EXPECT_TRUE(docs_->apply(std::move(*add)).ok());
    }
    // The reference is to the live document, which later edits change. Callers that need the
    // earlier state take a copy, by serialize() or entry().
    return *docs_->find(file(section));
  }
  // An object without an id reads as -1 and is passed over. An unknown id gives a null value.
  Json entry(const std::string& section, int64_t id) {
    for (const Json& e : yaml::toPlain(*docs_->find(file(section))))
      if (e.is_object() && e.value("id", int64_t{-1}) == id) return e;
    return {};
  }
  // An empty edit counts as a failure here, so tests that expect "nothing to do" call the edit
  // functions directly. The fatal checks leave only this function; the calling test runs on.
  void apply(std::optional<model::Edit> edit) {
    ASSERT_TRUE(edit);
    ASSERT_TRUE(docs_->apply(std::move(*edit)).ok());
  }
  // Sets `fields` on entry `id` as the form does, and checks that nothing
  // else of the file changed.
  void set(const std::string& section, int64_t id, const Json& fields) {
    // A plain copy from before the edit, against which the whole file is compared afterwards.
    const Json before = yaml::toPlain(*docs_->find(file(section)));
    DatabaseEdits edits(file(section), section, project_.engine);
    apply(edits.edit(*docs_->find(file(section)), id, fields, ms_ += 1000));
    Json after = yaml::toPlain(*docs_->find(file(section)));
    ASSERT_EQ(after.size(), before.size());
    // Other entries must be equal as they stand. In the edited one each field is checked and then
    // put back to its old value, or erased if it was not there; what remains must equal the entry
    // from before. A key changed or added on the side therefore shows up.
    for (size_t i = 0; i < after.size(); ++i) {
      if (!after[i].is_object() || after[i].value("id", int64_t{-1}) != id) {
        EXPECT_EQ(after[i], before[i]) << "entry at " << i;
        continue;
      }
      for (auto it = fields.begin(); it != fields.end(); ++it) {
        EXPECT_EQ(after[i][it.key()], it.value()) << it.key();
        if (before[i].contains(it.key()))
          after[i][it.key()] = before[i][it.key()];
        else
          after[i].erase(it.key());
      }
      EXPECT_EQ(after[i], before[i]) << "only the fields set";
    }
  }
  // Saves and packs the section; what the Ruby script printed.
  std::string ruby(const std::string& section, const std::string& script) {
    // Packing reads the files on disk, so the edits have to be saved first or Ruby would see the
    // old values.
    EXPECT_TRUE(docs_->save(file(section)).ok());
    auto packed = convert::packProject(root_, section);
    EXPECT_TRUE(packed.ok()) << packed.error();
    // Tables read as their cells here (x, y, z, then the values).
    static const std::string kTable =
        "class Table; attr_reader :cells; def self._load(s) t = allocate; "
        "t.instance_variable_set(:@cells, s.unpack('l5s*')); t end; end\n";
    // The shared script lists Table among the classes it stubs. Replacing the 9 characters of
    // "%w[Table " takes it off that list and puts the class above in front, so the cells can be
    // read. If the shared script loses that text, replace() throws.
    std::string prelude(test_support::kRubyLoadDataFile);
    prelude.replace(prelude.find("%w[Table "), 9, kTable + "%w[");
    // The stream is a temporary that closes at the end of this statement, so the script is
    // complete on disk before Ruby starts. It joins the loader, the iv helper for reading an
    // instance variable, and the test's own lines.
    std::ofstream(tmp_.path() / "lists.rb")
        << prelude << "def iv(o, k) o.instance_variable_get(\"@#{k}\") end\n"
        << script;
    // Error output is merged into the normal output, so a Ruby exception appears in the failed
    // comparison of the test.
    const std::string command = "ruby '" + (tmp_.path() / "lists.rb").string() + "' '" +
                                (root_ / "Data" / (section + "." + project_.ext)).string() + "' 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      // A script that prints the right lines and then fails must not pass, so a bad exit status
      // adds text of its own.
      if (pclose(p) != 0) out += "(ruby failed)";
    }
    return out;
  }
  model::ProjectDocuments& docs() { return *docs_; }
  const fs::path& root() const { return root_; }

 private:
  Project project_;
  // Has to stay ahead of root_ and store_: members are initialized in the order they are declared,
  // and root_ is built from this path, store_ from root_.
  test_support::TempDir tmp_;
  fs::path root_;
  DiskStore store_;
  std::unique_ptr<model::ProjectDocuments> docs_;
  // The time given to the next edit, moved on by 1000 for each set().
  int64_t ms_ = 0;
};

class DatabaseLists : public ::testing::TestWithParam<Project> {};

TEST_P(DatabaseLists, ClassLearningsAndRanksPackWithTheirClasses) {
  const Project p = GetParam();
  Unpacked project(p);
  project.open("Classes");
  const Json before = project.entry("Classes", 1);
  // Entries already there are kept and a new one goes last. The helpers return a changed copy and
  // leave their argument alone, so each result has to be assigned.
  Json learnings = withElementAdded(before.value("learnings", Json::array()),
                                    newListElement(StructuredList::Learnings, p.engine));
  learnings = withElementField(learnings, learnings.size() - 1, "level", 7);
  learnings = withElementField(learnings, learnings.size() - 1, "skill_id", 3);
  Json fields{{"learnings", learnings}};
  // In this test VX Ace classes have no rank tables to edit, so both the fields and the Ruby lines
  // for them depend on this.
  const bool ranks = p.engine != Engine::VxAce;
  if (ranks) {
    fields["element_ranks"] = withTableCell(before["element_ranks"], 2, 1);
    fields["state_ranks"] = withTableCell(before["state_ranks"], 1, 6);
  }
  project.set("Classes", 1, fields);
  // Lists the old learnings as well as the new one, so an entry that lost its class or its numbers
  // when the list was written again fails too.
  std::string expected = "RPG::Class\n";
  for (const Json& l : learnings)
    expected += "RPG::Class::Learning " + std::to_string(l["level"].get<int64_t>()) + " " +
                std::to_string(l["skill_id"].get<int64_t>()) + "\n";
  std::string script =
      "e = map[1]\nputs e.class\niv(e, :learnings).each { |l| puts \"#{l.class} #{iv(l, :level)} "
      "#{iv(l, :skill_id)}\" }\n";
  if (ranks) {
    // A packed table starts with five header numbers, so cell n is at index 5 + n. Element 2 was
    // set to 1 and state 1 to 6, which gives the last two expected lines.
    script +=
        "puts iv(e, :element_ranks).class, iv(e, :element_ranks).cells[5 + 2], "
        "iv(e, :state_ranks).cells[5 + 1]\n";
    expected += "Table\n1\n6\n";
  }
  EXPECT_EQ(project.ruby("Classes", script), expected);
}

TEST_P(DatabaseLists, EnemyActionsAndDropsPackWithTheirClasses) {
  const Project p = GetParam();
  Unpacked project(p);
  project.open("Enemies");
  const Json before = project.entry("Enemies", 1);
  // The new action goes behind the old ones, and their ratings are all printed, joined by spaces,
  // in file order.
  Json actions = withElementAdded(before.value("actions", Json::array()),
                                  newListElement(StructuredList::EnemyActions, p.engine));
  actions = withElementField(actions, actions.size() - 1, "rating", 9);
  Json fields{{"actions", actions}};
  std::string script =
      "e = map[1]\nputs e.class\nputs iv(e, :actions).map { |a| \"#{a.class}:#{iv(a, :rating)}\" }.join(' "
      "')\n";
  std::string expected = "RPG::Enemy\n";
  for (size_t i = 0; i < actions.size(); ++i)
    expected += std::string(i ? " " : "") +
                "RPG::Enemy::Action:" + std::to_string(actions[i]["rating"].get<int64_t>());
  expected += "\n";
  if (p.engine == Engine::VxAce) {
    // VX Ace keeps its drops in a list, and this edits the first element in place. The values 2, 3
    // and 4 differ from each other, so two swapped keys would show.
    Json drops = withElementField(before["drop_items"], 0, "kind", 2);
    drops = withElementField(drops, 0, "data_id", 3);
    drops = withElementField(drops, 0, "denominator", 4);
    fields["drop_items"] = drops;
    script +=
        "d = iv(e, :drop_items)[0]\nputs \"#{d.class} #{iv(d, :kind)} #{iv(d, :data_id)} #{iv(d, "
        ":denominator)}\"\n";
    expected += "RPG::Enemy::DropItem 2 3 4\n";
  } else if (p.engine == Engine::Vx) {
    // VX has a separate object per drop. Its arguments are kind 2, id 3 and denominator 5; for
    // kind 2 the id is stored as weapon_id, which is where the Ruby line reads it and where
    // vxDropId() finds it again.
    fields["drop_item1"] = withVxDrop(before["drop_item1"], 2, 3, 5);
    EXPECT_EQ(vxDropId(fields["drop_item1"]), 3);
    script +=
        "d = iv(e, :drop_item1)\nputs \"#{d.class} #{iv(d, :kind)} #{iv(d, :weapon_id)} #{iv(d, "
        ":denominator)}\"\n";
    expected += "RPG::Enemy::DropItem 2 3 5\n";
  } else {
    // XP keeps its treasure in plain keys.
    fields["weapon_id"] = 3;
    fields["treasure_prob"] = 40;
    script += "puts \"#{iv(e, :weapon_id)} #{iv(e, :treasure_prob)}\"\n";
    expected += "3 40\n";
  }
  if (p.engine != Engine::VxAce) {
    fields["element_ranks"] = withTableCell(before["element_ranks"], 3, 5);
    script += "puts iv(e, :element_ranks).cells[5 + 3]\n";
    expected += "5\n";
  }
  // The fields gathered above go in as a single edit, and one Ruby run then prints them in the
  // order the expected text was built.
  project.set("Enemies", 1, fields);
  EXPECT_EQ(project.ruby("Enemies", script), expected);
}

TEST_P(DatabaseLists, EquipmentSetsAndStateRulesPackAsTheEngineReadsThem) {
  const Project p = GetParam();
  Unpacked project(p);
  project.open("Armors");
  project.open("Actors");
  project.open("States");
  const Json armor = project.entry("Armors", 1);
  std::string script = "a = map[1]\n", expected;
  if (p.engine == Engine::VxAce) {
    project.set("Armors", 1, {{"etype_id", 3}, {"atype_id", 2}});
    script += "puts \"#{a.class} #{iv(a, :etype_id)} #{iv(a, :atype_id)}\"\n";
    expected = "RPG::Armor 3 2\n";
  } else {
    // The same kind of set has a different key in XP and VX.
    const std::string key = p.engine == Engine::Xp ? "guard_element_set" : "element_set";
    // Id 4 is added before 2 to show that the order of adding is no obstacle. The expected text is
    // made from the resulting set, so ids the armor had before are included.
    const Json set = withSetId(withSetId(armor[key], 4, true), 2, true);
    EXPECT_TRUE(setHas(set, 2) && setHas(set, 4));
    EXPECT_FALSE(setHas(withSetId(set, 4, false), 4));
    project.set("Armors", 1, {{key, set}});
    script += "puts \"#{a.class} #{iv(a, :" + key + ").inspect}\"\n";
    expected = "RPG::Armor " + inspect(set) + "\n";
  }
  // The cards are compared by key and order, each followed by a space. VX Ace has none for armor,
  // so the string is empty.
  std::string names;
  for (const RankCard& c : rankCards("Armors", p.engine)) names += std::string(c.key) + " ";
  EXPECT_EQ(names, p.engine == Engine::Xp   ? "guard_element_set guard_state_set "
                   : p.engine == Engine::Vx ? "element_set state_set "
                                            : "");
  EXPECT_EQ(project.ruby("Armors", script), expected);

  if (p.engine == Engine::VxAce) {
    const Json actor = project.entry("Actors", 1);
    // Puts 2 into slot 1 of the equipment and leaves the other slots. The expected list is built
    // by the same helper, so what is tested is the way through YAML and Marshal.
    project.set("Actors", 1, {{"equips", withNumberAt(actor["equips"], kEquipSlots, 1, 2)}});
    EXPECT_EQ(project.ruby("Actors", "puts iv(map[1], :equips).inspect\n"),
              inspect(withNumberAt(actor["equips"], kEquipSlots, 1, 2)) + "\n");
    project.set("States", 1, {{"auto_removal_timing", 2}, {"min_turns", 3}, {"message1", "is poisoned!"}});
    EXPECT_EQ(project.ruby("States",
                           "s = map[1]\nputs \"#{s.class} #{iv(s, :auto_removal_timing)} "
                           "#{iv(s, :min_turns)} #{iv(s, :message1).force_encoding('UTF-8')}\"\n"),
              "RPG::State 2 3 is poisoned!\n");
  } else {
    // The value is one the engine offers: the XP list of restrictions is shorter than the one for
    // VX.
    project.set("States", 1, {{"restriction", p.engine == Engine::Xp ? 1 : 5}});
    EXPECT_EQ(project.ruby("States", "puts \"#{map[1].class} #{iv(map[1], :restriction)}\"\n"),
              std::string("RPG::State ") + (p.engine == Engine::Xp ? "1" : "5") + "\n");
  }
}

TEST_P(DatabaseLists, UnchangedStructuredValuesRecordNothing) {
  const Project p = GetParam();
  Unpacked project(p);
  for (const char* section : {"Classes", "Enemies", "Troops", "Actors"}) {
    SCOPED_TRACE(section);
    const std::string text = project.open(section).serialize();
    const Json e = project.entry(section, 1);
    DatabaseEdits edits(Unpacked::file(section), section, p.engine);
    // The keys of the three engines together; an entry has only some of them, and the rest are
    // skipped.
    for (const char* key : {"learnings", "actions", "drop_items", "drop_item1", "element_ranks",
                            "state_ranks", "pages", "members", "equips"}) {
      if (!e.contains(key)) continue;
      Json same = e[key];
      // The helpers rebuild a value equal to the one read.
      if (same.is_array() && !same.empty() && same[0].is_object() && same[0].contains("rating"))
        same = withElementField(same, 0, "rating", same[0]["rating"]);
      if (same.is_object() && same.contains("data")) {
        // Writes the last cell with the value just read from it. This has to give the same hex
        // text, or opening a rank card and choosing the same rank would count as a change.
        const auto cells = tableCells(same);
        ASSERT_TRUE(cells && !cells->empty());
        same = withTableCell(same, cells->size() - 1, cells->back());
      }
      EXPECT_EQ(same, e[key]) << key;
      // An equal value must give no edit, which keeps the history free of empty steps. The text
      // compared below shows that the document itself was left alone as well.
      EXPECT_FALSE(edits.edit(*project.docs().find(Unpacked::file(section)), 1, Json{{key, same}}, 0)) << key;
    }
    EXPECT_EQ(project.docs().find(Unpacked::file(section))->serialize(), text);
  }
}

TEST_P(DatabaseLists, EntriesAreAddedCopiedClearedAndCutAsOneStepEach) {
  const Project p = GetParam();
  Unpacked project(p);
  // Each engine takes another section, so the entry actions meet simple records as well as ones
  // with nested objects without running every pair.
  const std::string section = p.engine == Engine::Xp   ? "Items"
                              : p.engine == Engine::Vx ? "Enemies"
                                                       : "Classes";
  const std::string cls = "RPG::" + std::string(section == "Items"     ? "Item"
                                                : section == "Enemies" ? "Enemy"
                                                                       : "Class");
  project.open(section, 3);
  EntryActions cut(Unpacked::file(section), section, p.engine);
  // open() only fills a list up, so a longer one is cut here and each engine starts with three
  // entries. The test is needed because changeMaximum() gives no edit for the size the list
  // already has.
  if (entryMaximum(*project.docs().find(Unpacked::file(section))) > 3)
    project.apply(cut.changeMaximum(*project.docs().find(Unpacked::file(section)), 3));
  // Names are set because the count of entries lost by a cut looks only at named ones, and to tell
  // the entries apart below.
  project.set(section, 2, {{"name", "Second"}});
  project.set(section, 3, {{"name", "Third"}});
  EntryActions actions(Unpacked::file(section), section, p.engine);
  auto& docs = project.docs();
  const std::string file = Unpacked::file(section);
  // This is 3 here, so the copy made next gets id 4.
  const int64_t count = entryMaximum(*docs.find(file));

  // Duplicate 2: the copy comes last with the next id, its objects in their classes.
  project.apply(actions.duplicate(*docs.find(file), 2));
  Json copy = project.entry(section, count + 1);
  EXPECT_EQ(copy.value("name", ""), "Second");
  // Clear 2: an empty record that keeps its id; 3 keeps its place.
  project.apply(actions.clear(*docs.find(file), 2));
  EXPECT_EQ(project.entry(section, 2), defaultRecord(section, p.engine, 2, project.entry(section, 2)));
  EXPECT_EQ(project.entry(section, 3).value("name", ""), "Third");
  EXPECT_FALSE(actions.clear(*docs.find(file), 2)) << "cleared already";
  // Each was one step: undo brings entry 2 back, then removes the copy.
  ASSERT_TRUE(docs.undo().ok());
  EXPECT_EQ(project.entry(section, 2).value("name", ""), "Second");
  ASSERT_TRUE(docs.undo().ok());
  EXPECT_EQ(entryMaximum(*docs.find(file)), count);
  // Two redos bring back the copy and the cleared entry 2, the state that the cuts below start
  // from.
  ASSERT_TRUE(docs.redo().ok());
  ASSERT_TRUE(docs.redo().ok());

  // Down to 2 cuts one named entry (Third) and the copy (also named).
  auto entries = model::listEntries(*docs.find(file));
  ASSERT_TRUE(entries.ok());
  // Beyond 2 lie entry 3, "Third", and entry 4, the copy named "Second". Nothing lies beyond 4.
  EXPECT_EQ(namedEntriesBeyond(*entries, 2), 2u);
  EXPECT_EQ(namedEntriesBeyond(*entries, 4), 0u);
  project.apply(actions.changeMaximum(*docs.find(file), 2));
  EXPECT_EQ(entryMaximum(*docs.find(file)), 2);
  // And up to 5: three empty records with their ids.
  project.apply(actions.changeMaximum(*docs.find(file), 5));
  EXPECT_EQ(entryMaximum(*docs.find(file)), 5);
  // Each of these gives no edit: the size it already has, zero, and one more than the engine's
  // limit.
  EXPECT_FALSE(actions.changeMaximum(*docs.find(file), 5));
  EXPECT_FALSE(actions.changeMaximum(*docs.find(file), 0));
  EXPECT_FALSE(actions.changeMaximum(*docs.find(file), maximumLimit(p.engine) + 1));
  // The sixth entry. The Ruby script looks at index 6 to see which classes the objects in a new
  // record were packed with.
  project.apply(actions.add(*docs.find(file)));

  // First the size and the nil at index 0, then class, id and name of each entry. For entry 6 the
  // script prints the class of each RPG or Table object; wrapping the value in a list and
  // flattening it treats single objects and lists alike.
  const std::string got = project.ruby(
      section,
      "puts map.size, map[0].inspect\nmap.compact.each { |e| puts \"#{e.class} #{iv(e, :id)} "
      "#{iv(e, :name).force_encoding('UTF-8')}\" }\n"
      "e = map[6]\nlines = []\ne.instance_variables.each { |k| v = e.instance_variable_get(k); "
      "[v].flatten.each { |x| lines << \"#{k} #{x.class}\" if x.class.name.start_with?('RPG', 'Table') } }\n"
      "puts lines.sort\n");
  // Seven items: the nil and six entries.
  std::string expected = "7\nnil\n";
  for (int id = 1; id <= 6; ++id) {
    Json e = project.entry(section, id);
    expected += cls + " " + std::to_string(id) + " " + e.value("name", "") + "\n";
  }
  // The new record's objects, by the engine's classes.
  const Json fresh = defaultRecord(section, p.engine, 6);
  std::vector<std::string> lines;
  // Builds the same lines from the engine's class tables. A key with a member class gives one
  // line; a key with an element class gives one per element, so an empty list gives none.
  for (auto it = fresh.begin(); it != fresh.end(); ++it) {
    const std::string_view member = rpg::memberClass(p.engine, cls, it.key());
    const std::string_view element = rpg::elementClass(p.engine, cls, it.key());
    if (!member.empty()) lines.push_back("@" + it.key() + " " + std::string(member));
    if (!element.empty())
      for (size_t i = 0; i < it->size(); ++i) lines.push_back("@" + it.key() + " " + std::string(element));
  }
  // Ruby sorts its lines too, so the order in which the instance variables were written doesn't
  // matter.
  std::sort(lines.begin(), lines.end());
  for (const std::string& l : lines) expected += l + "\n";
  EXPECT_EQ(got, expected);
}

TEST_P(DatabaseLists, TroopPagesAndTheirCommandsPackAsTheEngineReadsThem) {
  const Project p = GetParam();
  Unpacked project(p);
  const std::string file = Unpacked::file("Troops");
  const yaml::YamlDocument& doc = project.open("Troops");
  (void)doc;
  const Json troop = project.entry("Troops", 1);
  Json pages = withPageAdded(troop["pages"], p.engine);
  // The changes go to the last page, the one just added, and leave the troop's own pages as they
  // are.
  pages = withPageCondition(pages, pages.size() - 1, "turn_valid", true);
  pages = withPageCondition(pages, pages.size() - 1, "turn_b", 2);
  pages = withPageSpan(pages, pages.size() - 1, 1);
  // Removing the only page returns the list unchanged, so a troop keeps at least one.
  EXPECT_EQ(withPageRemoved(Json::array({newTroopPage(p.engine)}), 0).size(), 1u) << "the last page stays";
  project.set("Troops", 1, {{"pages", pages}});
  const size_t last = pages.size() - 1;

  // A Set Move Route on the new page, through the command list's own edit.
  const int64_t code = rpg::setMoveRouteCode(p.engine);
  rpg::EventCommand route;
  route.code = code;
  // A route needs a list of its own, closed by a command with code 0. VX Ace has one key more,
  // wait, which is added below.
  route.parameters =
      Json::array({-1, Json{{"repeat", false},
                            {"skippable", false},
                            {"list", Json::array({Json{{"code", 0}, {"parameters", Json::array()}}})}}});
  if (p.engine == Engine::VxAce) route.parameters[1]["wait"] = false;
  std::vector<rpg::EventCommand> commands{route, rpg::endCommand()};
  // The troop's slot in the list.
  size_t slot = 0;
  // The path for the command edit needs the place in the list, not the id, so the entry with id 1
  // is searched for. The null at index 0 is no mapping and is passed over before its id is asked
  // for.
  const yaml::YamlNode* root = project.docs().find(file)->root();
  for (size_t i = 0; i < root->size(); ++i)
    if (root->item(i)->isMapping() && root->item(i)->get("id")->asInt() == 1) slot = i;
  // The path leads from the troop through pages and the last page to its command list. This edit
  // works on the document's nodes, unlike set(), which sends plain values.
  auto edit = model::commandListEdit(*project.docs().find(file), file,
                                     {model::PathStep::at(slot), model::PathStep::byKey("pages"),
                                      model::PathStep::at(last), model::PathStep::byKey("list")},
                                     "RPG::Troop::Page", commands, p.engine, "Edit commands");
  project.apply(std::move(edit));
  // A later edit of the page's condition writes the pages from plain values
  // again: the route keeps its class.
  project.set(
      "Troops", 1,
      {{"pages", withPageCondition(project.entry("Troops", 1)["pages"], last, "switch_valid", true)}});

  const std::string got = project.ruby(
      "Troops",
      "pg = iv(map[1], :pages).last\nc = iv(pg, :condition)\nputs \"#{pg.class} #{c.class} #{iv(pg, :span)} "
      "#{iv(c, :turn_valid)} #{iv(c, :turn_b)} #{iv(c, :switch_valid)}\"\n"
      "iv(pg, :list).each { |x| puts \"#{x.class} #{iv(x, :code)} #{iv(x, "
      ":parameters).map(&:class).join(',')}\" }\n"
      "puts iv(map[1], :pages).size\n");
  // The move route must be an RPG::MoveRoute object and not a plain hash, even after the pages
  // were written a second time. The end command has no parameters, so its line ends in a space.
  EXPECT_EQ(got, "RPG::Troop::Page RPG::Troop::Page::Condition 1 true 2 true\nRPG::EventCommand " +
                     std::to_string(code) + " Integer,RPG::MoveRoute\nRPG::EventCommand 0 \n" +
                     std::to_string(pages.size()) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Engines, DatabaseLists,
                         ::testing::Values(Project{"xp-pancake", Engine::Xp, "rxdata"},
                                           Project{"vx-examplius", Engine::Vx, "rvdata"},
                                           Project{"vxace-srpg", Engine::VxAce, "rvdata2"}),
                         [](const auto& info) { return std::string(rpg::engineName(info.param.engine)); });

TEST(DatabaseListsValues, RankTablesReadAndWriteTheirHexCells) {
  // The cells are 16-bit numbers in hex, four digits each, and signed: ffff reads as -1.
  const Json table{{"x", 3}, {"y", 1}, {"z", 1}, {"data", Json::array({"0000 0003 ffff"})}};
  EXPECT_EQ(tableCells(table), (std::vector<int64_t>{0, 3, -1}));
  EXPECT_EQ(withTableCell(table, 1, 6)["data"], Json::array({"0000 0006 ffff"}));
  // Grown: new ids at rank C, the size follows.
  const Json grown = withTableCell(table, 4, 1);
  // The table had cells 0 to 2. Writing cell 4 makes it five long; cell 3, which nobody set, gets
  // 3, the rank C, and cell 4 gets the 1.
  EXPECT_EQ(grown["x"], 5);
  EXPECT_EQ(grown["data"], Json::array({"0000 0003 ffff 0003 0001"}));
  // A table of another form is not read as cells, and never rewritten.
  const Json twoRows{{"x", 2}, {"y", 2}, {"z", 1}, {"data", Json::array({"0001 0002", "0003 0004"})}};
  const Json shortRow{{"x", 4}, {"y", 1}, {"z", 1}, {"data", Json::array({"0001 0002"})}};
  // In order: no table, a cell of five digits, a cell that is not hex, a row that is no string,
  // two rows, and a row with two cells where x says four.
  for (const Json& bad :
       {Json(nullptr), Json{{"data", Json::array({"00000"})}}, Json{{"data", Json::array({"00g0"})}},
        Json{{"data", Json::array({1})}}, twoRows, shortRow}) {
    EXPECT_FALSE(tableCells(bad)) << bad.dump();
    // A table that can't be read as cells comes back exactly as it was, so a choice in the form
    // can't destroy it. The null is left out, as there is no table to preserve.
    if (bad.is_object()) {
      EXPECT_EQ(withTableCell(bad, 1, 6), bad) << bad.dump();
    }
  }
  // Ranks count from 1 to 6 as A to F; a number outside that range shows "?".
  EXPECT_EQ(rankLetter(1), "A");
  EXPECT_EQ(rankLetter(6), "F");
  EXPECT_EQ(rankLetter(0), "?");
}

TEST(DatabaseListsValues, EachEngineHasItsOwnActionColumnsAndRestrictions) {
  // Joins the column keys in their order, each followed by a space, so one comparison covers the
  // set of columns and their order.
  auto keys = [](Engine e) {
    std::string s;
    for (const ListColumn& c : listColumns(StructuredList::EnemyActions, e)) s += std::string(c.key) + " ";
    return s;
  };
  // XP has a column for each kind of condition, where the other two use one type and two
  // parameters. VX Ace also drops kind and basic and names a skill directly.
  EXPECT_EQ(keys(Engine::Xp),
            "kind basic skill_id condition_turn_a condition_turn_b condition_hp condition_level "
            "condition_switch_id rating ");
  EXPECT_EQ(keys(Engine::Vx), "kind basic skill_id condition_type condition_param1 condition_param2 rating ");
  EXPECT_EQ(keys(Engine::VxAce), "skill_id condition_type condition_param1 condition_param2 rating ");
  // Every column's key is in the element the engine adds, and no other.
  for (Engine e : {Engine::Xp, Engine::Vx, Engine::VxAce})
    for (StructuredList l : {StructuredList::Learnings, StructuredList::EnemyActions})
      for (const ListColumn& c : listColumns(l, e))
        EXPECT_TRUE(newListElement(l, e).contains(std::string(c.key)));
  EXPECT_EQ(listChoices(ListChoice::Restriction, Engine::Xp).size(), 5u);
  EXPECT_EQ(listChoices(ListChoice::Restriction, Engine::Vx).size(), 6u);
  EXPECT_EQ(listChoices(ListChoice::Restriction, Engine::VxAce).size(), 5u);
  // An empty key says that the engine has no such list: in VX the drops are separate objects, not
  // elements of one.
  EXPECT_EQ(structuredKey(StructuredList::DropItems, Engine::Vx), "");
  // The page condition of XP has no turn ending.
  for (Engine e : {Engine::Xp, Engine::Vx, Engine::VxAce}) {
    const Json page = newTroopPage(e);
    for (const PageConditionField& f : pageConditionFields(e))
      EXPECT_TRUE(page["condition"].contains(std::string(f.key))) << f.key;
    EXPECT_EQ(page["condition"].contains("turn_ending"), e != Engine::Xp);
  }
}

TEST(DatabaseListsValues, StructuredKeysAreNoOtherProperties) {
  for (const auto& [section, engine] :
       {std::pair{"Armors", Engine::VxAce}, std::pair{"States", Engine::VxAce},
        std::pair{"States", Engine::Xp}, std::pair{"Enemies", Engine::VxAce},
        std::pair{"Actors", Engine::VxAce}}) {
    // A default record holds the keys the engine reads, so a structured key that nobody took out
    // of the other properties would surface here.
    Json entry = defaultRecord(section, engine, 1);
    entry["custom_flag"] = 3;  // a key of the project's own scripts stays offered
    std::string others;
    // Each key is followed by a space and searched for with it, so that "eva" does not match a
    // longer key that merely begins that way.
    for (const OtherProperty& o : otherProperties(section, entry)) others += o.key + " ";
    EXPECT_NE(others.find("custom_flag "), std::string::npos);
    for (const char* key : {"atype_id", "etype_id", "auto_removal_timing", "min_turns", "steps_to_remove",
                            "shock_release_prob", "hit_rate", "eva", "offset_by_opposite", "drop_items"})
      EXPECT_EQ(others.find(std::string(key) + " "), std::string::npos)
          << key << " in " << section << " " << rpg::engineName(engine);
  }
}

TEST(DatabaseListsValues, DefaultRecordsHaveOnlyTheKeysTheEngineReads) {
  for (Engine e : {Engine::Xp, Engine::Vx, Engine::VxAce})
    for (const char* section : {"Actors", "Classes", "Skills", "Items", "Weapons", "Armors", "Enemies",
                                "Troops", "States", "Animations", "Tilesets"}) {
      const std::string_view cls = sectionClass(section, e);
      if (e == Engine::Vx && std::string(section) == "Tilesets") continue;  // VX has no tileset file
      // Id 4 instead of 1 shows that the record takes the id it is given.
      const Json r = defaultRecord(section, e, 4);
      EXPECT_EQ(r["id"], 4);
      EXPECT_EQ(r["name"], "");
      // This loop and the next check both directions, so record and class must have exactly the
      // same keys. A key added to one of them has to be added to the other, or the test names the
      // one that is missing.
      for (auto it = r.begin(); it != r.end(); ++it)
        EXPECT_TRUE(rpg::classHasKey(e, cls, it.key()))
            << rpg::engineName(e) << " " << section << " " << it.key();
      // And every key it reads.
      for (std::string_view k : rpg::classKeys(e, cls))
        EXPECT_TRUE(r.contains(std::string(k))) << rpg::engineName(e) << " " << section << " lacks " << k;
    }
}

}  // namespace
