// The core's own commands: the project file service, the sync check and the
// playtest runner, each a thin decoding layer over its module.

#include <filesystem>

#include "core/command_surface.h"
#include "core/file_service.h"
#include "core/playtest.h"
#include "core/project_layout.h"
#include "core/records.h"
#include "core/sync_metadata.h"

namespace tavrel::core {
namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

const ArgSpec kProject{"projectPath"};

fs::path projectRoot(const CommandArgs& args) { return resolveProjectPath(args.get("projectPath")); }

template <class T>
CommandResult toResult(Result<T> result) {
  if (!result) return fail(result.error());
  return Json(std::move(*result));
}

CommandResult toResult(Status status) {
  if (!status) return fail(status.error());
  return Json(nullptr);
}

}  // namespace

void registerCoreCommands(CommandSurface& s) {
  s.add("get_default_project_path", {}, [](const CommandArgs&, const CallContext&) -> CommandResult {
    return Json(nullptr);
  });

  s.add("list_yaml_files", {kProject}, [](const CommandArgs& a, const CallContext&) {
    return toResult(listYamlFiles(projectRoot(a)));
  });

  s.add("list_script_files", {kProject}, [](const CommandArgs& a, const CallContext&) -> CommandResult {
    auto infos = listScriptFiles(projectRoot(a));
    if (!infos) return fail(infos.error());
    Json out = Json::array();
    for (const auto& info : *infos) out.push_back(toJson(info));
    return out;
  });

  s.add("list_project_files", {kProject, {"subDir"}}, [](const CommandArgs& a, const CallContext&) {
    return toResult(listProjectFiles(projectRoot(a), a.get("subDir")));
  });

  s.add("read_project_file", {kProject, {"relativePath"}}, [](const CommandArgs& a, const CallContext&) {
    return toResult(readProjectFile(projectRoot(a), a.get("relativePath")));
  });

  s.add("read_file_base64", {kProject, {"relativePath"}}, [](const CommandArgs& a, const CallContext&) {
    return toResult(readFileBase64(projectRoot(a), a.get("relativePath")));
  });

  s.add("write_project_file", {kProject, {"relativePath"}, {"content"}},
        [](const CommandArgs& a, const CallContext&) {
          return toResult(writeProjectFile(projectRoot(a), a.get("relativePath"), a.get("content")));
        });

  s.add("open_project_folder", {kProject}, [](const CommandArgs& a, const CallContext& ctx) {
    return toResult(openProjectFolder(projectRoot(a), ctx.opener));
  });

  s.add("check_project_sync", {kProject}, [](const CommandArgs& a, const CallContext&) -> CommandResult {
    return toJson(checkProjectSync(projectRoot(a)));
  });

  s.add("dismiss_project_sync", {kProject}, [](const CommandArgs& a, const CallContext&) -> CommandResult {
    writeSyncMetadata(projectRoot(a), "unpack");
    return Json(nullptr);
  });

  s.add("check_playtest_status", {kProject}, [](const CommandArgs& a, const CallContext&) -> CommandResult {
    return toJson(checkPlaytestStatus(projectRoot(a)));
  });

  s.add("run_playtest", {kProject}, [](const CommandArgs& a, const CallContext&) {
    return toResult(runPlaytest(projectRoot(a)));
  });

  s.add("check_mkxp_config_exists", {kProject}, [](const CommandArgs& a, const CallContext&) -> CommandResult {
    return Json(checkMkxpConfigExists(projectRoot(a)));
  });
}

}  // namespace tavrel::core
