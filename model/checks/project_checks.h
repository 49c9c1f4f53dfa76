#pragma once
// The project doctor: every check over a project's snapshot.

#include <string>
#include <vector>

#include "model/checks/finding.h"
#include "model/checks/project_snapshot.h"

namespace tavrel::model::checks {

struct CheckOptions {
  // Ids or families of the checks to run (all when empty).
  std::vector<std::string> only;
};

// The findings, sorted by place.
std::vector<Finding> runChecks(const ProjectSnapshot& snapshot, const CheckOptions& options = {});

struct FindingCounts {
  size_t errors = 0;
  size_t warnings = 0;
};
FindingCounts countFindings(const std::vector<Finding>& findings);

}  // namespace tavrel::model::checks
