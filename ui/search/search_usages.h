#pragma once
// The usages buttons of other views, served by the global search: the
// switch and variable rows of the Switches & Variables section (with their
// usage counts) and "Find matching commands" of an event page or a common
// event.

#include <QString>
#include <string>

#include <nlohmann/json.hpp>

namespace tavrel::ui {

class ProjectContext;
class SwitchesVariablesView;

// Gives every row a button with its usage count that opens the search on it;
// the counts follow the search data as the project changes.
void attachSearchUsages(SwitchesVariablesView* view, ProjectContext* project);

// Opens the search's Events tab on a command list (a map event page, or a
// common event when `mapFile` is empty).
void findMatchingCommands(ProjectContext* project, const nlohmann::ordered_json& list, const QString& name,
                          const std::string& mapFile, int64_t eventId, int64_t pageIndex,
                          int64_t commonEventId);

}  // namespace tavrel::ui
