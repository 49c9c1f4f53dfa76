// `run_converter`: pack or unpack a whole project (or one file), then stamp the
// sync record so the external-change check compares against this run.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/converter.h"
#include "core/command_surface.h"
#include "core/sync_metadata.h"
#include "rpg/project_layout.h"

namespace tavrel::core {

void registerConverterCommand(CommandSurface& surface) {
  surface.add("run_converter",
              {{"action"}, {"projectPath"}, {"database", ArgSpec::Optional}, {"leaveOut", ArgSpec::Optional}},
              [](const CommandArgs& args, const CallContext& ctx) -> CommandResult {
                const std::string& action = args.get("action");
                auto resolved = rpg::resolveProjectArgument(args.get("projectPath"));
                if (!resolved) return fail(resolved.error());
                auto root = rpg::canonicalProjectPath(*resolved);
                if (!root) return fail("Invalid project path: " + resolved->string() + ": " + root.error());

                Result<std::string> outcome = fail("");
                // Stamped once the run's files are in place, so that the stamp
                // goes to disk with the run's own flush.
                std::optional<Status> stamped;
                const convert::Placed placed = [&] { stamped = stampSyncMetadata(*root, action); };
                if (action == "pack") {
                  outcome = convert::packProject(*root, args.optional("database"), ctx.progress, 0, placed);
                } else if (action == "unpack") {
                  // Data file names the unpack leaves out, one per line.
                  std::vector<std::string> leaveOut;
                  if (auto names = args.optional("leaveOut")) {
                    std::string_view rest(*names);
                    while (!rest.empty()) {
                      const size_t end = std::min(rest.find('\n'), rest.size());
                      if (end > 0) leaveOut.emplace_back(rest.substr(0, end));
                      rest.remove_prefix(std::min(end + 1, rest.size()));
                    }
                  }
                  outcome = convert::unpackProject(*root, ctx.progress, 0, leaveOut, placed);
                } else {
                  return fail("Unknown action: " + action);
                }
                if (!outcome) return fail(outcome.error());
                // The data was converted, so this stays a success; but without
                // the stamp the next check compares against an older time and
                // may offer to unpack again, which the user should know about.
                if (!stamped) stamped = writeSyncMetadata(*root, action);
                if (!*stamped)
                  return nlohmann::ordered_json(*outcome + std::string(kStampNotSaved) + stamped->error());
                return nlohmann::ordered_json(*outcome);
              });
}

}  // namespace tavrel::core
