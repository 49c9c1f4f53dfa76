#pragma once
// The four families of checks, each over the snapshot and what its data names.

#include <string>
#include <vector>

#include "model/checks/finding.h"
#include "model/checks/project_snapshot.h"
#include "model/checks/project_uses.h"

namespace tavrel::model::checks {

// Collects findings, each with its check's severity.
class FindingSink {
 public:
  explicit FindingSink(std::vector<Finding>& out) : out_(out) {}
  void add(std::string_view check, const Location& at, std::string messageKey,
           rpg::TextVariables variables = {});

 private:
  std::vector<Finding>& out_;
};

// What the project names, read in place: each digested map's uses, then
// those of the rest of the snapshot.
struct UseParts {
  std::vector<const ProjectUses*> parts;
  template <class T, class Visit>
  void each(std::vector<T> ProjectUses::*list, Visit visit) const {
    for (const ProjectUses* part : parts)
      for (const T& use : part->*list) visit(use);
  }
};

// Missing files and names that match a file only under another case.
void checkFiles(const ProjectSnapshot& snapshot, const UseParts& uses, FindingSink& sink);
// Ids beyond their lists or at empty entries, places outside their maps,
// self switches other than A-D.
void checkReferences(const ProjectSnapshot& snapshot, const UseParts& uses, FindingSink& sink);
// Unreadable files, unclosed blocks, jumps without labels, the scripts
// manifest, map files against the map list, event ids, map tilesets.
void checkStructure(const ProjectSnapshot& snapshot, FindingSink& sink);
// The blocks and labels of one command list.
void checkCommandList(rpg::Engine engine, const Location& at, const Json& list, FindingSink& sink);
// Switches and variables used without a name or named and never used;
// automatic common events that can never start.
void checkWarnings(const ProjectSnapshot& snapshot, const UseParts& uses, FindingSink& sink);

// The catalogue key of a reference kind's word ("problems.entity.item").
std::string entityKey(RefKind kind);
// The database list a kind's ids index (empty for switches, variables, maps).
std::string_view listFileOf(RefKind kind);

}  // namespace tavrel::model::checks
