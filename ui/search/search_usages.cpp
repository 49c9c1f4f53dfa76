/*
 * Connects other views to the global search. The switches and variables view gets two callbacks:
 * one returns the usage count of an id, the other opens a search on it. The counts are taken from
 * the search index and recounted whenever it reports built or updated data. For a command list, a
 * request string is built and handed to the project's search.
 */
#include "ui/search/search_usages.h"

#include <QPointer>
#include <memory>
#include <vector>

#include "model/search_query.h"
#include "ui/search/model/search_request.h"
#include "ui/search/search_index.h"
#include "ui/shell/project_context.h"
#include "ui/system/switches_variables_view.h"

namespace tavrel::ui {

void attachSearchUsages(SwitchesVariablesView* view, ProjectContext* project) {
  using Kind = SwitchesVariablesView::Kind;
  SearchIndex* index = SearchIndex::of(project);
  // Counted once per change of the data, for as many slots as the lists hold.
  struct Counts {
    std::vector<size_t> switches, variables;
    bool ready = false;
  };
  // Shared by the recount and count closures, so the numbers outlive this function.
  auto counts = std::make_shared<Counts>();
  auto recount = [index, counts] {
    if (!index->isReady()) return;
    const model::SearchData& data = index->data();
    // At least 21 slots are asked for: a list of 5 asks for 21, one of 300 for 300.
    counts->switches = model::switchUsageCounts(data, std::max<size_t>(data.switches().size(), 21));
    counts->variables = model::variableUsageCounts(data, std::max<size_t>(data.variables().size(), 21));
    counts->ready = true;
  };
  recount();
  QPointer<ProjectContext> guard(project);
  SwitchesVariablesView::Usages usages;
  usages.count = [counts](Kind kind, int64_t id) -> std::optional<size_t> {
    const auto& list = kind == Kind::Switches ? counts->switches : counts->variables;
    // Negative ids are turned away before the cast, which would make them huge.
    if (!counts->ready || id < 0 || static_cast<size_t>(id) >= list.size()) return std::nullopt;
    return list[static_cast<size_t>(id)];
  };
  usages.open = [guard](Kind kind, int64_t id) {
    if (!guard) return;
    guard->openSearch(QString::fromStdString(kind == Kind::Switches ? search::switchUsagesRequest(id)
                                                                    : search::variableUsagesRequest(id)));
  };
  view->setUsages(std::move(usages));
  auto refresh = [view, recount] {
    recount();
    view->refreshUsages();
  };
  // The view is the connection's context, so its raw pointer is not used after it dies.
  QObject::connect(index, &SearchIndex::loaded, view, refresh);
  QObject::connect(index, &SearchIndex::updated, view, refresh);
  index->ensureLoaded();
}

void findMatchingCommands(ProjectContext* project, const nlohmann::ordered_json& list, const QString& name,
                          const std::string& mapFile, int64_t eventId, int64_t pageIndex,
                          int64_t commonEventId) {
  const std::string request =
      mapFile.empty() ? search::commonEventListRequest(list, name.toStdString(), commonEventId)
                      : search::pageListRequest(list, name.toStdString(), mapFile, eventId, pageIndex);
  project->openSearch(QString::fromStdString(request));
}

}  // namespace tavrel::ui
