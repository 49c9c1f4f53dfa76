#pragma once
// The three-way merge of a project's YAML files by their structure, for the
// git merge driver: list files by entry id, maps by event id (then page, then
// key) with the tile table cell by cell, the map tree by map id, everything
// else by key, lists of plain values by index. The result is ours with
// theirs' changes applied, written in the layout unpack writes; where both
// sides changed one value differently ours stays and the value is reported.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tavrel::model::merge {

// A value both sides changed differently: ours was kept. The texts are short
// one-line forms of the values; "(none)" where a side has no such value.
struct MergeConflict {
  std::string path;  // e.g. "events/3/pages[0]/trigger", "[id=2]/name", "data(x=3, y=5, z=0)"
  std::string ours, theirs, base;
};

// An event both sides added under one id: theirs took a free id.
struct EventRenumbering {
  int64_t from = 0, to = 0;
  std::string name;
};

struct MergeOutcome {
  std::string text;  // the merged file
  std::vector<MergeConflict> conflicts;
  std::vector<EventRenumbering> renumbered;
};

// Merges three versions of one YAML file; `fileName` chooses the line layout.
// Fails (naming the side) when a text is no YAML document of one root.
Result<MergeOutcome> mergeYaml(std::string base, std::string ours, std::string theirs,
                               std::string_view fileName);

// The text of `PATH.conflicts`: each value's path, ours, theirs and base.
std::string conflictReport(std::string_view path, const MergeOutcome& outcome);

// Where a value's one-line form is cut.
inline constexpr size_t kMaxValueText = 400;

}  // namespace tavrel::model::merge
