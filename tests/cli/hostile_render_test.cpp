// Hostile projects through `tavrel render` and the file commands: each run
// ends within a time and memory limit, draws nothing from outside the project
// and never hangs on a special file. The projects are generated here (Ruby's
// Marshal writes them, `tavrel unpack` turns them into YAML), never stored.

#ifdef TAVREL_HAS_MAP_RENDER

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ui/maps/render/png_stream.h"

namespace {
namespace fs = std::filesystem;

struct Outcome {
  int code = -1;
  std::string err;
};

std::string slurpFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

class Scratch {
 public:
  Scratch() {
    std::string tmpl = (fs::temp_directory_path() / "tavrel-hostile-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    path_ = fs::canonical(tmpl);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  fs::path operator/(std::string_view rel) const { return path_ / rel; }

 private:
  fs::path path_;
};

// `tavrel ARGS` under an address-space limit of `megabytes` and a timeout of
// `seconds` (exit 124 when it runs out). The paths are our own temporary
// folders, so plain quoting does.
Outcome limited(const std::vector<std::string>& args, int megabytes, int seconds, const fs::path& errFile) {
  std::string command = "prlimit --as=" + std::to_string(int64_t(megabytes) << 20) + " timeout -s KILL " +
                        std::to_string(seconds) + " '" + TAVREL_BIN_DIR + "/tavrel'";
  for (const auto& a : args) command += " '" + a + "'";
  command += " </dev/null >/dev/null 2>'" + errFile.string() + "'";
  const int status = std::system(command.c_str());
  Outcome run;
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = slurpFile(errFile);
  return run;
}

// A generated VX Ace project of one map with events that show People1.
fs::path generated(const Scratch& dir, int width, int height, int events) {
  const fs::path project = dir / "project";
  const std::string make = "ruby '" + std::string(TAVREL_SOURCE_DIR) + "/tools/make_fixture_project.rb' '" +
                           project.string() + "' --maps 1 --width " + std::to_string(width) + " --height " +
                           std::to_string(height) + " --events " + std::to_string(events) + " >/dev/null";
  if (std::system(make.c_str()) != 0) return {};
  const std::string unpack =
      "'" + std::string(TAVREL_BIN_DIR) + "/tavrel' unpack '" + project.string() + "' >/dev/null";
  if (std::system(unpack.c_str()) != 0) return {};
  return project;
}

TEST(HostileRender, PicturesThatAreNoEnginePictureAreDrawnAsMissing) {
  Scratch dir;
  const fs::path project = generated(dir, 20, 15, 3);
  ASSERT_FALSE(project.empty());
  const fs::path sheet = project / "Graphics/Characters/People1.png";
  const fs::path err = dir / "err";

  // Nothing there: the reference picture.
  const Outcome missing =
      limited({"render", project.string(), "1", (dir / "none.png").string()}, 1024, 60, err);
  ASSERT_EQ(missing.code, 0) << missing.err;
  EXPECT_NE(missing.err.find("Not drawn: Graphics/Characters/People1.png: missing"), std::string::npos)
      << missing.err;
  const std::string none = slurpFile(dir / "none.png");
  ASSERT_FALSE(none.empty());

  // An SVG that pulls a picture from outside the project, a FIFO no one
  // writes to, and a sparse file of two gigabytes: each is drawn as nothing,
  // promptly and within the memory limit.
  const fs::path outsidePicture = dir / "outside.bmp";
  {
    // A 2 x 2 red BMP.
    std::string bmp("BM", 2);
    auto le32 = [&bmp](uint32_t v) {
      for (int i = 0; i < 4; ++i) bmp.push_back(char((v >> (8 * i)) & 0xFF));
    };
    auto le16 = [&bmp](uint16_t v) {
      bmp.push_back(char(v & 0xFF));
      bmp.push_back(char(v >> 8));
    };
    le32(54 + 16), le32(0), le32(54), le32(40), le32(2), le32(2), le16(1), le16(32), le32(0), le32(16);
    le32(2835), le32(2835), le32(0), le32(0);
    for (int i = 0; i < 4; ++i) bmp.append("\x00\x00\xff\xff", 4);
    writeFile(outsidePicture, bmp);
  }
  struct Case {
    const char* name;
    void (*make)(const fs::path& sheet, const fs::path& outside);
  };
  const Case cases[] = {
      {"svg",
       [](const fs::path& s, const fs::path& o) {
         writeFile(s,
                   "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                   "width='384' height='256'><image width='384' height='256' xlink:href='" +
                       o.string() + "'/></svg>");
       }},
      {"fifo", [](const fs::path& s, const fs::path&) { ::mkfifo(s.c_str(), 0644); }},
      {"sparse",
       [](const fs::path& s, const fs::path&) {
         writeFile(s, "");
         (void)::truncate(s.c_str(), off_t{2} << 30);
       }},
  };
  for (const Case& c : cases) {
    fs::remove(sheet);
    fs::create_directories(sheet.parent_path());
    c.make(sheet, outsidePicture);
    const fs::path out = dir / (std::string(c.name) + ".png");
    Outcome r = limited({"render", project.string(), "1", out.string()}, 1024, 60, err);
    ASSERT_EQ(r.code, 0) << c.name << ": " << r.err;
    EXPECT_EQ(slurpFile(out), none) << c.name;
    // Said, not dropped in silence.
    EXPECT_NE(r.err.find("Not drawn: Graphics/Characters/People1"), std::string::npos)
        << c.name << ": " << r.err;
  }
}

TEST(HostileRender, ALargeMapAtFullZoomRendersInBoundedMemory) {
  Scratch dir;
  const fs::path project = generated(dir, 500, 500, 200);
  ASSERT_FALSE(project.empty());
  // The whole picture would be a gigabyte, and two with its encoding; drawn in
  // bands it fits in a fraction (the limit is of address space, which Qt's
  // threads and the allocator's arenas reserve far beyond what they use).
  Outcome r = limited({"render", project.string(), "1", (dir / "big.png").string()}, 1536, 120, dir / "err");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string png = slurpFile(dir / "big.png");
  ASSERT_GE(png.size(), 24u);
  auto be32 = [&png](size_t at) {
    return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
           (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
  };
  EXPECT_EQ(be32(16), 16000u);
  EXPECT_EQ(be32(20), 16000u);
}

TEST(HostileRender, PicturesBeyondTheBudgetAreLeftOutAndNamed) {
  Scratch dir;
  const fs::path project = generated(dir, 20, 15, 40);
  ASSERT_FALSE(project.empty());
  // Forty events, each with a sheet of its own of 4096 x 4096 pixels: 64 MiB
  // each once decoded, 2.5 GiB together, a few kilobytes each as files.
  const fs::path mapFile = project / "YAML/Map001.yaml";
  std::string map = slurpFile(mapFile);
  int sheets = 0;
  for (size_t at = map.find("character_name: People1"); at != std::string::npos;
       at = map.find("character_name: People1", at)) {
    const std::string name = "character_name: Big" + std::to_string(sheets++);
    map.replace(at, std::string_view("character_name: People1").size(), name);
  }
  ASSERT_GE(sheets, 40);
  writeFile(mapFile, map);
  const std::string row(4096 * 4, '\x7f');
  auto png = tavrel::ui::maps::PngStream::start(4096, 4096);
  ASSERT_TRUE(png);
  for (int y = 0; y < 4096; ++y) ASSERT_TRUE(png->addRow(row));
  const std::string sheet = *png->finish();
  for (int i = 0; i < sheets; ++i)
    writeFile(project / "Graphics/Characters" / ("Big" + std::to_string(i) + ".png"), sheet);

  Outcome r = limited({"render", project.string(), "1", (dir / "many.png").string()}, 2048, 120, dir / "err");
  ASSERT_EQ(r.code, 0) << r.err;
  int leftOut = 0;
  for (size_t at = r.err.find("does not fit in the"); at != std::string::npos;
       at = r.err.find("does not fit in the", at + 1))
    ++leftOut;
  // Each event shows one page's sheet: a gigabyte holds sixteen of the forty,
  // and every other one is named.
  EXPECT_EQ(leftOut, 40 - 16) << r.err;
}

// A move route of a hundred thousand commands and more: past its limit it is
// left out and named, and the map draws as without it; a map file too large to
// hold its document within bounds is refused by name, unread.
TEST(HostileRender, RoutesPastTheirLimitAreLeftOutAndOversizedMapsRefused) {
  Scratch dir;
  const fs::path project = generated(dir, 20, 15, 3);
  ASSERT_FALSE(project.empty());
  const fs::path mapFile = project / "YAML/Map001.yaml";
  const std::string original = slurpFile(mapFile);
  const Outcome plain =
      limited({"render", project.string(), "1", (dir / "plain.png").string()}, 1024, 60, dir / "err");
  ASSERT_EQ(plain.code, 0) << plain.err;
  const std::string reference = slurpFile(dir / "plain.png");
  ASSERT_FALSE(reference.empty());

  // The first event's route, made long.
  const size_t route = original.find("move_route:");
  ASSERT_NE(route, std::string::npos);
  const std::string head = "        list:\n";
  const size_t list = original.find(head, route);
  ASSERT_NE(list, std::string::npos);
  const std::string command =
      "        - !ruby/object:RPG::MoveCommand\n          code: 1\n          parameters: []\n";
  auto withRoute = [&](size_t commands) {
    std::string text = original.substr(0, list + head.size());
    text.reserve(original.size() + commands * command.size());
    for (size_t i = 0; i < commands; ++i) text += command;
    text += original.substr(list + head.size());
    writeFile(mapFile, text);
  };
  size_t kept = 0;
  for (size_t at = original.find("RPG::MoveCommand", list);
       at != std::string::npos && at < original.find("list:", list + head.size());
       at = original.find("RPG::MoveCommand", at + 1))
    ++kept;

  withRoute(200000);
  const Outcome longRoute =
      limited({"render", project.string(), "1", (dir / "long.png").string()}, 1024, 60, dir / "err");
  ASSERT_EQ(longRoute.code, 0) << longRoute.err;
  EXPECT_NE(longRoute.err.find("Left out: YAML/Map001.yaml: event 1, page 1: its move route holds " +
                               std::to_string(200000 + kept) + " commands, at most 10000"),
            std::string::npos)
      << longRoute.err;
  EXPECT_EQ(slurpFile(dir / "long.png"), reference);

  // Just under the size bound, packed with the smallest values: refused by
  // their count before the document takes gigabytes.
  {
    std::string text = original.substr(0, list + head.size());
    text += "        - !ruby/object:RPG::MoveCommand\n          code: 44\n          parameters: [";
    for (size_t i = 0; i < 15000000; ++i) text += i ? ",0" : "0";
    text += "]\n" + original.substr(list + head.size());
    ASSERT_LT(text.size(), size_t{32} << 20);
    writeFile(mapFile, text);
  }
  const Outcome packed =
      limited({"render", project.string(), "1", (dir / "packed.png").string()}, 1024, 60, dir / "err");
  EXPECT_EQ(packed.code, 1) << packed.err;
  EXPECT_NE(packed.err.find("Cannot read YAML/Map001.yaml: the file holds more than 1500000 values"),
            std::string::npos)
      << packed.err;
  EXPECT_FALSE(fs::exists(dir / "packed.png"));

  withRoute(1000000);
  const Outcome huge =
      limited({"render", project.string(), "1", (dir / "huge.png").string()}, 1024, 60, dir / "err");
  EXPECT_EQ(huge.code, 1) << huge.err;
  EXPECT_NE(huge.err.find("Cannot read YAML/Map001.yaml: the map file holds"), std::string::npos) << huge.err;
  EXPECT_FALSE(fs::exists(dir / "huge.png"));
}

}  // namespace

#endif
