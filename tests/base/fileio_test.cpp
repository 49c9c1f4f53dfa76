#include "base/fileio.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/temp_files.h"

namespace {

namespace fs = std::filesystem;
using tavrel::test_support::spit;
using tavrel::test_support::TempDir;

TEST(FileIo, ReadsOnlyRegularFiles) {
  TempDir dir;
  const fs::path fifo = dir.path() / "pipe.yaml";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Without a writer a blocking open would never return.
  auto fromFifo = tavrel::fileio::readFile(fifo);
  ASSERT_FALSE(fromFifo);
  EXPECT_EQ(fromFifo.error(), tavrel::fileio::kNotRegularFile);

  // A device behind a link would be read until memory runs out.
  fs::create_symlink("/dev/zero", dir.path() / "zero.rvdata2");
  auto fromDevice = tavrel::fileio::readFile(dir.path() / "zero.rvdata2");
  ASSERT_FALSE(fromDevice);
  EXPECT_EQ(fromDevice.error(), tavrel::fileio::kNotRegularFile);

  spit(dir.path() / "real.txt", "abc");
  fs::create_symlink("real.txt", dir.path() / "link.txt");
  auto viaLink = tavrel::fileio::readFile(dir.path() / "link.txt");
  ASSERT_TRUE(viaLink);
  EXPECT_EQ(*viaLink, "abc");
  EXPECT_TRUE(tavrel::fileio::isRegularFile(dir.path() / "link.txt"));
  EXPECT_FALSE(tavrel::fileio::isRegularFile(fifo));
  EXPECT_FALSE(tavrel::fileio::isRegularFile(dir.path()));
}

TEST(FileIo, StaysWithinFollowsEveryLink) {
  TempDir outside;
  TempDir base;
  const fs::path root = fs::canonical(base.path()) / "Game";
  fs::create_directories(root / "YAML");
  fs::create_directories(root / "Inner");
  spit(outside.path() / "secret", "x");
  fs::create_symlink(outside.path() / "secret", root / "YAML" / "Link.yaml");
  fs::create_symlink(outside.path(), root / "Out");
  fs::create_symlink(outside.path() / "not-there-yet", root / "YAML" / "Dangling.yaml");
  fs::create_symlink("../Inner", root / "YAML" / "Sibling");
  fs::create_symlink("Loop", root / "Loop");
  // A sibling folder whose name begins with the root's name is not inside it.
  fs::create_directories(base.path() / "GameOther");
  fs::create_symlink(fs::canonical(base.path()) / "GameOther", root / "Prefix");

  struct Case {
    const char* name;
    fs::path path;
    bool inside;
  };
  const Case cases[] = {
      {"the root itself", root, true},
      {"a plain file", root / "YAML" / "Actors.yaml", true},
      {"a file not yet made, in a folder not yet made", root / "New" / "Deep" / "x.yaml", true},
      {"a link that stays inside", root / "YAML" / "Sibling" / "a.yaml", true},
      {"a link to an outside file", root / "YAML" / "Link.yaml", false},
      {"a file below a link to an outside folder", root / "Out" / "secret", false},
      {"a dangling link to an outside name", root / "YAML" / "Dangling.yaml", false},
      {"dot-dot after a link is taken from the link's target", root / "YAML" / "Sibling" / ".." / "x", true},
      {"dot-dot out of the root", root / ".." / "elsewhere", false},
      {"a link loop", root / "Loop" / "x", false},
      {"a sibling with the root's name as prefix", root / "Prefix" / "x", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tavrel::fileio::staysWithin(root, c.path), c.inside) << c.name;
}

}  // namespace
