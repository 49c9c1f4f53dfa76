#include "model/checks/project_checks.h"

#include <algorithm>

#include "model/checks/check_families.h"

namespace tavrel::model::checks {

void FindingSink::add(std::string_view check, const Location& at, std::string messageKey,
                      rpg::TextVariables variables) {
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
    return false;
  };
  const ProjectUses uses = collectUses(snapshot);
  if (runs("files")) checkFiles(snapshot, uses, sink);
  if (runs("refs")) checkReferences(snapshot, uses, sink);
  if (runs("structure")) checkStructure(snapshot, sink);
  if (runs("warnings")) checkWarnings(snapshot, uses, sink);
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
