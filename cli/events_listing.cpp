/*
 * Walks the maps, common events and troops that the options choose and turns their command lists
 * into text rows or JSON lines. The walkers read each YAML file as plain JSON, work out where a
 * list lives and hand it to one shared Listing, which appends to a string. printEvents writes that
 * string out after the last walker has succeeded, so a late failure leaves the output untouched.
 * The groups come in the order maps, common events, troops, each by rising id.
 */
#include "cli/events_listing.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/english_texts.h"
#include "cli/project_yaml.h"
#include "core/file_service.h"
#include "rpg/command_catalogue.h"
#include "rpg/command_context.h"
#include "rpg/command_summary.h"
#include "rpg/event_command.h"
#include "yaml/plain.h"

namespace tavrel::cli {

namespace {

using Json = nlohmann::ordered_json;

// Where a command list lives: the fields of its JSON rows that apply.
struct ListPlace {
  // A view, not a copy: the walkers pass string literals, which outlive any place. The unset ids
  // below are left out of the JSON row, and the heading is used by the text form alone.
  std::string_view source;  // "map", "common", "troop"
  std::optional<int64_t> map, event, page, commonEvent, troop;
  std::string heading;
};

// Anything but an object with a string name gives an empty string, which quotedName then turns
// into no text at all, without stray quotes in the heading.
std::string nameOf(const Json& object) {
  if (!object.is_object()) return {};
  auto it = object.find("name");
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string quotedName(std::string_view name) {
  return name.empty() ? std::string() : " \"" + std::string(name) + "\"";
}

// Line breaks of a text or script stay on the summary's line.
std::string oneLine(std::string text) {
  // The pair "\r\n" comes out as a backslash and an n: the carriage return is dropped and the
  // newline is spelled out.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c != '\r')
      out += c;
  }
  return out;
}

class Listing {
 public:
  // Keeps references to the context and the output string, so both must outlive the listing.
  Listing(const rpg::CommandContext& context, bool json, std::string& out)
      : context_(context), json_(json), out_(out) {
    texts_.text = englishTexts();
    texts_.moveCommand = rpg::routeStepSummary(context_, englishMoveTexts());
  }

  void list(const ListPlace& place, const Json& commands) {
    const std::vector<rpg::EventCommand> list = rpg::editableCommandList(commands);
    if (!json_) {
      // The blank line separates two lists, so the first heading gets none.
      if (!first_) out_ += '\n';
      out_ += oneLine(place.heading);
      out_ += '\n';
    }
    first_ = false;
    // Counts the commands with a code other than 0. Codes 101, 0, 102 show as 1, blank, 2 in the
    // text, while the JSON index runs 0, 1, 2.
    size_t number = 0;
    for (size_t index = 0; index < list.size(); ++index) {
      const rpg::EventCommand& command = list[index];
      const std::string name = rpg::commandName(rpg::commandInfo(command.code, context_.engine), texts_.text);
      const std::string summary = rpg::commandSummary(command, context_, texts_);
      if (json_) {
        Json row = Json::object();
        row["source"] = place.source;
        if (place.map) row["map"] = *place.map;
        if (place.event) row["event"] = *place.event;
        if (place.page) row["page"] = *place.page;
        if (place.commonEvent) row["commonEvent"] = *place.commonEvent;
        if (place.troop) row["troop"] = *place.troop;
        row["index"] = index;
        row["indent"] = command.indent;
        row["code"] = command.code;
        row["name"] = name;
        row["summary"] = summary;
        // Bytes that are not valid UTF-8 are replaced; with the default handler dump would throw
        // on them.
        out_ += row.dump(-1, ' ', false, Json::error_handler_t::replace);
        out_ += '\n';
        continue;
      }
      // A 64-bit count has at most 20 digits; with two spaces and the ending null that is 23
      // bytes.
      char numberColumn[24];
      if (command.code != 0)
        std::snprintf(numberColumn, sizeof numberColumn, "%5zu  ", ++number);
      else
        std::snprintf(numberColumn, sizeof numberColumn, "%5s  ", "");
      out_ += numberColumn;
      // Two spaces a level, so indent 3 gives six. The clamp keeps a negative indent from becoming
      // a huge unsigned length and a wild one from padding beyond 128 spaces.
      out_.append(static_cast<size_t>(std::clamp<int64_t>(command.indent, 0, 64)) * 2, ' ');
      out_ += name;
      if (!summary.empty()) {
        out_ += ": ";
        out_ += oneLine(summary);
      }
      out_ += '\n';
    }
  }

 private:
  const rpg::CommandContext& context_;
  rpg::SummaryTexts texts_;
  bool json_;
  std::string& out_;
  bool first_ = true;
};

std::optional<int64_t> integerKey(const std::string& key) {
  int64_t id = 0;
  if (!yaml::isIntegerKey(key, &id)) return std::nullopt;
  return id;
}

std::string mapPath(int64_t mapId) {
  char path[40];
  // Pads to at least three digits: 7 gives Map007, 1234 gives Map1234.
  std::snprintf(path, sizeof path, "YAML/Map%03lld.yaml", static_cast<long long>(mapId));
  return path;
}

Status listMap(Listing& listing, const std::filesystem::path& root, int64_t mapId, const std::string& path,
               const rpg::CommandContext& context) {
  auto map = readPlainYaml(root, path);
  if (!map) return fail(map.error());
  const std::string mapName(rpg::entryName(context.maps, mapId));
  // Asking contains first matters, because operator[] on a JSON object that may be changed would
  // insert a missing key. The pointer refers into `map`, which lives to the end of the function.
  const Json* events = map->is_object() && map->contains("events") ? &(*map)["events"] : nullptr;
  if (!events || !events->is_object()) return {};
  std::vector<std::pair<int64_t, const Json*>> byId;
  // Keys that are not integers are passed over, as they name no event.
  for (auto it = events->begin(); it != events->end(); ++it)
    if (auto id = integerKey(it.key())) byId.emplace_back(*id, &it.value());
  // The file may hold its keys in any order: 10, 2 is listed as 2, 10. Events with equal ids keep
  // their order in the file.
  std::stable_sort(byId.begin(), byId.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [id, event] : byId) {
    if (!event->is_object()) continue;
    auto pages = event->find("pages");
    if (pages == event->end() || !pages->is_array()) continue;
    for (size_t p = 0; p < pages->size(); ++p) {
      const Json& page = (*pages)[p];
      // Pages are counted from 1 for the reader, so index 0 is page 1.
      ListPlace place{"map", mapId, id, static_cast<int64_t>(p + 1), std::nullopt, std::nullopt, {}};
      place.heading = "Map " + std::to_string(mapId) + quotedName(mapName) + ", Event " + std::to_string(id) +
                      quotedName(nameOf(*event)) + ", Page " + std::to_string(p + 1);
      // A page without a list is handed on as an empty array, so its heading still appears in the
      // text form.
      listing.list(place, page.is_object() && page.contains("list") ? page["list"] : Json::array());
    }
  }
  return {};
}

// Whether the project has no such file at all (not even a link): a project
// listed whole may lack its common events or troops.
bool absent(const std::filesystem::path& root, const char* path) {
  std::error_code ec;
  // symlink_status does not follow links, so a link to nowhere counts as present and goes on to
  // the read. An error other than a missing file also gives a type that is not not_found.
  return std::filesystem::symlink_status(root / path, ec).type() == std::filesystem::file_type::not_found;
}

Status listCommonEvents(Listing& listing, const std::filesystem::path& root, bool required) {
  if (!required && absent(root, "YAML/CommonEvents.yaml")) return {};
  auto events = readPlainYaml(root, "YAML/CommonEvents.yaml");
  if (!events) return fail(events.error());
  if (!events->is_array()) return {};
  // RPG Maker leaves slot 0 of its database arrays empty, so the ids start at 1 and equal the
  // array index.
  for (size_t i = 1; i < events->size(); ++i) {
    const Json& event = (*events)[i];
    if (!event.is_object()) continue;
    ListPlace place{"common", std::nullopt, std::nullopt, std::nullopt, static_cast<int64_t>(i), std::nullopt,
                    {}};
    place.heading = "Common Event " + std::to_string(i) + quotedName(nameOf(event));
    listing.list(place, event.contains("list") ? event["list"] : Json::array());
  }
  return {};
}

Status listTroops(Listing& listing, const std::filesystem::path& root, bool required) {
  if (!required && absent(root, "YAML/Troops.yaml")) return {};
  auto troops = readPlainYaml(root, "YAML/Troops.yaml");
  if (!troops) return fail(troops.error());
  if (!troops->is_array()) return {};
  // As with common events, the index is the id and slot 0 is passed over. A troop without an array
  // of pages adds nothing.
  for (size_t i = 1; i < troops->size(); ++i) {
    const Json& troop = (*troops)[i];
    if (!troop.is_object()) continue;
    auto pages = troop.find("pages");
    if (pages == troop.end() || !pages->is_array()) continue;
    for (size_t p = 0; p < pages->size(); ++p) {
      const Json& page = (*pages)[p];
      ListPlace place{"troop",
                      std::nullopt,
                      std::nullopt,
                      static_cast<int64_t>(p + 1),
                      std::nullopt,
                      static_cast<int64_t>(i),
                      {}};
      place.heading =
          "Troop " + std::to_string(i) + quotedName(nameOf(troop)) + ", Page " + std::to_string(p + 1);
      listing.list(place, page.is_object() && page.contains("list") ? page["list"] : Json::array());
    }
  }
  return {};
}

// The project's map files with their ids, by id.
Result<std::vector<std::pair<int64_t, std::string>>> mapFiles(const std::filesystem::path& root) {
  auto files = core::listYamlFiles(root);
  if (!files) return fail("Cannot list the YAML folder: " + files.error());
  std::vector<std::pair<int64_t, std::string>> maps;
  for (const std::string& file : *files) {
    const size_t dot = file.rfind('.');
    const std::string base = file.substr(0, dot);
    // Ids beyond nine digits are no map the engines can name.
    if (!rpg::isMapFileName(base) || base.size() > 12) continue;
    // The length test above leaves at most nine digits after "Map", so stoll cannot overflow. It
    // reads base ten, so "012" is 12. The path keeps the name found in the folder instead of
    // building it from the id again.
    maps.emplace_back(std::stoll(base.substr(3)), "YAML/" + file);
  }
  std::stable_sort(maps.begin(), maps.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return maps;
}

}  // namespace

Status printEvents(const std::filesystem::path& root, rpg::Engine engine, const EventsOptions& options,
                   std::ostream& out) {
  // Declared before the listing, which refers to it until the last command is written.
  const rpg::CommandContext context = rpg::loadCommandContext(
      engine, [&root](std::string_view path) { return core::readProjectFile(root, path); });
  std::string text;
  Listing listing(context, options.json, text);
  if (options.scope == EventsScope::Map) {
    if (Status s = listMap(listing, root, options.mapId, mapPath(options.mapId), context); !s) return s;
  }
  if (options.scope == EventsScope::All) {
    auto maps = mapFiles(root);
    if (!maps) return fail(maps.error());
    for (const auto& [id, path] : *maps)
      if (Status s = listMap(listing, root, id, path, context); !s) return s;
  }
  if (options.scope == EventsScope::All || options.scope == EventsScope::Common) {
    if (Status s = listCommonEvents(listing, root, options.scope == EventsScope::Common); !s) return s;
  }
  if (options.scope == EventsScope::All || options.scope == EventsScope::Troops) {
    if (Status s = listTroops(listing, root, options.scope == EventsScope::Troops); !s) return s;
  }
  out << text;
  // Flushing before the test brings a write error, such as a full disk, to light here and not
  // after success was returned.
  out.flush();
  if (!out) return fail("Cannot write the listing");
  return {};
}

}  // namespace tavrel::cli
