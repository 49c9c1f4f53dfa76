/*
 * Builds the JSON objects for the result records, one toJson overload each, assigning the keys one
 * by one because the first assignment of a key fixes its place in the output.
 */
#include "core/records.h"

namespace tavrel::core {
namespace {

// An absent value is written as null rather than left out, so its key is present in the answer
// either way.
template <class T>
nlohmann::ordered_json orNull(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json toJson(const ScriptFileInfo& info) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["filename"] = info.filename;
  j["is_empty"] = info.isEmpty;
  return j;
}

nlohmann::ordered_json toJson(const ProjectSyncStatus& s) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["has_yaml"] = s.hasYaml;
  j["has_data"] = s.hasData;
  j["rvdata_newer"] = s.rvdataNewer;
  j["newest_data_file"] = orNull(s.newestDataFile);
  j["newest_data_time"] = orNull(s.newestDataTime);
  j["newest_yaml_time"] = orNull(s.newestYamlTime);
  j["engine_type"] = s.engineType;
  return j;
}

nlohmann::ordered_json toJson(const PlaytestStatus& s) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["available"] = s.available;
  j["runner_name"] = orNull(s.runnerName);
  j["runner_type"] = orNull(s.runnerType);
  return j;
}

}  // namespace tavrel::core
