// The core's own commands: the project file service, the sync check and the
// playtest runner, each a thin decoding layer over its module.

#include <filesystem>

#include "core/command_surface.h"
#include "core/file_service.h"
#include "core/playtest.h"
#include "core/records.h"
#include "core/sync_metadata.h"
#include "rpg/project_layout.h"

namespace tavrel::core {
namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

const ArgSpec kProject{"projectPath"};

template <class T>
CommandResult toResult(Result<T> result) {
  if (!result) return fail(result.error());
  return Json(std::move(*result));
}

CommandResult toResult(Status status) {
  if (!status) return fail(status.error());
  return Json(nullptr);
}

// A command that acts on the project named by `projectPath`: a blank or
// NUL-bearing path is refused before `run` sees it.
template <class Run>
CommandHandler onProject(Run run) {
  return [run](const CommandArgs& a, const CallContext& ctx) -> CommandResult {
    auto root = rpg::resolveProjectArgument(a.get("projectPath"));
    if (!root) return fail(root.error());
    return run(*root, a, ctx);
  };
}

// A probe answers and never fails: for a path that names no project (blank, or
// cut short by a NUL) its answer is the one for a folder with nothing in it,
// without looking at the working folder or the truncated path.
template <class Record, class Probe>
CommandHandler probe(Record nothing, Probe look) {
  return [nothing, look](const CommandArgs& a, const CallContext&) -> CommandResult {
    auto root = rpg::resolveProjectArgument(a.get("projectPath"));
    if (!root) return Json(nothing);
    return Json(look(*root));
  };
}

}  // namespace

void registerCoreCommands(CommandSurface& s) {
  s.add("get_default_project_path", {},
        [](const CommandArgs&, const CallContext&) -> CommandResult { return Json(nullptr); });

  s.add("list_yaml_files", {kProject},
        onProject([](const fs::path& root, const CommandArgs&, const CallContext&) {
          return toResult(listYamlFiles(root));
        }));

  s.add("list_script_files", {kProject},
        onProject([](const fs::path& root, const CommandArgs&, const CallContext&) -> CommandResult {
          auto infos = listScriptFiles(root);
          if (!infos) return fail(infos.error());
          Json out = Json::array();
          for (const auto& info : *infos) out.push_back(toJson(info));
          return out;
        }));

  s.add("list_project_files", {kProject, {"subDir"}},
        onProject([](const fs::path& root, const CommandArgs& a, const CallContext&) {
          return toResult(listProjectFiles(root, a.get("subDir")));
        }));

  s.add("read_project_file", {kProject, {"relativePath"}},
        onProject([](const fs::path& root, const CommandArgs& a, const CallContext&) {
          return toResult(readProjectFile(root, a.get("relativePath")));
        }));

  s.add("read_file_base64", {kProject, {"relativePath"}},
        onProject([](const fs::path& root, const CommandArgs& a, const CallContext&) {
          return toResult(readFileBase64(root, a.get("relativePath")));
        }));

  s.add("write_project_file", {kProject, {"relativePath"}, {"content"}},
        onProject([](const fs::path& root, const CommandArgs& a, const CallContext&) {
          return toResult(writeProjectFile(root, a.get("relativePath"), a.get("content")));
        }));

  s.add("delete_project_file", {kProject, {"relativePath"}},
        onProject([](const fs::path& root, const CommandArgs& a, const CallContext&) {
          return toResult(deleteProjectFile(root, a.get("relativePath")));
        }));

  s.add("open_project_folder", {kProject},
        onProject([](const fs::path& root, const CommandArgs&, const CallContext& ctx) {
          return toResult(openProjectFolder(root, ctx.opener));
        }));

  s.add("check_project_sync", {kProject}, probe(toJson(ProjectSyncStatus{}), [](const fs::path& root) {
          return toJson(checkProjectSync(root));
        }));

  s.add("dismiss_project_sync", {kProject},
        onProject([](const fs::path& root, const CommandArgs&, const CallContext&) {
          return toResult(dismissProjectSync(root));
        }));

  s.add("check_playtest_status", {kProject}, probe(toJson(PlaytestStatus{}), [](const fs::path& root) {
          return toJson(checkPlaytestStatus(root));
        }));

  s.add("run_playtest", {kProject},
        onProject([](const fs::path& root, const CommandArgs&, const CallContext&) {
          return toResult(runPlaytest(root));
        }));

  s.add("check_mkxp_config_exists", {kProject},
        probe(false, [](const fs::path& root) { return checkMkxpConfigExists(root); }));
}

}  // namespace tavrel::core
