// `tavrel-render`: draws one map as a PNG picture for `tavrel render`. Drawing
// needs Qt Gui; kept in a program of its own, it leaves every other verb of
// `tavrel` starting without loading Qt. `tavrel` checks the arguments and
// passes them on as:
//   tavrel-render PROJECT_PATH MAP_ID OUT.png ZOOM EVENTS [OTHER]
// with an absolute PROJECT_PATH, MAP_ID from 1 to 9999, ZOOM one of the zoom
// levels, EVENTS 1 or 0 and OTHER the absolute path of another version of the
// map, whose differences are marked. Exit status: 0 success, 1 failure (on
// stderr).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/fileio.h"
#include "cli/english_texts.h"
#include "core/file_service.h"
#include "model/merge/map_diff.h"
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

// The marks of what changed in `map` since the version at `otherPath`.
tavrel::Result<tavrel::ui::maps::MapChangeMarks> changeMarks(const Json& map, const std::string& otherPath) {
  using tavrel::ui::maps::MapChangeMarks;
  std::error_code ec;
  const auto size = std::filesystem::file_size(otherPath, ec);
  if (!ec && size > tavrel::ui::maps::kMaxMapFileBytes)
    return tavrel::fail("Cannot read " + otherPath + ": the map file holds " + std::to_string(size) +
                        " bytes, at most " + std::to_string(tavrel::ui::maps::kMaxMapFileBytes));
  auto text = tavrel::fileio::readFile(otherPath);
  if (!text) return tavrel::fail("Cannot read " + otherPath + ": " + text.error());
  auto document = tavrel::yaml::YamlDocument::parse(std::move(*text));
  if (!document) return tavrel::fail("Cannot read " + otherPath + ": " + document.error());
  bool tooLarge = false;
  const Json other = tavrel::yaml::toPlain(*document, &tooLarge);
  if (tooLarge) return tavrel::fail("Cannot read " + otherPath + ": its aliases expand beyond a sane size");
  auto diff = tavrel::model::merge::diffMaps(other, map);
  if (!diff) return tavrel::fail(otherPath + ": " + diff.error());
  MapChangeMarks marks;
  std::vector<bool> seen;
  const int width = std::max(diff->oldWidth, diff->newWidth);
  seen.resize(size_t(width) * size_t(std::max(diff->oldHeight, diff->newHeight)));
  for (const auto& cell : diff->cells) {
    // Cells the new map no longer has are not drawn.
    if (cell.x >= diff->newWidth || cell.y >= diff->newHeight) continue;
    const size_t at = size_t(cell.y) * size_t(width) + size_t(cell.x);
    if (seen[at]) continue;
    seen[at] = true;
    marks.cells.push_back({cell.x, cell.y});
  }
  for (const auto& event : diff->events) {
    using Kind = tavrel::model::merge::EventChangeKind;
    const auto kind = event.kind == Kind::Added     ? MapChangeMarks::EventKind::Added
                      : event.kind == Kind::Removed ? MapChangeMarks::EventKind::Removed
                                                    : MapChangeMarks::EventKind::Changed;
    marks.events.push_back({event.x, event.y, kind});
  }
  const auto texts = tavrel::cli::englishTexts();
  marks.tilesText = texts("mapDiff.changedTiles", {});
  marks.addedText = texts("mapDiff.eventAdded", {});
  marks.removedText = texts("mapDiff.eventRemoved", {});
  marks.changedText = texts("mapDiff.eventChanged", {});
  return marks;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) {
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
  if (argc == 7) {
    auto marks = changeMarks(input.map, argv[6]);
    if (!marks) {
      std::cerr << marks.error() << '\n';
      return kExitFailed;
    }
    input.changes = std::move(*marks);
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
