#pragma once
// `tavrel events`: every command list of a project as the editor shows it —
// numbered, indented, each command's name and its summary — or one JSON
// object per command.

#include <filesystem>
#include <ostream>

#include "base/result.h"
#include "rpg/schema.h"

namespace tavrel::cli {

enum class EventsScope { All, Map, Common, Troops };

struct EventsOptions {
  EventsScope scope = EventsScope::All;
  int mapId = 0;  // with EventsScope::Map
  bool json = false;
};

// Reads what the scope names and writes the listing to `out`. A file that
// cannot be read fails the whole run before anything is written.
Status printEvents(const std::filesystem::path& root, rpg::Engine engine, const EventsOptions& options,
                   std::ostream& out);

}  // namespace tavrel::cli
