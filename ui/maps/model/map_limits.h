#pragma once
// Bounds on what a map file may ask the views to hold: every count the views
// walk (events, pages, command lists, move routes) has a limit far above any
// real project, past which that item is left out of the plain view and named,
// while the rest of the map still opens. The engines' own editors stop at 999
// events and 99 pages; the largest lists in real games hold a few thousand
// commands and their routes a few hundred.

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "yaml/document.h"

namespace tavrel::ui::maps {

// A map file's text: the largest maps (500 x 500 cells) hold a few megabytes;
// past this the file is not read, since its document alone would take several
// times its size.
inline constexpr size_t kMaxMapFileBytes = size_t{32} << 20;
// The nodes of a map's document (every key, value and container): the
// largest real maps hold some tens of thousands; a million and a half take
// under 400 MB and about a second, where a file of the size above packed
// with tiny values would take gigabytes.
inline constexpr size_t kMaxMapValues = 1'500'000;
inline constexpr size_t kMaxMapEvents = 10000;
inline constexpr size_t kMaxEventPages = 1000;
inline constexpr size_t kMaxCommandListLength = 100000;
inline constexpr size_t kMaxRouteCommands = 10000;

// The plain view of a map's `events` mapping within those bounds: events past
// kMaxMapEvents and pages past kMaxEventPages are left out; a page whose
// command list or move route (its own or one a command sets) is longer than
// its limit keeps an empty one in its place. Each item left out is told to
// `refused` as one line naming it ("event 3, page 2: its move route holds
// 1000000 commands, at most 10000"). Works without recursion over the
// events' nesting.
nlohmann::ordered_json plainEventsWithinLimits(const yaml::YamlNode& events,
                                               const yaml::YamlDocument* document,
                                               std::vector<std::string>& refused, bool* tooLarge = nullptr);

// A whole map document as plain, its events within those bounds.
nlohmann::ordered_json plainMapWithinLimits(const yaml::YamlDocument& map, std::vector<std::string>& refused,
                                            bool* tooLarge = nullptr);

}  // namespace tavrel::ui::maps
