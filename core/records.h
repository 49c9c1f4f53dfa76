#pragma once
// The result records of the command surface. They travel as JSON objects whose
// keys come in the fixed order below (ordered_json keeps insertion order).

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tavrel::core {

// One entry of the `list_script_files` answer.
struct ScriptFileInfo {
  std::string filename;
  bool isEmpty = false;
};

// The answer of `check_project_sync`.
struct ProjectSyncStatus {
  bool hasYaml = false;
  bool hasData = false;
  bool rvdataNewer = false;
  std::optional<std::string> newestDataFile;
  std::optional<uint64_t> newestDataTime;
  std::optional<uint64_t> newestYamlTime;
  std::string engineType = "unknown";
};

// The answer of `check_playtest_status`.
struct PlaytestStatus {
  bool available = false;
  std::optional<std::string> runnerName;
  std::optional<std::string> runnerType;  // "mkxp-z" or "game_exe"
};

nlohmann::ordered_json toJson(const ScriptFileInfo& info);
nlohmann::ordered_json toJson(const ProjectSyncStatus& status);
nlohmann::ordered_json toJson(const PlaytestStatus& status);

}  // namespace tavrel::core
