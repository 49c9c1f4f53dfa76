// The record of each data file's bytes and sources as the last run left them:
// pack leaves a data file alone only while both still hold, so an untouched
// file keeps the engine's bytes and an edit on either side is never lost.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "convert/converter.h"
#include "convert/digest_record.h"
#include "tests/support/temp_files.h"

namespace {
using tavrel::test_support::slurp;
using tavrel::test_support::spit;
using tavrel::test_support::TempDir;
namespace fs = std::filesystem;
using namespace tavrel;
using namespace tavrel::convert;

const fs::path kFixtures = TAVREL_FIXTURES_DIR;

fs::path copyOf(const TempDir& dir, const std::string& fixture) {
  const fs::path root = dir.path() / fixture;
  fs::copy(kFixtures / fixture, root, fs::copy_options::recursive);
  for (const auto& e : fs::recursive_directory_iterator(root))
    fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
  return root;
}

std::map<std::string, std::string> dataFiles(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out[e.path().filename().string()] = slurp(e.path());
  return out;
}

// Names of the files whose bytes differ.
std::vector<std::string> differing(const std::map<std::string, std::string>& a,
                                   const std::map<std::string, std::string>& b) {
  std::vector<std::string> out;
  for (const auto& [name, bytes] : a) {
    auto it = b.find(name);
    if (it == b.end() || it->second != bytes) out.push_back(name);
  }
  for (const auto& [name, bytes] : b)
    if (!a.contains(name)) out.push_back(name);
  return out;
}

void replaceOnce(const fs::path& file, const std::string& what, const std::string& with) {
  std::string text = slurp(file);
  const size_t at = text.find(what);
  ASSERT_NE(at, std::string::npos) << what;
  spit(file, text.replace(at, what.size(), with));
}

TEST(DigestRecord, ADigestDependsOnTheBytesNotOnHowTheyArrive) {
  const std::string text = "The quick brown fox jumps over the lazy dog, twice over: 0123456789abcdef.";
  const Digest whole = digestOf(text);
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    for (size_t second = cut; second <= text.size(); second += 5) {
      DigestStream stream;
      stream.add(std::string_view(text).substr(0, cut));
      stream.add(std::string_view(text).substr(cut, second - cut));
      stream.add(std::string_view(text).substr(second));
      EXPECT_EQ(stream.finish(), whole) << cut << " " << second;
    }
  }
  // Texts that differ by one byte, a length or trailing zeros differ.
  const std::vector<std::string> others = {
      "",  std::string(1, '\0'),        std::string(8, '\0'), std::string(9, '\0'),           "a",
      "b", text + std::string(1, '\0'), text.substr(1),       text.substr(0, text.size() - 1)};
  std::vector<Digest> seen = {whole};
  for (const std::string& other : others) {
    const Digest d = digestOf(other);
    for (const Digest& before : seen) EXPECT_FALSE(d == before) << other.size();
    seen.push_back(d);
  }
}

TEST(DigestRecord, TextRoundTripsAndAnythingElseIsRefused) {
  DigestRecord record;
  record["Map001.rvdata2"] = {digestOf("data"), digestOf("yaml")};
  record["Scripts.rvdata2"] = {Digest{0, UINT64_MAX}, Digest{0x0123456789abcdefull, 42}};
  const std::string text = formatDigestRecord(record);
  EXPECT_EQ(parseDigestRecord(text), record);
  const std::string hex(32, 'a');
  const std::string line = "Actors.rxdata\t" + hex + "\t" + hex + "\n";
  ASSERT_TRUE(parseDigestRecord(line).has_value());
  EXPECT_EQ(parseDigestRecord(""), DigestRecord{});
  const std::vector<std::string> refused = {
      line.substr(0, line.size() - 1),                               // cut off before its line end
      line + line,                                                   // a name twice
      "Actors.rxdata\t" + std::string(32, 'A') + "\t" + hex + "\n",  // capital digits
      "Actors.rxdata\t" + std::string(31, 'a') + "\t" + hex + "\n",  // a digit short
      "Actors.rxdata\t" + hex + "\t" + hex + "\tmore\n",
      "Actors.rxdata " + hex + " " + hex + "\n",
      "../Actors.rxdata\t" + hex + "\t" + hex + "\n",
      "\t" + hex + "\t" + hex + "\n",
      "..\t" + hex + "\t" + hex + "\n",
      "Act\rors\t" + hex + "\t" + hex + "\n",
      "Actors.rxdata\t" + std::string(16, 'a') + "g" + std::string(15, 'a') + "\t" + hex + "\n",
  };
  for (const std::string& bad : refused) EXPECT_FALSE(parseDigestRecord(bad).has_value()) << bad;
}

// Unpack then pack with no edit: every data file keeps the engine's bytes,
// the file that was not written by an engine's editor included.
TEST(DigestRecord, SyncWithNoEditLeavesEveryDataFileAsItWas) {
  for (const char* fixture : {"xp-pancake", "vx-examplius", "vxace-srpg"}) {
    TempDir dir;
    const fs::path root = copyOf(dir, fixture);
    const auto before = dataFiles(root / "Data");
    ASSERT_TRUE(unpackProject(root).ok());
    ASSERT_TRUE(packProject(root, std::nullopt).ok());
    EXPECT_EQ(differing(before, dataFiles(root / "Data")), std::vector<std::string>{}) << fixture;
    // And again: the pack recorded what it left.
    ASSERT_TRUE(packProject(root, std::nullopt).ok());
    EXPECT_EQ(differing(before, dataFiles(root / "Data")), std::vector<std::string>{}) << fixture;
  }
}

// What the pack writes where the record does not vouch for a file: the same
// bytes as a pack with no record at all.
TEST(DigestRecord, AnEditOnEitherSideOrABadRecordWritesTheFileAgain) {
  TempDir dir;
  // The reference: each case's project packed with no record.
  auto packedWithoutRecord = [&](const std::function<void(const fs::path&)>& edit, const std::string& name) {
    const fs::path root = copyOf(dir, "vxace-srpg");
    fs::rename(root, dir.path() / name);
    const fs::path moved = dir.path() / name;
    EXPECT_TRUE(unpackProject(moved).ok());
    edit(moved);
    fs::remove(moved / kDigestRecordFileName);
    EXPECT_TRUE(packProject(moved, std::nullopt).ok());
    return dataFiles(moved / "Data");
  };
  const auto original = dataFiles(kFixtures / "vxace-srpg" / "Data");
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> edit;
    std::vector<std::string> differ;     // from the engine's files, after the pack
    std::vector<std::string> rewritten;  // written again from the YAML
  };
  const std::string actors = "Actors.rvdata2";
  const std::vector<Case> cases = {
      {"a YAML edit",
       [](const fs::path& r) { replaceOnce(r / "YAML/Actors.yaml", "initial_level: 1", "initial_level: 2"); },
       {actors},
       {actors}},
      {"a script edit",
       [](const fs::path& r) {
         spit(r / "Scripts/0003_Vocab.rb", slurp(r / "Scripts/0003_Vocab.rb") + "\n# more\n");
       },
       {"Scripts.rvdata2"},
       {"Scripts.rvdata2"}},
      {"a script edit that keeps its size",
       [](const fs::path& r) { replaceOnce(r / "Scripts/0003_Vocab.rb", "module Vocab", "module Vocac"); },
       {"Scripts.rvdata2"},
       {"Scripts.rvdata2"}},
      // Written again from its YAML, which gives the engine's bytes back.
      {"a data file the engine saved since",
       [&](const fs::path& r) { spit(r / "Data" / actors, original.at("Items.rvdata2")); },
       {},
       {actors}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reference = packedWithoutRecord(c.edit, std::string("ref ") + c.name);
    const fs::path root = dir.path() / c.name;
    fs::copy(kFixtures / "vxace-srpg", root, fs::copy_options::recursive);
    for (const auto& e : fs::recursive_directory_iterator(root))
      fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    ASSERT_TRUE(unpackProject(root).ok());
    ASSERT_TRUE(fs::exists(root / "Scripts/0003_Vocab.rb"));
    c.edit(root);
    ASSERT_TRUE(packProject(root, std::nullopt).ok());
    const auto packed = dataFiles(root / "Data");
    EXPECT_EQ(differing(original, packed), c.differ);
    for (const std::string& name : c.rewritten) EXPECT_TRUE(packed.at(name) == reference.at(name)) << name;
  }

  // A damaged record, or a link in its place, vouches for nothing.
  for (const char* kind : {"damaged", "link"}) {
    SCOPED_TRACE(kind);
    const fs::path root = dir.path() / kind;
    fs::copy(kFixtures / "vxace-srpg", root, fs::copy_options::recursive);
    for (const auto& e : fs::recursive_directory_iterator(root))
      fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    ASSERT_TRUE(unpackProject(root).ok());
    const fs::path record = root / kDigestRecordFileName;
    if (std::string(kind) == "damaged") {
      std::string text = slurp(record);
      spit(record, text.substr(0, text.size() - 3));
    } else {
      fs::rename(record, root / "elsewhere");
      fs::create_symlink(root / "elsewhere", record);
    }
    ASSERT_TRUE(packProject(root, std::nullopt).ok());
    const auto packed = dataFiles(root / "Data");
    const auto reference = packedWithoutRecord([](const fs::path&) {}, std::string("ref ") + kind);
    EXPECT_EQ(differing(reference, packed), std::vector<std::string>{});
    EXPECT_NE(differing(original, packed), std::vector<std::string>{});
  }
}

TEST(DigestRecord, OneFileAndScriptsOnlyPacksKeepUntouchedFiles) {
  TempDir dir;
  const fs::path root = copyOf(dir, "vxace-srpg");
  const auto original = dataFiles(root / "Data");
  ASSERT_TRUE(unpackProject(root).ok());
  ASSERT_TRUE(packProject(root, std::string("Actors")).ok());
  ASSERT_TRUE(packProject(root, std::string("Scripts")).ok());
  EXPECT_EQ(differing(original, dataFiles(root / "Data")), std::vector<std::string>{});
  replaceOnce(root / "YAML/Actors.yaml", "initial_level: 1", "initial_level: 3");
  ASSERT_TRUE(packProject(root, std::string("Actors")).ok());
  EXPECT_EQ(differing(original, dataFiles(root / "Data")), std::vector<std::string>{"Actors.rvdata2"});
  // The whole pack after it still knows every other file.
  ASSERT_TRUE(packProject(root, std::nullopt).ok());
  EXPECT_EQ(differing(original, dataFiles(root / "Data")), std::vector<std::string>{"Actors.rvdata2"});
}

}  // namespace
