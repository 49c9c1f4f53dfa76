// `tavrel-render`: draws one map as a PNG picture for `tavrel render`. Drawing
// needs Qt Gui; kept in a program of its own, it leaves every other verb of
// `tavrel` starting without loading Qt. `tavrel` checks the arguments and
// passes them on as:
//   tavrel-render PROJECT_PATH MAP_ID OUT.png ZOOM EVENTS
// with an absolute PROJECT_PATH, MAP_ID from 1 to 9999, ZOOM one of the zoom
// levels and EVENTS 1 or 0. Exit status: 0 success, 1 failure (on stderr).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "core/file_service.h"
#include "rpg/project_layout.h"
#include "ui/maps/model/map_limits.h"
#include "ui/maps/render/map_export.h"
#include "yaml/document.h"
#include "yaml/plain.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;

// Reads a YAML file of the project in its plain view; a map's events within
// the views' bounds, what is left out told to `refused`.
tavrel::Result<Json> readPlainYaml(const std::filesystem::path& root, const std::string& path,
                                   std::vector<std::string>* refused = nullptr) {
  auto text = tavrel::core::readProjectFile(root, path);
  if (!text) return tavrel::fail("Cannot read " + path + ": " + text.error());
  if (refused && text->size() > tavrel::ui::maps::kMaxMapFileBytes)
    return tavrel::fail("Cannot read " + path + ": the map file holds " + std::to_string(text->size()) +
                        " bytes, at most " + std::to_string(tavrel::ui::maps::kMaxMapFileBytes));
  auto document = tavrel::yaml::YamlDocument::parse(std::move(*text), tavrel::yaml::YamlReader::Auto,
                                                    refused ? tavrel::ui::maps::kMaxMapValues : SIZE_MAX);
  if (!document) return tavrel::fail("Cannot read " + path + ": " + document.error());
  bool tooLarge = false;
  Json plain = refused ? tavrel::ui::maps::plainMapWithinLimits(*document, *refused, &tooLarge)
                       : tavrel::yaml::toPlain(*document, &tooLarge);
  if (tooLarge) return tavrel::fail("Cannot read " + path + ": its aliases expand beyond a sane size");
  return plain;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "tavrel-render: run by tavrel render\n";
    return kExitFailed;
  }
  const std::string projectPath = argv[1];
  const int mapId = std::atoi(argv[2]);
  const std::filesystem::path out(argv[3]);
  const double zoom = std::strtod(argv[4], nullptr);
  const bool events = std::string(argv[5]) == "1";
  if (mapId < 1 || mapId > 9999 || zoom <= 0) {
    std::cerr << "tavrel-render: run by tavrel render\n";
    return kExitFailed;
  }

  auto root = tavrel::rpg::canonicalProjectPath(projectPath);
  if (!root) {
    std::cerr << "Cannot open the project " << projectPath << ": " << root.error() << '\n';
    return kExitFailed;
  }
  const auto engine = tavrel::rpg::engineFromName(tavrel::rpg::detectEngineType(*root));
  if (!engine) {
    std::cerr << "Not an RPG Maker XP, VX or VX Ace project: " << root->string() << '\n';
    return kExitFailed;
  }
  char name[32];
  std::snprintf(name, sizeof name, "YAML/Map%03d.yaml", mapId);
  std::vector<std::string> refused;
  auto map = readPlainYaml(*root, name, &refused);
  if (!map) {
    std::cerr << map.error() << '\n';
    return kExitFailed;
  }
  for (const std::string& item : refused) std::cerr << "Left out: " << name << ": " << item << '\n';
  tavrel::ui::maps::MapExportInput input;
  input.engine = *engine;
  input.map = std::move(*map);
  if (*engine != tavrel::rpg::Engine::Vx) {
    auto tilesets = readPlainYaml(*root, "YAML/Tilesets.yaml");
    // Without a tilesets file the map is drawn without sheets, as the editor shows it.
    if (tilesets) input.tilesets = std::move(*tilesets);
  }
  input.zoom = zoom;
  input.events = events;
  const std::filesystem::path projectRoot = *root;
  input.readBase64 = [projectRoot](const std::string& path) -> std::optional<std::string> {
    auto data = tavrel::core::readFileBase64(projectRoot, path);
    if (!data) return std::nullopt;
    return std::move(*data);
  };
  // A picture left out is said, though the map is still drawn without it.
  input.note = [](const std::string& text) { std::cerr << "Not drawn: " << text << '\n'; };
  auto png = tavrel::ui::maps::renderMapPng(input);
  if (!png) {
    std::cerr << name << ": " << png.error() << '\n';
    return kExitFailed;
  }
  auto written = tavrel::fileio::writeFileAtomic(out, *png);
  if (!written) {
    std::cerr << "Cannot write " << out.string() << ": " << written.error() << '\n';
    return kExitFailed;
  }
  return kExitOk;
}
