#include "base/page_buffer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>

#include "base/fileio.h"
#include "tests/support/temp_files.h"

namespace {

namespace fs = std::filesystem;
using tavrel::PageBuffer;
using tavrel::test_support::spit;
using tavrel::test_support::TempDir;

// Bytes that differ from position to position, so a shifted or stale byte shows.
std::string pattern(size_t size, unsigned seed) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 131 + seed) % 251);
  return out;
}

// Read into one buffer after another, larger and smaller, across page and
// huge-page sizes: each read holds exactly its file, nothing of the one before.
TEST(PageBuffer, ReadsEachFileExactly) {
  TempDir dir;
  PageBuffer buffer;
  const size_t sizes[] = {0,        1, 4095,          4096, 4097, (2u << 20) - 1, 2u << 20, (2u << 20) + 4097,
                          5u << 20, 3, (4u << 20) + 1};
  unsigned seed = 0;
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    const std::string bytes = pattern(size, ++seed);
    spit(dir.path() / "file.yaml", bytes);
    ASSERT_TRUE(tavrel::fileio::readFileInto(dir.path() / "file.yaml", buffer).ok());
    ASSERT_EQ(buffer.size(), size);
    EXPECT_TRUE(buffer.view() == bytes);
  }
}

TEST(PageBuffer, RefusesWhatIsNotARegularFile) {
  TempDir dir;
  const fs::path fifo = dir.path() / "pipe.yaml";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir.path() / "zero.yaml");
  PageBuffer buffer;
  buffer.resize(10);
  for (const fs::path& path : {fifo, dir.path() / "zero.yaml"}) {
    auto s = tavrel::fileio::readFileInto(path, buffer);
    ASSERT_FALSE(s.ok()) << path;
    EXPECT_EQ(s.error(), tavrel::fileio::kNotRegularFile);
    EXPECT_TRUE(buffer.empty());
  }
  auto folder = tavrel::fileio::readFileInto(dir.path(), buffer);
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), tavrel::fileio::errorText(EISDIR));
  auto missing = tavrel::fileio::readFileInto(dir.path() / "none.yaml", buffer);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), tavrel::fileio::errorText(ENOENT));
}

// Growing keeps the bytes held; bytes given up and taken back read as zero,
// in the pages held and in pages added; a moved-from buffer holds nothing.
TEST(PageBuffer, ResizeKeepsBytesAndZeroesWhatItAdds) {
  struct Case {
    size_t first, shrunk, grown;
  };
  const Case cases[] = {{100, 10, 4000},
                        {5000, 4097, 5000},
                        {4096, 0, 3u << 20},
                        {3u << 20, 1, (3u << 20) + 5},
                        {(2u << 20) + 3, 2u << 20, 9u << 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.shrunk) + " " + std::to_string(c.grown));
    PageBuffer buffer;
    buffer.resize(c.first);
    const std::string bytes = pattern(c.first, 7);
    std::copy(bytes.begin(), bytes.end(), buffer.data());
    buffer.resize(c.shrunk);
    buffer.resize(c.grown);
    ASSERT_EQ(buffer.size(), c.grown);
    EXPECT_TRUE(buffer.view().substr(0, c.shrunk) == std::string_view(bytes).substr(0, c.shrunk));
    EXPECT_EQ(buffer.view().find_first_not_of('\0', c.shrunk), std::string_view::npos);

    PageBuffer moved(std::move(buffer));
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(buffer.data(), nullptr);
    EXPECT_EQ(moved.size(), c.grown);
    buffer = std::move(moved);
    EXPECT_EQ(buffer.size(), c.grown);
    buffer.release();
    EXPECT_TRUE(buffer.empty());
  }
}

}  // namespace
