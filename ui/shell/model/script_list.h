#pragma once
// What the script list shows: which entries are visible under the filter and
// the separator switch, their row badges, and which script is selected by default.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavrel::ui {

struct ScriptEntry {
  std::string filename;  // e.g. "0002_Game_Actor.rb"
  bool isEmpty = false;  // an empty separator script
};

struct ScriptRow {
  size_t entry;       // index into the entries
  std::string label;  // the file name without ".rb"
  bool separator;
  int number;  // 1-based position in the visible list (shown as "#n" on non-separators)
};

class ScriptListModel {
 public:
  void setEntries(std::vector<ScriptEntry> entries);
  const std::vector<ScriptEntry>& entries() const { return entries_; }

  void setFilter(std::string filter) { filter_ = std::move(filter); }
  const std::string& filter() const { return filter_; }
  // What the filter also searches: a script's text in lower case (ASCII), or
  // null while it is not known. Without it the filter matches names only.
  using ContentLookup = std::function<const std::string*(const std::string& filename)>;
  void setContents(ContentLookup lookup) { contents_ = std::move(lookup); }
  void setHideSeparators(bool hide) { hideSeparators_ = hide; }
  bool hideSeparators() const { return hideSeparators_; }

  size_t separatorCount() const;
  std::vector<ScriptRow> visibleRows() const;

  // The first entry that is not empty, else the first entry, else none.
  std::optional<std::string> defaultSelection() const;
  bool contains(const std::string& filename) const;

 private:
  std::vector<ScriptEntry> entries_;
  std::string filter_;
  ContentLookup contents_;
  bool hideSeparators_ = true;
};

// The file name without a final ".rb".
std::string scriptLabel(const std::string& filename);

}  // namespace tavrel::ui
