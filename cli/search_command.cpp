/*
 * Turns the arguments of a search command into a SearchOptions, then runs that search over a
 * project's YAML files and writes one line per result. Parsing works on the arguments alone and
 * never looks at the project, so a map that does not exist comes to light only in printSearch.
 * Each run has exactly one kind of search, which picks both the options that may go with it and
 * the model function that does the finding. Failures travel back as error texts in a Result; files
 * that could not be loaded are named on stderr and the search goes on without them.
 */
#include "cli/search_command.h"

#include <algorithm>
#include <cstdio>

#include "cli/english_texts.h"
#include "core/file_service.h"
#include "model/search_data.h"
#include "rpg/command_context.h"
#include "rpg/move_route.h"

namespace tavrel::cli {

namespace {

using Kind = SearchOptions::Kind;

// The asset types a --asset TYPE may name.
constexpr std::string_view kAssetTypes[] = {"map_bgm",
                                            "map_bgs",
                                            "map_parallax",
                                            "character_graphic",
                                            "move_route_graphic",
                                            "face_graphic",
                                            "picture",
                                            "bgm",
                                            "bgs",
                                            "me",
                                            "se",
                                            "actor_character_graphic",
                                            "actor_face_graphic",
                                            "actor_battler_graphic"};

// Digits only, so a sign, a space or a trailing letter gives nullopt. The limit of nine digits
// keeps std::stoll from throwing on overflow; it counts leading zeros too, so "007" gives 7 but
// "0000000001" is refused.
std::optional<int64_t> positiveNumber(const std::string& text, int64_t max) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const int64_t n = std::stoll(text);
  if (n < 1 || n > max) return std::nullopt;
  return n;
}

// Differs from positiveNumber in accepting 0, which is a valid command code and a valid parameter
// index.
std::optional<int64_t> smallNumber(const std::string& text, int64_t max) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const int64_t n = std::stoll(text);
  if (n > max) return std::nullopt;
  return n;
}

// Keeps a result on one line of output: a line feed becomes a backslash and an n, a carriage
// return is dropped. Backslashes already in the text are not doubled, so the original cannot be
// rebuilt from the output.
std::string oneLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c != '\r')
      out += c;
  }
  return out;
}

// The leading space belongs to the result, so a caller appends it straight after a number and an
// unnamed item leaves no stray space or empty quotes.
std::string quoted(const std::string& name) {
  return name.empty() ? std::string() : " \"" + name + "\"";
}

// "Map 3 "Town", Event 5 "Guard", Page 2, Line 4: description"
std::string resultLine(const model::SearchResult& r) {
  std::string line;
  switch (r.target) {
    case model::SearchTarget::Map:
      line = "Map " + std::to_string(r.mapId) + quoted(r.mapName);
      if (r.eventId != 0) line += ", Event " + std::to_string(r.eventId) + quoted(r.eventName);
      break;
    case model::SearchTarget::CommonEvent:
      line = "Common Event " + std::to_string(r.commonEventId) + quoted(r.commonEventName);
      break;
    case model::SearchTarget::Troop:
      line = "Troop " + std::to_string(r.troopId) + quoted(r.troopName);
      break;
    case model::SearchTarget::Database:
      line = r.databaseFile + ", Entry " + std::to_string(r.databaseId) + ", " + r.databaseField;
      break;
  }
  // Indexes count from 0 and a negative one means the result has no page or line: pageIndex 0
  // prints as "Page 1", -1 prints nothing.
  if (r.pageIndex >= 0) line += ", Page " + std::to_string(r.pageIndex + 1);
  if (r.lineIndex >= 0) line += ", Line " + std::to_string(r.lineIndex + 1);
  line += ": ";
  line += oneLine(r.description);
  return line;
}

}  // namespace

Result<SearchOptions> parseSearchOptions(const std::vector<std::string>& args) {
  SearchOptions o;
  // Events is the one kind that may be chosen twice, because --event-name and --graphic narrow the
  // same search. Any other repeat fails, even of the same option, as in "--switch 1 --switch 2".
  auto choose = [&](Kind kind) -> Status {
    if (o.kind != Kind::None && !(o.kind == Kind::Events && kind == Kind::Events))
      return fail("give one of --switch, --variable, --command, --event-name/--graphic, --asset, --text");
    o.kind = kind;
    return {};
  };
  bool matchCase = false, wholeWord = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Moves i past the value, so the loop does not read it again as an option. The next argument
    // is taken whatever it looks like: "--text --json" searches for "--json". The reference arg
    // still names the option afterwards.
    auto value = [&]() -> Result<std::string> {
      if (i + 1 >= args.size()) return fail(arg + " needs a value");
      return args[++i];
    };
    if (arg == "--json") {
      o.json = true;
    } else if (arg == "--exact") {
      o.exact = true;
    } else if (arg == "--match-case") {
      matchCase = true;
    } else if (arg == "--whole-word") {
      wholeWord = true;
    } else if (arg == "--switch" || arg == "--variable" || arg == "--command") {
      auto v = value();
      if (!v) return fail(v.error());
      auto n = arg == "--command" ? smallNumber(*v, 999) : positiveNumber(*v, 99999);
      if (!n)
        return fail(arg +
                    (arg == "--command" ? " needs a command code from 0 to 999: "
                                        : " needs an id from 1 to 99999: ") +
                    *v);
      if (Status s = choose(arg == "--switch"     ? Kind::Switch
                            : arg == "--variable" ? Kind::Variable
                                                  : Kind::Command);
          !s)
        return fail(s.error());
      o.id = *n;
    } else if (arg == "--param") {
      auto v = value();
      if (!v) return fail(v.error());
      // Split at the first '=', so "0=a=b" gives index 0 and value "a=b", and "0=" gives an empty
      // value.
      const size_t eq = v->find('=');
      auto index = eq == std::string::npos ? std::nullopt : smallNumber(v->substr(0, eq), 99);
      if (!index) return fail("--param needs INDEX=VALUE, INDEX from 0 to 99: " + *v);
      o.filters.push_back({static_cast<int>(*index), v->substr(eq + 1)});
    } else if (arg == "--event-name") {
      auto v = value();
      if (!v) return fail(v.error());
      if (Status s = choose(Kind::Events); !s) return fail(s.error());
      o.events.name = *v;
    } else if (arg == "--graphic") {
      auto v = value();
      if (!v) return fail(v.error());
      if (Status s = choose(Kind::Events); !s) return fail(s.error());
      o.events.graphic.query = *v;
    } else if (arg == "--asset") {
      auto v = value();
      if (!v) return fail(v.error());
      // Split at the first colon: "bgm:a:b" is type "bgm" with name "a:b", and ":Town" looks in
      // every type.
      const size_t colon = v->find(':');
      if (colon == std::string::npos) return fail("--asset needs TYPE:NAME (TYPE may be empty): " + *v);
      o.assetType = v->substr(0, colon);
      o.query = v->substr(colon + 1);
      if (!o.assetType.empty() &&
          std::find(std::begin(kAssetTypes), std::end(kAssetTypes), o.assetType) == std::end(kAssetTypes))
        return fail("unknown asset type: " + o.assetType);
      if (o.query.find_first_not_of(" \t") == std::string::npos) return fail("--asset needs a NAME");
      if (Status s = choose(Kind::Asset); !s) return fail(s.error());
    } else if (arg == "--text") {
      auto v = value();
      if (!v) return fail(v.error());
      if (v->empty()) return fail("--text needs a TEXT");
      if (Status s = choose(Kind::Text); !s) return fail(s.error());
      o.text.text = *v;
    } else if (arg == "--map") {
      auto v = value();
      if (!v) return fail(v.error());
      auto n = positiveNumber(*v, 9999);
      if (!n) return fail("--map needs a map number from 1 to 9999: " + *v);
      o.mapId = static_cast<int>(*n);
    } else if (o.project.empty() && !(arg.size() > 1 && arg.rfind("--", 0) == 0)) {
      // The first argument that does not start with "--" becomes the project, so a single dash is
      // accepted here. Once it is set, another such argument falls through to the error below.
      o.project = arg;
    } else {
      return fail("unexpected argument: " + arg);
    }
  }
  // Rules between options are checked after the loop, so that options may come in any order, such
  // as --exact before --asset.
  if (o.project.find_first_not_of(" \t\n") == std::string::npos) return fail("search needs a PROJECT");
  if (o.kind == Kind::None)
    return fail(
        "search needs one of --switch, --variable, --command, --event-name, --graphic, --asset, --text");
  if (!o.filters.empty() && o.kind != Kind::Command) return fail("--param goes with --command");
  if (o.exact && o.kind != Kind::Asset) return fail("--exact goes with --asset");
  if ((matchCase || wholeWord) && o.kind != Kind::Text)
    return fail("--match-case and --whole-word go with --text");
  o.text.matchCase = matchCase;
  o.text.wholeWord = wholeWord;
  return o;
}

Result<size_t> printSearch(const std::filesystem::path& root, rpg::Engine engine,
                           const SearchOptions& options, std::ostream& out) {
  auto names = core::listYamlFiles(root);
  if (!names) return fail("Cannot list the YAML folder: " + names.error());
  std::vector<std::string> files = model::SearchData::filesToRead(*names);
  model::SearchScope scope;
  if (options.mapId != 0) {
    char file[40];
    // Pads to at least three digits: 7 gives "YAML/Map007.yaml", 1234 gives "YAML/Map1234.yaml".
    std::snprintf(file, sizeof file, "YAML/Map%03d.yaml", options.mapId);
    scope.mapFile = file;
    // Without this check a mistyped map number would look like a search that found nothing.
    if (std::find(files.begin(), files.end(), scope.mapFile) == files.end())
      return fail("The project has no map " + std::to_string(options.mapId) + " (" + scope.mapFile + ")");
  }
  // Built from all the files even with --map; the scope is applied by the find functions.
  const model::SearchData data = model::SearchData::build(
      engine, files, [&root](const std::string& file) { return core::readProjectFile(root, file); });
  for (const auto& [file, error] : data.failures())
    std::fprintf(stderr, "Skipped %s: %s\n", file.c_str(), error.c_str());

  const rpg::CommandContext context = rpg::loadCommandContext(
      engine, [&root](std::string_view path) { return core::readProjectFile(root, path); });
  model::SearchTexts texts;
  texts.text = englishTexts();
  texts.summary.text = texts.text;
  texts.summary.moveCommand = rpg::routeStepSummary(context, englishMoveTexts());
  // A pointer to the local context, which must therefore outlive every use of texts below.
  texts.context = &context;

  std::vector<model::SearchResult> results;
  switch (options.kind) {
    case Kind::Switch:
      results = model::findSwitch(data, scope, options.id, texts);
      break;
    case Kind::Variable:
      results = model::findVariable(data, scope, options.id, texts);
      break;
    case Kind::Command:
      results = model::findCommand(data, scope, options.id, options.filters, texts);
      break;
    case Kind::Events:
      results = model::findEvents(data, scope, options.events, texts);
      break;
    case Kind::Asset:
      results = model::findAsset(data, scope, options.query, options.exact, texts);
      if (!options.assetType.empty())
        std::erase_if(results,
                      [&](const model::SearchResult& r) { return r.assetType != options.assetType; });
      break;
    case Kind::Text:
      results = model::findText(data, scope, options.text, texts);
      break;
    // parseSearchOptions refuses None; options built another way end here with no results.
    case Kind::None:
      break;
  }
  std::string text;
  for (const model::SearchResult& r : results) {
    // An indent of -1 keeps each object on one line, and the replace handler substitutes invalid
    // UTF-8 where dump would otherwise throw.
    if (options.json)
      text += model::resultToJson(r).dump(-1, ' ', false, model::SearchJson::error_handler_t::replace);
    else
      text += resultLine(r);
    text += '\n';
  }
  out << text;
  // Flushed before the test, so that an error held back by buffering is seen here and not lost
  // after a success.
  out.flush();
  if (!out) return fail("Cannot write the results");
  return results.size();
}

}  // namespace tavrel::cli
