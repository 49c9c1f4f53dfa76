#pragma once
// A map checked on its own while it is read: what it names and the findings
// of its command lists, so that a project of a thousand maps is never held
// whole in memory.

#include <string>
#include <vector>

#include "model/checks/finding.h"
#include "model/checks/project_snapshot.h"
#include "model/checks/project_uses.h"

namespace tavrel::model::checks {

struct MapDigest {
  ProjectUses uses;
  std::vector<Finding> findings;
};

// Digests the map at `path` and strips `map` down to its size, tileset and
// each event's id and place.
MapDigest digestMap(rpg::Engine engine, const std::string& path, Json& map);

}  // namespace tavrel::model::checks
