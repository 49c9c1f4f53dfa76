// Every database section of every fixture project: one field of each card of
// the first entry edited through the form rules, saved through the project
// model, packed, and read back by Ruby's Marshal with the engine's classes.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "convert/converter.h"
#include "model/document_layout.h"
#include "model/project_documents.h"
#include "rpg/class_keys.h"
#include "tests/support/ruby_marshal.h"
#include "tests/support/temp_files.h"
#include "ui/database/model/database_edits.h"
#include "ui/database/model/database_fields.h"
#include "yaml/plain.h"

namespace {

namespace fs = std::filesystem;
using namespace tavrel;
using namespace tavrel::ui::database;
using rpg::Engine;

// Lets the documents read and write the unpacked project on disk. Paths are relative to the root,
// the same folder the converter packs from, so a save made through the model is what packProject
// then finds.
class DiskStore : public model::FileStore {
 public:
  explicit DiskStore(fs::path root) : root_(std::move(root)) {}
  Result<std::string> read(const std::string& path) override {
    // A missing file becomes a failed Result, which the caller can print.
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

// The top-level items of a list file, as text.
std::vector<std::string> topItems(const std::string& text) {
  // Splits before each "- " at the start of a line; nested lists are indented and stay inside
  // their item. The newline goes with the item it ends: "- null\n- a\n" gives "- null\n" and "-
  // a\n". Empty text gives no items.
  std::vector<std::string> items;
  size_t start = 0;
  while (start < text.size()) {
    size_t next = text.find("\n- ", start);
    size_t end = next == std::string::npos ? text.size() : next + 1;
    items.push_back(text.substr(start, end - start));
    start = end;
  }
  return items;
}

// A new value for a field, different from what it shows.
Json editedValue(const FormField& f, const Json& entry, Engine engine) {
  // The result must differ from the present value, since an edit that changes nothing may come
  // back empty and the test asserts that it got one.
  switch (f.kind) {
    case FieldKind::Integer: {
      const int64_t now = integerValue(f, entry);
      // With a minimum of 0, a field at 0 becomes 1 and a field at 1 becomes 2. The range has to
      // reach at least two above its minimum.
      return now == f.min + 1 ? f.min + 2 : f.min + 1;
    }
    case FieldKind::Choice: {
      const auto list = choices(f.choices, engine);
      const int64_t now = integerValue(f, entry);
      // Takes the last choice, or the first if the last is already set, so a list needs two
      // different values for this to be a change.
      return list.back().value == now ? list.front().value : list.back().value;
    }
    case FieldKind::Check:
      // A missing key counts as unchecked, so its edit is true.
      return !(entry.contains(std::string(f.key)) && entry[std::string(f.key)] == true);
    case FieldKind::Text:
      return "Edited text";
    case FieldKind::Asset:
      return "Edited_Asset";
  }
  return {};
}

// The name is both the fixture's folder and the folder made in the temporary directory; ext is the
// ending of the engine's data files, without the dot.
struct Project {
  const char* name;
  Engine engine;
  const char* ext;
};

class DatabaseFixtures : public ::testing::TestWithParam<Project> {};

TEST_P(DatabaseFixtures, EverySectionEditsSavesAndPacksWithTheEngineClasses) {
  const Project p = GetParam();
  test_support::TempDir tmp;
  const fs::path root = tmp.path() / p.name;
  // Works on a copy, because unpacking, saving and packing all write into the project.
  fs::copy(fs::path(TAVREL_FIXTURES_DIR) / p.name, root, fs::copy_options::recursive);
  auto unpacked = convert::unpackProject(root);
  ASSERT_TRUE(unpacked.ok()) << unpacked.error();
  DiskStore store(root);
  model::ProjectDocuments docs(&store, model::emitOptionsForFile);
  int sections = 0;
  for (const char* section : {"Actors", "Classes", "Skills", "Items", "Weapons", "Armors", "Enemies",
                              "Troops", "States", "Animations", "Tilesets"}) {
    SCOPED_TRACE(section);
    const std::string file = std::string("YAML/") + section + ".yaml";
    // An engine may lack a section, as VX has no tileset file. The count at the end keeps this
    // from skipping too much: eleven sections are listed and ten must have run.
    if (!fs::exists(root / file)) continue;
    const std::string className(sectionClass(section, p.engine));
    auto opened = docs.open(file);
    ASSERT_TRUE(opened.ok()) << opened.error();
    Json plain = yaml::toPlain(**opened);
    // Points into plain, so it has to be set again whenever plain is assigned, as the branch for
    // an empty project does.
    const Json* first = nullptr;
    for (const Json& e : plain)
      if (e.is_object() && e.contains("id")) {
        first = &e;
        break;
      }
    if (!first) {
      // A project without entries here (the engine's new project): one bare
      // entry, as the engine's editor leaves a blank slot.
      ASSERT_TRUE(docs.reload(file, "- null\n- !ruby/object:" + className + "\n  id: 1\n  name: ''\n").ok());
      ASSERT_TRUE(docs.save(file).ok());
      plain = yaml::toPlain(*docs.find(file));
      first = &plain[1];
    }
    // A copy of the entry before the edits. The new values are derived from it, and later it tells
    // which keys were there already.
    const Json entry = *first;
    const int64_t id = entry["id"].get<int64_t>();
    // Taken after the entry may have been created, so the comparison further down counts the edits
    // alone.
    const std::string before = docs.find(file)->serialize();

    // The name, then the first field of every card.
    std::vector<std::pair<std::string, Json>> changes{{"name", std::string("Edited ") + section}};
    std::set<std::string_view> cards;
    // insert() reports true only for a card not seen yet, which picks the first field of each card
    // in form order.
    for (const FormField& f : formFields(section, p.engine))
      if (cards.insert(f.card).second)
        changes.emplace_back(std::string(f.key), editedValue(f, entry, p.engine));
    // Members and sheet names are lists built by their own helpers, so they are added by hand. A
    // missing key is passed on as an empty list or as null.
    if (std::string(section) == "Troops")
      changes.emplace_back("members", withMemberAdded(entry.value("members", Json::array())));
    if (std::string(section) == "Tilesets")
      changes.emplace_back(
          p.engine == Engine::Xp ? "autotile_names" : "tileset_names",
          p.engine == Engine::Xp
              ? withSlot(entry.value("autotile_names", Json()), kXpAutotileSlots, 2, "Edited_Auto")
              : withSlot(entry.value("tileset_names", Json()), kVxAceSheetSlots, 5, "Edited_B"));
    DatabaseEdits edits(file, section, p.engine);
    int64_t ms = 0;
    // Each edit is made against the document as the last one left it. The time moves on by 1000
    // per edit.
    for (auto& [key, value] : changes) {
      auto edit = edits.edit(*docs.find(file), id, Json{{key, value}}, ms += 1000);
      ASSERT_TRUE(edit) << key;
      ASSERT_TRUE(docs.apply(std::move(*edit)).ok()) << key;
    }
    ASSERT_TRUE(docs.save(file).ok());

    // Only the edited entry's lines changed.
    const auto was = topItems(before), now = topItems(test_support::slurp(root / file));
    ASSERT_EQ(was.size(), now.size());
    int changed = 0;
    // Adds one for each item whose text differs. The item counts were compared first, so the index
    // is valid in both lists.
    for (size_t i = 0; i < was.size(); ++i) changed += was[i] != now[i];
    EXPECT_EQ(changed, 1);
    // No key the engine does not read was added.
    for (const Json& e : yaml::toPlain(*docs.find(file)))
      if (e.is_object() && e["id"] == id) {
        // A key is accepted if the entry had it before, which covers keys from the project's own
        // scripts, or if the engine's class knows it.
        for (auto it = e.begin(); it != e.end(); ++it)
          EXPECT_TRUE(entry.contains(it.key()) || rpg::classHasKey(p.engine, className, it.key()))
              << it.key();
      }

    auto packed = convert::packProject(root, std::string(section));
    ASSERT_TRUE(packed.ok()) << packed.error();
    // The script and the expected text grow side by side, one printed line for each change, so
    // their order must stay the same. compact drops the nil at index 0 before the search by id.
    std::string script =
        "require 'json'\ne = map.compact.find { |o| o.instance_variable_get(:@id) == " + std::to_string(id) +
        " }\nputs e.class\n";
    std::string expected = className + "\n";
    for (auto& [key, value] : changes) {
      if (key == "members") {
        script +=
            "puts e.instance_variable_get(:@members).map { |m| "
            "\"#{m.class}:#{m.instance_variable_get(:@x)}\" "
            "}.to_json\n";
        Json classes = Json::array();
        for (const Json& m : value)
          classes.push_back("RPG::Troop::Member:" + std::to_string(m["x"].get<int64_t>()));
        expected += classes.dump() + "\n";
        continue;
      }
      // Strings are marked as UTF-8 before to_json. Ruby then prints compact JSON, which is the
      // form dump() gives on this side.
      script += "v = e.instance_variable_get(:@" + key + "); puts \"" + key +
                "=#{v.is_a?(String) ? v.force_encoding('UTF-8').to_json : v.to_json}\"\n";
      expected += key + "=" + value.dump() + "\n";
    }
    EXPECT_EQ(test_support::runRubyOnDataFile(tmp.path(), script,
                                              root / "Data" / (std::string(section) + "." + p.ext)),
              expected);
    ++sections;
  }
  // Ten and not eleven, since the VX project has no Tilesets.
  EXPECT_GE(sections, 10);
}

// The engine name becomes part of the test name, so it has to be unique and made of characters
// gtest accepts.
INSTANTIATE_TEST_SUITE_P(Engines, DatabaseFixtures,
                         ::testing::Values(Project{"xp-pancake", Engine::Xp, "rxdata"},
                                           Project{"vx-examplius", Engine::Vx, "rvdata"},
                                           Project{"vxace-srpg", Engine::VxAce, "rvdata2"}),
                         [](const auto& info) { return std::string(rpg::engineName(info.param.engine)); });

}  // namespace
