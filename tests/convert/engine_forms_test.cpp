// What pack writes takes the forms the engines' editors write, where the YAML
// leaves a choice: the engines' files, unpacked and packed with no edit, come
// back byte for byte.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "convert/converter.h"
#include "convert/mapping_float.h"
#include "convert/marshal/document.h"
#include "convert/marshal/reader.h"
#include "tests/support/ruby_marshal.h"
#include "tests/support/temp_files.h"

namespace {
using tavrel::test_support::spit;
using tavrel::test_support::TempDir;
namespace fs = std::filesystem;
using namespace tavrel;
using namespace tavrel::convert;

// TAVREL_FIXTURES_DIR is a macro the build has to define as a string literal. The fixtures are
// only read in place; whatever a test packs is a copy or a project built in a TempDir.
const fs::path kFixtures = TAVREL_FIXTURES_DIR;
// Written by the engines' own editors (the third fixture was not).
const char* const kEngineWritten[] = {"vx-examplius", "vxace-srpg"};

// Gives a test its own writable project under the temporary directory. The copy does not
// overwrite, so asking twice for the same fixture in one TempDir throws.
fs::path copyOf(const TempDir& dir, const std::string& fixture) {
  const fs::path root = dir.path() / fixture;
  fs::copy(kFixtures / fixture, root, fs::copy_options::recursive);
  // Copied files keep the mode of their source, so a read-only checkout would leave files that
  // pack cannot rewrite. The bits are added rather than replaced, which keeps the search bit on
  // directories.
  for (const auto& e : fs::recursive_directory_iterator(root))
    fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
  return root;
}

TEST(EngineForms, FloatTextsAreTheOnesTheEnginesWrote) {
  // Every Float of the engines' files is written again in the same bytes.
  size_t floats = 0;
  for (const char* fixture : kEngineWritten) {
    for (const auto& entry : fs::directory_iterator(kFixtures / fixture / "Data")) {
      auto bytes = fileio::readFile(entry.path());
      ASSERT_TRUE(bytes.ok()) << bytes.error();
      auto doc = marshal::load(*bytes);
      ASSERT_TRUE(doc.ok()) << entry.path() << ": " << doc.error();
      // The nodes form one flat table, so a plain index loop also reaches floats nested deep
      // inside maps and events.
      for (uint32_t i = 0; i < doc->nodeCount(); ++i) {
        if (doc->node(i).kind != marshal::Kind::Float) continue;
        // Copied with its full length, so a NUL inside the text and the bytes after it take part
        // in the comparison too.
        const std::string text(doc->bytes(i));
        auto value = parseRubyFloat(text);
        ASSERT_TRUE(value.has_value()) << text;
        EXPECT_EQ(formatEngineFloat(*value), text) << entry.path().filename();
        ++floats;
      }
    }
  }
  // Without this, a loop that met no Float node would pass having compared nothing.
  EXPECT_GT(floats, 100u);
}

TEST(EngineForms, FloatTextsReadBackToTheSameDouble) {
  // Edge cases by hand: 5e-324 is the smallest subnormal, 1e308 is close to the largest double,
  // and 4503599627370497 is 2^52 + 1, where neighbouring doubles are exactly 1 apart.
  std::vector<double> values = {0.1,    -0.1,     1.0 / 3, 2.0 / 3, 1e21, 1e-7, 123.456, 1e308,
                                5e-324, 2.5e-310, 1.0,     -2.0,    1e16, 1e17, 0.7,     4503599627370497.0};
  // A fixed seed gives the same doubles on every run, so a failure can be repeated.
  std::mt19937_64 random(36);
  for (int i = 0; i < 2000; ++i) {
    // Random bit patterns spread over all exponents, unlike a uniform range. Those with every
    // exponent bit set are infinities or NaN and are left out.
    const double d = std::bit_cast<double>(random());
    if (std::isfinite(d)) values.push_back(d);
  }
  for (double d : values) {
    const std::string text = formatEngineFloat(d);
    auto back = parseRubyFloat(text);
    ASSERT_TRUE(back.has_value()) << d;
    EXPECT_EQ(std::bit_cast<uint64_t>(*back), std::bit_cast<uint64_t>(d)) << text;
    // The digits alone say 17 significant figures, as the engines' Ruby wrote them.
    const std::string digits = text.substr(0, text.find('\0'));
    // Only the part before the first NUL is searched; with no NUL, find gives npos and substr
    // keeps the whole text. The bytes after a NUL are not digits and could hold any value.
    EXPECT_EQ(digits.find(','), std::string::npos) << digits;
  }
}

// The engines' files come back as the editors wrote them: strings bare on XP
// and VX, floats in the old text form, events and script names as they were.
TEST(EngineForms, MostEngineFilesPackBackByteForByte) {
  size_t files = 0;
  size_t same = 0;
  for (const char* fixture : {"xp-pancake", "vx-examplius", "vxace-srpg"}) {
    TempDir dir;
    const fs::path root = copyOf(dir, fixture);
    ASSERT_TRUE(unpackProject(root).ok());
    // Pack leaves a data file alone while the last run's record vouches for it, and the bytes
    // would then match without being written. With the record gone, each file has to come from the
    // YAML.
    fs::remove(root / ".tavrel-sync.json");
    ASSERT_TRUE(packProject(root, std::nullopt).ok());
    std::vector<std::string> differing;
    for (const auto& entry : fs::directory_iterator(kFixtures / fixture / "Data")) {
      auto original = fileio::readFile(entry.path());
      auto packed = fileio::readFile(root / "Data" / entry.path().filename());
      ASSERT_TRUE(original.ok() && packed.ok()) << entry.path();
      ++files;
      same += *original == *packed;
      if (*original != *packed) differing.push_back(entry.path().filename().string());
    }
    // VX's editor wrote every file of its fixture in forms the YAML pins down.
    if (std::string(fixture) == "vx-examplius") {
      // Comparing lists rather than a count makes a failure print the names of the files that
      // changed.
      EXPECT_EQ(differing, std::vector<std::string>{});
    }
  }
  // At least half over the three fixtures together, multiplied out to avoid rounding: of 41 files,
  // 20 the same gives 40 and fails, 21 gives 42 and passes.
  EXPECT_GE(2 * same, files) << same << " of " << files << " files byte-identical";
}

TEST(EngineForms, StringsAreBareOnXpAndVxAndMarkedOnVxAce) {
  struct Case {
    const char* project;
    const char* extension;
    bool marked;
  };
  for (const Case& c : {Case{"Game.rxproj", "rxdata", false}, Case{"Game.rvproj", "rvdata", false},
                        Case{"Game.rvproj2", "rvdata2", true}}) {
    TempDir dir;
    // The project file is empty: its name and the data extension are all that tell the three cases
    // apart.
    spit(dir.path() / c.project, "");
    // One name with a non-ASCII letter and one empty note, so the marking is checked on both kinds
    // of text.
    spit(dir.path() / "YAML" / "Items.yaml", "- \n- !ruby/object:RPG::Item\n  name: Pozione è\n  note: ''\n");
    spit(dir.path() / "YAML" / "Scripts.yaml", "- id: 1\n  name: Main\n  filename: 0001_Main.rb\n");
    spit(dir.path() / "Scripts" / "0001_Main.rb", "p 1\n");
    fs::create_directories(dir.path() / "Data");
    // Only Items gets a placeholder, which would not load if pack left it empty. The Scripts file
    // read below has to be created by pack.
    spit(dir.path() / "Data" / (std::string("Items.") + c.extension), "");
    auto packed = packProject(dir.path(), std::nullopt);
    ASSERT_TRUE(packed.ok()) << packed.error();
    for (const char* base : {"Items", "Scripts"}) {
      auto bytes = fileio::readFile(dir.path() / "Data" / (std::string(base) + "." + c.extension));
      ASSERT_TRUE(bytes.ok());
      auto doc = marshal::load(*bytes);
      ASSERT_TRUE(doc.ok()) << doc.error();
      size_t texts = 0;
      for (uint32_t i = 0; i < doc->nodeCount(); ++i) {
        const marshal::Node& n = doc->node(i);
        // Script sources are stored as zlib streams, recognised here by their two header bytes.
        // They are binary, so they carry no encoding even on VX Ace.
        if (n.kind != marshal::Kind::String || doc->bytes(i).starts_with("x\x9c"))
          continue;  // sources stay bare
        ++texts;
        EXPECT_EQ(n.encoding, c.marked ? marshal::Encoding::Utf8 : marshal::Encoding::None)
            << c.extension << " " << base << ": " << doc->bytes(i);
      }
      EXPECT_GT(texts, 0u) << base;
    }
  }
}

// A route's move commands and the commands after it that repeat them are one
// object, as are a choice's text and its "When" branch; a value that differs
// stays its own. Ruby reading the packed file is the judge.
TEST(EngineForms, RepeatedCommandValuesAreOneObjectAsTheEnginesWriteThem) {
  // Builds one entry of the event's list. The parameters must arrive already indented and ending
  // in a newline.
  auto command = [](int code, int indent, const std::string& parameters) {
    return "  - !ruby/object:RPG::EventCommand\n    code: " + std::to_string(code) +
           "\n    indent: " + std::to_string(indent) + "\n    parameters:\n" + parameters;
  };
  // The lead is the indentation plus the dash before the tag. The later lines get as many spaces,
  // so a lead of "    - " puts the keys at column 6, right under the tag.
  auto move = [](const std::string& lead, int code, const std::string& more = "") {
    return lead + "!ruby/object:RPG::MoveCommand\n" + std::string(lead.size(), ' ') +
           "code: " + std::to_string(code) + "\n" + std::string(lead.size(), ' ') + "parameters: [" + more +
           "]\n";
  };
  struct Case {
    const char* project;
    const char* extension;
    int route;
    int step;
  };
  for (const Case& c : {Case{"Game.rxproj", "rxdata", 209, 509}, Case{"Game.rvproj", "rvdata", 205, 505},
                        Case{"Game.rvproj2", "rvdata2", 205, 505}}) {
    SCOPED_TRACE(c.extension);
    // The Ruby below uses positions in this list: 0 is the route, 1 and 2 its steps, 3 the command
    // that breaks the run, 4 a late step, 5 and 6 the outer choice and its first branch, 7 and 8 a
    // nested choice with its branch, 9 the outer choice's second branch. The indent ties 9 to 5
    // although 7 lies between.
    const std::string list =
        command(c.route, 0,
                "    - -1\n    - !ruby/object:RPG::MoveRoute\n      repeat: false\n      list:\n" +
                    move("      - ", 1) + move("      - ", 14, "2, 3") + move("      - ", 0)) +
        command(c.step, 0, move("    - ", 1)) + command(c.step, 0, move("    - ", 14, "2, 4")) +
        // Not after a route: stays its own.
        command(101, 0, "    - ''\n") + command(c.step, 0, move("    - ", 1)) +
        command(102, 0, "    - [Yes, No]\n    - 2\n") + command(402, 0, "    - 0\n    - Yes\n") +
        command(102, 1, "    - [Up, Down]\n    - 1\n") + command(402, 1, "    - 1\n    - Down\n") +
        command(402, 0, "    - 1\n    - Nope\n") + command(0, 0, "      []\n");
    TempDir dir;
    spit(dir.path() / c.project, "");
    // The null fills index 0, so the event with id 1 is the one read as map[1].
    spit(dir.path() / "YAML" / "CommonEvents.yaml",
         "- null\n- !ruby/object:RPG::CommonEvent\n  id: 1\n  name: Walk\n  list:\n" + list);
    fs::create_directories(dir.path() / "Data");
    const fs::path data = dir.path() / "Data" / (std::string("CommonEvents.") + c.extension);
    spit(data, "");
    auto packed = packProject(dir.path(), std::string("CommonEvents"));
    ASSERT_TRUE(packed.ok()) << packed.error();
    const std::string seen = test_support::runRubyOnDataFile(dir.path(), R"RUBY(
l = map[1].instance_variable_get(:@list)
pa = ->(i) { l[i].instance_variable_get(:@parameters) }
steps = pa.(0)[1].instance_variable_get(:@list)
puts [pa.(1)[0].equal?(steps[0]), pa.(2)[0].equal?(steps[1]), pa.(4)[0].equal?(steps[0]),
      pa.(6)[1].equal?(pa.(5)[0][0]), pa.(8)[1].equal?(pa.(7)[0][1]), pa.(9)[1].equal?(pa.(5)[0][1]),
      pa.(2)[0].instance_variable_get(:@parameters) == [2, 4], pa.(9)[1]].inspect
)RUBY",
                                                             data);
    // equal? tests identity, not value. Step 2 has [2, 4] where the route has [2, 3], so it is
    // separate and keeps its own values; step 4 equals the route's first move but follows another
    // command. "Nope" differs from the choice's "No", so it is neither shared nor replaced.
    EXPECT_EQ(seen, "[true, false, false, true, true, false, true, \"Nope\"]\n");
  }
}

}  // namespace
