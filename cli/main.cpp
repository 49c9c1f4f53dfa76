// `tavrel`: the core's commands from the command line, for scripts, CI and git
// hooks. Exit status: 0 success, 1 the command failed, 2 bad usage.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/fileio.h"
#include "cli/events_listing.h"
#include "cli/git_merge.h"
#include "cli/project_check.h"
#include "cli/project_yaml.h"
#include "cli/search_command.h"
#include "cli/system_opener.h"
#include "core/command_surface.h"
#include "core/file_service.h"
#include "model/checks/finding.h"
#include "rpg/map_reshape.h"
#include "rpg/project_layout.h"
#include "yaml/document.h"
#include "yaml/plain.h"

namespace {

using Json = nlohmann::ordered_json;
using tavrel::core::CallContext;
using tavrel::core::CommandSurface;

constexpr int kExitOk = 0;
// Also the answer of a search without results and of a check that found an error, so scripts can
// branch on them.
constexpr int kExitCommandFailed = 1;
constexpr int kExitUsage = 2;

// Goes to stdout when asked for and to stderr after a usage error. The zoom levels, layers and id
// forms named here are enforced separately by the parsers below, so a change to one needs the same
// change in the other.
constexpr std::string_view kUsage =
    "Usage:\n"
    "  tavrel call COMMAND [ARGS_JSON]     run one core command; ARGS_JSON is a JSON object\n"
    "                                      of named arguments (default {})\n"
    "  tavrel status PROJECT               the project's sync status (check_project_sync)\n"
    "  tavrel unpack PROJECT               binary data to YAML and script files\n"
    "  tavrel pack PROJECT [--database NAME]\n"
    "                                      YAML and script files back to binary data\n"
    "  tavrel playtest PROJECT             start the game with mkxp-z or Game.exe\n"
    "  tavrel open PROJECT                 show the project folder in the file manager\n"
    "  tavrel render PROJECT MAP_ID OUT.png [--zoom Z] [--no-events] [--diff OTHER.yaml]\n"
    "                                      draw a map as a PNG picture; Z is one of 0.25,\n"
    "                                      0.5, 0.75, 1, 1.25, 1.5, 2 (default 1: 32 px a tile);\n"
    "                                      --diff marks what changed since OTHER.yaml\n"
    "  tavrel diff-map OLD.yaml NEW.yaml   print a map's changed cells and events\n"
    "  tavrel merge BASE OURS THEIRS PATH  git merge driver (%O %A %B %P): merge project\n"
    "                                      YAML by structure into OURS; 1 on conflicts\n"
    "                                      (ours kept, listed in PATH.conflicts)\n"
    "  tavrel git-setup [PROJECT]          set the merge driver up in PROJECT's git\n"
    "                                      repository (.gitattributes and its config)\n"
    "  tavrel events PROJECT [--map ID | --common | --troops] [--json]\n"
    "                                      print the project's command lists: every map's\n"
    "                                      event pages, the common events and the troop\n"
    "                                      pages, numbered and indented with each command's\n"
    "                                      name and summary; --json: one object a command\n"
    "  tavrel reshape PROJECT MAP_ID [--layer L] [--dry-run] [--json]\n"
    "                                      give every autotile of a map the shape painting\n"
    "                                      gives it (of tile layer L, 0-2, only); prints each\n"
    "                                      changed cell as x y layer old new, then the count;\n"
    "                                      --dry-run writes nothing, --json prints objects\n"
    "  tavrel search PROJECT QUERY [--map ID] [--json]\n"
    "                                      find where the project uses something; QUERY is\n"
    "                                      one of --switch N, --variable N, --command CODE\n"
    "                                      [--param I=VALUE]..., --event-name TEXT and/or\n"
    "                                      --graphic NAME, --asset TYPE:NAME [--exact],\n"
    "                                      --text TEXT [--match-case] [--whole-word];\n"
    "                                      prints one result a line (--json: one object a\n"
    "                                      result); exit 0 found, 1 nothing found\n"
    "  tavrel check PROJECT [--json] [--only ID[,ID...]] [--rtp DIR]\n"
    "                                      look for what is broken: missing files, names\n"
    "                                      that differ only in case, references out of\n"
    "                                      range, unclosed blocks, unused switches...; one\n"
    "                                      finding a line, then the counts; exit 1 when\n"
    "                                      there is an error. --only: those checks (an id\n"
    "                                      such as refs.switch, or a family: files, refs,\n"
    "                                      structure, warnings); --rtp: the engine's RTP\n"
    "                                      folder to look in too\n"
    "  tavrel --help                       this text\n"
    "  tavrel --version                    the version\n"
    "\n"
    "PROJECT is an absolute path or a path relative to the working folder. ARGS_JSON\n"
    "is passed on unchanged: its projectPath is resolved as the editor resolves it.\n"
    "\n"
    "Exit status: 0 success, 1 the command failed (its error on stderr), 2 bad usage.\n";

// Indent -1 gives one line, which output of one object a line relies on. Invalid UTF-8, as from
// old project texts, is replaced because dump would otherwise throw.
std::string dump(const Json& value, int indent = -1) {
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// Returns the exit status so that a parser can complain and leave in one statement.
int usageError(std::string_view message) {
  std::cerr << "tavrel: " << message << "\n\n" << kUsage;
  return kExitUsage;
}

// Prints a command's answer: a string as plain text (messages), anything else
// as JSON. Errors go to stderr.
int report(const tavrel::core::CommandResult& result, bool plainStrings, int indent = -1) {
  if (!result) {
    std::cerr << result.error() << '\n';
    return kExitCommandFailed;
  }
  // Without `plainStrings` a string keeps its JSON quotes, so the output of `call` can be parsed
  // whatever the command answers.
  if (plainStrings && result->is_string())
    std::cout << result->get<std::string>() << '\n';
  else
    std::cout << dump(*result, indent) << '\n';
  return kExitOk;
}

// PROJECT as every command-line tool takes a path: an absolute one as given,
// else from the working folder. (The editor's wider search, through the parent
// folder and the folders above the program, would let `tavrel unpack Game` run
// in the wrong folder convert some other Game.) Empty when the working folder
// cannot be read; the text of that failure goes to `error`.
std::string projectFromWorkingFolder(const std::string& project, std::string& error) {
  std::filesystem::path given(project);
  if (given.is_absolute()) return project;
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) {
    error = "Cannot read the working folder: " + ec.message();
    return {};
  }
  // Joined as written: ../Game from /home/work gives /home/work/../Game, and openProject resolves
  // the dots later. An empty argument would give the working folder itself, which is why the verbs
  // turn blank ones away first.
  return (cwd / given).string();
}

bool isBlank(std::string_view text) {
  return text.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
}

// "n/m name" on one line of a terminal, rewritten in place.
void showProgress(size_t index, size_t total, std::string_view name) {
  // Returns to the start of the line and clears it, so a short name leaves no rest of a longer
  // one. The precision is needed because a string_view has no ending null.
  std::fprintf(stderr, "\r\033[K%zu/%zu %.*s", index, total, static_cast<int>(name.size()), name.data());
  std::fflush(stderr);
}

int runConverter(const CommandSurface& surface, std::string_view action,
                 const std::vector<std::string>& rest) {
  if (rest.empty()) return usageError(std::string(action) + " needs a PROJECT");
  std::string project;
  // Stays null for unpack and for a pack without --database; the key is sent to the command either
  // way.
  Json database = nullptr;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (action == "pack" && rest[i] == "--database") {
      if (i + 1 >= rest.size()) return usageError("--database needs a NAME");
      // Steps over the value so the loop does not take it for the project. A repeated --database
      // replaces the earlier name.
      database = rest[++i];
    } else if (project.empty() && !(rest[i].size() > 1 && rest[i].rfind("--", 0) == 0)) {
      // The first argument that does not begin with two dashes is the project. A second one, or an
      // unknown option, falls through to the usage error.
      project = rest[i];
    } else {
      return usageError("unexpected argument: " + rest[i]);
    }
  }
  if (isBlank(project)) return usageError(std::string(action) + " needs a PROJECT");
  std::string error;
  std::string projectPath = projectFromWorkingFolder(project, error);
  if (projectPath.empty()) {
    std::cerr << error << '\n';
    return kExitCommandFailed;
  }

  Json args = Json::object();
  args["action"] = action;
  args["projectPath"] = projectPath;
  args["database"] = database;
  CallContext ctx;
  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  // Progress is shown on a terminal only, so that logs and pipes get no control codes.
  if (terminal) ctx.progress = showProgress;
  auto result = surface.call("run_converter", args, ctx);
  // Wipes the progress line before the answer or the error is printed, or the two would share a
  // line.
  if (terminal) std::fputs("\r\033[K", stderr);
  return report(result, /*plainStrings=*/true);
}

// MAP_ID as a number from 1 to 9999; 0 when it is none.
int mapNumber(const std::string& text) {
  // Digits alone and at most four of them, so stoi can neither throw nor overflow. "0012" is 12,
  // while "0000" comes out as 0 and is refused like any other bad number.
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoi(text);
}

std::string mapFileName(int mapId) {
  char name[32];
  // At least three digits, as RPG Maker names its maps: 7 gives Map007, 1234 gives Map1234.
  std::snprintf(name, sizeof name, "YAML/Map%03d.yaml", mapId);
  return name;
}

// The project's folder (canonical) and engine. On failure the error is on
// stderr and the answer is none.
struct OpenedProject {
  std::filesystem::path root;
  tavrel::rpg::Engine engine;
};
std::optional<OpenedProject> openProject(const std::string& project) {
  std::string error;
  const std::string projectPath = projectFromWorkingFolder(project, error);
  if (projectPath.empty()) {
    std::cerr << error << '\n';
    return std::nullopt;
  }
  // Fails before any engine is looked for, so a wrong path and a folder that is no project get
  // different messages.
  auto root = tavrel::rpg::canonicalProjectPath(projectPath);
  if (!root) {
    std::cerr << "Cannot open the project " << projectPath << ": " << root.error() << '\n';
    return std::nullopt;
  }
  // The detected name is turned into the enum here; a name that matches no known engine ends the
  // command.
  const auto engine = tavrel::rpg::engineFromName(tavrel::rpg::detectEngineType(*root));
  if (!engine) {
    std::cerr << "Not an RPG Maker XP, VX or VX Ace project: " << root->string() << '\n';
    return std::nullopt;
  }
  return OpenedProject{*root, *engine};
}

int runEvents(const std::vector<std::string>& rest) {
  tavrel::cli::EventsOptions options;
  std::string project;
  bool scoped = false;
  auto scope = [&](tavrel::cli::EventsScope chosen) {
    // Refuses a second scope even when it repeats the first: --common --common is a usage error.
    if (scoped) return false;
    scoped = true;
    options.scope = chosen;
    return true;
  };
  for (size_t i = 0; i < rest.size(); ++i) {
    const std::string& arg = rest[i];
    if (arg == "--json") {
      options.json = true;
    } else if (arg == "--map") {
      if (i + 1 >= rest.size()) return usageError("--map needs an ID");
      const std::string& id = rest[++i];
      // The tests run from left to right, so stoi sees one to four digits and cannot throw. The
      // range is that of mapNumber.
      if (id.empty() || id.size() > 4 || id.find_first_not_of("0123456789") != std::string::npos ||
          std::stoi(id) == 0)
        return usageError("--map needs a map number from 1 to 9999: " + id);
      if (!scope(tavrel::cli::EventsScope::Map))
        return usageError("give at most one of --map, --common, --troops");
      options.mapId = std::stoi(id);
    } else if (arg == "--common" || arg == "--troops") {
      if (!scope(arg == "--common" ? tavrel::cli::EventsScope::Common : tavrel::cli::EventsScope::Troops))
        return usageError("give at most one of --map, --common, --troops");
    } else if (project.empty() && !(arg.size() > 1 && arg.rfind("--", 0) == 0)) {
      project = arg;
    } else {
      return usageError("unexpected argument: " + arg);
    }
  }
  if (isBlank(project)) return usageError("events needs a PROJECT");
  // Opened after all arguments have been read, so a bad option gives status 2 even when the
  // project does not exist either.
  auto opened = openProject(project);
  if (!opened) return kExitCommandFailed;
  if (auto listed = tavrel::cli::printEvents(opened->root, opened->engine, options, std::cout); !listed) {
    std::cerr << listed.error() << '\n';
    return kExitCommandFailed;
  }
  return kExitOk;
}

int runSearch(const std::vector<std::string>& rest) {
  auto options = tavrel::cli::parseSearchOptions(rest);
  if (!options) return usageError(options.error());
  auto opened = openProject(options->project);
  if (!opened) return kExitCommandFailed;
  auto found = tavrel::cli::printSearch(opened->root, opened->engine, *options, std::cout);
  if (!found) {
    std::cerr << found.error() << '\n';
    return kExitCommandFailed;
  }
  // The answer is the number of results, and none gives status 1, as grep does.
  return *found > 0 ? kExitOk : kExitCommandFailed;
}

int runCheck(const std::vector<std::string>& rest) {
  tavrel::cli::CheckRunOptions options;
  std::string project;
  for (size_t i = 0; i < rest.size(); ++i) {
    const std::string& arg = rest[i];
    if (arg == "--json") {
      options.json = true;
    } else if (arg == "--only") {
      if (i + 1 >= rest.size()) return usageError("--only needs a check ID");
      std::string ids = rest[++i];
      size_t start = 0;
      // Splits at commas. For "refs,files" the start goes 0, 5, 11 and ends the loop, as the text
      // is 10 long. Running while start equals the size means that an empty last piece, as in
      // "refs,", is tested like the others instead of being dropped.
      while (start <= ids.size()) {
        // Turns npos, when no comma is left, into the end of the text.
        const size_t comma = std::min(ids.find(',', start), ids.size());
        const std::string id = ids.substr(start, comma - start);
        if (!tavrel::model::checks::knownSelector(id)) return usageError("no check is named " + id);
        // Selectors add up over several --only options; the list is not started afresh.
        options.only.push_back(id);
        start = comma + 1;
      }
    } else if (arg == "--rtp") {
      if (i + 1 >= rest.size() || isBlank(rest[i + 1])) return usageError("--rtp needs a DIR");
      std::error_code ec;
      const std::filesystem::path dir = rest[++i];
      // The argument is well formed, so a missing folder is status 1 and not a usage error. A
      // relative folder is taken from the working folder.
      if (!std::filesystem::is_directory(dir, ec)) {
        std::cerr << "The RTP folder is not there: " << dir.string() << '\n';
        return kExitCommandFailed;
      }
      options.rtp = dir;
    } else if (project.empty() && !(arg.size() > 1 && arg.rfind("--", 0) == 0)) {
      project = arg;
    } else {
      return usageError("unexpected argument: " + arg);
    }
  }
  if (isBlank(project)) return usageError("check needs a PROJECT");
  auto opened = openProject(project);
  if (!opened) return kExitCommandFailed;
  auto found = tavrel::cli::printCheck(opened->root, opened->engine, options, std::cout);
  if (!found) {
    std::cerr << found.error() << '\n';
    return kExitCommandFailed;
  }
  // The reverse of a search: here a true answer means that something is broken, so it gives status
  // 1.
  return *found ? kExitCommandFailed : kExitOk;
}

// Reads a YAML file of the project as a document.
tavrel::Result<tavrel::yaml::YamlDocument> readYaml(const std::filesystem::path& root,
                                                    const std::string& path) {
  auto text = tavrel::core::readProjectFile(root, path);
  if (!text) return tavrel::fail("Cannot read " + path + ": " + text.error());
  auto document = tavrel::yaml::YamlDocument::parse(std::move(*text));
  if (!document) return tavrel::fail("Cannot read " + path + ": " + document.error());
  // The move takes the document out of its result without copying the whole tree.
  return std::move(*document);
}

int runReshape(const std::vector<std::string>& rest) {
  std::vector<std::string> positional;
  // Left unset, the reshape covers every tile layer.
  std::optional<int> layer;
  bool dryRun = false, json = false;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == "--layer") {
      if (i + 1 >= rest.size()) return usageError("--layer needs a value");
      const std::string& l = rest[++i];
      if (l != "0" && l != "1" && l != "2") return usageError("--layer must be 0, 1 or 2: " + l);
      // The test above lets through a single digit, so the subtraction gives 0, 1 or 2.
      layer = l[0] - '0';
    } else if (rest[i] == "--dry-run") {
      dryRun = true;
    } else if (rest[i] == "--json") {
      json = true;
    } else if (rest[i].size() > 1 && rest[i].rfind("--", 0) == 0) {
      return usageError("unexpected argument: " + rest[i]);
    } else {
      positional.push_back(rest[i]);
    }
  }
  if (positional.size() != 2 || isBlank(positional[0])) return usageError("reshape needs PROJECT and MAP_ID");
  const int mapId = mapNumber(positional[1]);
  if (mapId == 0) return usageError("MAP_ID must be a map number from 1 to 9999: " + positional[1]);
  const auto project = openProject(positional[0]);
  if (!project) return kExitCommandFailed;
  // Both names refer into `project`, which therefore has to stay alive to the end of the function.
  const auto& [root, engine] = *project;
  const std::string name = mapFileName(mapId);
  auto map = readYaml(root, name);
  if (!map) {
    std::cerr << map.error() << '\n';
    return kExitCommandFailed;
  }
  // Whose rules apply may hang on the tileset record (an XP-style record in a
  // later engine); VX has none.
  Json tilesets;
  // Stays null for VX, and reshapeMapDocument is then called without a record.
  const Json* tileset = nullptr;
  if (engine != tavrel::rpg::Engine::Vx) {
    // An unreadable tileset file does not stop the command here: `tilesets` stays null and the
    // lookup below gets that. It is declared outside this block so that a record pointing into it
    // remains valid during the reshape.
    if (auto plain = tavrel::cli::readPlainYaml(root, "YAML/Tilesets.yaml")) tilesets = std::move(*plain);
    Json mapFields = Json::object();
    // Converts the one field that the lookup needs, not the whole map. A map without it is looked
    // up with an empty object.
    if (const auto* r = map->root(); r && r->isMapping())
      if (const auto* id = r->get("tileset_id")) mapFields["tileset_id"] = tavrel::yaml::toPlain(*id, &*map);
    tileset = tavrel::rpg::currentTileset(engine, tilesets, mapFields);
  }
  // The last argument is false on a dry run. The list of changes is used in both cases, so a dry
  // run prints the same rows as a real one.
  auto result = tavrel::rpg::reshapeMapDocument(*map, engine, tileset, layer, !dryRun);
  if (!result) {
    std::cerr << name << ": " << result.error() << '\n';
    return kExitCommandFailed;
  }
  // Map files keep their rows on one line each, as the editor writes them.
  if (!dryRun && !result->changes.empty()) {
    // Skipped when nothing changed, so a map already in shape is not rewritten and shows no
    // difference in git. The write comes before the printing: if it fails, no cell is reported as
    // changed.
    if (auto written = tavrel::core::writeProjectFile(
            root, name, map->serialize(tavrel::yaml::YamlEmitOptions::unlimited()));
        !written) {
      std::cerr << written.error() << '\n';
      return kExitCommandFailed;
    }
  }
  std::string out;
  for (const auto& c : result->changes) {
    // A cell at x 3, y 5 on layer 0 that goes from 2048 to 2050 prints as "3 5 0 2048 2050", or as
    // one object with those five values.
    if (json)
      out += dump(Json{{"x", c.x}, {"y", c.y}, {"layer", c.layer}, {"old", c.before}, {"new", c.after}});
    else
      out += std::to_string(c.x) + ' ' + std::to_string(c.y) + ' ' + std::to_string(c.layer) + ' ' +
             std::to_string(c.before) + ' ' + std::to_string(c.after);
    out += '\n';
  }
  // The count closes the output in either form; a JSON reader can tell this object from the cells
  // by its "changed" key.
  if (json)
    out += dump(Json{{"changed", result->changes.size()}, {"autotiles", result->autotiles}}) + '\n';
  else
    out += std::to_string(result->changes.size()) + " of " + std::to_string(result->autotiles) +
           (dryRun ? " autotile cells would change\n" : " autotile cells changed\n");
  std::cout << out;
  return kExitOk;
}

// The drawing program beside this one (drawing needs Qt, which no other verb
// loads); empty when this build has none.
std::string renderHelper() {
  std::error_code ec;
  // Linux keeps the running program's real path here, so the helper is found even when tavrel was
  // started through PATH or a link: /opt/t/tavrel leads to /opt/t/tavrel-render.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const std::filesystem::path helper = self.parent_path() / "tavrel-render";
  // Also refuses a file that is there but may not be run, so the caller can say that rendering is
  // unavailable before trying to start it.
  if (::access(helper.c_str(), X_OK) != 0) return {};
  return helper.string();
}

// Checks everything it can, then replaces this process with the drawing program, whose exit status
// becomes that of `tavrel render`.
int runRender(const std::vector<std::string>& rest) {
  std::vector<std::string> positional;
  std::string zoomText = "1";
  std::string other;
  bool events = true;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == "--diff") {
      if (i + 1 >= rest.size() || isBlank(rest[i + 1])) return usageError("--diff needs OTHER.yaml");
      other = rest[++i];
    } else if (rest[i] == "--zoom") {
      if (i + 1 >= rest.size()) return usageError("--zoom needs a value");
      zoomText = rest[++i];
    } else if (rest[i] == "--no-events") {
      events = false;
    } else if (rest[i].size() > 1 && rest[i].rfind("--", 0) == 0) {
      return usageError("unexpected argument: " + rest[i]);
    } else {
      positional.push_back(rest[i]);
    }
  }
  if (positional.size() != 3 || isBlank(positional[0]) || isBlank(positional[2]))
    return usageError("render needs PROJECT, MAP_ID and OUT.png");
  const int mapId = mapNumber(positional[1]);
  if (mapId == 0) return usageError("MAP_ID must be a map number from 1 to 9999: " + positional[1]);
  static const double kZoomLevels[] = {0.25, 0.5, 0.75, 1, 1.25, 1.5, 2};
  double zoom = 0;
  char* end = nullptr;
  // Empty text never reaches strtod, so `end` stays null and the test below refuses it.
  const double asked = zoomText.empty() ? 0 : std::strtod(zoomText.c_str(), &end);
  // The whole text must be a number: "1.5x" stops at the x and is refused. Comparing doubles
  // exactly works because all the levels are multiples of 0.25, which binary holds without
  // rounding. "1.50" matches 1.5, and "0.3" matches none, so zoom stays 0.
  if (end && *end == '\0')
    for (double level : kZoomLevels)
      if (asked == level) zoom = level;
  if (zoom == 0) return usageError("--zoom must be one of 0.25, 0.5, 0.75, 1, 1.25, 1.5, 2: " + zoomText);
  const std::string helper = renderHelper();
  if (helper.empty()) {
    std::cerr << "tavrel: render is not available in this build (it needs the window library)\n";
    return kExitCommandFailed;
  }
  std::string error;
  const std::string projectPath = projectFromWorkingFolder(positional[0], error);
  if (projectPath.empty()) {
    std::cerr << error << '\n';
    return kExitCommandFailed;
  }
  std::string otherPath;
  if (!other.empty()) {
    // Found from the working folder like the project, not from inside the project.
    otherPath = projectFromWorkingFolder(other, error);
    if (otherPath.empty()) {
      std::cerr << error << '\n';
      return kExitCommandFailed;
    }
  }
  char zoomArg[32];
  // Writes the matched level in its shortest form, so "1.50" is passed on as "1.5".
  std::snprintf(zoomArg, sizeof zoomArg, "%g", zoom);
  const std::string idArg = std::to_string(mapId);
  // The order is the helper's calling convention. Without --diff the null in the seventh place
  // ends the list early, so the helper gets one argument fewer. The pointers borrow from the
  // strings above, which live until execv. OUT.png goes on as typed, since execv keeps the working
  // folder.
  const char* helperArgs[] = {helper.c_str(),
                              projectPath.c_str(),
                              idArg.c_str(),
                              positional[2].c_str(),
                              zoomArg,
                              events ? "1" : "0",
                              otherPath.empty() ? nullptr : otherPath.c_str(),
                              nullptr};
  // execv throws this process's memory away, unwritten output included. It returns only when it
  // fails, so the lines after it are the error path.
  std::cout.flush();
  ::execv(helper.c_str(), const_cast<char* const*>(helperArgs));
  std::cerr << "tavrel: cannot start " << helper << ": " << std::strerror(errno) << '\n';
  return kExitCommandFailed;
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usageError("no command given");
  const std::string& verb = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());

  // Help and version are answered before the command surface is built, so they need nothing else
  // to work.
  if (verb == "--help" || verb == "-h" || verb == "help") {
    std::cout << kUsage;
    return kExitOk;
  }
  if (verb == "--version") {
    std::cout << tavrel::core::kProductVersion << '\n';
    return kExitOk;
  }

  const CommandSurface surface = tavrel::core::makeCommandSurface();
  // Lent by pointer to the calls that may open something outside the program; it lives until main
  // returns.
  tavrel::cli::SystemOpener opener;

  if (verb == "call") {
    if (rest.empty() || rest.size() > 2) return usageError("call needs COMMAND and at most one ARGS_JSON");
    Json callArgs = Json::object();
    if (rest.size() == 2) {
      // With exceptions off, bad JSON gives a discarded value that can be tested, where the
      // default would throw.
      callArgs = Json::parse(rest[1], nullptr, /*allow_exceptions=*/false);
      if (callArgs.is_discarded()) return usageError("ARGS_JSON is not valid JSON: " + rest[1]);
      // Valid JSON such as [1] or "x" is refused as well, since the arguments are looked up by
      // name.
      if (!callArgs.is_object())
        return usageError("ARGS_JSON must be a JSON object, for example {\"projectPath\":\".\"}");
    }
    CallContext ctx;
    ctx.opener = &opener;
    return report(surface.call(rest[0], callArgs, ctx), /*plainStrings=*/false);
  }

  // The verb itself becomes the converter's action, so the two must keep the same spelling.
  if (verb == "unpack" || verb == "pack") return runConverter(surface, verb, rest);
  if (verb == "render") return runRender(rest);
  if (verb == "events") return runEvents(rest);
  if (verb == "reshape") return runReshape(rest);
  if (verb == "merge") {
    // git fills in all four, so a different count or a blank one means that the driver line is set
    // up wrongly.
    if (rest.size() != 4 || isBlank(rest[0]) || isBlank(rest[1]) || isBlank(rest[2]) || isBlank(rest[3]))
      return usageError("merge needs BASE, OURS, THEIRS and PATH");
    return tavrel::cli::runMergeDriver(rest[0], rest[1], rest[2], rest[3]);
  }
  if (verb == "diff-map") {
    if (rest.size() != 2 || isBlank(rest[0]) || isBlank(rest[1]))
      return usageError("diff-map needs OLD.yaml and NEW.yaml");
    return tavrel::cli::runDiffMap(rest[0], rest[1]);
  }
  if (verb == "git-setup") {
    if (rest.size() > 1 || (rest.size() == 1 && isBlank(rest[0])))
      return usageError("git-setup takes at most one PROJECT");
    // Without a PROJECT the working folder must itself be one. The attributes file goes into that
    // folder, which may lie below the top of the repository.
    auto project = openProject(rest.empty() ? std::string(".") : rest[0]);
    if (!project) return kExitCommandFailed;
    std::error_code ec;
    // The full path goes into the repository's config, so git runs this very program whatever PATH
    // holds. After the program has moved, the set-up must be run again.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
      std::cerr << "Cannot find this program's own path: " << ec.message() << '\n';
      return kExitCommandFailed;
    }
    return tavrel::cli::runGitSetup(project->root, self);
  }
  if (verb == "search") return runSearch(rest);
  if (verb == "check") return runCheck(rest);

  if (verb == "status" || verb == "playtest" || verb == "open") {
    if (rest.size() != 1 || isBlank(rest[0])) return usageError(verb + " needs exactly one PROJECT");
    std::string error;
    std::string projectPath = projectFromWorkingFolder(rest[0], error);
    if (projectPath.empty()) {
      std::cerr << error << '\n';
      return kExitCommandFailed;
    }
    Json callArgs = Json::object();
    // Made absolute here, so the command does not go on to search other folders for a relative
    // name.
    callArgs["projectPath"] = projectPath;
    // The one answer printed over several lines, with an indent of 2, because people read it.
    if (verb == "status") return report(surface.call("check_project_sync", callArgs), false, 2);
    if (verb == "playtest") return report(surface.call("run_playtest", callArgs), true);
    CallContext ctx;
    ctx.opener = &opener;
    auto result = surface.call("open_project_folder", callArgs, ctx);
    // A success prints nothing, as the file manager window is the answer; report is used for the
    // error text and its status.
    if (!result) return report(result, true);
    return kExitOk;
  }

  // Reached when no verb matched, since each branch above returns.
  return usageError("unknown command: " + verb);
}
