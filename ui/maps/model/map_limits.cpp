/*
 * Turns a map's YAML tree into plain JSON while holding its events, pages, command lists and move
 * routes to fixed limits. The work goes down level by level, from plainMapWithinLimits through
 * plainEventsWithinLimits to plainPage, and each length is tested on the YAML node before that
 * part is converted, so an oversized part is never copied first. Surplus events and pages are
 * dropped, whereas a command list or route that is too long is emptied whole. Every such cut adds
 * a message to `refused`, and `tooLarge` is handed on to each yaml::toPlain call.
 */
#include "ui/maps/model/map_limits.h"

#include <algorithm>

#include "yaml/plain.h"

namespace tavrel::ui::maps {

using nlohmann::ordered_json;
using yaml::YamlNode;

namespace {

// The move route a command sets (Set Move Route: code 209, parameters [target, route]).
const YamlNode* routeOfCommand(const YamlNode& command) {
  // Any command of another shape gives null, which makes plainPage convert it unchanged. The
  // result points into the YAML tree and lives only as long as that does.
  if (!command.isMapping()) return nullptr;
  const YamlNode* code = command.get("code");
  if (!code || code->asInt() != 209) return nullptr;
  const YamlNode* params = command.get("parameters");
  if (!params || !params->isSequence() || params->size() < 2) return nullptr;
  const YamlNode* route = params->item(1);
  return route && route->isMapping() ? route : nullptr;
}

// Whatever has no proper list counts as 0, so it passes every limit and is converted as it stands.
// A count above 0 also proves that the holder is a non-null mapping, which plainPage relies on
// before calling withoutList.
size_t listLength(const YamlNode* holder) {
  const YamlNode* list = holder && holder->isMapping() ? holder->get("list") : nullptr;
  return list && list->isSequence() ? list->size() : 0;
}

// `node` (a mapping) as plain, with its `list` taken as empty.
ordered_json withoutList(const YamlNode& node, const yaml::YamlDocument* document, bool* tooLarge) {
  ordered_json out = ordered_json::object();
  for (size_t i = 0; i < node.size(); ++i) {
    const YamlNode* key = node.key(i);
    const std::string name = key && key->isScalar() ? key->text() : std::string();
    // The entry stays in its place with an empty array, so the result keeps its fields and their
    // order.
    out[name] = name == "list" ? ordered_json::array() : yaml::toPlain(*node.value(i), document, tooLarge);
  }
  return out;
}

// `where` grows on the way down, giving for instance "event 5, page 2, command 3: its move route
// holds ...".
std::string tooLong(const std::string& where, const char* what, size_t count, size_t limit) {
  return where + ": its " + what + " holds " + std::to_string(count) + " commands, at most " +
         std::to_string(limit);
}

// Fields are copied in their order, and only `move_route` and `list` are measured. A page that is
// no mapping has neither and is converted directly.
ordered_json plainPage(const YamlNode& page, const std::string& where, const yaml::YamlDocument* document,
                       std::vector<std::string>& refused, bool* tooLarge) {
  if (!page.isMapping()) return yaml::toPlain(page, document, tooLarge);
  ordered_json out = ordered_json::object();
  for (size_t i = 0; i < page.size(); ++i) {
    const YamlNode* key = page.key(i);
    const YamlNode* value = page.value(i);
    const std::string name = key && key->isScalar() ? key->text() : std::string();
    if (name == "move_route" && listLength(value) > kMaxRouteCommands) {
      refused.push_back(tooLong(where, "move route", listLength(value), kMaxRouteCommands));
      out[name] = withoutList(*value, document, tooLarge);
    } else if (name == "list" && value->isSequence()) {
      if (value->size() > kMaxCommandListLength) {
        refused.push_back(tooLong(where, "command list", value->size(), kMaxCommandListLength));
        // None of the commands are kept, not even those within the limit, and their routes are not
        // looked at.
        out[name] = ordered_json::array();
        continue;
      }
      // A command that sets a route too long keeps its place with an empty one.
      ordered_json list = ordered_json::array();
      for (size_t c = 0; c < value->size(); ++c) {
        const YamlNode* command = value->item(c);
        const YamlNode* route = routeOfCommand(*command);
        if (!route || listLength(route) <= kMaxRouteCommands) {
          list.push_back(yaml::toPlain(*command, document, tooLarge));
          continue;
        }
        // Positions in messages count from 1, so the command at index 2 is reported as command 3.
        refused.push_back(tooLong(where + ", command " + std::to_string(c + 1), "move route",
                                  listLength(route), kMaxRouteCommands));
        // The command is rebuilt field by field, since only the route within its parameters may
        // differ from the source.
        ordered_json plain = ordered_json::object();
        for (size_t f = 0; f < command->size(); ++f) {
          const std::string field = command->key(f)->isScalar() ? command->key(f)->text() : std::string();
          if (field != "parameters") {
            plain[field] = yaml::toPlain(*command->value(f), document, tooLarge);
            continue;
          }
          const YamlNode* params = command->value(f);
          ordered_json p = ordered_json::array();
          // Index 1 is the route that routeOfCommand returned; it has already found the parameters
          // to be a sequence of at least two items. The others, such as the target at index 0, are
          // kept.
          for (size_t k = 0; k < params->size(); ++k)
            p.push_back(k == 1 ? withoutList(*route, document, tooLarge)
                               : yaml::toPlain(*params->item(k), document, tooLarge));
          plain[field] = std::move(p);
        }
        list.push_back(std::move(plain));
      }
      out[name] = std::move(list);
    } else {
      out[name] = yaml::toPlain(*value, document, tooLarge);
    }
  }
  return out;
}

}  // namespace

ordered_json plainEventsWithinLimits(const YamlNode& events, const yaml::YamlDocument* document,
                                     std::vector<std::string>& refused, bool* tooLarge) {
  if (!events.isMapping()) return yaml::toPlain(events, document, tooLarge);
  ordered_json out = ordered_json::object();
  if (events.size() > kMaxMapEvents)
    refused.push_back("the map holds " + std::to_string(events.size()) + " events, at most " +
                      std::to_string(kMaxMapEvents) + ": the ones past it are left out");
  // The cut follows the order of the file, not the ids: whichever events stand last are left out,
  // even if their ids are low.
  const size_t count = std::min(events.size(), kMaxMapEvents);
  for (size_t i = 0; i < count; ++i) {
    const YamlNode* key = events.key(i);
    const YamlNode* event = events.value(i);
    // A key that is no scalar is replaced by the entry's position, which keeps several such
    // entries apart from one another.
    const std::string name = key && key->isScalar() ? key->text() : std::to_string(i);
    if (!event->isMapping()) {
      out[name] = yaml::toPlain(*event, document, tooLarge);
      continue;
    }
    ordered_json plain = ordered_json::object();
    for (size_t f = 0; f < event->size(); ++f) {
      const YamlNode* fieldKey = event->key(f);
      const YamlNode* value = event->value(f);
      const std::string field = fieldKey && fieldKey->isScalar() ? fieldKey->text() : std::string();
      // Only a sequence can be counted as pages; a `pages` field of any other type is passed
      // through like the rest.
      if (field != "pages" || !value->isSequence()) {
        plain[field] = yaml::toPlain(*value, document, tooLarge);
        continue;
      }
      // One message covers all the surplus pages, and the loop bound below does the actual cut.
      if (value->size() > kMaxEventPages)
        refused.push_back("event " + name + ": it has " + std::to_string(value->size()) + " pages, at most " +
                          std::to_string(kMaxEventPages) + ": the ones past it are left out");
      ordered_json pages = ordered_json::array();
      for (size_t p = 0; p < std::min(value->size(), kMaxEventPages); ++p)
        pages.push_back(plainPage(*value->item(p), "event " + name + ", page " + std::to_string(p + 1),
                                  document, refused, tooLarge));
      plain[field] = std::move(pages);
    }
    out[name] = std::move(plain);
  }
  return out;
}

// Messages are appended to `refused`, which is not cleared first. A document whose root is missing
// or no mapping has no events to limit and is converted whole.
ordered_json plainMapWithinLimits(const yaml::YamlDocument& map, std::vector<std::string>& refused,
                                  bool* tooLarge) {
  const YamlNode* root = map.root();
  if (!root || !root->isMapping()) return yaml::toPlain(map, tooLarge);
  ordered_json out = ordered_json::object();
  for (size_t i = 0; i < root->size(); ++i) {
    const YamlNode* key = root->key(i);
    const std::string name = key && key->isScalar() ? key->text() : std::string();
    out[name] = name == "events" ? plainEventsWithinLimits(*root->value(i), &map, refused, tooLarge)
                                 : yaml::toPlain(*root->value(i), &map, tooLarge);
  }
  return out;
}

}  // namespace tavrel::ui::maps
