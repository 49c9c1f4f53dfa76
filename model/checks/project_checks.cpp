/*
 * Runs the selected families over a snapshot and returns one sorted list of findings. The uses
 * gathered from map digests and from the rest of the snapshot are joined by pointer and handed to
 * the checks that need them. File lookups run on a second thread with a list of their own, which
 * is merged after the join. Filtering by selector and sorting come last, once all findings are
 * together.
 */
#include "model/checks/project_checks.h"

#include <algorithm>
#include <iterator>
#include <thread>

#include "model/checks/check_families.h"
#include "model/checks/map_digest.h"

namespace tavrel::model::checks {

void FindingSink::add(std::string_view check, const Location& at, std::string messageKey,
                      rpg::TextVariables variables) {
  // The severity comes from the table, and an id that is not in it counts as an error.
  const CheckKind* kind = findCheckKind(check);
  Finding finding;
  finding.check = std::string(check);
  finding.severity = kind ? kind->severity : Severity::Error;
  finding.location = at;
  finding.messageKey = std::move(messageKey);
  finding.variables = std::move(variables);
  out_.push_back(std::move(finding));
}

std::vector<Finding> runChecks(const ProjectSnapshot& snapshot, const CheckOptions& options) {
  std::vector<Finding> findings;
  FindingSink sink(findings);
  // A family none of the selectors names is not run at all.
  auto runs = [&](std::string_view family) {
    if (options.only.empty()) return true;
    for (const CheckKind& kind : checkKinds())
      if (kind.id.substr(0, kind.id.find('.')) == family)
        for (const std::string& selector : options.only)
          if (selects(selector, kind.id)) return true;
    // With only "refs.switch" selected, "refs" runs and "warnings" ends here.
    return false;
  };
  const ProjectUses own = collectUses(snapshot, false);
  UseParts uses;
  // Only addresses are stored, so the snapshot and `own` must stay in place until the checks
  // finish.
  for (const auto& [path, digest] : snapshot.digests) uses.parts.push_back(&digest->uses);
  uses.parts.push_back(&own);
  // The file lookups, the most work of all, beside the rest.
  std::vector<Finding> fileFindings;
  std::thread files;
  if (runs("files"))
    files = std::thread([&] {
      // A separate sink means the two threads never push to the same vector, so no lock is needed.
      FindingSink fileSink(fileFindings);
      checkFiles(snapshot, uses, fileSink);
    });
  if (runs("refs")) checkReferences(snapshot, uses, sink);
  if (runs("structure")) checkStructure(snapshot, sink);
  if (runs("warnings")) checkWarnings(snapshot, uses, sink);
  // The list may be read only after the join. If the family was not selected, no thread was
  // started and it is not joinable.
  if (files.joinable()) files.join();
  findings.insert(findings.end(), std::make_move_iterator(fileFindings.begin()),
                  std::make_move_iterator(fileFindings.end()));
  // Families run whole, so "refs.switch" alone also yields findings such as "refs.item", which are
  // dropped here.
  if (!options.only.empty())
    std::erase_if(findings, [&](const Finding& f) {
      return std::none_of(options.only.begin(), options.only.end(),
                          [&](const std::string& selector) { return selects(selector, f.check); });
    });
  sortFindings(findings);
  return findings;
}

FindingCounts countFindings(const std::vector<Finding>& findings) {
  FindingCounts counts;
  for (const Finding& f : findings) (f.severity == Severity::Error ? counts.errors : counts.warnings)++;
  return counts;
}

}  // namespace tavrel::model::checks
