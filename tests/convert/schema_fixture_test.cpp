// The engines' class table against the engines' own files: every object the
// fixture projects hold must sit where the table expects its class, and the
// default shapes of new events must have the fields the engines write.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "convert/marshal/reader.h"
#include "convert/unpack.h"
#include "rpg/schema.h"
#include "yaml/parser.h"

namespace tavrel::convert {
namespace {

namespace fs = std::filesystem;
using rpg::Engine;
using yaml::YamlValue;

// What one engine's files hold, as the table should know it.
struct Survey {
  // This picks the table that the rpg lookups consult, so it must be set before visitFile runs.
  // surveyProject sets it from the file extension; the fault test sets it by hand.
  Engine engine = Engine::VxAce;
  // Being a set, it keeps one copy of a fault that thousands of objects share. That works because
  // list places are written as "[]" with no index.
  std::set<std::string> problems;                                  // each one a fault of the table
  size_t objectsChecked = 0;                                       // objects whose class the table gave
  // A class whose objects differ in their fields gets several key sets here, and the default shape
  // test compares each of them.
  std::map<std::string, std::set<std::set<std::string>>> keySets;  // class -> key sets seen

  void problem(std::string text) { problems.insert(std::move(text)); }

  static std::string className(const YamlValue& v) {
    return v.isTagged() ? std::string(rpg::classOfTag(v.tag())) : std::string();
  }

  // `expected`: the class the table gives this place (empty: none);
  // `where`: the place, for the message.
  void visit(const YamlValue& v, std::string_view expected, const std::string& where) {
    // Only a tagged mapping counts as an object. Other values carry no fields to look up, so they
    // are just searched for objects further down.
    const bool object = v.isTagged() && v.inner().isMapping();
    if (!object) {
      // An untagged mapping where the table names a class would be turned into
      // an object by pack: the engine's own data must never be changed so.
      if (!expected.empty() && v.isMapping())
        problem(where + ": a Hash where the table says " + std::string(expected));
      // Children of a plain list or Hash are visited with no expected class, so an object found
      // there is reported as missing from the table. Lists with a known element class are handled
      // by the callers before they get this far.
      if (v.isSequence())
        for (const YamlValue& item : v.asSequence()) visit(item, {}, where + "[]");
      if (v.isMapping())
        for (const auto& [k, item] : v.asMapping().entries()) visit(item, {}, where + "{}");
      return;
    }
    const std::string cls = className(v);
    if (expected.empty()) {
      problem(where + " -> " + cls + ": missing from the table");
    } else if (cls != expected) {
      problem(where + " -> " + cls + ": the table says " + std::string(expected));
    } else {
      // Mismatches are left out of the count, so it measures how much the table got right and not
      // how much was read.
      ++objectsChecked;
    }
    const auto& m = v.inner().asMapping();
    std::set<std::string> keys;
    // A key that is not a string is recorded as "?", which would then fail the comparison with a
    // default shape.
    for (const auto& [k, item] : m.entries()) keys.insert(k.isString() ? k.asString() : "?");
    keySets[cls].insert(keys);
    if (cls == "Table" || cls == "Color" || cls == "Tone" || cls == "Rect") return;  // dumped bytes

    std::optional<int64_t> code;
    const bool eventCommand = cls == rpg::kEventCommandClass;
    const bool moveCommand = cls == rpg::kMoveCommandClass;
    // The code is read before the loop because the class of a parameter depends on it, and the
    // parameters could come before it in the mapping. Event commands keep it under "c", other
    // classes under "code"; the value is used for the two command classes alone.
    if (const YamlValue* c = m.find(eventCommand ? "c" : "code"); c && c->isInteger()) code = c->asInt();
    for (const auto& [k, item] : m.entries()) {
      const std::string key = k.asString();
      const std::string here = cls + "." + key;
      if ((eventCommand && key == "p") || (moveCommand && key == "parameters")) {
        // Without a code there is no table row to ask about, so the parameters are passed over and
        // no problem is recorded.
        if (!item.isSequence() || !code) continue;
        const auto& params = item.asSequence();
        for (size_t i = 0; i < params.size(); ++i) {
          // The place is the pair of code and zero-based index: in "c: 101, p: [SE]" the object is
          // looked up as code 101, parameter 0.
          std::string_view want = eventCommand ? rpg::commandParameterClass(engine, *code, i)
                                               : rpg::moveCommandParameterClass(engine, *code, i);
          visit(params[i], want, here + " code " + std::to_string(*code) + " #" + std::to_string(i));
        }
        continue;
      }
      const std::string_view member = rpg::memberClass(engine, cls, key);
      const std::string_view element = rpg::elementClass(engine, cls, key);
      // The element class is tried before the member class, since a list has no class of its own
      // but its items do. Null items are skipped.
      if (!element.empty() && item.isSequence()) {
        for (const YamlValue& e : item.asSequence())
          if (!e.isNull()) visit(e, element, here + "[]");
      } else if (!element.empty() && item.isMapping() && rpg::elementsAreKeyed(cls, key)) {
        // A Hash passes as a container only where the table says that the elements are keyed.
        // Elsewhere it falls through to the problem below.
        for (const auto& [id, e] : item.asMapping().entries()) visit(e, element, here + "{}");
      } else if (!element.empty() && !item.isNull()) {
        problem(here + ": no list where the table says a list of " + std::string(element));
      } else {
        // A null in place of a list also lands here and passes quietly, because visit reports
        // nothing for a null.
        visit(item, member, here);
      }
    }
  }

  void visitFile(const YamlValue& root, const std::string& base) {
    // Map files share one name in messages, so a fault found in Map001 and Map002 is one problem
    // and not two.
    const std::string name = rpg::isMapFileName(base) ? "MapNNN" : base;
    const std::string_view rootClass = rpg::fileRootClass(engine, base);
    const std::string_view elementClass = rpg::fileElementClass(engine, base);
    // A tagged root goes through visit even when the table names no root class, so that it is
    // reported as missing from the table.
    if (!rootClass.empty() || (root.isTagged() && root.inner().isMapping())) {
      visit(root, rootClass, name);
    } else if (root.isSequence()) {
      for (const YamlValue& e : root.asSequence())
        if (!e.isNull()) visit(e, elementClass, name + "[]");
    } else if (root.isMapping()) {
      for (const auto& [k, e] : root.asMapping().entries()) visit(e, elementClass, name + "{}");
    }
  }
};

// Loads the data files of one project and feeds them into a single Survey. Failures are recorded
// with EXPECT and the file is skipped, so one unreadable file does not hide what the others hold.
Survey surveyProject(const fs::path& project) {
  Survey survey;
  bool known = false;
  for (const auto& entry : fs::directory_iterator(project / "Data")) {
    const fs::path& path = entry.path();
    const auto engine = rpg::engineFromDataExtension(path.extension().string());
    if (!engine || path.stem() == "Scripts") continue;
    // For the first file survey.engine is still the default, so the comparison counts only once an
    // engine is known.
    EXPECT_TRUE(!known || survey.engine == *engine) << "two engines in " << project;
    survey.engine = *engine;
    known = true;
    auto bytes = fileio::readFile(path);
    EXPECT_TRUE(bytes.ok()) << path;
    if (!bytes) continue;
    auto doc = marshal::load(*bytes);
    EXPECT_TRUE(doc.ok()) << path << ": " << (doc.ok() ? "" : doc.error());
    if (!doc) continue;
    survey.visitFile(unpackValue(*doc, doc->root()), path.stem().string());
  }
  EXPECT_TRUE(known) << "no data files in " << project;
  return survey;
}

const struct {
  const char* project;
  Engine engine;
  size_t minimumObjects;  // enough that a survey that read nothing fails
} kProjects[] = {
    {"xp-pancake", Engine::Xp, 40},
    {"vx-examplius", Engine::Vx, 7000},
    {"vxace-srpg", Engine::VxAce, 8000},
};

// The folder is asserted first because directory_iterator throws when its folder does not exist.
TEST(SchemaAgainstFixtures, EveryObjectSitsWhereTheTableSays) {
  for (const auto& p : kProjects) {
    SCOPED_TRACE(p.project);
    const fs::path project = fs::path(TAVREL_FIXTURES_DIR) / p.project;
    ASSERT_TRUE(fs::is_directory(project / "Data")) << project;
    const Survey survey = surveyProject(project);
    EXPECT_EQ(survey.engine, p.engine);
    EXPECT_EQ(survey.problems, std::set<std::string>{});
    EXPECT_GE(survey.objectsChecked, p.minimumObjects);
  }
}

// The survey itself must notice a class the table does not know and a class
// in the wrong place, or the test above proves nothing.
TEST(SchemaAgainstFixtures, TheSurveyNoticesFaults) {
  // Each row is a small file in YAML form, so the survey is tested without Marshal or unpackValue.
  // The count is of distinct messages; the first row expects none, which shows that the survey
  // does not simply complain about everything.
  const struct {
    const char* name;
    Engine engine;
    const char* yaml;
    const char* base;
    size_t problems;
  } cases[] = {
      {"the engine's own classes", Engine::Vx, "!ruby/object:RPG::Map\nbgm: !ruby/object:RPG::BGM {}\n",
       "Map001", 0},
      {"XP audio under a VX class", Engine::Xp, "!ruby/object:RPG::Map\nbgm: !ruby/object:RPG::BGM {}\n",
       "Map001", 1},
      {"an unknown member", Engine::VxAce, "!ruby/object:RPG::Map\nmine: !ruby/object:RPG::Mine {}\n",
       "Map001", 1},
      {"a Hash where an object belongs", Engine::VxAce, "!ruby/object:RPG::Map\nbgm: {name: a}\n", "Map001",
       1},
      {"a command parameter out of the table", Engine::VxAce,
       "- null\n- !ruby/object:RPG::CommonEvent\n  list:\n  - !ruby/object:RPG::EventCommand\n"
       "    {c: 101, i: 0, p: [!ruby/object:RPG::SE {}]}\n",
       "CommonEvents", 1},
      {"an element of the wrong class", Engine::VxAce, "- null\n- !ruby/object:RPG::Item {}\n", "Actors", 1},
  };
  for (const auto& c : cases) {
    auto root = yaml::parseYaml(c.yaml);
    ASSERT_TRUE(root.ok()) << c.name;
    Survey survey;
    survey.engine = c.engine;
    survey.visitFile(*root, c.base);
    EXPECT_EQ(survey.problems.size(), c.problems) << c.name;
  }
}

std::set<std::string> shapeKeys(const rpg::Shape& shape) {
  std::set<std::string> keys;
  for (const auto& f : shape.fields) keys.emplace(f.key);
  return keys;
}

// Compares key sets for equality, so a default shape fails both for a field it lacks and for one
// the engine does not write. Values are not compared.
TEST(SchemaAgainstFixtures, DefaultShapesHaveTheFieldsOfTheEnginesFiles) {
  const struct {
    rpg::ShapeKind kind;
    std::string_view cls;
  } kinds[] = {
      {rpg::ShapeKind::Event, rpg::kEventClass},
      {rpg::ShapeKind::Page, rpg::kPageClass},
      {rpg::ShapeKind::Condition, rpg::kConditionClass},
      {rpg::ShapeKind::Graphic, rpg::kGraphicClass},
      {rpg::ShapeKind::MoveRoute, rpg::kMoveRouteClass},
      {rpg::ShapeKind::MoveCommand, rpg::kMoveCommandClass},
      {rpg::ShapeKind::EventCommand, rpg::kEventCommandClass},
  };
  for (const auto& p : kProjects) {
    const Survey survey = surveyProject(fs::path(TAVREL_FIXTURES_DIR) / p.project);
    for (const auto& k : kinds) {
      SCOPED_TRACE(std::string(p.project) + " " + std::string(k.cls));
      auto seen = survey.keySets.find(std::string(k.cls));
      ASSERT_NE(seen, survey.keySets.end()) << "the fixture holds no such object";
      const std::set<std::string> want = shapeKeys(rpg::defaultShape(p.engine, k.kind));
      // Objects of one class must agree among themselves too: two different key sets cannot both
      // equal the wanted one.
      for (const auto& keys : seen->second) EXPECT_EQ(keys, want);
    }
  }
}

}  // namespace
}  // namespace tavrel::convert
